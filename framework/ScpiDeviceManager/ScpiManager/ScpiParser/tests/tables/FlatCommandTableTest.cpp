/*
 * Exercises the table that maps typed headers to commands, from registering a set to looking up,
 * switching and removing it. The tests lay out a tree, turn it into an SCmdSet with MakeSet and
 * add it; the table enters its commands under their spellings in two groups of maps, one for
 * common commands and one for the rest. Found and Candidates then search one group and return the
 * matches in the table's order. Set names are matched without regard to case throughout. Refused
 * trees send a report to the shared TestHost, which is emptied before the reports are counted.
 */
#include "PrintString.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvHeaderLookup.h"
#include "TestHost.h"
#include "TreeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace QvOrvaneTest;
using QvOrvane::CFlatCommandTable;
using QvOrvane::SCmdSet;
using QvOrvane::FlatTable::CCommand;
using QvOrvane::FlatTable::SCandidate;
using QvOrvane::FlatTable::SHeaderMaps;
using String = QvUtilityLib::CQvStringEx<64>;
namespace CmdTree = QvOrvane::CmdTree;

namespace {
// Builds a set without an execution sink. The size goes in as bytes, and extraText names the set
// that the delegates of this set turn to.
SCmdSet MakeSet(const std::vector<CMD_SET_RECORD>& tree, const char* name, uint32_t parserType = 0, bool active = true,
                const char* extraText = nullptr, bool hp = false)
{
    return SCmdSet::Build(nullptr, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), name, parserType, active, true,
                          hp, extraText);
}

// (set name, nodata id) of each candidate, in order.
std::vector<std::pair<std::string, int>> Found(const CFlatCommandTable& table, const SHeaderMaps& maps,
                                               const char* header, bool collect = true, bool usePath = false)
{
    // With collect the search also covers the alternative spellings; without it just the regular
    // ones. usePath puts the table's current header path in front of the header.
    std::vector<SCandidate> candidates;
    table.FindCandidates(maps, String(header), candidates, collect, usePath);
    std::vector<std::pair<std::string, int>> out;
    for (const SCandidate& c : candidates)
        out.emplace_back(c.command->GetSet()->GetName().c_str(), c.command->GetNoDataId());
    return out;
}

// Candidates refer to their commands by pointer. Tests keep a reference to a command after the
// returned vector is gone, which holds as long as the set stays in the table.
std::vector<SCandidate> Candidates(const CFlatCommandTable& table, const char* header, bool collect = true)
{
    std::vector<SCandidate> candidates;
    table.FindCandidates(table.GetRootMaps(), String(header), candidates, collect, false);
    return candidates;
}

using Hits = std::vector<std::pair<std::string, int>>;

// ROOT -> AA -> [BB] -> CC (command 5), and an irregular ABcdef (7) with
// the child OTDoa (8).
std::vector<CMD_SET_RECORD> PathTree()
{
    return LayTree({{"AA", -1, {{"[BB]", -1, {{"CC", 5, {}}}}}}, {"ABcdef", 7, {{"OTDoa", 8, {}}}}});
}

class FlatTable : public ::testing::Test {
protected:
    // The host is shared by all tests, so reports left by an earlier one are dropped first.
    void SetUp() override { QvTest::TestHost::Installed().Take(); }
    CFlatCommandTable table;
};
}  // namespace

