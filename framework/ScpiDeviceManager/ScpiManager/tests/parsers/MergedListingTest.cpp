// The merge of listing texts and the header normalisation of the parser
// management, case by case.
#include <gtest/gtest.h>

#include "ScpiDeviceManager/ScpiManager/QvScpiParserManagement.h"

namespace QvParserManagementTest {
namespace {

using QvOrvane::CScpiParserManagement;
using Text = CScpiParserManagement::Text;

// Builds the result from its byte length, not up to the first zero byte, so a wrong length or a
// stray zero byte shows up in the comparison.
std::string Merge(const std::vector<const char*>& texts, const std::vector<const char*>& exclusions)
{
    std::vector<Text> t;
    std::vector<Text> e;
    for (const char* p : texts) {
        t.emplace_back(p);
    }
    for (const char* p : exclusions) {
        e.emplace_back(p);
    }
    const Text merged = CScpiParserManagement::MergeListings(t, e);
    return std::string(merged.c_str(), merged.ByteLength());
}

TEST(MergedListingTest, LinesAreMergedExcludedAndSorted)
{
    struct Case {
        const char* label;
        std::vector<const char*> texts;
        // An exclusion matches from the start of a line through its line feed. ":X:B\n" contains
        // ":B\n" but not at a line start, so ":B" stays; ":B" without a line feed excludes
        // nothing.
        std::vector<const char*> exclusions;
        const char* merged;
    };
    // Sorting skips the brackets but the output keeps them: ":S:[NEXT]" compares as ":S:NEXT" and
    // lands between ":S:A" and ":S:Z". In the signed case byte C3 counts as -61, below 'z' at 122,
    // so that line comes first; compared unsigned, as 195, it would come last.
    const Case cases[] = {
        {"two sources sorted together", {":B\n:D\n", ":C\n:A\n"}, {}, ":A\n:B\n:C\n:D\n"},
        {"empty lines and a dangling tail are left out", {"\n:A\n\n:B"}, {}, ":A\n"},
        {"a whole line of an exclusion drops it", {":A\n:B\n"}, {":X\n:B\n"}, ":A\n"},
        {"the first line of an exclusion drops it", {":A\n:B\n"}, {":A\n"}, ":B\n"},
        {"a tail of a longer line keeps it", {":A\n:B\n"}, {":X:B\n"}, ":A\n:B\n"},
        {"a prefix of a longer line keeps it", {":A\n"}, {":A:B\n"}, ":A\n"},
        {"a tail first and the whole line later drops it", {":A\n:B\n"}, {":X:B\n:B\n"}, ":A\n"},
        {"an exclusion line needs its line feed", {":A\n:B\n"}, {":B"}, ":A\n:B\n"},
        {"any source's exclusion counts", {":A\n", ":B\n"}, {":Q\n", ":A\n"}, ":B\n"},
        {"brackets are skipped in the comparison", {":S:[NEXT]\n:S:Z\n:S:A\n"}, {}, ":S:A\n:S:[NEXT]\n:S:Z\n"},
        {"a bracket line sorts beside its plain twin", {":E:[N]\n:E:M\n:E:N:X\n"}, {}, ":E:M\n:E:[N]\n:E:N:X\n"},
        {"a shorter line sorts first", {":AB\n:A\n"}, {}, ":A\n:AB\n"},
        {"bytes compare as signed values", {":\xC3\xA4\n:z\n"}, {}, ":\xC3\xA4\n:z\n"},
        {"the same line of two sources is listed once", {":A\n", ":A\n:B\n"}, {}, ":A\n:B\n"},
        {"nothing", {}, {":A\n"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Merge(c.texts, c.exclusions), c.merged) << c.label;
    }
}

TEST(MergedListingTest, HeadersLoseBlanksLeadingColonsAndTrailingQuestionMarks)
{
    struct Case {
        // Null is a valid header and gives the same empty result as a header made of blanks or of
        // ":?" alone.
        const char* header;
        const char* normalized;
    };
    const Case cases[] = {
        {":SYST:ERR?", "SYST:ERR"},
        {" \t::SYST:ERR?? ", "SYST:ERR"},
        {"*IDN?", "*IDN"},
        {"SYST:ERR:COUN", "SYST:ERR:COUN"},
        {":?", ""},
        {"  ", ""},
        {nullptr, ""},
        {"A?B", "A?B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CScpiParserManagement::NormalizeHeader(c.header), c.normalized)
            << (c.header != nullptr ? c.header : "(null)");
    }
}

}  // namespace
}  // namespace QvParserManagementTest
