// The header and source texts of CScpiParserTable::GenerateParserTable.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ListingFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParserTable.h"

namespace QvListingTest {
namespace {

using namespace QvOrvane::CmdTree;
using QvOrvane::CScpiParserTable;

std::string Source(const std::vector<CMD_SET_RECORD>* pTree)
{
    CScpiParserTable table;
    if (pTree != nullptr) {
        table.SetTree(pTree->data());
    }
    std::ostringstream source;
    std::ostringstream header;
    table.GenerateParserTable(source, header, true, false);
    EXPECT_EQ(header.str(), "");
    return source.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::string& text, const std::string& line)
{
    return text.find("\n" + line + "\n") != std::string::npos;
}

const std::string kRule = "//" + std::string(78, '*');

std::string OpeningLines()
{
    return kRule + "\n//\n// @file          PrsTab.cpp\n// @copyright     " + CScpiParserTable::kCopyright +
           "\n// @version       $Header$\n// @author        " + CScpiParserTable::kAuthor +
           "\n// @language      C++ ANSI V3\n// @description   Automatisch generierte Parser-Tabelle.\n//\n"
           "// @history\n//   $Log$\n//\n" +
           kRule + "\n" + kRule +
           "\n\n//lint -e72 -e12 -e322 -e7 template file\n#include \"StdAfx.h\"\n#include \"PrsTab.h\"\n"
           "#include \"QvRemote.h\"\n\nCMD_SET_RECORD CommandSetTables[] =\n{\n\n";
}

const char* const kSizeLine = "uint32_t  CommandSetTableSize = sizeof(CommandSetTables);\n";

TEST(ParserTableSource, TableWithoutTreeIsTheOpeningAndClosingLines)
{
    EXPECT_EQ(Source(nullptr), OpeningLines() + "};\n\n" + kSizeLine);
}

TEST(ParserTableSource, HeaderTextIsFixedAndLeavesTheSourceEmpty)
{
    const auto tree = ListingFixtureTree();
    CScpiParserTable table;
    table.SetTree(tree.data());
    std::ostringstream source;
    std::ostringstream header;
    table.GenerateParserTable(source, header, false, true);
    EXPECT_EQ(source.str(), "");
    const std::string expected =
        kRule + "\n//\n// @file          PrsTab.h\n// @copyright     " + CScpiParserTable::kCopyright +
        "\n// @version       $Header$\n// @author        " + CScpiParserTable::kAuthor +
        "\n// @language      C++ ANSI V3\n//\n// @description   Automatisch generierte Parser-Tabelle.\n//\n"
        "// @history\n//   $Log$\n//\n" +
        kRule + "\n" + kRule +
        "\n\n"
        "#ifndef QV_SCPITREE_PRSTAB_TEMPLATE_H_INCLUDED\n"
        "#define QV_SCPITREE_PRSTAB_TEMPLATE_H_INCLUDED\n"
        "\n"
        "// TYPES DECLARATION ***********************************************************\n"
        "\n"
        "// CONSTANTS DEFINITION ********************************************************\n"
        "#ifdef  __cplusplus\n"
        "extern \"C\" {\n"
        "#endif\n"
        "extern CMD_SET_RECORD  CommandSetTables[]; \n"
        "extern uint32_t  CommandSetTableSize; \n"
        "#ifdef  __cplusplus\n"
        "}\n"
        "#endif\n"
        "// MACRO DEFINITIONS ***********************************************************\n"
        "\n"
        "// INLINE FUNCTIONS ************************************************************\n"
        "\n"
        "#endif /* QV_SCPITREE_PRSTAB_TEMPLATE_H_INCLUDED */\n";
    EXPECT_EQ(header.str(), expected);
    for (const std::string& line : SplitLines(expected)) {
        if (line.rfind("// ", 0) == 0 && line.back() == '*') {
            EXPECT_EQ(line.size(), 80u) << line;
        }
    }
}

TEST(ParserTableSource, ExampleRowsOfTheKernelShapedTree)
{
    const auto tree = KernelShapeTree(false);
    const std::string text = Source(&tree);
    EXPECT_TRUE(HasLine(text,
                        "/* [  0] */    HDR( \"LMC\"             , 2                              , DEF      "
                        "                      , 0        , 31       , 0        , CCMD|QMARK)"));
    EXPECT_TRUE(HasLine(text,
                        "/* [1  ] */   ,HDR( \"RMC\"             , DEF                            , 3        "
                        "                      , 0        , 0        , 203      , CCMD|HDR|HDR_SET)"));
    EXPECT_TRUE(HasLine(text, "/* [34 ] */   ,NSE( \"undef\"                                 , 0        ) "));
}

TEST(ParserTableSource, UnpaddedCommonGroupIsFollowedAtOnceByTheRootGroup)
{
    const auto tree = KernelShapeTree(false);
    const std::vector<std::string> lines = SplitLines(Source(&tree));
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        ADD_FAILURE() << "no line " << prefix;
        return size_t{0};
    };
    const size_t first = at("/* [  0] */");
    EXPECT_EQ(lines[first - 1], "/* [0] token group B_HDR_0 */");
    EXPECT_EQ(lines[first - 2], "");
    EXPECT_EQ(lines[first - 3], "");
    EXPECT_EQ(lines[first - 4], " */");
    EXPECT_EQ(lines[first - 7], "/** command token tables");
    const size_t row30 = at("/* [30 ] */");
    EXPECT_NE(lines[row30].find(",HDR( "), std::string::npos);
    EXPECT_EQ(lines[row30 + 1], "");
    EXPECT_EQ(lines[row30 + 2], "/* [31] token group B_HDR_1 */");
    EXPECT_NE(lines[row30 + 3].find("/* [31 ] */   ,HDR( \"SYSTem\""), std::string::npos);
    // The root group's three slots, then rows that no group reaches.
    EXPECT_NE(lines[at("/* [36 ] */")].find(",NSE( \"undef\""), std::string::npos);
    // A keyword list that no parameter names, then rows no group reaches.
    EXPECT_EQ(lines[at("/* [37 ] */")], "/* [37 ] */  /** UNREFERENCED **/");
    EXPECT_EQ(lines[at("/* [38 ] */")], "/* [38 ] */  /** UNREFERENCED **/");
    EXPECT_EQ(lines[at("/* [202] */")], "/* [202] */  /** UNREFERENCED **/");
    // The first parameter group counts from 0, after its column block.
    const size_t par = at("/* [203] token group B_PAR_0 */");
    EXPECT_EQ(lines[par - 6], "/** parameter types");
    EXPECT_EQ(lines[par + 1],
              "/* [203] */   ,PAR( \"rmc\"             , ARG_STRG                                           "
              ", 0          , 1        , 0        , 0        , 0)");
    EXPECT_EQ(lines[par + 2], "};");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("token group B_CHR_"), std::string::npos) << line;
    }
}