TEST_F(FlatTable, OptionalNodesMayBeLeftOut)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(PathTree(), "Paths")));
    const SHeaderMaps root = table.GetRootMaps();
    EXPECT_EQ(Found(table, root, "AA:BB:CC"), (Hits{{"Paths", 5}}));
    // The optional BB gives CC two spellings, with and without it, and both lead to the same
    // command 5.
    EXPECT_EQ(Found(table, root, "AA:CC"), (Hits{{"Paths", 5}}));
    // Pure path nodes have no entries; the common tree holds nothing.
    EXPECT_TRUE(Found(table, root, "AA").empty());
    EXPECT_TRUE(Found(table, root, "AA:BB").empty());
    EXPECT_TRUE(Found(table, table.GetCommonMaps(), "AA:CC").empty());

    const std::vector<SCandidate> withBb = Candidates(table, "AA:BB:CC");
    const std::vector<SCandidate> withoutBb = Candidates(table, "AA:CC");
    ASSERT_EQ(withBb.size(), 1u);
    ASSERT_EQ(withoutBb.size(), 1u);
    EXPECT_EQ(withBb[0].spellingValue, 0);
    // The spelling value tells the two apart: 0 when every level was typed, 1 when BB was left
    // out.
    EXPECT_EQ(withoutBb[0].spellingValue, 1);

    const CCommand& cc = *withBb[0].command;
    // The depth counts AA, BB and CC but not the pseudo root above them.
    EXPECT_EQ(cc.GetDepth(), 3u);
    EXPECT_EQ(cc.GetFullHeader(), "AA[:BB]:CC");
    ASSERT_EQ(cc.GetPath().size(), 3u);
    // The path starts at the command itself, not at the root.
    EXPECT_EQ(cc.GetPath()[0], &cc);
    EXPECT_TRUE(cc.HasParent());
    EXPECT_EQ(cc.GetParent().GetParent().GetFullHeader(), "AA");
    EXPECT_EQ(cc.GetParent().GetFullHeader(), "AA[:BB]");
    // The first two entries of a set's command list are the pseudo roots, COMMon at 0 and ROOT at
    // 1. Neither has a parent, and this tree has no common commands, so COMMon has no children.
    // ROOT has two, AA and ABcdef.
    const QvOrvane::FlatTable::CommandList& list = *table.GetCommandList(String("paths"));
    EXPECT_FALSE(list[0].HasParent());
    EXPECT_FALSE(list[1].HasParent());
    EXPECT_EQ(list[0].GetMnemonic().GetName(), "COMMon");
    EXPECT_EQ(list[1].GetMnemonic().GetName(), "ROOT");
    EXPECT_TRUE(list[0].GetChildren().empty());
    EXPECT_EQ(list[1].GetChildren().size(), 2u);
    // BB was laid out with the id -1, which means a node that only leads further and has no
    // command.
    EXPECT_FALSE(cc.GetParent().HasCommandId());
    // ABCD belongs to the other branch. Asking CC's spellings for it throws rather than adding an
    // entry.
    EXPECT_THROW(cc.GetSpellingMap().at(String("ABCD")), std::out_of_range);
}

TEST_F(FlatTable, SuffixesMoveToTheLevelsOfTheTree)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(PathTree(), "Paths")));
    const CCommand& cc = *Candidates(table, "AA:CC").at(0).command;
    // Suffixes arrive in the order in which the levels were typed, and a level without one counts
    // as 1. Here AA was typed with 2 and CC with 5.
    CCommand::Suffixes received;
    received.fill(1);
    received[0] = 2;
    received[1] = 5;
    // Because BB was left out, the second received suffix belongs to the third level: {2, 5, 1, 1}
    // becomes {2, 1, 5, 1}, with the default 1 put in for BB.
    const CCommand::Suffixes mapped = cc.MapSuffixesToPath(received, String("AA:CC"));
    EXPECT_EQ(mapped[0], 2u);
    EXPECT_EQ(mapped[1], 1u);
    EXPECT_EQ(mapped[2], 5u);
    EXPECT_EQ(mapped[3], 1u);
    // Unchanged: every level typed, or every suffix 1.
    EXPECT_EQ(cc.MapSuffixesToPath(received, String(":AA:BB:CC")), received);
    CCommand::Suffixes ones;
    ones.fill(1);
    EXPECT_EQ(cc.MapSuffixesToPath(ones, String("AA:CC")), ones);

    CFlatCommandTable hpTable;
    ASSERT_TRUE(hpTable.AddCmdSet(MakeSet(PathTree(), "Paths", 0, true, nullptr, true)));
    const CCommand& hpCc = *Candidates(hpTable, "AA:CC").at(0).command;
    // A set built with the hp flag gets its suffixes back as received, even though BB is missing
    // from the header.
    EXPECT_EQ(hpCc.MapSuffixesToPath(received, String("AA:CC")), received);
}

