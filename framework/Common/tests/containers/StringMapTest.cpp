/*
 * Tests of CCStringMap, an ordered sequence of key and value strings that allows duplicate keys,
 * and of its entry type. Entries are visited by position, from GetFirstPosition through Step until
 * IsEnd, and the helper Contents turns such a walk into a vector of pairs, so a comparison covers
 * order as well as text. Make does the reverse and builds a map from pairs. Several cases pass a
 * map or an entry to its own method, where the source changes while it is being read.
 */
#include "QvStringMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using QvUtilityLib::CCStringMap;
using QvUtilityLib::CCStringMapEntry;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Contents(const CCStringMap& map)
{
    Pairs out;
    for (auto pos = map.GetFirstPosition(); !map.IsEnd(pos); map.Step(pos))
        out.emplace_back(map.GetAt(pos).m_key.c_str(), map.GetAt(pos).m_value.c_str());
    return out;
}

CCStringMap Make(const Pairs& pairs)
{
    CCStringMap map;
    for (const auto& [k, v] : pairs)
        map.Add(k.c_str(), v.c_str());
    return map;
}

TEST(CCStringMap, CombineBuildsTheCrossProductInOrder)
{
    struct Case {
        Pairs left, right;
        const char* keySep;
        const char* valueSep;
        Pairs expected;
    };
    // The left entry varies slowest. A null separator joins the parts directly, so A and x give
    // Ax; an empty side leaves no pairs and thus an empty map. A separator is added even next to
    // an empty part, hence SYST: in the last case.
    const Case cases[] = {
        {{{"A", "1"}, {"B", "2"}},
         {{"x", "9"}, {"y", "8"}},
         ":",
         ",",
         {{"A:x", "1,9"}, {"A:y", "1,8"}, {"B:x", "2,9"}, {"B:y", "2,8"}}},
        {{{"A", "1"}}, {{"x", "9"}}, nullptr, nullptr, {{"Ax", "19"}}},
        {{{"A", "1"}, {"B", "2"}}, {}, ":", ",", {}},
        {{}, {{"x", "9"}}, ":", ",", {}},
        {{{"SYST", ""}}, {{"ERR", "?"}, {"", ""}}, ":", nullptr, {{"SYST:ERR", "?"}, {"SYST:", ""}}},
    };
    for (const Case& c : cases) {
        CCStringMap map = Make(c.left);
        map.Combine(Make(c.right), c.keySep, c.valueSep);
        EXPECT_EQ(Contents(map), c.expected);
    }
}

TEST(CCStringMap, CombineWithItselfUsesTheOldEntries)
{
    CCStringMap map = Make({{"A", "1"}, {"B", "2"}});
    // The result has 2 * 2 entries. Reading the map while it is being refilled would combine new
    // entries such as A-A again.
    map.Combine(map, "-", "+");
    EXPECT_EQ(Contents(map), (Pairs{{"A-A", "1+1"}, {"A-B", "1+2"}, {"B-A", "2+1"}, {"B-B", "2+2"}}));
}

TEST(CCStringMap, AddAppendInsertAndSearch)
{
    CCStringMap map;
    map.Add("K", "v1");
    map.Add("K", "v2");
    // A null key is stored as an empty string, which ContainsKey then finds.
    map.Add(nullptr, "only value");
    EXPECT_EQ(Contents(map), (Pairs{{"K", "v1"}, {"K", "v2"}, {"", "only value"}}));
    EXPECT_TRUE(map.ContainsKey("K"));
    EXPECT_FALSE(map.ContainsKey("k")) << "byte for byte";
    EXPECT_TRUE(map.ContainsKey(""));
    EXPECT_TRUE(map.ContainsValue("v2"));
    EXPECT_FALSE(map.ContainsValue("v"));

    map.Append(map);
    EXPECT_EQ(Contents(map).size(), 3u) << "appending a map to itself changes nothing";

    // The literal is split because a hex escape takes every hex digit that follows, so an e
    // directly after \x9F would become part of the escape.
    CCStringMap other =
        Make({{"Gr\xC3\xBC\xC3\x9F"
               "e",
               "x"}});
    map.Append(other);
    map.AddEntry(CCStringMapEntry("E", nullptr));
    EXPECT_EQ(Contents(map), (Pairs{{"K", "v1"},
                                    {"K", "v2"},
                                    {"", "only value"},
                                    {"Gr\xC3\xBC\xC3\x9F"
                                     "e",
                                     "x"},
                                    {"E", ""}}));

    // Unlike Append, InsertRange accepts the map itself. The 5 entries become 10, and the second
    // copy starts at index 5.
    map.InsertRange(map);
    EXPECT_EQ(Contents(map).size(), 10u) << "inserting its own range doubles the entries";
    EXPECT_EQ(Contents(map)[5], (std::pair<std::string, std::string>{"K", "v1"}));
}