TEST(ParserTableSource, PaddedCommonGroupIsFollowedBySlotRows)
{
    const auto tree = KernelShapeTree(true);
    const std::string text = Source(&tree);
    for (int row = 31; row <= 61; ++row) {
        const std::string prefix = "\n/* [" + std::to_string(row) + " ] */   ,NSE( \"undef\"";
        EXPECT_NE(text.find(prefix), std::string::npos) << row;
    }
    EXPECT_TRUE(HasLine(text, "/* [62] token group B_HDR_1 */"));
    EXPECT_TRUE(HasLine(text, "/* [234] token group B_PAR_0 */"));
}

TEST(ParserTableSource, FixtureRowsOfEveryKind)
{
    const auto tree = ListingFixtureTree();
    const std::string text = Source(&tree);
    // W = 2 for the fixture's rows.
    ASSERT_LT(tree.size(), 100u);
    ASSERT_GT(tree.size(), 10u);
    EXPECT_TRUE(HasLine(text,
                        "/** character data tables \n *\n *    | keyword       | enum                       "
                        "    | table length\n */\n"));
    EXPECT_TRUE(HasLine(text,
                        "/** unit suffix tables\n *\n *    | suffix        | enum                           "
                        "| table length\n */\n"));
    EXPECT_TRUE(HasLine(text,
                        " *    | Keyword       | nodata mode                    | data mode                  "
                        "    | SubStart | length   | datatype | follow"));
    EXPECT_TRUE(HasLine(text,
                        " *    | internal name | parameter type                 | suffix list              "
                        "      | count    | keywords | nextpar  | exponent"));
    // FREQuency: command number 0 is written as 0, only -1 as DEF.
    EXPECT_NE(text.find(",HDR( \"FREQuency\"       , 0                              , 71    "), std::string::npos);
    EXPECT_NE(text.find(",HDR( \"[EXCLusive]\"     , 20 "), std::string::npos);
    EXPECT_NE(text.find(", ARG_SFLOAT|MNEM|ARG_OFF                            , "), std::string::npos);
    EXPECT_NE(text.find(", ARG_FLAG_EXP|ARG_FLAG_SSR|ARG_FLAG_REP)\n"), std::string::npos);
    EXPECT_NE(text.find(", ARG_PINT                                           , 0          , 1        , 0  "
                        "      , 0        , ARG_FLAG_EXP|16)\n"),
              std::string::npos);
    EXPECT_NE(text.find(",NSE( \"1-4\"                                   , 1        ) \n"), std::string::npos);
    EXPECT_NE(text.find(",CHR( \"UEBased\"         , 0                              , 3                          "
                        "    ) \n"),
              std::string::npos);
    EXPECT_NE(
        text.find(",SFX(\"KHZ\"             , 3                              , 0                              )\n"),
        std::string::npos);
    for (int k = 0; k < 11; ++k) {
        EXPECT_NE(text.find("] token group B_HDR_" + std::to_string(k) + " */"), std::string::npos) << k;
    }
    EXPECT_EQ(text.find("B_HDR_11"), std::string::npos);
    EXPECT_NE(text.find("] token group B_CHR_1 */"), std::string::npos);
    EXPECT_NE(text.find("] token group B_SFX_0 */"), std::string::npos);
    EXPECT_EQ(text.find("UNREFERENCED"), std::string::npos);
}