TEST_F(FlatTable, IrregularShortFormsAreFoundThroughTheAlternativeMap)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(PathTree(), "Paths")));
    const SHeaderMaps root = table.GetRootMaps();
    // ABcdef has the capitals AB but the regular short form ABCD. Everything from AB up to ABCD is
    // accepted when the alternative map is searched as well.
    for (const char* header : {"AB", "ABC", "ABCD"})
        EXPECT_EQ(Found(table, root, header), (Hits{{"Paths", 7}})) << header;
    // Without collect only the regular spelling is searched.
    EXPECT_TRUE(Found(table, root, "AB", false).empty());
    EXPECT_TRUE(Found(table, root, "ABC", false).empty());
    EXPECT_EQ(Found(table, root, "ABCD", false), (Hits{{"Paths", 7}}));
    // A regular 3-letter short form below an irregular node is also found
    // under its 4-byte prefix.
    for (const char* header : {"ABCD:OTD", "AB:OTD", "ABC:OTDO", "ABCD:OTDO"})
        EXPECT_EQ(Found(table, root, header), (Hits{{"Paths", 8}})) << header;
    EXPECT_EQ(Found(table, root, "ABCD:OTD", false), (Hits{{"Paths", 8}}));
    EXPECT_TRUE(Found(table, root, "ABCD:OTDO", false).empty());
    // ABCDE is longer than the short form and not the full long form, and A is shorter than the
    // capitals, so neither matches even in the wide search.
    EXPECT_TRUE(Found(table, root, "ABCDE").empty());
    EXPECT_TRUE(Found(table, root, "A").empty());
}

TEST_F(FlatTable, SetsSharingAHeader)
{
    const auto tree = LayTree({{"XX", 1, {}}});
    const auto otherTree = LayTree({{"XX", 2, {}}, {"YY", 3, {}}});
    // Parser type 0 gives set type 2 and parser type 1 gives set type 1, the kind that is switched
    // on and off below.
    ASSERT_TRUE(table.AddCmdSet(MakeSet(tree, "Always")));                // type 2
    ASSERT_TRUE(table.AddCmdSet(MakeSet(otherTree, "Switch", 1, true)));  // type 1
    const SHeaderMaps root = table.GetRootMaps();
    // Switch comes first although it was added second: set type 1 is listed ahead of type 2.
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"Switch", 2}, {"Always", 1}}));

    EXPECT_TRUE(table.SetCmdSetActive(String("switch"), false));
    EXPECT_FALSE(table.IsCmdSetActive(String("SWITCH")));
    // Switching a set off hides its commands from the search but keeps the set registered, so it
    // can be switched on again.
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"Always", 1}}));
    EXPECT_TRUE(Found(table, root, "YY").empty());
    EXPECT_TRUE(table.SetCmdSetActive(String("Switch"), true));
    // An unknown name is reported by the return value.
    EXPECT_FALSE(table.SetCmdSetActive(String("Nobody"), true));

    table.RemoveCmdSet(String("SWITCH"));
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"Always", 1}}));
    EXPECT_TRUE(Found(table, root, "YY").empty());
    EXPECT_FALSE(table.HasCmdSet(String("Switch")));
    table.RemoveCmdSet(String("Switch"));  // unknown: nothing changes
    EXPECT_EQ(table.GetCmdSetNames(), (std::vector<String>{String("Always")}));
}

TEST_F(FlatTable, EntriesOfOneSpellingKeepTheirOrderAcrossRemovals)
{
    const auto tree = LayTree({{"XX", 1, {}}});
    for (const char* name : {"A1", "A2", "A3"})
        ASSERT_TRUE(table.AddCmdSet(MakeSet(tree, name)));
    ASSERT_TRUE(table.AddCmdSet(MakeSet(LayTree({{"XX", 4, {}}, {"ZZ", 5, {}}}), "A4")));
    const SHeaderMaps root = table.GetRootMaps();
    // A new entry goes in directly behind the first one, not at the end: A1, then A1 A2, then A1
    // A3 A2, and finally A1 A4 A3 A2. The order decides which candidate is tried first, so a
    // change of the insertion shows here.
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"A1", 1}, {"A4", 4}, {"A3", 1}, {"A2", 1}}));
    table.RemoveCmdSet(String("A4"));
    // Taking out an entry from the middle must not reorder the others; a removal that moved the
    // last entry into the gap would give A1 A2 A3.
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"A1", 1}, {"A3", 1}, {"A2", 1}}));
    EXPECT_TRUE(Found(table, root, "ZZ").empty());
    table.RemoveCmdSet(String("A1"));
    // The first entry is the special case, because the next one has to take its place at the head.
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"A3", 1}, {"A2", 1}}));
    // The commands of the sets left still find their maps.
    const std::vector<SCandidate> left = Candidates(table, "XX");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].command->GetRegularMap(), table.GetRootMaps().regular);
}

