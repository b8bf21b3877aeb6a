// The command listing interface of the standard parser (CScpiCommands on
// CBScpiCommands): block response, lists, sink answers, source export and
// the description of one header.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ListingFixture.h"
#include "ParserFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParserTable.h"

namespace QvListingTest {
namespace {

using namespace QvOrvane;
using Text = IQVScpiCommands::Text;

// Records every write: which slot, the bytes' address and count, and the
// bytes themselves up to a limit.
class RecordingOutput : public IQVScpiOutputBuffer {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiOutputBuffer*>(this) : nullptr;
    }
    struct SWrite {
        int slot;
        const char* bytes;
        uint64_t count;
        std::string copy;
        uint64_t writtenOnEntry;
    };
    int32_t WriteUnit(uint64_t n, const char* p, uint64_t* pWritten) override { return Record(0, n, p, pWritten); }
    int32_t WriteData(uint64_t n, const char* p, uint64_t* pWritten) override { return Record(1, n, p, pWritten); }
    int32_t WriteUnitDirect(uint64_t n, const char* p, uint64_t* pWritten) override
    {
        return Record(2, n, p, pWritten);
    }
    int32_t WriteDataDirect(uint64_t n, const char* p, uint64_t* pWritten) override
    {
        return Record(3, n, p, pWritten);
    }
    int32_t EndMessage() override { return 0; }
    int32_t FlushPartial() override { return 0; }
    void Clear() override {}
    uint64_t GetCapacity() override { return 0; }
    uint64_t GetFreeSpace() override { return 0; }
    bool SetTerminator(const char*) override { return true; }
    void SuppressTerminator() override {}
    char* GetWritePointer(char** pp) override { return *pp = nullptr; }
    void SetWritePointer(char*) override {}
    bool HasData() override { return false; }

    std::vector<SWrite> writes;
    int32_t result = 0;

private:
    int32_t Record(int slot, uint64_t n, const char* p, uint64_t* pWritten)
    {
        writes.push_back({slot, p, n, std::string(p, std::min<uint64_t>(n, 64)), *pWritten});
        *pWritten = n;
        return result;
    }
};

// An execution sink that offers its own listing with scripted answers.
class ListingSink : public IQVScpiExecutionSink, public IQVScpiCommands {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == IQVScpiExecutionSink::InterfaceId || id == -10) {
            return static_cast<IQVScpiExecutionSink*>(this);
        }
        return id == IQVScpiCommands::InterfaceId ? static_cast<IQVScpiCommands*>(this) : nullptr;
    }
    int32_t Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t, uint8_t, const uint32_t (&)[QvScpiSuffixCount],
                    uint64_t, const SScpiParameter*, const char*, IQVScpiOutputBuffer*) override
    {
        return 0;
    }
    bool GetParserTableBlock(const char*, IQVScpiOutputBuffer*) override { return Answer("block"); }
    bool GetCommandHeaders(const char* pSet, Text& text, Text& exclusion) override
    {
        exclusion = "EXCLuded\n";
        return List("headers", pSet, text);
    }
    bool GetCommandSyntax(const char* pSet, Text& text, Text&) override { return List("syntax", pSet, text); }
    bool GetDiagCommandHeaders(const char* pSet, Text& text) override { return List("diag headers", pSet, text); }
    bool GetDiagCommandSyntax(const char* pSet, Text& text) override { return List("diag syntax", pSet, text); }
    bool ListHeaders(uint64_t count, const char* pHeader, bool* pFound, bool*, bool*, bool*, Text& header,
                     Text& syntax) override
    {
        calls.push_back("help " + std::string(pHeader, count));
        seenFound = *pFound;
        seenHeader = header.c_str();
        seenSyntax = syntax.c_str();
        header = "SINK:HEADer";
        return answer;
    }

    std::vector<std::string> calls;
    bool answer = false;
    const char* text = nullptr;
    bool seenFound = false;
    std::string seenHeader;
    std::string seenSyntax;

private:
    bool Answer(const std::string& call)
    {
        calls.push_back(call);
        return answer;
    }
    bool List(const std::string& call, const char* pSet, Text& out)
    {
        calls.push_back(call + " " + pSet);
        if (text != nullptr) {
            out = text;
        }
        return answer;
    }
};