TEST(ParserTableSource, SmallTreeWholeText)
{
    // One root command with a parameter that names a keyword and a unit list.
    std::vector<CMD_SET_RECORD> tree(6);
    for (CMD_SET_RECORD& r : tree) {
        std::memset(&r, 0, sizeof r);
    }
    std::strcpy(tree[0].Hdr.Keyword, "VOLT");
    tree[0].Hdr.NoDataMode = -1;
    tree[0].Hdr.DataMode = 7;
    tree[0].Hdr.Length = 1;
    tree[0].Hdr.DataType = 2;
    tree[0].Hdr.Follow = HDR | HDR_SET | 0x100;
    std::strcpy(tree[1].Nse.Expression, "undef");
    std::strcpy(tree[2].Par.InternalName, "v");
    tree[2].Par.Type = ARG_SFLOAT;
    tree[2].Par.SuffixList = 4;
    tree[2].Par.Count = 1;
    tree[2].Par.Keywords = 3;
    std::strcpy(tree[3].List.Text, "MAX");
    tree[3].List.Enum = -2;
    tree[3].List.TableLength = 1;
    std::strcpy(tree[4].List.Text, "V");
    tree[4].List.TableLength = 1;
    const std::string expected =
        OpeningLines() +
        "/** command token tables\n"
        " *\n"
        " *    | Keyword       | nodata mode                    | data mode                      | SubStart | length   "
        "| datatype | follow\n"
        " */\n"
        "\n"
        "\n"
        "/* [0] token group B_HDR_0 */\n"
        "/* [0] */    HDR( \"VOLT\"            , DEF                            , 7                              , 0   "
        "     , 1        , 2        , HDR|HDR_SET|256)\n"
        "/* [1] */   ,NSE( \"undef\"                                 , 0        ) \n"
        "/** parameter types\n"
        " *\n"
        " *    | internal name | parameter type                 | suffix list                    | count    | keywords "
        "| nextpar  | exponent\n"
        " */\n"
        "\n"
        "\n"
        "/* [2] token group B_PAR_0 */\n"
        "/* [2] */   ,PAR( \"v\"               , ARG_SFLOAT                                         , 4          , 1   "
        "     , 3        , 0        , 0)\n"
        "/** character data tables \n"
        " *\n"
        " *    | keyword       | enum                           | table length\n"
        " */\n"
        "\n"
        "\n"
        "/* [3] token group B_CHR_0 */\n"
        "/* [3] */   ,CHR( \"MAX\"             , -2                             , 1                              ) \n"
        "/** unit suffix tables\n"
        " *\n"
        " *    | suffix        | enum                           | table length\n"
        " */\n"
        "\n"
        "\n"
        "/* [4] token group B_SFX_0 */\n"
        "/* [4] */   ,SFX(\"V\"               , 0                              , 1                              )\n"
        "};\n"
        "\n" +
        kSizeLine;
    EXPECT_EQ(Source(&tree), expected);
}

