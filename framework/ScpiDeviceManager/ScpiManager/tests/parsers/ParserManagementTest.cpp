// The parser management of a session of the real device manager: measurement
// parsers and switchable sets, the parser-table block and the listings over
// the table parsers and the external parsers.
#include <gmock/gmock.h>

#include "ParserManagementWorld.h"

namespace QvParserManagementTest {
namespace {

using ::testing::ElementsAre;
using Names = std::vector<std::string>;

// The name list and the count answer different questions. Switchable sets are listed even while
// disabled and are not counted; a measurement parser is listed and counted once it is active.
TEST_F(ParserManagementTest, MeasurementNamesListSwitchableSetsAndCountOnlyActiveParsers)
{
    // The old text, like the 99 below, shows that the outputs are overwritten even when there is
    // nothing to report.
    std::string first = "stale";
    Management().GetMeasParserName(first);
    EXPECT_EQ(first, "");
    uint64_t count = 99;
    EXPECT_EQ(MeasNames(&count), Names{});
    EXPECT_EQ(count, 0u);

    // SetB is added before SetA, yet SetA is listed first: the sets come in name order, not in
    // order of registration, and GetMeasParserName takes the first of that list.
    AddSwitchableSet("SetB", "BETA");
    AddSwitchableSet("SetA", "ALPHa");
    AddParser("MeasX", 1);
    EXPECT_EQ(MeasNames(&count), (Names{"SetA", "SetB"}));
    EXPECT_EQ(count, 0u);
    Management().GetMeasParserName(first);
    EXPECT_EQ(first, "SetA");

    EXPECT_TRUE(Management().ActivateMeasParser("MeasX"));
    EXPECT_EQ(MeasNames(&count), (Names{"SetA", "SetB", "MeasX"}));
    EXPECT_EQ(count, 1u);
}

// A set and a measurement parser share one name. Activation enables the set and stops there: the
// count stays 0, so the parser was not activated as well.
TEST_F(ParserManagementTest, ActivationPrefersTheSwitchableSetOfThatName)
{
    AddSwitchableSet("Both", "BOTH");
    AddParser("Both", 1);
    // A switchable set starts disabled; without this check the activation below could pass without
    // changing anything.
    ASSERT_TRUE(Management().IsCmdSetDisabled("Both"));
    EXPECT_TRUE(Management().ActivateMeasParser("Both"));
    EXPECT_FALSE(Management().IsCmdSetDisabled("Both"));
    uint64_t count = 99;
    MeasNames(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Ask("BOTH?\n"), "1\n");
}

// Each case is activated and then deactivated, so nothing stays active after the loop. A parser
// registered with 0 is permanent and refuses both calls, just as an unknown, empty or null name
// does.
TEST_F(ParserManagementTest, ActivationAndDeactivationByName)
{
    AddSwitchableSet("SetA", "ALPHa");
    AddParser("MeasX", 1);
    AddParser("Perm", 0);
    struct Case {
        const char* name;
        bool activated;
        bool deactivated;
    };
    const Case cases[] = {
        {"SetA", true, true},      {"MeasX", true, true}, {"Perm", false, false},
        {"Nothing", false, false}, {"", false, false},    {nullptr, false, false},
    };
    for (const Case& c : cases) {
        const std::string label = c.name != nullptr ? c.name : "(null)";
        EXPECT_EQ(Management().ActivateMeasParser(c.name), c.activated) << label;
        EXPECT_EQ(Management().DeactivateMeasParser(c.name), c.deactivated) << label;
    }
    // A measurement parser that is not in the chain is deactivated all the same.
    EXPECT_TRUE(Management().DeactivateMeasParser("MeasX"));
    uint64_t count = 99;
    MeasNames(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Management().IsCmdSetDisabled("SetA"));
    // The commands of a disabled set go unanswered: the reply is empty, not an error text.
    EXPECT_EQ(Ask("ALPH?\n"), "");
}

TEST_F(ParserManagementTest, SelectionDeactivatesEverythingFirst)
{
    AddSwitchableSet("SetA", "ALPHa");
    AddSwitchableSet("SetB", "BETA");
    AddParser("MeasX", 1);
    // A set and a parser are both made active, so that the selection has one of each kind to
    // switch off.
    ASSERT_TRUE(Management().ActivateMeasParser("SetA"));
    ASSERT_TRUE(Management().ActivateMeasParser("MeasX"));

    EXPECT_TRUE(Management().SelectMeasParser("SetB"));
    EXPECT_TRUE(Management().IsCmdSetDisabled("SetA"));
    EXPECT_FALSE(Management().IsCmdSetDisabled("SetB"));
    uint64_t count = 99;
    MeasNames(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Ask("BETA?\n"), "1\n");

    // An empty or null name selects nothing and still succeeds, after switching off what was
    // active; an unknown name is reported as a failure.
    EXPECT_TRUE(Management().SelectMeasParser(""));
    EXPECT_TRUE(Management().IsCmdSetDisabled("SetB"));
    EXPECT_TRUE(Management().SelectMeasParser(nullptr));
    EXPECT_FALSE(Management().SelectMeasParser("Nothing"));
    MeasNames(&count);
    EXPECT_EQ(count, 0u);
}

TEST_F(ParserManagementTest, DisabledFlagsConcernTheStandardParserSets)
{
    AddSwitchableSet("SetA", "ALPHa");
    EXPECT_TRUE(Management().IsCmdSetDisabled("SetA"));
    Management().SetCmdSetDisabled("SetA", false);
    EXPECT_FALSE(Management().IsCmdSetDisabled("SetA"));
    Management().SetCmdSetDisabled("SetA", true);
    EXPECT_TRUE(Management().IsCmdSetDisabled("SetA"));
    // Probe is a set that is enabled from the start. Unknown and null names count as disabled, so
    // a true result does not prove that a set of that name exists.
    EXPECT_FALSE(Management().IsCmdSetDisabled("Probe"));
    EXPECT_TRUE(Management().IsCmdSetDisabled("Nothing"));
    EXPECT_TRUE(Management().IsCmdSetDisabled(nullptr));
}

TEST_F(ParserManagementTest, SetNamesExternalParsersAndTableSource)
{
    AddSwitchableSet("SetA", "ALPHa");
    ListingParser& meas = AddParser("MeasX", 1);
    ListingParser& perm = AddParser("Perm", 0);
    std::set<std::string> names;
    Management().GetCmdSetNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"MeasX", "Perm", "Probe", "SetA"}));
    // The vector starts with a null entry to show that GetExternalParsers replaces the contents
    // instead of appending to them.
    std::vector<IQVScpiParser*> parsers{nullptr};
    Management().GetExternalParsers(parsers);
    EXPECT_THAT(parsers, ElementsAre(static_cast<IQVScpiParser*>(&meas), static_cast<IQVScpiParser*>(&perm)));
    EXPECT_EQ(Management().GetExternalParserCount(), 2u);

    Text source;
    Text header;
    EXPECT_TRUE(Management().ExportParserTableSource("SetA", &source, &header));
    // 16 is the length of the searched text and has to change with it; SIZE_MAX is the result for
    // a text not found.
    EXPECT_NE(source.Find("CommandSetTables", 16, 0), SIZE_MAX) << source.c_str();
    EXPECT_FALSE(Management().ExportParserTableSource("Nothing", &source, &header));
}