TEST_F(FlatTable, ANameDifferingOnlyInCaseReplacesTheSet)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(LayTree({{"OLD", 1, {}}}), "ABC")));
    // The key ignores case, so this second set takes the place of the first with all its commands,
    // and the stored name takes the new spelling.
    ASSERT_TRUE(table.AddCmdSet(MakeSet(LayTree({{"NEW", 2, {}}}), "abc")));
    EXPECT_EQ(table.GetCmdSetNames(), (std::vector<String>{String("abc")}));
    EXPECT_TRUE(Found(table, table.GetRootMaps(), "OLD").empty());
    EXPECT_EQ(Found(table, table.GetRootMaps(), "NEW"), (Hits{{"abc", 2}}));
    EXPECT_NE(table.GetCmdSet(String("ABC")), nullptr);
    EXPECT_EQ(table.GetCmdSet(String("ABC"))->sName, "abc");
    // One node is laid out as two records, the node and its extra slot.
    EXPECT_EQ(table.GetParserTree(String("Abc"))->size, 2u * sizeof(CMD_SET_RECORD));
    // Unknown names give a null pointer, so callers have to check before they use the result.
    EXPECT_EQ(table.GetParserTree(String("none")), nullptr);
    EXPECT_EQ(table.GetExecutionSink(String("none")), nullptr);
}

TEST_F(FlatTable, SetNamesComeInKeyOrder)
{
    const auto tree = LayTree({{"XX", 1, {}}});
    for (const char* name : {"beta", "ALPHA", "Alp", "gamma"})
        ASSERT_TRUE(table.AddCmdSet(MakeSet(tree, name)));
    // A plain byte comparison would put ALPHA before Alp, since 'L' sorts before 'l'. Without
    // case, Alp is a prefix of ALPHA and comes first.
    EXPECT_EQ(table.GetCmdSetNames(),
              (std::vector<String>{String("Alp"), String("ALPHA"), String("beta"), String("gamma")}));
}

TEST_F(FlatTable, DelegatesTurnToTheSetTheyName)
{
    // A delegate XX in an always-active set names the switchable set "abc",
    // which is inactive: its XX comes back with the delegate's set type.
    ASSERT_TRUE(table.AddCmdSet(MakeSet(
        LayTree({{"XX", 7, {}, CmdTree::DELEGATE}, {"SENSe", 8, {}, CmdTree::DELEGATE}}), "Dlg", 0, true, "abc")));
    ASSERT_TRUE(
        table.AddCmdSet(MakeSet(LayTree({{"XX", 9, {}}, {"SENSe", -1, {{"FREQuency", 10, {}}}}}), "ABC", 1, false)));
    EXPECT_TRUE(table.IsDelegateActive());
    const SHeaderMaps root = table.GetRootMaps();
    std::vector<SCandidate> found;
    table.FindCandidates(root, String("XX"), found, false, false);
    ASSERT_EQ(found.size(), 1u);
    // The command comes from ABC, with id 9, but it carries set type 2 of the delegate's set, not
    // the type 1 of its own. The target is found though it is inactive.
    EXPECT_EQ(found[0].command->GetNoDataId(), 9);
    EXPECT_EQ(found[0].command->GetSetType(), 2u);
    EXPECT_EQ(found[0].command->GetSet()->GetName(), "ABC");

    // The prefix walk: SENS is a delegate, SENS:FREQ exists only in "abc".
    EXPECT_EQ(Found(table, root, "SENS:FREQ", false), (Hits{{"ABC", 10}}));

    // Without an active delegate set nothing is followed.
    EXPECT_TRUE(table.SetCmdSetActive(String("DLG"), false));
    EXPECT_FALSE(table.IsDelegateActive());
    // Both sets are inactive now, so neither the delegates nor the target's own commands can
    // answer.
    EXPECT_TRUE(Found(table, root, "SENS:FREQ", false).empty());
    EXPECT_TRUE(Found(table, root, "XX", false).empty());
}

