/*
 * Checks how a flat array of command records is read as a tree, and which arrays Check refuses.
 * Each test lays out records by hand and wraps them through View. A group's length stands in its
 * first node, a node links to its child group by record index, and a group of n nodes is normally
 * followed by n more slots, filled here with Undef. The refusal tests also look for a piece of the
 * error text, so a tree refused for a different reason still fails the test.
 */
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvCommandTree.h"
#include "TreeBuilder.h"

#include <gtest/gtest.h>

using namespace QvOrvaneTest;
using QvOrvane::CCommandTree;
namespace CmdTree = QvOrvane::CmdTree;

namespace {
// A common group of 31 nodes, optionally padded with 31 empty slots, then a
// root group of one node.
std::vector<CMD_SET_RECORD> CommonThenRoot(bool padded)
{
    std::vector<CMD_SET_RECORD> t;
    // The first node alone carries the group length 31; the other nodes of the group have 0 there.
    for (int i = 0; i < 31; ++i)
        t.push_back(Hdr("CLS", i, -1, 0, i == 0 ? 31 : 0, 0, CmdTree::CCMD | kLeaf));
    if (padded)
        for (int i = 0; i < 31; ++i)
            t.push_back(Undef());
    // The root node lands at index 31 without padding and at 62 with it, so its position cannot be
    // taken from the common group's length alone.
    t.push_back(Hdr("MEASure", 100, -1, 0, 1, 0, kLeaf));
    t.push_back(Undef());
    return t;
}

// Passes the size in bytes, not in records. The view gets just a pointer, so the vector has to
// live as long as the view is used.
CCommandTree View(const std::vector<CMD_SET_RECORD>& t)
{
    return CCommandTree(t.data(), t.size() * sizeof(CMD_SET_RECORD));
}
}  // namespace

TEST(CommandTree, RootFollowsTheCommonGroupWithOrWithoutPadding)
{
    const auto bare = CommonThenRoot(false);
    const auto padded = CommonThenRoot(true);
    std::string error;
    EXPECT_TRUE(View(bare).Check(error)) << error;
    EXPECT_TRUE(View(padded).Check(error)) << error;
    EXPECT_EQ(View(bare).GetRootIndex(), 31);
    EXPECT_EQ(View(padded).GetRootIndex(), 62);
    EXPECT_TRUE(View(bare).HasCommonGroup());
    // 31 common nodes + their group, 1 root node + its group.
    EXPECT_EQ(View(padded).CountTreeNodes(-1), 32u);
    // Counting from 62 covers the root group alone, while -1 starts with the common group at
    // record 0 and does not add the root group: 31 + 1 = 32.
    EXPECT_EQ(View(padded).CountTreeNodes(62), 2u);
}

TEST(CommandTree, WithoutCcmdThereIsNoCommonGroup)
{
    // AA and BB are records 0 and 1, their extra slots 2 and 3, so AA's child link 4 points at CC.
    std::vector<CMD_SET_RECORD> t = {Hdr("AA", 1, -1, 4, 2, 0, kLeaf | kBranch),
                                     Hdr("BB", 2, -1, 0, 0, 0, kLeaf),
                                     Undef(),
                                     Undef(),
                                     Hdr("CC", 3, -1, 0, 1, 0, kLeaf),
                                     Undef()};
    std::string error;
    ASSERT_TRUE(View(t).Check(error)) << error;
    EXPECT_FALSE(View(t).HasCommonGroup());
    EXPECT_EQ(View(t).GetRootIndex(), 0);
    EXPECT_EQ(View(t).CountTreeNodes(-1), 4u);  // group, AA (+ its group of CC), BB
}

TEST(CommandTree, KeywordOfFifteenCharactersFillsTheField)
{
    std::vector<CMD_SET_RECORD> t = {Hdr("ABCDEFGHIJKLMNO", 0, -1, 0, 1, 0, kLeaf), Undef()};
    EXPECT_EQ(t[0].Hdr.Keyword[15], '\0');
    EXPECT_EQ(t[0].Hdr.NoDataMode, 0);
    std::string error;
    EXPECT_TRUE(View(t).Check(error)) << error;
    // Overwrites all 16 bytes, the terminator at index 15 included, so the keyword has no end
    // inside its field.
    std::memset(t[0].Hdr.Keyword, 'A', 16);  // no terminator left
    EXPECT_FALSE(View(t).Check(error));
    EXPECT_NE(error.find("keyword"), std::string::npos) << error;
}

