// The header and syntax listings of the IEEE 1174 commands.
#include <gtest/gtest.h>

#include <string>

#include "ScpiKernel1174/QvCommands1174.h"

namespace {

using namespace QvOrvane;

// 23 rows less the 5 diagnostic ones leave 18. The preset exclusion text checks that the method
// does not touch it, and the null owner shows that listings need none.
TEST(Commands1174Test, HeaderListHoldsTheEighteenCommandsInByteOrder)
{
    CCommands1174 commands(nullptr);
    IQVScpiCommands::Text text;
    IQVScpiCommands::Text exclusion("keep");
    EXPECT_TRUE(commands.GetCommandHeaders("any", text, exclusion));
    EXPECT_STREQ(text.c_str(),
                 "&ABO/qonly/\n&BRK/qonly/\n&DCL/qonly/\n&DFC/nquery/\n&GET/nquery/\n&GTL/nquery/\n"
                 "&GTM/nquery/\n&GTR/nquery/\n&HFC/nquery/\n&LLO/nquery/\n&NREN/nquery/\n&POL/qonly/\n"
                 "&RLSD/nquery/\n&SFC/nquery/\n&STB/qonly/\n@LLO/nquery/\n@LOC/nquery/\n@REM/nquery/\n");
    EXPECT_STREQ(exclusion.c_str(), "keep");
}

// The preset "old" must be replaced, not extended, and a null set name must do no harm because it
// is not read.
TEST(Commands1174Test, DiagnosticHeaderListHoldsTheFiveCommands)
{
    CCommands1174 commands(nullptr);
    IQVScpiCommands::Text text("old");
    EXPECT_TRUE(commands.GetDiagCommandHeaders(nullptr, text));
    EXPECT_STREQ(text.c_str(), "&DEV/qonly/\n&LOCS/nquery/\n&LWLS/nquery/\n&REMS/nquery/\n&RWLS/nquery/\n");
}

TEST(Commands1174Test, SyntaxListsNameTheSameRowsWithoutForms)
{
    CCommands1174 commands(nullptr);
    IQVScpiCommands::Text text;
    IQVScpiCommands::Text exclusion;
    EXPECT_TRUE(commands.GetCommandSyntax("", text, exclusion));
    // Each of these entries is 4 characters and a line feed, so 15 characters cover exactly the
    // first three.
    EXPECT_EQ(std::string(text.c_str()).substr(0, 15), "&ABO\n&BRK\n&DCL\n");
    EXPECT_TRUE(commands.GetDiagCommandSyntax("", text));
    EXPECT_STREQ(text.c_str(), "&DEV\n&LOCS\n&LWLS\n&REMS\n&RWLS\n");
}

TEST(Commands1174Test, GetParserTableBlockHasNoTree)
{
    CCommands1174 commands(nullptr);
    EXPECT_FALSE(commands.GetParserTableBlock("", nullptr));
}

// The lookup compares whole names, unlike the parser, which matches a leading name: "&POLL" finds
// nothing here, while RunParser would take "&POL" from it. "@Loc" and "&locs" share a command
// number but report the flags of their own rows, so just the second is diagnostic.
TEST(Commands1174Test, ListHeadersFindsOnlyAWholeNameInAnyCase)
{
    struct Case {
        const char* header;
        bool found, query, setting, diagnostic;
        const char* name;
    };
    const Case cases[] = {
        {"&pol", true, true, false, false, "&POL"},  {"&PO", false, false, false, false, ""},
        {"&locs", true, false, true, true, "&LOCS"}, {"@Loc", true, false, true, false, "@LOC"},
        {"&POLL", false, false, false, false, ""},
    };
    CCommands1174 commands(nullptr);
    for (const Case& c : cases) {
        // Each flag starts as the opposite of its expected value, so a flag that ListHeaders fails
        // to write makes the test fail. The preset texts do the same for header and syntax.
        bool found = !c.found, query = !c.query, setting = !c.setting, diagnostic = !c.diagnostic;
        IQVScpiCommands::Text header("x");
        IQVScpiCommands::Text syntax("y");
        // The count of 64 exceeds each test string, so the terminator ends the header.
        EXPECT_TRUE(commands.ListHeaders(64, c.header, &found, &query, &setting, &diagnostic, header, syntax));
        EXPECT_EQ(found, c.found) << c.header;
        EXPECT_EQ(query, c.query) << c.header;
        EXPECT_EQ(setting, c.setting) << c.header;
        EXPECT_EQ(diagnostic, c.diagnostic) << c.header;
        EXPECT_STREQ(header.c_str(), c.name) << c.header;
        EXPECT_STREQ(syntax.c_str(), c.name) << c.header;
    }
}

}  // namespace
