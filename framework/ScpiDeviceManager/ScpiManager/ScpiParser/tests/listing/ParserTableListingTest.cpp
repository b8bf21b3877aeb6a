// Header and syntax lines of CScpiParserTable::ListCommands and the
// parameter syntax it is built from.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmdSetRecords.h"
#include "ListingFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParserTable.h"

namespace QvListingTest {
namespace {

using namespace QvOrvane::CmdTree;
using QvOrvane::CScpiParserTable;
using Lines = std::vector<std::string>;
using QvTest::Undef;
using QvTest::Zero;

Lines List(const std::vector<CMD_SET_RECORD>& tree, bool diagnostic, bool syntax)
{
    CScpiParserTable table;
    table.SetTree(tree.data());
    Lines lines{"left over"};
    EXPECT_TRUE(table.ListCommands(diagnostic, syntax, lines));
    return lines;
}

CMD_SET_RECORD Row(const char* keyword, int32_t nodata, uint32_t follow, int32_t length = 0, int32_t sub = 0)
{
    return QvTest::Hdr(keyword, nodata, -1, sub, length, 0, follow);
}

TEST(ParserTableListing, HeaderLinesListCommonCommandsFirstAndChildrenBeforeParents)
{
    const Lines expected = {
        "*LMC?/qonly/",
        "*RMC/nquery/",
        "*IDN?/qonly/",
        "*CLS/nquery/",
        "*ESE",
        "*DMC",
        ":SYSTem:LOCK:REQuest[:EXCLusive]?/qonly/",
        ":SYSTem:LOCK:REQuest:SHARed?/qonly/",
        ":SYSTem:LOCK:RELease:ALL/nquery/",
        ":SYSTem:LOCK:RELease/nquery/",
        ":SYSTem:TIME:LOCal",
        ":STATus:QUEStionable[:EVENt]?/qonly/",
        ":STATus:QUEStionable:ENABle",
        ":OUTPut{1..*}",
        ":SOURce{1..4}",
        ":FREQuency",
    };
    EXPECT_EQ(List(ListingFixtureTree(), false, false), expected);
}

TEST(ParserTableListing, SyntaxLinesCarryQueryMarksAndParameters)
{
    const Lines expected = {
        "*LMC?",
        "*RMC <string>",
        "*IDN?",
        "*CLS",
        "*ESE[?] <numeric_value>",
        "*DMC[?] <string>,<block_data>|<string>",
        ":SYSTem:LOCK:REQuest[:EXCLusive]? <integer>|INFinite",
        ":SYSTem:LOCK:REQuest:SHARed? <string>,<integer>|INFinite",
        ":SYSTem:LOCK:RELease:ALL",
        ":SYSTem:LOCK:RELease",
        ":SYSTem:TIME:LOCal[?] <integer>,<integer>,<integer>",
        ":STATus:QUEStionable[:EVENt]?",
        ":STATus:QUEStionable:ENABle[?] <integer>|DOWN|MAXimum|MINimum|UP",
        ":OUTPut{1..*}[?] <boolean>",
        ":SOURce{1..4}[?] UEASsisted|UEBased|UESTandalone",
        ":FREQuency[?] <boolean>|<numeric_value>[HZ|KHZ]",
    };
    EXPECT_EQ(List(ListingFixtureTree(), false, true), expected);
}

TEST(ParserTableListing, DiagnosticCommandsAppearOnlyInTheDiagnosticLists)
{
    const auto tree = ListingFixtureTree();
    EXPECT_EQ(List(tree, true, false), (Lines{":DIAGnostic:LOCK:STATe?/qonly/", ":DIAGnostic:LOCK:RESet/nquery/"}));
    EXPECT_EQ(List(tree, true, true), (Lines{":DIAGnostic:LOCK:STATe?", ":DIAGnostic:LOCK:RESet"}));
    for (bool syntax : {false, true}) {
        for (const std::string& line : List(tree, false, syntax)) {
            EXPECT_EQ(line.find("DIAG"), std::string::npos) << line;
        }
    }
}

TEST(ParserTableListing, RootGroupFollowsAnUnpaddedOrAPaddedCommonGroup)
{
    // The padded form has no NSUFF_EXT row: the root still lies behind the slots.
    for (bool padded : {false, true}) {
        const Lines lines = List(KernelShapeTree(padded), false, false);
        ASSERT_EQ(lines.size(), 31u + 2u) << padded;
        EXPECT_EQ(lines.front(), "*LMC?/qonly/");
        EXPECT_EQ(lines[31], ":SYSTem?/qonly/");
        EXPECT_EQ(lines[32], ":STATus?/qonly/");
        EXPECT_EQ(List(KernelShapeTree(padded), true, false), Lines{":DIAGnostic?/qonly/"});
    }
}

TEST(ParserTableListing, TreeWithoutCommonGroupListsItsTopGroupAsRoot)
{
    // Record 0 without CCMD: its length does not make a common group.
    const std::vector<CMD_SET_RECORD> tree = {Row("ABORt", 1, UNIT | MESS, 2), Row("INIT", 2, QMARK), Undef(), Undef()};
    EXPECT_EQ(List(tree, false, false), (Lines{":ABORt/nquery/", ":INIT?/qonly/"}));
}

TEST(ParserTableListing, NodeWithoutCommandGivesNoLineButItsChildrenDo)
{
    const std::vector<CMD_SET_RECORD> tree = {Row("PATH", -1, COMP, 1, 2), Undef(), Row("LEAF", 7, QMARK, 1), Undef()};
    EXPECT_EQ(List(tree, false, false), Lines{":PATH:LEAF?/qonly/"});
}

TEST(ParserTableListing, ReaderWithoutTreeListsNothing)
{
    CScpiParserTable table;
    Lines lines{"left over"};
    EXPECT_TRUE(table.ListCommands(false, true, lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(table.HasCommonGroup());
}

TEST(ParserTableListing, MarksFollowQueryAndSettingBits)
{
    struct Case {
        uint32_t follow;
        const char* header;
        const char* query;
    };
    const Case cases[] = {
        {QMARK | HDR_SET, "", "[?]"},
        {QMARK, "?/qonly/", "?"},
        {HDR_SET, "/nquery/", ""},
        {0, "/nquery/", ""},
    };
    for (const Case& c : cases) {
        const CMD_SET_RECORD row = Row("X", 1, c.follow);
        EXPECT_STREQ(CScpiParserTable::GetHeaderMark(row), c.header) << c.follow;
        EXPECT_STREQ(CScpiParserTable::GetQueryMark(row), c.query) << c.follow;
    }
    EXPECT_TRUE(CScpiParserTable::IsDiagnostic(Row("X", 1, HDR_DIAG)));
    EXPECT_FALSE(CScpiParserTable::IsDiagnostic(Row("X", 1, HDR_SET)));
}

// A parameter row 1 of the given type with the keyword rows and unit rows
// behind it.
std::string ParameterText(uint32_t type, const std::vector<const char*>& keywords,
                          const std::vector<const char*>& units = {})
{
    std::vector<CMD_SET_RECORD> tree(2, Zero());
    tree[1].Par.Type = type;
    auto addList = [&](const std::vector<const char*>& texts) {
        if (texts.empty()) {
            return 0;
        }
        const int32_t first = static_cast<int32_t>(tree.size());
        for (const char* text : texts) {
            CMD_SET_RECORD r = Zero();
            std::strncpy(r.List.Text, text, 15);
            tree.push_back(r);
        }
        tree[static_cast<size_t>(first)].List.TableLength = static_cast<int32_t>(texts.size());
        return first;
    };
    tree[1].Par.Keywords = addList(keywords);
    tree[1].Par.SuffixList = addList(units);
    std::string text = "left over";
    CScpiParserTable::GetParameterText(text, tree.data(), tree[1]);
    return text;
}

TEST(ParserTableListing, ParameterTextsOfTypesKeywordsAndUnits)
{
    struct Case {
        uint32_t type;
        std::vector<const char*> keywords;
        std::vector<const char*> units;
        const char* expected;
    };
    const Case cases[] = {
        {0x51C302, {}, {}, "<integer>|DOWN|MAXimum|MINimum|UP"},
        {ARG_SFLOAT | ARG_OFF, {}, {}, "<boolean>"},
        {ARG_SFLOAT, {"ON", "OFF"}, {}, "<boolean>"},
        {ARG_SFLOAT, {"ON", "OFF", "MINimum"}, {}, "<boolean>|<numeric_value>"},
        {ARG_SFLOAT | ARG_MINMAX, {}, {}, "<numeric_value>"},
        {ARG_SFLOAT | ARG_OFF, {}, {"V", "MV"}, "<boolean>|<numeric_value>[V|MV]"},
        {ARG_SFLOAT, {"on", "OFF"}, {}, "<numeric_value>|OFF|on"},
        {ARG_SFLOAT, {"DEFault", "KEEP"}, {}, "<numeric_value>|KEEP"},
        {ARG_SINT | ARG_DEFAULT, {}, {}, "<integer>|DEFault"},
        {ARG_PFLOAT_S | ARG_NFLOAT_S, {}, {}, "<float>"},
        {ARG_HEX | ARG_BIN | ARG_OCT, {}, {}, "<bin>|<hex>|<oct>"},
        {ARG_STRG | ARG_IBLOCK, {}, {}, "<block_data>|<string>"},
        {ARG_DBLOCK, {}, {}, "<block_data>"},
        {ARG_STRGUD | ARG_EXPR, {}, {}, "<char_data>|<expression>"},
        {ARG_KEEP | ARG_UPDOWN, {}, {}, "DOWN|KEEP|UP"},
        {MNEM, {"UEBased", "UEASsisted", "UESTandalone"}, {}, "UEASsisted|UEBased|UESTandalone"},
        {MNEM, {"FAST", "FAST", "SLOW"}, {}, "FAST|SLOW"},
        {ARG_PINT, {}, {}, ""},
        {ARG_PINT | ARG_STRG, {}, {}, "<string>"},
        {HDR_DIAG, {"ONLY"}, {}, "ONLY"},
        // Units without a placeholder are dropped.
        {ARG_PINT, {}, {"HZ"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParameterText(c.type, c.keywords, c.units), c.expected) << std::hex << c.type;
    }
}

TEST(ParserTableListing, UnitTextThatIsNotUtf8LeavesByTheStringError)
{
    try {
        ParameterText(ARG_SFLOAT, {}, {"\x80Hz"});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
    }
}

TEST(ParserTableListing, ParameterListEndsWhereNextparDoesNotMoveForward)
{
    // Row 0 names parameter row 1; 1 -> 3 -> 2 (back): two parameters.
    std::vector<CMD_SET_RECORD> tree(4, Zero());
    tree[0] = Row("X", 1, HDR);
    tree[0].Hdr.DataType = 1;
    tree[1].Par.Type = ARG_STRG;
    tree[1].Par.NextPar = 3;
    tree[3].Par.Type = ARG_SINT;
    tree[3].Par.NextPar = 2;
    tree[2].Par.Type = ARG_EXPR;
    std::string syntax;
    CScpiParserTable::GetParameterSyntax(syntax, tree.data(), tree[0]);
    EXPECT_EQ(syntax, "<string>,<integer>");

    tree[0].Hdr.DataType = 0;
    CScpiParserTable::GetParameterSyntax(syntax, tree.data(), tree[0]);
    EXPECT_EQ(syntax, "");
}

TEST(ParserTableListing, EmptyParameterTextsTakeNoSeparator)
{
    std::vector<CMD_SET_RECORD> tree(4, Zero());
    tree[0] = Row("X", 1, HDR);
    tree[0].Hdr.DataType = 1;
    tree[1].Par.Type = ARG_PINT;
    tree[1].Par.NextPar = 2;
    tree[2].Par.Type = ARG_STRG;
    tree[2].Par.NextPar = 3;
    tree[3].Par.Type = ARG_PINT;
    std::string syntax;
    CScpiParserTable::GetParameterSyntax(syntax, tree.data(), tree[0]);
    EXPECT_EQ(syntax, "<string>");
}

}  // namespace
}  // namespace QvListingTest