// A listing over one fixed (byte size, records) pair, without a parser.
class FixedTreeListing : public CBScpiCommands {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t) override { return nullptr; }
    bool ListHeaders(uint64_t, const char*, bool*, bool*, bool*, bool*, Text&, Text&) override { return false; }
    const FlatTable::SParserTree* GetParserTree(const char*) override { return &tree; }
    IQVScpiExecutionSink* GetExecutionSink(const char*) override { return nullptr; }
    const SCmdSet* GetCmdSet(const String&) override { return nullptr; }
    FlatTable::SParserTree tree;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class ScpiCommandsTest : public QvParserTest::ParserTest {
protected:
    ScpiCommandsTest() : listingTree(ListingFixtureTree())
    {
        AddSet("Listing", listingTree, listingRecordingSink);
        commands = QvQueryInterface<IQVScpiCommandsInternal>(parser.get());
    }

    void AddSinkSet(const char* name)
    {
        parser->AddCmdSet(SCmdSet::Build(&listingSink, listingTree.size() * sizeof(CMD_SET_RECORD), listingTree.data(),
                                         name, 0, true, true, false, ""));
    }

    std::vector<std::string> Lines(bool diagnostic, bool syntax)
    {
        CScpiParserTable table;
        table.SetTree(listingTree.data());
        std::vector<std::string> lines;
        table.ListCommands(diagnostic, syntax, lines);
        return lines;
    }

    struct SHelp {
        bool result = false;
        bool found = true, query = true, setting = true, diagnostic = true;
        std::string header, syntax;
    };
    SHelp Help(const char* header, uint64_t count = UINT64_MAX)
    {
        SHelp h;
        Text headerText("old header");
        Text syntaxText("old syntax");
        if (count == UINT64_MAX) {
            count = header != nullptr ? std::strlen(header) : 0;
        }
        h.result =
            commands->ListHeaders(count, header, &h.found, &h.query, &h.setting, &h.diagnostic, headerText, syntaxText);
        h.header = headerText.c_str();
        h.syntax = syntaxText.c_str();
        return h;
    }

    std::vector<CMD_SET_RECORD> listingTree;
    QvParserTest::RecordingSink listingRecordingSink;
    ListingSink listingSink;
    IQVScpiCommandsInternal* commands = nullptr;
    RecordingOutput output;
};

TEST_F(ScpiCommandsTest, ParserAnswersBothListingInterfacesWithItsListingPart)
{
    ASSERT_NE(commands, nullptr);
    CScpiCommands& part = *parser;
    EXPECT_EQ(parser->GetInterface(QvIID_IQVScpiCommands), static_cast<IQVScpiCommands*>(&part));
    EXPECT_EQ(static_cast<IQVScpiCommands*>(commands), static_cast<IQVScpiCommands*>(&part));
    EXPECT_EQ(part.GetParser(), static_cast<CScpiParser*>(parser.get()));
}

TEST_F(ScpiCommandsTest, BlockOfA10960ByteTreeIsTheVersionAndADefiniteBlock)
{
    std::vector<CMD_SET_RECORD> kernel = listingTree;
    CMD_SET_RECORD zero;
    std::memset(&zero, 0, sizeof zero);
    kernel.resize(274, zero);
    AddSet("Kernel", kernel, listingRecordingSink);
    for (const char* name : {"Kernel", "kernel"}) {
        output.writes.clear();
        EXPECT_TRUE(commands->GetParserTableBlock(name, &output)) << name;
        ASSERT_EQ(output.writes.size(), 2u);
        EXPECT_EQ(output.writes[0].slot, 1);
        EXPECT_EQ(output.writes[0].copy, "1.00,#6010960");
        EXPECT_EQ(output.writes[0].count, 13u);
        EXPECT_EQ(output.writes[0].writtenOnEntry, 0u);
        EXPECT_EQ(output.writes[1].slot, 0);
        ASSERT_EQ(output.writes[1].count, 10960u);
        EXPECT_EQ(output.writes[1].writtenOnEntry, 0u);
        const FlatTable::SParserTree* tree = parser->GetParserTree("Kernel");
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(output.writes[1].bytes, reinterpret_cast<const char*>(tree->records));
        EXPECT_EQ(std::memcmp(output.writes[1].bytes, kernel.data(), 10960), 0);
    }
}

TEST_F(ScpiCommandsTest, BlockOfAnUnknownSetWritesNothing)
{
    EXPECT_FALSE(commands->GetParserTableBlock("Nothing", &output));
    EXPECT_TRUE(output.writes.empty());
}

TEST_F(ScpiCommandsTest, RefusedWritesStillAnswerTrue)
{
    output.result = QvScpiInput_Closed;
    EXPECT_TRUE(commands->GetParserTableBlock("Listing", &output));
    EXPECT_EQ(output.writes.size(), 2u);
}