// The star lists the sources by name, one "k" entry each, whether they are sets or external
// parsers. It stands for all of them only when alone: "**" fails like an unknown name.
TEST_F(ParserManagementTest, ParserTableBlockNamesEverySourceForAStar)
{
    AddSwitchableSet("SetA", "ALPHa");
    AddParser("ListX", 0);
    // A parser without a command listing is no source.
    ASSERT_TRUE(Admin().RegisterParser(&NewParser(false), "NoListing", 0, false));
    // This parser is registered without AddParser, so its name is put into the fixture's list by
    // hand to keep the two in step.
    m_parserNames.push_back("NoListing");
    EXPECT_EQ(Management().GetExternalParserCount(), 2u);
    EXPECT_EQ(Ask("PMTable? \"*\"\n"), "k ListX;k Probe;k SetA\n");
    EXPECT_EQ(Ask("PMTable? \"**\"\n"), "***ERROR***\n");
    EXPECT_EQ(Ask("PMTable? \"Nothing\"\n"), "***ERROR***\n");
    EXPECT_EQ(Ask("PMTable? \"NoListing\"\n"), "***ERROR***\n");
}

TEST_F(ParserManagementTest, ParserTableBlockOfANamedSource)
{
    AddSwitchableSet("SetA", "ALPHa");
    ListingParser& listing = AddParser("ListX", 0);
    const std::string block = Ask("PMTable? \"SetA\"\n");
    // "1.00," and the tree of two records as a definite-length block.
    EXPECT_EQ(block.rfind("1.00,#6000080", 0), 0u) << block;
    // The 13 characters of the prefix, 80 bytes of data and the closing line feed make 94.
    EXPECT_EQ(block.size(), std::string("1.00,#6000080").size() + 80 + 1);
    // An external parser is found by its name whatever the case.
    EXPECT_EQ(Ask("PMTable? \"listx\"\n"), "ListX:listx\n");
    EXPECT_THAT(listing.Asked(), ElementsAre("block(listx)"));
    // A named source that has no block to offer gives an error; the question does not pass on to
    // another source.
    listing.offersBlock = false;
    EXPECT_EQ(Ask("PMTable? \"ListX\"\n"), "***ERROR***\n");
}