TEST_F(FlatTable, DelegateWithoutItsOwnTargetUsesTheDefaultHeader)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(LayTree({{"XX", 7, {}, CmdTree::DELEGATE}}), "Dlg")));
    ASSERT_TRUE(table.AddCmdSet(MakeSet(LayTree({{"XX", 9, {}}}), "Target", 1, false)));
    const SHeaderMaps root = table.GetRootMaps();
    EXPECT_TRUE(Found(table, root, "XX").empty());  // no target named anywhere
    // The default takes effect for sets already added, so the target is looked up at search time
    // and not when the delegate is registered.
    table.SetDefaultHeaderText(String("TARGET"));
    EXPECT_EQ(Found(table, root, "XX"), (Hits{{"Target", 9}}));
}

TEST_F(FlatTable, HeaderPathPrefixesTheKey)
{
    const String header("TIME");
    const String prefix("syst");
    // The prefix "syst" and the header "TIME" are joined by a colon into one key.
    const QvOrvane::CHeaderLookup lookup(table.GetRootMaps(), header, prefix, false);
    EXPECT_EQ(lookup.GetKey(), "SYST:TIME");
    const String none;
    const QvOrvane::CHeaderLookup plain(table.GetRootMaps(), header, none, false);
    // The addresses are compared: without a prefix the lookup uses the caller's header itself and
    // makes no copy. The header must therefore outlive the lookup, which is why it is a named
    // variable here.
    EXPECT_EQ(&plain.GetKey(), &header);

    ASSERT_TRUE(table.AddCmdSet(MakeSet(LayTree({{"SYSTem", -1, {{"TIME", 3, {}}}}}), "Sys")));
    // With false the path is kept in its short form, so "system" is stored as "syst" and fits the
    // regular spelling SYST:TIME.
    table.AppendHeaderPath(String("system"), false);
    EXPECT_EQ(table.GetHeaderPath(), "syst");
    EXPECT_EQ(Found(table, table.GetRootMaps(), "TIME", false, true), (Hits{{"Sys", 3}}));
    EXPECT_TRUE(Found(table, table.GetRootMaps(), "TIME", false, false).empty());
    // A path kept in long form is found only by the widened search.
    table.ClearHeaderPath();
    table.AppendHeaderPath(String("system"), true);
    EXPECT_EQ(table.GetHeaderPath(), "system");
    EXPECT_TRUE(Found(table, table.GetRootMaps(), "TIME", false, true).empty());
    EXPECT_EQ(Found(table, table.GetRootMaps(), "TIME", true, true), (Hits{{"Sys", 3}}));
}

TEST_F(FlatTable, CommonCommandsLiveUnderTheirOwnPseudoRoot)
{
    // The two common commands are records 0 and 1 with no padding behind them, so the root group
    // starts at 2 and SYSTem's link 4 points at ERRor.
    std::vector<CMD_SET_RECORD> tree = {Hdr("IDN", 1, -1, 0, 2, 0, CmdTree::CCMD | kLeaf),
                                        Hdr("RST", 2, -1, 0, 0, 0, CmdTree::CCMD | kLeaf),
                                        Hdr("SYSTem", -1, -1, 4, 1, 0, kBranch),
                                        Undef(),
                                        Hdr("ERRor", 3, -1, 0, 1, 0, kLeaf),
                                        Undef()};
    ASSERT_TRUE(table.AddCmdSet(MakeSet(tree, "Kernel")));
    EXPECT_EQ(Found(table, table.GetCommonMaps(), "IDN"), (Hits{{"Kernel", 1}}));
    EXPECT_TRUE(Found(table, table.GetRootMaps(), "IDN").empty());
    EXPECT_EQ(Found(table, table.GetRootMaps(), "SYST:ERR"), (Hits{{"Kernel", 3}}));

    SCandidate command;
    // FindCommand takes no maps: it finds the common RST as well as SYST:ERR from the root, but
    // only within the named set.
    ASSERT_TRUE(table.FindCommand(String("RST"), String("kernel"), command));
    EXPECT_EQ(command.command->GetNoDataId(), 2);
    ASSERT_TRUE(table.FindCommand(String("SYST:ERR"), String("KERNEL"), command));
    EXPECT_EQ(command.command->GetNoDataId(), 3);
    EXPECT_FALSE(table.FindCommand(String("SYST:ERR"), String("Other"), command));
    // The variable still held command 3 from the call before; a failed search resets it, so no old
    // result is left behind.
    EXPECT_EQ(command.command, nullptr);
    EXPECT_FALSE(table.FindCommand(String("NONE"), String("Kernel"), command));
}