TEST(BlockHeader, LengthFieldFollowsTheSizeBeyondSixDigits)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {40, "#6000040"},           {10960, "#6010960"},        {999999, "#6999999"}, {1000000, "#71000000"},
        {123456789, "#9123456789"}, {999999999, "#9999999999"}, {1000000000, "#0"},   {UINT64_MAX, "#0"},
    };
    for (const auto& [size, header] : cases) {
        EXPECT_STREQ(CBScpiCommands::BlockHeader(size).c_str(), header) << size;
    }
}

TEST(BlockHeader, TreeOfAMillionBytesGoesOutWholeBehindASevenDigitLength)
{
    std::vector<char> bytes(1000000, 'x');
    FixedTreeListing listing;
    listing.tree = {bytes.size(), reinterpret_cast<const CMD_SET_RECORD*>(bytes.data())};
    RecordingOutput output;
    EXPECT_TRUE(listing.GetParserTableBlock("any", &output));
    ASSERT_EQ(output.writes.size(), 2u);
    EXPECT_EQ(output.writes[0].copy, "1.00,#71000000");
    EXPECT_EQ(output.writes[1].bytes, bytes.data());
    EXPECT_EQ(output.writes[1].count, 1000000u);

    for (const FlatTable::SParserTree empty :
         {FlatTable::SParserTree{0, listing.tree.records}, FlatTable::SParserTree{40, nullptr}}) {
        listing.tree = empty;
        output.writes.clear();
        EXPECT_FALSE(listing.GetParserTableBlock("any", &output));
        EXPECT_TRUE(output.writes.empty());
    }
}

TEST_F(ScpiCommandsTest, ListsAreBuiltFromTheTreeWithALineFeedAfterEachLine)
{
    // The exclusion text of slots 1 and 2 passes through untouched.
    Text exclusion("as passed");
    using Slot = std::function<bool(const char*, Text&)>;
    struct Case {
        Slot slot;
        bool diagnostic;
        bool syntax;
    };
    const Case cases[] = {
        {[&](const char* n, Text& t) { return commands->GetCommandHeaders(n, t, exclusion); }, false, false},
        {[&](const char* n, Text& t) { return commands->GetCommandSyntax(n, t, exclusion); }, false, true},
        {[&](const char* n, Text& t) { return commands->GetDiagCommandHeaders(n, t); }, true, false},
        {[&](const char* n, Text& t) { return commands->GetDiagCommandSyntax(n, t); }, true, true},
    };
    for (const Case& c : cases) {
        Text text("old");
        EXPECT_TRUE(c.slot("LISTING", text));
        EXPECT_EQ(std::string(text.c_str()), Joined(Lines(c.diagnostic, c.syntax)));
        Text kept("kept");
        EXPECT_FALSE(c.slot("Nothing", kept));
        EXPECT_STREQ(kept.c_str(), "kept");
    }
    EXPECT_STREQ(exclusion.c_str(), "as passed");
    Text headers;
    commands->GetCommandHeaders("Listing", headers, exclusion);
    EXPECT_EQ(std::string(headers.c_str()).substr(0, 13), "*LMC?/qonly/\n");
}

TEST_F(ScpiCommandsTest, SinkThatOffersItsListingAnswersInsteadOfTheTree)
{
    AddSinkSet("Sinked");
    listingSink.answer = false;
    Text text("kept");
    Text exclusion;
    EXPECT_FALSE(commands->GetCommandSyntax("Sinked", text, exclusion));
    EXPECT_STREQ(text.c_str(), "kept");

    listingSink.answer = true;
    listingSink.text = "OWN:LIST\n";
    EXPECT_TRUE(commands->GetCommandHeaders("sinked", text, exclusion));
    EXPECT_STREQ(text.c_str(), "OWN:LIST\n");
    EXPECT_STREQ(exclusion.c_str(), "EXCLuded\n");
    EXPECT_TRUE(commands->GetDiagCommandHeaders("Sinked", text));
    EXPECT_TRUE(commands->GetDiagCommandSyntax("Sinked", text));
    EXPECT_EQ(listingSink.calls, (std::vector<std::string>{"syntax Sinked", "headers sinked", "diag headers Sinked",
                                                           "diag syntax Sinked"}));
    // The block and the source are always the parser's own.
    EXPECT_TRUE(commands->GetParserTableBlock("Sinked", &output));
    EXPECT_TRUE(commands->ExportParserTableSource("Sinked", nullptr, nullptr));
    EXPECT_EQ(listingSink.calls.size(), 4u);
}