// Takes the sources away one after another, so that each question falls to the next in line:
// MeasX, SetA, Perm and last Probe. Perm is registered before MeasX, which shows that the kind of
// source decides and not the order of registration.
TEST_F(ParserManagementTest, ParserTableBlockWithoutNameAsksTheSourcesInTheirOrder)
{
    AddSwitchableSet("SetA", "ALPHa");
    ListingParser& perm = AddParser("Perm", 0);
    // MeasX is not activated in this test, yet it is asked first: the search covers registered
    // measurement parsers, active or not.
    ListingParser& meas = AddParser("MeasX", 1);
    // Measurement parsers, switchable sets, permanent parsers, always-active sets.
    EXPECT_EQ(Ask("PMTable? \"\"\n"), "MeasX:\n");
    meas.offersBlock = false;
    const std::string set = Ask("PMTable? \"\"\n");
    EXPECT_EQ(set.rfind("1.00,#6000080", 0), 0u) << set;
    // SetA answered, so the search ended before it reached Perm.
    EXPECT_THAT(perm.Asked(), ElementsAre());
    Admin().UnregisterCmdSet("SetA");
    // SetA was the last name added, so pop_back removes that one and keeps the fixture's list true
    // to what is still registered.
    m_setNames.pop_back();
    EXPECT_EQ(Ask("PMTable? \"\"\n"), "Perm:\n");
    perm.offersBlock = false;
    const std::string probeSet = Ask("PMTable? \"\"\n");
    EXPECT_EQ(probeSet.rfind("1.00,#6000120", 0), 0u) << probeSet;
    // Four questions, four entries: a parser that once offered no block is asked again each time,
    // and refusing does not take it out of the search.
    EXPECT_THAT(meas.Asked(), ElementsAre("block()", "block()", "block()", "block()"));
}