TEST_F(FlatTable, CopiesShareTheTables)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(PathTree(), "Paths")));
    CFlatCommandTable copy;
    copy = table;
    EXPECT_EQ(Found(copy, copy.GetRootMaps(), "AA:CC"), (Hits{{"Paths", 5}}));
    // The set is removed through one object and disappears from the other too. Copying a table
    // gives a second handle to the same data, not a snapshot.
    table.RemoveCmdSet(String("Paths"));
    EXPECT_TRUE(Found(copy, copy.GetRootMaps(), "AA:CC").empty());
}

// A tree that points outside its records, or loops, is refused with a
// report and leaves the set registered under that name in place.
TEST_F(FlatTable, BrokenTreesAreRefusedAndLoseNothing)
{
    ASSERT_TRUE(table.AddCmdSet(MakeSet(PathTree(), "Paths")));
    // The faults are a child link to record 50 of two, a node that links back to its own group,
    // and a parameter record 9 that does not exist.
    const std::vector<std::vector<CMD_SET_RECORD>> broken = {
        {Hdr("AA", 1, -1, 50, 1, 0, kBranch), Undef()},
        {Hdr("AA", 1, -1, 2, 1, 0, kBranch), Undef(), Hdr("BB", 2, -1, 2, 1, 0, kBranch), Undef()},
        {Hdr("AA", 1, -1, 0, 1, 9, kLeaf), Undef()},
    };
    for (const auto& tree : broken) {
        QvTest::TestHost::Installed().Take();
        // PATHS equals the registered Paths without case, so an accepted tree would replace it.
        // The tree must therefore be checked before the old set is removed.
        EXPECT_FALSE(table.AddCmdSet(MakeSet(tree, "PATHS")));
        const std::vector<QvTest::Report> reports = QvTest::TestHost::Installed().Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message.rfind("Command set \"PATHS\" refused: ", 0), 0u) << reports[0].message;
        EXPECT_EQ(Found(table, table.GetRootMaps(), "AA:CC"), (Hits{{"Paths", 5}}));
        EXPECT_EQ(table.GetCmdSetNames(), (std::vector<String>{String("Paths")}));
    }
    // A keyword that cannot be cut into a short form is refused the same way.
    QvTest::TestHost::Installed().Take();
    // C3 A4 is one character in UTF-8, at byte indexes 3 and 4. A short form of four bytes would
    // end between its two halves.
    EXPECT_FALSE(table.AddCmdSet(MakeSet(LayTree({{"ABC\xC3\xA4X", 1, {}}}), "Paths")));
    EXPECT_EQ(QvTest::TestHost::Installed().Count(), 1u);
    EXPECT_EQ(Found(table, table.GetRootMaps(), "AA:CC"), (Hits{{"Paths", 5}}));
}

TEST_F(FlatTable, SinksAreDetached)
{
    // There is no object at this address. The table may store and return the pointer, but a call
    // through it would be undefined behaviour.
    auto* sink = reinterpret_cast<QvOrvane::IQVScpiExecutionSink*>(0x1000);
    const auto tree = LayTree({{"XX", 1, {}}});
    SCmdSet set =
        SCmdSet::Build(sink, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "S", 0, true, true, false, nullptr);
    ASSERT_TRUE(table.AddCmdSet(set));
    EXPECT_EQ(table.GetExecutionSink(String("s")), sink);
    table.DetachExecutionSinks();
    EXPECT_EQ(table.GetExecutionSink(String("S")), nullptr);
}
