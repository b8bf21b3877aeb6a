// The help listings of the kernel over every parser of the session, with the
// extended reset/preset forms hidden while their switch is off.
#include "KernelFixture.h"

namespace QvKernel4882Test {
namespace {

using Replies = std::vector<std::string>;
using Codes = std::vector<int16_t>;

// The data of a reply that is one definite-length block and a line feed;
// empty (and a failure) otherwise.
std::string BlockData(const std::string& reply)
{
    // The digit after # tells how many length digits follow; 0 would start an indefinite block, so
    // 1 to 9 are required.
    if (reply.size() < 3 || reply[0] != '#' || reply[1] < '1' || reply[1] > '9') {
        ADD_FAILURE() << "no definite-length block: " << reply.substr(0, 40);
        return {};
    }
    const size_t digits = static_cast<size_t>(reply[1] - '0');
    const size_t length = std::stoul(reply.substr(2, digits));
    // Adds up the two leading characters, the length digits, the data and the line feed. For
    // "#16FREQ 1" with its line feed that is 2 + 1 + 6 + 1 = 10. Missing or surplus bytes fail
    // here.
    if (reply.size() != 2 + digits + length + 1 || reply.back() != '\n') {
        ADD_FAILURE() << "block length " << length << " does not match a reply of " << reply.size() << " bytes";
        return {};
    }
    return reply.substr(2 + digits, length);
}

// Matches whole lines only, so ":SYSTem:PRESet" is not found inside ":SYSTem:PRESet:ALL". The
// first entry can match only because a listing begins with a line feed, which the tests check.
bool HasLine(const std::string& listing, const std::string& line)
{
    return listing.find("\n" + line + "\n") != std::string::npos;
}

class KernelHelpTest : public KernelTest {
protected:
    // Changes the kernel property during the session; the tests see the effect on the next query,
    // without a reconnect.
    void SwitchExtendedForms(bool on)
    {
        CQvVariant value;
        value.vt = VT_QVBOOL;
        value.bVal = on ? 1 : 0;
        ASSERT_TRUE(SetKernelProperty(CQVScpiKernel4882::PropertyId_UseExtendedResetPresetCommands, value));
    }
    // Returns the unpacked block, or an empty string after recording a failure, so callers that
    // must not go on assert that the result is not empty.
    std::string Listing(const std::string& query)
    {
        Send(query);
        const Replies replies = TakeReplies();
        if (replies.size() != 1) {
            ADD_FAILURE() << query << " gave " << replies.size() << " replies";
            return {};
        }
        return BlockData(replies[0]);
    }
    std::string SyntaxOf(const std::string& header)
    {
        Send("SYST:HELP:SYNT? \"" + header + "\"\n");
        const Replies replies = TakeReplies();
        // The substitute text equals no expected reply, so a missing or doubled reply fails in the
        // caller's comparison.
        return replies.size() == 1 ? replies[0] : std::string("<no single reply>");
    }
};

TEST_F(KernelHelpTest, HeaderListingIsABlockThatHidesTheExtendedFormsWhileSwitchedOff)
{
    // Queried before any switching, so this also checks that the extended forms are off by
    // default.
    const std::string hidden = Listing("SYST:HELP:HEAD?\n");
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(hidden[0], '\n');
    EXPECT_TRUE(HasLine(hidden, "*IDN?/qonly/")) << hidden;
    EXPECT_TRUE(HasLine(hidden, ":SYSTem:PRESet/nquery/")) << hidden;
    // Searches for the bare text rather than a whole line, which is stricter for absence. The
    // plain :SYSTem:PRESet form is not in this list because it stays visible.
    for (const char* line : {":SYSTem:RESet/nquery/", ":SYSTem:RESet:ALL/nquery/", ":SYSTem:RESet:BASE/nquery/",
                             ":SYSTem:PRESet:ALL/nquery/", ":SYSTem:PRESet:BASE/nquery/"}) {
        EXPECT_EQ(hidden.find(line), std::string::npos) << line;
    }

    SwitchExtendedForms(true);
    const std::string shown = Listing("SYST:HELP:HEAD?\n");
    for (const char* line : {":SYSTem:RESet/nquery/", ":SYSTem:RESet:ALL/nquery/", ":SYSTem:PRESet:BASE/nquery/"}) {
        EXPECT_TRUE(HasLine(shown, line)) << line;
    }
    // Sorted as if the brackets were absent: [:NEXT] sorts with NEXT.
    const size_t count = shown.find("\n:SYSTem:ERRor:COUNt?/qonly/\n");
    const size_t next = shown.find("\n:SYSTem:ERRor[:NEXT]?/qonly/\n");
    // A missing line gives npos, the largest size_t, and with a missing NEXT the order check below
    // would pass by accident.
    ASSERT_NE(count, std::string::npos) << shown;
    ASSERT_NE(next, std::string::npos) << shown;
    EXPECT_LT(count, next);
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

// A header that is hidden, unknown or empty is answered with an empty quoted string and raises no
// error, so a caller has to look at the reply to tell. The error queue is checked once at the end
// for all queries.
TEST_F(KernelHelpTest, SyntaxOfOneHeader)
{
    EXPECT_EQ(SyntaxOf("SYST:RES:ALL"), "\"\"\n");
    EXPECT_EQ(SyntaxOf("SYST:PRES"), "\"SYSTem:PRESet\"\n");
    EXPECT_EQ(SyntaxOf(""), "\"\"\n");
    EXPECT_EQ(SyntaxOf(" :? "), "\"\"\n");
    EXPECT_EQ(SyntaxOf("NO:SUCH:HEADer"), "\"\"\n");
    const std::string plain = SyntaxOf("SYST:ERR:COUN");
    // Makes sure the comparison below is not between two empty answers.
    EXPECT_NE(plain, "\"\"\n");
    // Leading colons, trailing question marks and blanks are not part of the header.
    EXPECT_EQ(SyntaxOf(" ::SYST:ERR:COUN?? "), plain);

    SwitchExtendedForms(true);
    const std::string reset = SyntaxOf("SYST:RES:ALL");
    EXPECT_NE(reset, "\"\"\n");
    EXPECT_NE(reset.find("SYSTem:RESet:ALL"), std::string::npos) << reset;
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelHelpTest, SyntaxListingHidesTheExtendedFormsWhileSwitchedOff)
{
    const std::string hidden = Listing("SYST:HELP:SYNT:ALL?\n");
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(hidden[0], '\n');
    EXPECT_TRUE(HasLine(hidden, ":SYSTem:PRESet")) << hidden;
    // PRESet without a parameter is listed even while switched off, but its <string> variant
    // belongs to the extended forms. Telling the two apart needs the whole-line match of HasLine.
    for (const char* line : {":SYSTem:PRESet <string>", ":SYSTem:PRESet:ALL", ":SYSTem:PRESet:BASE",
                             ":SYSTem:RESet:ALL", ":SYSTem:RESet:BASE", ":SYSTem:RESet <string>"}) {
        EXPECT_FALSE(HasLine(hidden, line)) << line;
    }
    SwitchExtendedForms(true);
    const std::string shown = Listing("SYST:HELP:SYNT:ALL?\n");
    EXPECT_TRUE(HasLine(shown, ":SYSTem:RESet:ALL")) << shown;
    EXPECT_TRUE(HasLine(shown, ":SYSTem:PRESet <string>")) << shown;
}

// The header is accepted without its question mark, with or without a parameter, and gives neither
// a reply nor an error.
TEST_F(KernelHelpTest, HeaderListingSetFormDoesNothing)
{
    Send("SYST:HELP:HEAD\n");
    Send("SYST:HELP:HEAD \"x\"\n");
    EXPECT_EQ(TakeReplies(), Replies{});
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

}  // namespace
}  // namespace QvKernel4882Test