TEST_F(ParserManagementTest, HeaderListingMergesEverySourceWithTheExclusions)
{
    AddSwitchableSet("SetA", "ALPHa");
    AddSwitchableSet("SetB", "BETA");
    ListingParser& listing = AddParser("ListX", 0);
    // The empty line and "dangling", which has no line feed, are dropped. ":B[:NEXT]" sorts as
    // ":B:NEXT", between ":B:A" and ":B:Z", but is listed with its brackets.
    listing.headers = ":B:Z\n:B[:NEXT]\n:B:A\n\n:ZED?/qonly/\ndangling";
    // SetA's line is excluded as a whole line, SetB's only as a tail.
    listing.exclusion = ":ALPHa?/qonly/\nX:BETA?/qonly/\n";
    Text text;
    EXPECT_TRUE(Management().GetCommandHeaders(nullptr, text));
    EXPECT_STREQ(text.c_str(), ":B:A\n:B[:NEXT]\n:B:Z\n:BETA?/qonly/\n:PMTable?/qonly/\n:ZED?/qonly/\n");
    EXPECT_THAT(listing.Asked(), ElementsAre("headers()"));

    // With a source named, the lines of the others stay out. An unknown name is no failure here:
    // the call returns true and empties the text left by the call before.
    EXPECT_TRUE(Management().GetCommandHeaders("SetB", text));
    EXPECT_STREQ(text.c_str(), ":BETA?/qonly/\n");
    EXPECT_TRUE(Management().GetCommandHeaders("ListX", text));
    EXPECT_STREQ(text.c_str(), ":B:A\n:B[:NEXT]\n:B:Z\n:ZED?/qonly/\n");
    EXPECT_TRUE(Management().GetCommandHeaders("Nothing", text));
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(ParserManagementTest, SyntaxListingAndSyntaxOfOneHeader)
{
    AddSwitchableSet("SetA", "ALPHa");
    ListingParser& listing = AddParser("ListX", 0);
    listing.syntax = ":ZED <numeric>\n";
    Text text;
    // A header of blanks normalises to nothing and so asks for the whole listing, which reaches
    // the parser as "syntax()" and not as a question about one header.
    EXPECT_TRUE(Management().GetCommandSyntax(nullptr, "  ", text));
    EXPECT_NE(text.Find(":ZED <numeric>\n", 15, 0), SIZE_MAX) << text.c_str();
    EXPECT_NE(text.Find("ALPHa", 5, 0), SIZE_MAX) << text.c_str();

    // The header reaches every source without its colons and question marks;
    // the last source that knows it wins.
    listing.knownHeader = "ALPH";
    listing.knownSyntax = "external syntax";
    EXPECT_TRUE(Management().GetCommandSyntax(nullptr, " ::ALPH?? ", text));
    EXPECT_STREQ(text.c_str(), "external syntax");
    EXPECT_THAT(listing.Asked(), ElementsAre("syntax()", "list(ALPH)"));

    // A diagnostic command answers only the diagnostic form.
    listing.knownIsDiagnostic = true;
    EXPECT_TRUE(Management().GetCommandSyntax("ListX", "ALPH", text));
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_TRUE(Management().GetDiagCommandSyntax("ListX", "ALPH", text));
    EXPECT_STREQ(text.c_str(), "external syntax");
    // An unknown header also returns true with an empty text, so a caller has to look at the text,
    // not at the result, to learn whether the header exists.
    EXPECT_TRUE(Management().GetCommandSyntax("ListX", "UNKNown", text));
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(ParserManagementTest, DiagnosticHeaderListing)
{
    ListingParser& listing = AddParser("ListX", 0);
    listing.diagHeaders = ":DIAG:B\n:DIAG:A\n";
    // The same kind of line would drop ":DIAG:A" from the normal header listing; here it stays,
    // and the lines are still sorted.
    listing.exclusion = ":DIAG:A\n";  // diagnostic listings exclude nothing
    Text text;
    EXPECT_TRUE(Management().GetDiagCommandHeaders(nullptr, text));
    EXPECT_STREQ(text.c_str(), ":DIAG:A\n:DIAG:B\n");
}

TEST_F(ParserManagementTest, RegistrationEntryPointsOfTheDeviceManager)
{
    ListingParser& listing = AddParser("ListX", 0);
    // The dynamic_cast gives null if the session is not backed by this manager class, and the
    // assertion then ends the test before the pointer is used.
    auto* pManager =
        dynamic_cast<CQVScpiManager*>(static_cast<IQVInterfaceBase*>(m_pSession->GetInterface(QvIID_IQVInterfaceBase)));
    ASSERT_NE(pManager, nullptr);
    EXPECT_FALSE(pManager->GetParserManagementPart().RegisterExternalParser("ListX", 0, &listing));
    // A local object, registered by address further down, so it has to be unregistered before the
    // test returns.
    ListingParser other("Other");
    // Refused for the value 2, and without leaving a trace: the same name and parser are accepted
    // with 1 right after.
    EXPECT_FALSE(pManager->GetParserManagementPart().RegisterExternalParser("Other", 2, &other));
    EXPECT_TRUE(pManager->GetParserManagementPart().RegisterExternalParser("Other", 1, &other));
    EXPECT_EQ(Management().GetExternalParserCount(), 2u);
    EXPECT_TRUE(pManager->GetParserManagementPart().UnregisterExternalParser("Other"));
    // The name is already gone, so a second removal reports failure and leaves ListX, the one
    // parser still counted, alone.
    EXPECT_FALSE(pManager->GetParserManagementPart().UnregisterExternalParser("Other"));
    EXPECT_EQ(Management().GetExternalParserCount(), 1u);
}

}  // namespace
}  // namespace QvParserManagementTest