// Every way a tree can point outside its records, or loop, is refused with
// a text naming the fault.
TEST(CommandTree, BrokenTreesAreRefused)
{
    struct Case {
        const char* name;
        std::vector<CMD_SET_RECORD> tree;
        const char* expected;
    };
    // Links and lengths are judged against the records of each small tree. In "loop to ancestor",
    // AA at 0 links to BB at 2, BB to CC at 4, and CC back to 2, which is already on the path. In
    // "parameter chain loops", the parameters at records 2 and 3 name each other as the next one.
    const std::vector<Case> cases = {
        {"child group outside", {Hdr("AA", 1, -1, 9, 1, 0, kLeaf | kBranch), Undef()}, "child group 9"},
        {"negative child link", {Hdr("AA", 1, -1, -3, 1, 0, kLeaf | kBranch), Undef()}, "child group -3"},
        {"group longer than tree", {Hdr("AA", 1, -1, 0, 5, 0, kLeaf), Undef()}, "length 5"},
        {"negative group length", {Hdr("AA", 1, -1, 0, -1, 0, kLeaf), Undef()}, "length -1"},
        {"child group too long",
         {Hdr("AA", 1, -1, 2, 1, 0, kLeaf | kBranch), Undef(), Hdr("BB", 2, -1, 0, 7, 0, kLeaf)},
         "length 7"},
        {"loop to own group",
         {Hdr("AA", 1, -1, 2, 1, 0, kBranch), Undef(), Hdr("BB", 2, -1, 2, 1, 0, kBranch), Undef()},
         "links back"},
        {"loop to ancestor",
         {Hdr("AA", 1, -1, 2, 1, 0, kBranch), Undef(), Hdr("BB", 2, -1, 4, 1, 0, kBranch), Undef(),
          Hdr("CC", 3, -1, 2, 1, 0, kBranch), Undef()},
         "links back"},
        {"suffix slot outside", {Hdr("AA", 1, -1, 0, 1, 0, kLeaf | CmdTree::NSUFF_EXT)}, "suffix expression"},
        {"datatype outside", {Hdr("AA", -1, 1, 0, 1, 40, kLeaf), Undef()}, "record 40"},
        {"parameter chain loops",
         {Hdr("AA", -1, 1, 0, 1, 2, kLeaf), Undef(), Par("P1", CmdTree::ARG_PINT, 0, 0, 3),
          Par("P2", CmdTree::ARG_PINT, 0, 0, 2)},
         "loops"},
        {"keyword list outside",
         {Hdr("AA", -1, 1, 0, 1, 2, kLeaf), Undef(), Par("P1", CmdTree::MNEM, 0, 77, 0)},
         "keyword list"},
        {"keyword list too long",
         {Hdr("AA", -1, 1, 0, 1, 2, kLeaf), Undef(), Par("P1", CmdTree::MNEM, 0, 3, 0), Entry("ON", 1, 4)},
         "length 4"},
        {"suffix list outside",
         {Hdr("AA", -1, 1, 0, 1, 2, kLeaf), Undef(), Par("P1", CmdTree::ARG_PINT, -5, 0, 0)},
         "unit-suffix list"},
        {"common group fills the tree", {Hdr("CLS", 1, -1, 0, 1, 0, CmdTree::CCMD | kLeaf)}, "no root group"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(View(c.tree).Check(error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    // The byte count is given by hand here because View can only pass whole records.
    EXPECT_FALSE(CCommandTree(nullptr, 0).Check(error));
    EXPECT_FALSE(CCommandTree(cases[0].tree.data(), 39).Check(error));
}

TEST(CommandTree, DepthIsLimited)
{
    // A chain of nested single-node groups: record 2k is the node of level k.
    auto chain = [](int levels) {
        std::vector<CMD_SET_RECORD> t;
        for (int k = 0; k < levels; ++k) {
            const bool last = k + 1 == levels;
            // With two levels, record 0 links to 2 * (0 + 1) = 2, and record 2 is the leaf with
            // link 0.
            t.push_back(Hdr("NODE", k, -1, last ? 0 : 2 * (k + 1), 1, 0, last ? kLeaf : kBranch));
            t.push_back(Undef());
        }
        return t;
    };
    std::string error;
    // The vector from chain lives until the end of the full expression, so its records are still
    // there while Check runs. 32 levels are the most that pass.
    EXPECT_TRUE(View(chain(32)).Check(error)) << error;
    EXPECT_FALSE(View(chain(33)).Check(error));
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
}

TEST(CommandTree, SharedGroupsThatUnfoldWithoutBoundAreRefused)
{
    // Each level's two nodes both link to the next level's group: 2^31 paths.
    std::vector<CMD_SET_RECORD> t;
    // 31 levels stay within the accepted depth of 32, so the refusal has to come from the number
    // of nodes reached and not from the depth.
    const int levels = 31;
    for (int k = 0; k < levels; ++k) {
        // Each level takes four records, two nodes and two slots, so level k + 1 starts at 4 * (k
        // + 1). Both nodes get the same link, which doubles the paths at every level though the
        // array holds just 124 records.
        const int sub = k + 1 < levels ? 4 * (k + 1) : 0;
        const uint32_t follow = sub != 0 ? kBranch : kLeaf;
        t.push_back(Hdr("LEFT", k, -1, sub, 2, 0, follow));
        t.push_back(Hdr("RIGHT", k, -1, sub, 0, 0, follow));
        t.push_back(Undef());
        t.push_back(Undef());
    }
    std::string error;
    EXPECT_FALSE(View(t).Check(error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}