TEST_F(ScpiCommandsTest, ExportGivesTheGeneratorsTextsForTheOutputsAsked)
{
    CScpiParserTable table;
    table.SetTree(listingTree.data());
    std::ostringstream source;
    std::ostringstream header;
    table.GenerateParserTable(source, header, true, true);

    Text sourceText("old");
    Text headerText("old");
    EXPECT_TRUE(commands->ExportParserTableSource("Listing", &sourceText, &headerText));
    EXPECT_EQ(std::string(sourceText.c_str()), source.str());
    EXPECT_EQ(std::string(headerText.c_str()), header.str());

    Text onlySource;
    EXPECT_TRUE(commands->ExportParserTableSource("listing", &onlySource, nullptr));
    EXPECT_EQ(std::string(onlySource.c_str()), source.str());
    EXPECT_TRUE(commands->ExportParserTableSource("Listing", nullptr, nullptr));

    Text kept("kept");
    EXPECT_FALSE(commands->ExportParserTableSource("Nothing", &kept, &kept));
    EXPECT_STREQ(kept.c_str(), "kept");
}

TEST_F(ScpiCommandsTest, ListHeadersDescribesOneCommand)
{
    struct Case {
        const char* typed;
        bool query, setting, diagnostic;
        const char* header;
        const char* syntax;
    };
    const Case cases[] = {
        {"SYST:LOCK:REQ", true, false, false, "SYSTem:LOCK:REQuest[:EXCLusive]",
         "SYSTem:LOCK:REQuest[:EXCLusive]? <integer>|INFinite"},
        {":system:lock:request:exclusive", true, false, false, "SYSTem:LOCK:REQuest[:EXCLusive]",
         "SYSTem:LOCK:REQuest[:EXCLusive]? <integer>|INFinite"},
        {"SYSTEM:LOCK:REQUEST:SHARED", true, false, false, "SYSTem:LOCK:REQuest:SHARed",
         "SYSTem:LOCK:REQuest:SHARed? <string>,<integer>|INFinite"},
        {"*ESE", true, true, false, "*ESE", "*ESE[?] <numeric_value>"},
        {"idn", true, false, false, "*IDN", "*IDN?"},
        {"*RMC", false, true, false, "*RMC", "*RMC <string>"},
        {"DIAG:LOCK:STAT", true, false, true, "DIAGnostic:LOCK:STATe", "DIAGnostic:LOCK:STATe?"},
        {"SYST:LOCK:REL", false, false, false, "SYSTem:LOCK:RELease", "SYSTem:LOCK:RELease"},
        {"OUTP", true, true, false, "OUTPut", "OUTPut{1..*}[?] <boolean>"},
        {"SOURCE", true, true, false, "SOURce", "SOURce{1..4}[?] UEASsisted|UEBased|UESTandalone"},
        {"STAT:QUES", true, false, false, "STATus:QUEStionable[:EVENt]", "STATus:QUEStionable[:EVENt]?"},
    };
    for (const Case& c : cases) {
        const SHelp h = Help(c.typed);
        EXPECT_TRUE(h.result) << c.typed;
        EXPECT_TRUE(h.found) << c.typed;
        EXPECT_EQ(h.query, c.query) << c.typed;
        EXPECT_EQ(h.setting, c.setting) << c.typed;
        EXPECT_EQ(h.diagnostic, c.diagnostic) << c.typed;
        EXPECT_EQ(h.header, c.header) << c.typed;
        EXPECT_EQ(h.syntax, c.syntax) << c.typed;
    }
}

TEST_F(ScpiCommandsTest, ListHeadersFindsNothingForUnknownOrMisspeltHeaders)
{
    // SYSTE is neither the short nor the long form of SYSTem.
    for (const char* typed : {"FOO", "SYSTE:LOCK:REQ", "SYST:LOCK", "", "*"}) {
        const SHelp h = Help(typed);
        EXPECT_FALSE(h.result) << typed;
        EXPECT_FALSE(h.found || h.query || h.setting || h.diagnostic) << typed;
        EXPECT_EQ(h.header, "") << typed;
        EXPECT_EQ(h.syntax, "") << typed;
    }
    EXPECT_FALSE(Help(nullptr, 5).result);
}