TEST(CCStringMap, EraseRangesAndClear)
{
    CCStringMap map = Make({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    auto first = map.GetFirstPosition();
    map.Step(first);
    auto last = first;
    map.Step(last);
    map.Step(last);
    // The range excludes last: first stands on b and last on d, so b and c go, and the returned
    // position is that of d.
    auto behind = map.Erase(first, last);
    EXPECT_EQ(map.GetAt(behind).m_key, std::string("d"));
    EXPECT_EQ(Contents(map), (Pairs{{"a", "1"}, {"d", "4"}}));

    auto end = map.GetFirstPosition();
    while (!map.IsEnd(end))
        map.Step(end);
    map.Erase(map.GetFirstPosition(), end);
    EXPECT_TRUE(Contents(map).empty());

    // The map must accept new entries after Clear, so that RemoveAll has something to remove.
    map.Add("x", "y");
    map.Clear();
    EXPECT_TRUE(map.IsEnd(map.GetFirstPosition()));
    map.Add("x", "y");
    map.RemoveAll();
    EXPECT_TRUE(map.IsEnd(map.GetFirstPosition()));
}

TEST(CCStringMapEntry, CompareAssignAndAppend)
{
    const CCStringMapEntry a("abc", "1");
    const CCStringMapEntry b("abd", "2");
    const CCStringMapEntry prefix("ab", "3");
    const CCStringMapEntry accented("\xC3\xA9", "4");
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Compare(CCStringMapEntry("abc", "other value")), 0);
    EXPECT_EQ(prefix.Compare(a), -1);
    // As unsigned bytes 0xC3 is 195 and sorts after a, which is 97; as a signed byte it would be
    // -61 and sort before it.
    EXPECT_EQ(accented.Compare(a), 1) << "bytes compare unsigned";
    EXPECT_TRUE(a.IsLess(b));
    // An ordering used for sorting must be strict, so an entry is not less than itself.
    EXPECT_FALSE(a.IsLess(a));

    CCStringMapEntry e;
    EXPECT_TRUE(e.m_key.IsEmpty());
    e = b;
    e = e;
    EXPECT_EQ(e.m_key, std::string("abd"));
    EXPECT_EQ(e.m_value, std::string("2"));

    // The entry is both source and target, so the old text has to be read before the separator
    // changes it; otherwise the key would not end as abd/abd.
    e.AppendEntry(e, "/", nullptr);
    EXPECT_EQ(e.m_key, std::string("abd/abd"));
    EXPECT_EQ(e.m_value, std::string("22"));

    // Growing past the inline buffer.
    CCStringMapEntry longer(std::string(60, 'k').c_str(), "v");
    longer.AppendEntry(a, "::", ", ");
    EXPECT_EQ(longer.m_key, std::string(60, 'k') + "::abc");
    EXPECT_EQ(longer.m_value, std::string("v, 1"));
    // 60 characters, 2 for the separator and 3 for abc make 65.
    EXPECT_EQ(longer.m_key.CharLength(), 65u);
}
}  // namespace
