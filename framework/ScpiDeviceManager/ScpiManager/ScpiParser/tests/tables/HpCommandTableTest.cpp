/*
 * Covers the sorted table of flat keywords that is filled from sets built with the hp flag. Adding
 * or removing a set in CFlatCommandTable changes this table as well, and the tests read it through
 * GetHpTable. Find ignores case and needs a match on the whole key, using the order in which begin
 * and end run over the entries.
 */
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"
#include "TestHost.h"
#include "TreeBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QvOrvaneTest;
using QvOrvane::CFlatCommandTable;
using QvOrvane::CHpCommandTable;
using QvOrvane::SCmdSet;
using QvOrvane::SHpCmdTableEntry;

namespace {
SCmdSet MakeSet(const std::vector<CMD_SET_RECORD>& tree, const char* name)
{
    return SCmdSet::Build(nullptr, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), name, 0, true, false, true,
                          nullptr);
}

std::string KeyOf(const SHpCmdTableEntry* e)
{
    // strnlen keeps the read inside the key field, whether or not a terminator is found there.
    return e == nullptr ? std::string("<none>") : std::string(e->key, strnlen(e->key, SHpCmdTableEntry::kKeySize));
}

class HpTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvTest::TestHost::Installed().Take();
        // Two keywords of which one is the prefix of the other, so the tests show that Find does
        // not stop at a partial match.
        tree = LayTree({{"AB", 1, {}}, {"ABC", 2, {}}});
        ASSERT_TRUE(table.AddCmdSet(MakeSet(tree, "Hp")));
    }
    const CHpCommandTable& Hp() const { return table.GetHpTable(); }
    std::vector<CMD_SET_RECORD> tree;
    CFlatCommandTable table;
};
}  // namespace

TEST_F(HpTable, SortedEntriesPointAtTheirCommands)
{
    ASSERT_EQ(Hp().GetCount(), 2u);
    EXPECT_EQ(KeyOf(Hp().begin()), "AB");
    EXPECT_EQ(KeyOf(Hp().begin() + 1), "ABC");
    EXPECT_EQ(Hp().begin()->command->GetNoDataId(), 1);
    EXPECT_EQ(Hp().end() - Hp().begin(), 2);
    EXPECT_EQ(KeyOf(Hp().Find("abc")), "ABC");
    EXPECT_EQ(Hp().Find("ABD"), nullptr);
}

TEST_F(HpTable, ScpiStyleTreesGiveNoEntriesAndRemovingTheLastSetEmptiesIt)
{
    CFlatCommandTable scpi;
    // SOURce has no command of its own, and FREQuency lies below another node. Neither kind gets
    // an entry, although the set carries the hp flag.
    const auto paths = LayTree({{"SOURce", -1, {{"FREQuency", 3, {}}}}});
    ASSERT_TRUE(scpi.AddCmdSet(MakeSet(paths, "Scpi")));
    EXPECT_EQ(scpi.GetHpTable().GetCount(), 0u);
    EXPECT_EQ(scpi.GetHpTable().Find("SOUR"), nullptr);

    table.RemoveCmdSet("hp");
    EXPECT_EQ(Hp().GetCount(), 0u);
    EXPECT_EQ(Hp().Find("AB"), nullptr);
}

TEST_F(HpTable, NodeWithChildrenIsKeyedByItsCapitals)
{
    CFlatCommandTable t;
    const auto nodes = LayTree({{"MEASure", 4, {{"VOLTage", 5, {}}}}});
    ASSERT_TRUE(t.AddCmdSet(MakeSet(nodes, "Nodes")));
    // The child VOLTage gets no entry; the one counted is MEASure itself.
    ASSERT_EQ(t.GetHpTable().GetCount(), 1u);
    EXPECT_EQ(KeyOf(t.GetHpTable().begin()), "MEAS");
}

// A tree keyword holds at most 15 bytes, so the longest key ends in its NUL.
TEST_F(HpTable, LongestKeyMatchesOnAllItsCharacters)
{
    CFlatCommandTable t;
    const auto longKey = LayTree({{"ABCDEFGHIJKLMNO", 6, {}}, {"ABCDEFGHIJKLMNA", 7, {}}});
    ASSERT_TRUE(t.AddCmdSet(MakeSet(longKey, "Long")));
    const CHpCommandTable& hp = t.GetHpTable();
    ASSERT_EQ(hp.GetCount(), 2u);
    // The two keywords differ in the 15th character alone, and the one ending in A sorts first
    // though it was laid out second.
    EXPECT_EQ(KeyOf(hp.begin()), "ABCDEFGHIJKLMNA");
    EXPECT_EQ(hp.Find("abcdefghijklmno")->command->GetNoDataId(), 6);
    EXPECT_EQ(hp.Find("ABCDEFGHIJKLMN"), nullptr);
    // This text has 17 characters and agrees with a stored key on the first 15, which must not
    // count as a match.
    EXPECT_EQ(hp.Find("ABCDEFGHIJKLMNOPQ"), nullptr);
}

TEST_F(HpTable, EqualKeysOfTwoSetsBothEnter)
{
    // A keyword without capitals still enters as "abc": a node without children is keyed by its
    // whole keyword.
    const auto other = LayTree({{"abc", 9, {}}});
    ASSERT_TRUE(table.AddCmdSet(MakeSet(other, "Other")));
    ASSERT_EQ(Hp().GetCount(), 3u);
    const SHpCmdTableEntry* e = Hp().Find("ABC");
    ASSERT_NE(e, nullptr);
    // Which of the equal keys Find returns is left open, so callers cannot rely on the order in
    // which the sets were added.
    EXPECT_TRUE(e->command->GetNoDataId() == 2 || e->command->GetNoDataId() == 9);
}

TEST(HpCompare, CaseInsensitiveBoundedAndStopsAtNul)
{
    EXPECT_EQ(CHpCommandTable::CompareNoCase("abc", "ABC", 16), 0);
    EXPECT_LT(CHpCommandTable::CompareNoCase("AB", "ABC", 16), 0);
    // The limit of 2 ends the comparison before X and Y are reached.
    EXPECT_EQ(CHpCommandTable::CompareNoCase("ABX", "ABY", 2), 0);
    EXPECT_LT(CHpCommandTable::CompareNoCase("[", "a", 16), 0);  // '[' < 'a' once letters are lower case
}