TEST(ParserTableSource, FlagTexts)
{
    EXPECT_EQ(CScpiParserTable::TypeFlagsText(0x81CF02), "ARG_SFLOAT|MNEM|ARG_OFF");
    EXPECT_EQ(CScpiParserTable::TypeFlagsText(0x1C300), "ARG_SINT");
    EXPECT_EQ(CScpiParserTable::TypeFlagsText(0), "0");
    EXPECT_EQ(CScpiParserTable::TypeFlagsText(0x80000001), "SYNERR|1");
    EXPECT_EQ(CScpiParserTable::FollowFlagsText(0xC00010), "QMARK|HDR_LCK_B");
    EXPECT_EQ(CScpiParserTable::FollowFlagsText(0x2400010), "QMARK|HDR_LCK_Q|HDR_DIAG");
    EXPECT_EQ(CScpiParserTable::FollowFlagsText(0x100), "256");
    EXPECT_EQ(CScpiParserTable::FollowFlagsText(0), "0");
    EXPECT_EQ(CScpiParserTable::ExponentFlagsText(0x7), "ARG_FLAG_EXP|ARG_FLAG_SSR|ARG_FLAG_REP");
    EXPECT_EQ(CScpiParserTable::ExponentFlagsText(0x11), "ARG_FLAG_EXP|16");
    EXPECT_EQ(CScpiParserTable::ExponentFlagsText(0x10), "16");
    EXPECT_EQ(CScpiParserTable::ExponentFlagsText(0x1012), "ARG_FLAG_SSR|ARG_FLAG_OPT|ARG_FLAG_QSUFF");
    EXPECT_EQ(CScpiParserTable::ExponentFlagsText(0), "0");
}

TEST(ParserTableSource, RowNumberWidth)
{
    const std::pair<uint64_t, uint32_t> cases[] = {{0, 0},   {1, 0},    {2, 1},    {10, 1},         {11, 2},
                                                   {445, 3}, {1000, 3}, {1001, 4}, {UINT64_MAX, 20}};
    for (const auto& [rows, width] : cases) {
        EXPECT_EQ(CScpiParserTable::RowNumberWidth(rows), width) << rows;
    }
}

TEST(ParserTableSource, ParameterListLengthCountsTheRowsBetweenItsLinks)
{
    std::vector<CMD_SET_RECORD> tree(12);
    for (CMD_SET_RECORD& r : tree) {
        std::memset(&r, 0, sizeof r);
    }
    tree[1].Par.NextPar = 2;  // 1 -> 2 -> 0
    tree[4].Par.NextPar = 9;  // 4 -> 9 -> 0
    tree[6].Par.NextPar = 8;  // 6 -> 8 -> 7 (back)
    tree[8].Par.NextPar = 7;
    CScpiParserTable table;
    table.SetTree(tree.data());
    EXPECT_EQ(table.GetParameterListLength(1), 2u);
    EXPECT_EQ(table.GetParameterListLength(4), 6u);
    EXPECT_EQ(table.GetParameterListLength(6), 3u);
    EXPECT_EQ(table.GetParameterListLength(10), 1u);
}

}  // namespace
}  // namespace QvListingTest