TEST_F(ScpiCommandsTest, ListHeadersLooksRootCommandsUpBelowTheParsersHeaderPath)
{
    // Asked while the second unit of a compound message runs, the header
    // path is the first unit's.
    std::vector<std::string> seen;
    listingRecordingSink.onExecute = [&](IQVScpiParser*) {
        if (listingRecordingSink.calls.size() == 2) {
            seen.push_back(Help("EVEN").header);
            seen.push_back(Help("*ESE").header);
        }
    };
    EXPECT_FALSE(Help("EVEN").result);
    Run("STAT:QUES:EVEN?;ENAB 5\n");
    EXPECT_TRUE(TakeErrors().empty());
    ASSERT_EQ(listingRecordingSink.calls.size(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"STATus:QUEStionable[:EVENt]", "*ESE"}));
}

TEST_F(ScpiCommandsTest, ListHeadersOfBytesThatAreNotUtf8FindsNothing)
{
    // The header comes from a client: no text of it may throw.
    for (const char* typed : {"\x80SYST", "SYST:\xff\xfe", "*\xc3", "\xe2\x82"}) {
        SHelp h;
        EXPECT_NO_THROW(h = Help(typed)) << typed;
        EXPECT_FALSE(h.result) << typed;
        EXPECT_FALSE(h.found) << typed;
    }
}

TEST_F(ScpiCommandsTest, ListHeadersReadsOnlyTheGivenByteCount)
{
    const SHelp h = Help("*ESE:GARBAGE", 4);
    EXPECT_TRUE(h.result);
    EXPECT_EQ(h.header, "*ESE");
    // A count beyond the terminator stops at the terminator.
    EXPECT_EQ(Help("*IDN", 100).header, "*IDN");
}

TEST_F(ScpiCommandsTest, SinkOfTheFoundCommandHasTheLastWordOnListHeaders)
{
    // Only the sink's set holds the root command that is asked for.
    std::vector<CMD_SET_RECORD> own(2);
    std::memset(own.data(), 0, 2 * sizeof(CMD_SET_RECORD));
    std::strcpy(own[0].Hdr.Keyword, "OWNcommand");
    own[0].Hdr.NoDataMode = 5;
    own[0].Hdr.DataMode = -1;
    own[0].Hdr.Length = 1;
    own[0].Hdr.Follow = CmdTree::QMARK;
    std::strcpy(own[1].Hdr.Keyword, "undef");
    parser->AddCmdSet(
        SCmdSet::Build(&listingSink, own.size() * sizeof(CMD_SET_RECORD), own.data(), "Own", 0, true, true, false, ""));
    listingSink.answer = false;
    const SHelp h = Help("OWNC");
    EXPECT_FALSE(h.result);
    EXPECT_EQ(listingSink.calls, std::vector<std::string>{"help OWNC"});
    EXPECT_TRUE(listingSink.seenFound);
    EXPECT_EQ(listingSink.seenHeader, "OWNcommand");
    EXPECT_EQ(listingSink.seenSyntax, "OWNcommand?");
    EXPECT_EQ(h.header, "SINK:HEADer");
    EXPECT_TRUE(h.found);
}

TEST_F(ScpiCommandsTest, LookupsByNameAnswerNullForUnknownSets)
{
    CBScpiCommands& part = *parser;
    ASSERT_NE(part.GetParserTree("listing"), nullptr);
    EXPECT_EQ(part.GetParserTree("listing")->size, listingTree.size() * sizeof(CMD_SET_RECORD));
    EXPECT_EQ(part.GetExecutionSink("LISTING"), static_cast<IQVScpiExecutionSink*>(&listingRecordingSink));
    ASSERT_NE(part.GetCmdSet(CBScpiCommands::String("Listing")), nullptr);
    EXPECT_STREQ(part.GetCmdSet(CBScpiCommands::String("Listing"))->sName.c_str(), "Listing");
    EXPECT_EQ(part.GetParserTree("Nothing"), nullptr);
    EXPECT_EQ(part.GetExecutionSink("Nothing"), nullptr);
    EXPECT_EQ(part.GetCmdSet(CBScpiCommands::String("Nothing")), nullptr);
    CScpiCommands& listing = *parser;
    EXPECT_EQ(listing.GetCmdSetNames(), (std::vector<std::string>{"Fixture", "Listing"}));
}

TEST_F(ScpiCommandsTest, SetNameThatIsNotUtf8IsRefusedByTheStringLibrary)
{
    Text text;
    EXPECT_THROW(commands->GetDiagCommandHeaders("\x80Set", text), std::exception);
}

}  // namespace
}  // namespace QvListingTest
