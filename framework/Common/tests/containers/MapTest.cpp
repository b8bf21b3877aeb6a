/*
 * Tests of the hash maps CQvMap, with one entry per key, and CQvMultiMap, with several. A key's
 * hash from CQvKeyTraits picks a bin, and the entries of a bin are chained through m_pNext in
 * nodes taken from growing blocks. The cases follow the bin count and block size as entries come
 * and go, the order in which entries are visited, copying, and insertions that fail halfway.
 * Integer keys use a plain hash so that collisions can be arranged on purpose, while GUID and text
 * keys exercise the hashes meant for them.
 */
#include "QvMap.h"
#include "QvStringEx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Integer keys hash to themselves, so tests can tell which bin a key lands in.
template <>
struct QvUtilityLib::CQvKeyTraits<int> {
    // A negative key converts modulo 2^64, so the -1 used in CopiesAreIndependent hashes to
    // 0xFFFFFFFFFFFFFFFF.
    static uint64_t Hash(const int& key) { return static_cast<uint64_t>(key); }
    static bool Equal(const int& a, const int& b) { return a == b; }
};

namespace {
using QvUtilityLib::CQvMap;
using QvUtilityLib::CQvMultiMap;

// Opens the bookkeeping of a map for inspection.
template <class Base>
struct Inspect : Base {
    using Base::Base;
    // The members read here belong to a base that depends on a template parameter, so they are
    // found only through this->.
    uint64_t Bins() const { return this->m_nBins; }
    uint64_t BlockSize() const { return this->m_nBlockSize; }
    uint64_t InitialBlockSize() const { return this->m_nInitialBlockSize; }
    bool HasBlocks() const { return this->m_nodes.HasBlocks(); }
};

using IntMap = Inspect<CQvMap<int, int>>;
using IntMultiMap = Inspect<CQvMultiMap<int, std::string>>;

template <class M>
std::vector<int> KeysInOrder(const M& map)
{
    std::vector<int> keys;
    for (const auto& node : map)
        keys.push_back(node.m_key);
    return keys;
}

// Lookup gives the first entry of the key, and the walk ends at the first different key. It
// therefore returns all values only while entries with equal keys stay next to each other in the
// bin, which makes it a check of that rule as well.
std::vector<std::string> ValuesOf(const CQvMultiMap<int, std::string>& map, int key)
{
    std::vector<std::string> values;
    for (auto* p = map.Lookup(key); p != nullptr && p->m_key == key; p = p->m_pNext)
        values.push_back(p->m_value);
    return values;
}

std::string AssertionText(const std::exception& e)
{
    return e.what();
}

TEST(QvMap, BinsFollowTheLoadLimits)
{
    IntMap map;
    EXPECT_EQ(map.Bins(), 0u);
    EXPECT_EQ(map.GetCount(), 0u);

    // Count at which each change happens and the bin count before and after.
    struct Step {
        bool insert;
        uint64_t count;
        uint64_t before;
        uint64_t after;
    };
    // Bins grow at the first count above 2.25 times their number and shrink at the first count
    // below a quarter of it. For 17 bins the limit is 38.25, so the 39th entry brings 53; for 5167
    // bins it is 1291.75, so falling to 1291 brings 2053. The last four steps turn from shrinking
    // to growing and back.
    const Step steps[] = {
        {true, 1, 0, 17},        {true, 39, 17, 53},       {true, 120, 53, 163},      {true, 367, 163, 521},
        {true, 1173, 521, 1627}, {true, 3661, 1627, 5167}, {false, 1291, 5167, 2053}, {false, 513, 2053, 821},
        {true, 1848, 821, 2591}, {false, 647, 2591, 1031},
    };
    // The keys in the map are exactly 0 to next - 1, so next equals the count, and removal takes
    // the highest key first.
    int next = 0;
    for (const Step& s : steps) {
        // Stops one operation short of the step's count, so the bin count can be read on both
        // sides of the single operation that changes it.
        while (map.GetCount() + (s.insert ? 1 : -1) != s.count) {
            if (s.insert)
                map.SetAt(next++, 0);
            else
                ASSERT_TRUE(map.RemoveKey(--next));
        }
        EXPECT_EQ(map.Bins(), s.before) << "just before count " << s.count;
        if (s.insert)
            map.SetAt(next++, 0);
        else
            ASSERT_TRUE(map.RemoveKey(--next));
        EXPECT_EQ(map.Bins(), s.after) << "at count " << s.count;
    }

    // The walk ends with 647 entries after nine rebuilds in both directions, and every one must
    // still be found in its new bin.
    for (int k = 0; k < next; ++k)
        ASSERT_NE(map.Lookup(k), nullptr) << k;
    EXPECT_EQ(map.Lookup(next), nullptr);

    // An emptied map keeps the 17 bins of its first insertion instead of going back to the 0 of a
    // new map.
    map.RemoveAll();
    EXPECT_EQ(map.Bins(), 17u);
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_FALSE(map.HasBlocks());
    EXPECT_EQ(map.BlockSize(), map.InitialBlockSize());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(QvMap, BlocksDoubleUpToTheCapAndGoWithTheLastEntry)
{
    IntMap small(3);
    EXPECT_EQ(small.InitialBlockSize(), 10u) << "block sizes below 10 are raised";

    // The block size is doubled as soon as a block is obtained, so it tells the size of the next
    // block. The first insertion uses 5000 and leaves 10000; entry 5001 needs a second block, and
    // this time the size does not double.
    IntMap map(5000);
    map.SetAt(1, 1);
    EXPECT_EQ(map.BlockSize(), 10000u);
    for (int k = 2; k <= 5001; ++k)
        map.SetAt(k, k);
    EXPECT_EQ(map.BlockSize(), 10000u) << "capped";

    // By default the first block has 10 nodes and leaves 20 as the next size. Entry 11 no longer
    // fits, takes a block of 20 and leaves 40.
    IntMap m;
    m.SetAt(1, 1);
    EXPECT_EQ(m.BlockSize(), 20u);
    for (int k = 2; k <= 11; ++k)
        m.SetAt(k, k);
    EXPECT_EQ(m.BlockSize(), 40u);
    for (int k = 11; k >= 2; --k)
        EXPECT_TRUE(m.RemoveKey(k));
    EXPECT_TRUE(m.HasBlocks());
    // A failed removal while one entry is left must not be taken for the last removal and free the
    // blocks.
    EXPECT_FALSE(m.RemoveKey(99));
    EXPECT_TRUE(m.RemoveKey(1));
    EXPECT_FALSE(m.HasBlocks()) << "the last removal frees every block";
    EXPECT_EQ(m.BlockSize(), 10u);
    // The first insertion after the blocks are gone has to set up storage again, as in a new map.
    m.SetAt(7, 7);
    EXPECT_EQ(m.at(7), 7);
}

TEST(QvMap, UnallocatableBlockIsRefused)
{
    // A block size whose byte size does not fit in size_t must not wrap round
    // to a small block that the nodes then overrun.
    IntMap map(uint64_t(1) << 62);
    // Node sizes are multiples of four bytes, so 2^62 nodes take a multiple of 2^64 bytes, which
    // an unchecked 64-bit product would turn into 0.
    try {
        map.SetAt(1, 1);
        ADD_FAILURE() << "insertion succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Assertion \"pNewBlock != NULL\" failed.");
    }
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.Lookup(1), nullptr);
    EXPECT_FALSE(map.HasBlocks());

    Inspect<CQvMultiMap<int, std::string>> multi(uint64_t(1) << 62);
    EXPECT_THROW(multi.Insert(1, "x"), std::runtime_error);
    EXPECT_EQ(multi.GetCount(), 0u);
}

TEST(QvMap, AccessToMissingAndPresentKeys)
{
    IntMap map;
    try {
        map.at(5);
        ADD_FAILURE() << "at() of a missing key returned";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
    // A failed at() must not leave an entry behind, in contrast to operator[] below, which adds
    // one.
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.Lookup(5), nullptr);

    EXPECT_EQ(map[5], 0) << "operator[] adds a value-initialised entry";
    EXPECT_EQ(map.GetCount(), 1u);
    map[5] = 8;
    map.SetAt(5, 9);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.at(5), 9);
    const IntMap& constMap = map;
    EXPECT_THROW(constMap.at(6), std::out_of_range);
    EXPECT_EQ(constMap.at(5), 9);
}

TEST(QvMap, IterationVisitsBinsInOrderNewestFirst)
{
    IntMap map;
    // With 17 bins, 1 and 18 share bin 1; 2 is alone in bin 2; 0 in bin 0.
    map.SetAt(1, 10);
    map.SetAt(18, 180);
    map.SetAt(2, 20);
    map.SetAt(0, 0);
    // A new entry goes to the front of its bin, so 18 comes before 1 although it was added later.
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{0, 18, 1, 2}));

    std::vector<int> viaPositions;
    // GetNext returns the current entry and moves pos on to the following one, which is why the
    // loop header has no step of its own.
    for (auto* pos = map.GetStartPosition(); pos != nullptr;)
        viaPositions.push_back(map.GetNext(pos).m_key);
    EXPECT_EQ(viaPositions, KeysInOrder(map));

    // GetNext changes its argument, so the null position has to be a variable and cannot be passed
    // as a literal.
    decltype(map.GetStartPosition()) none = nullptr;
    try {
        map.GetNext(none);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(AssertionText(e), "Assertion \"pos != NULL\" failed.");
    }
    try {
        map.GetNextNode(nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(AssertionText(e), "Assertion \"pNode != NULL\" failed.");
    }

    for (auto& node : map)
        node.m_value += 1;
    EXPECT_EQ(map.at(18), 181);
}

TEST(QvMap, CopiesAreIndependent)
{
    IntMap source(30);
    for (int k = 0; k < 100; ++k)
        source.SetAt(k, k * k);

    CQvMap<int, int> copy(source);
    EXPECT_EQ(copy.GetCount(), 100u);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(copy.at(k), k * k);

    CQvMap<int, int> assigned;
    // The entry for -1 exists only in the target, so finding it later would mean that assignment
    // merged the maps instead of replacing the contents.
    assigned.SetAt(-1, -1);
    assigned = copy;
    assigned = assigned;
    // The other two maps are changed only now, after the assignments. Shared nodes would show up
    // as lost entries or as 42 under key 0.
    copy.RemoveAll();
    source.SetAt(0, 42);
    EXPECT_EQ(assigned.GetCount(), 100u);
    EXPECT_EQ(assigned.Lookup(-1), nullptr);
    EXPECT_EQ(assigned.at(0), 0);
    EXPECT_EQ(assigned.at(99), 99 * 99);
}

// A value whose copy can be made to fail.
struct Fragile {
    static inline int copiesLeft = 1000000;
    std::string text;
    explicit Fragile(std::string t = {}) : text(std::move(t)) {}
    Fragile(const Fragile& other) : text(other.text)
    {
        // The counter drops even when the copy throws, so it has to be set again before copies can
        // succeed. Assignment is defaulted and neither counts nor fails.
        if (copiesLeft-- <= 0)
            throw std::runtime_error("copy failed");
    }
    Fragile& operator=(const Fragile&) = default;
};

TEST(QvMap, FailedInsertionLeavesTheMapAsItWas)
{
    CQvMap<int, Fragile> map;
    for (int k = 0; k < 9; ++k)
        map.SetAt(k, Fragile("long enough to live on the heap: " + std::to_string(k)));

    // With no copies left, the first copy construction inside SetAt throws.
    Fragile::copiesLeft = 0;
    EXPECT_THROW(map.SetAt(100, Fragile("x")), std::runtime_error);
    Fragile::copiesLeft = 1000000;

    EXPECT_EQ(map.GetCount(), 9u);
    EXPECT_EQ(map.Lookup(100), nullptr);
    // Filling up to 60 entries draws further nodes and rebuilds the bins, which would expose a
    // damaged chain or free node left by the failed insertion.
    for (int k = 9; k < 60; ++k)
        map.SetAt(k, Fragile(std::to_string(k)));
    EXPECT_EQ(map.GetCount(), 60u);
    EXPECT_EQ(map.at(3).text, "long enough to live on the heap: 3");
    EXPECT_EQ(map.at(59).text, "59");
}

TEST(QvMultiMap, EntriesOfOneKeyKeepTheirOrder)
{
    IntMultiMap map;
    map.Insert(4, "A1");
    map.Insert(21, "B1");  // same bin as 4 with 17 bins
    map.Insert(4, "A2");
    map.Insert(4, "A3");
    // The first entry of a key stays in front and each later one goes directly behind it, so A3
    // lands between A1 and A2. B1 shares the bin but does not split the group.
    EXPECT_EQ(ValuesOf(map, 4), (std::vector<std::string>{"A1", "A3", "A2"}));
    EXPECT_EQ(ValuesOf(map, 21), (std::vector<std::string>{"B1"}));
    EXPECT_EQ(map.GetCount(), 4u);

    // Rebuilding the bins must not reorder or separate the entries of a key.
    int rebuilds = 0;
    for (int k = 100; k < 400; ++k) {
        const uint64_t binsBefore = map.Bins();
        map.Insert(k, std::to_string(k));
        if (map.Bins() != binsBefore) {
            ++rebuilds;
            EXPECT_EQ(ValuesOf(map, 4), (std::vector<std::string>{"A1", "A3", "A2"})) << "after rebuild " << rebuilds;
        }
    }
    // The map starts this loop with 4 entries and ends with 304, passing the growth limits at 39
    // and 120 but not the one at 367.
    EXPECT_EQ(rebuilds, 2);
    map.Insert(4, "A4");
    EXPECT_EQ(ValuesOf(map, 4), (std::vector<std::string>{"A1", "A4", "A3", "A2"}));

    // RemoveKey takes the first entry of the key.
    EXPECT_TRUE(map.RemoveKey(4));
    // With A1 gone, the next entry in the chain, A4, becomes the first of its key.
    EXPECT_EQ(ValuesOf(map, 4), (std::vector<std::string>{"A4", "A3", "A2"}));
    for (int k = 100; k < 400; ++k)
        EXPECT_TRUE(map.RemoveKey(k));
    EXPECT_EQ(ValuesOf(map, 4), (std::vector<std::string>{"A4", "A3", "A2"}));
    EXPECT_EQ(map.GetCount(), 4u);
}

TEST(QvMultiMap, CopyKeepsEveryEntry)
{
    IntMultiMap map(50);
    for (const char* v : {"A1", "A2", "A3", "A4"})
        map.Insert(7, v);
    map.Insert(8, "B1");
    map.Insert(8, "B2");

    CQvMultiMap<int, std::string> copy(map);
    EXPECT_EQ(copy.GetCount(), 6u);
    // Inserting the entries again in the order they are visited would not do: A1, A4, A3, A2 would
    // come out as A1, A2, A3, A4. A copy has to keep the order of the chain itself.
    EXPECT_EQ(ValuesOf(copy, 7), ValuesOf(map, 7));
    EXPECT_EQ(ValuesOf(copy, 8), ValuesOf(map, 8));

    CQvMultiMap<int, std::string> assigned;
    assigned.Insert(1, "gone");
    assigned = map;
    map.RemoveAll();
    EXPECT_EQ(assigned.GetCount(), 6u);
    EXPECT_EQ(ValuesOf(assigned, 7), (std::vector<std::string>{"A1", "A4", "A3", "A2"}));
    EXPECT_EQ(assigned.Lookup(1), nullptr);
}

// The fields add up to 16 bytes without padding, so the struct can be read as two 64-bit halves.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
}  // namespace

// A specialisation must stand outside the unnamed namespace and come before the first use of a map
// with this key.
template <>
struct QvUtilityLib::CQvKeyTraits<Guid> : QvUtilityLib::CQvGuidKeyTraits<Guid> {
};

namespace {
TEST(QvMap, GuidKeys)
{
    const Guid a{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    Guid b = a;
    // Only the last byte differs from a, so equality has to cover the whole key.
    b.data4[7] = 9;
    // Swapping the two halves keeps the hash but not the key.
    Guid swapped;
    std::memcpy(reinterpret_cast<char*>(&swapped), reinterpret_cast<const char*>(&a) + 8, 8);
    std::memcpy(reinterpret_cast<char*>(&swapped) + 8, reinterpret_cast<const char*>(&a), 8);

    using Traits = QvUtilityLib::CQvKeyTraits<Guid>;
    uint64_t half[2];
    std::memcpy(half, &a, 16);
    // The hash is the XOR of the halves, and XOR ignores their order. Keys a and swapped therefore
    // always share a bin, and only the comparison of keys can tell them apart.
    EXPECT_EQ(Traits::Hash(a), half[0] ^ half[1]);
    EXPECT_EQ(Traits::Hash(a), Traits::Hash(swapped));

    CQvMap<Guid, int> map;
    map.SetAt(a, 1);
    map.SetAt(b, 2);
    map.SetAt(swapped, 3);
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(map.at(a), 1);
    EXPECT_EQ(map.at(b), 2);
    EXPECT_EQ(map.at(swapped), 3);
    EXPECT_TRUE(map.RemoveKey(swapped));
    EXPECT_EQ(map.at(a), 1);
    EXPECT_EQ(map.Lookup(swapped), nullptr);
}

TEST(QvMap, TextHash)
{
    // Bytes are taken as signed: 0xC3 counts as -61.
    const uint64_t h = 0xFFFFFFFFFFFFFFC3ull;
    // Sign extension fills the upper bits, and folding in the value shifted by 16 gives
    // 0xFFFF00000000003C.
    EXPECT_EQ(QvUtilityLib::QvHashTextBytes("\xC3", 1), h ^ (h >> 16));
    // Each step multiplies by 65599 and adds the next byte: 97 * 65599 + 98 is 6363201, or
    // 0x611841, and the final fold makes it 0x611820.
    const uint64_t ab = uint64_t('a') * 65599u + uint64_t('b');
    EXPECT_EQ(QvUtilityLib::QvHashTextBytes("ab", 2), ab ^ (ab >> 16));
    EXPECT_EQ(QvUtilityLib::QvHashTextBytes("", 0), 0u);
}
}  // namespace

namespace {
using Text = QvUtilityLib::CQvStringEx<64>;

Text T(const char* s)
{
    return Text(s, 0, SIZE_MAX);
}

TEST(QvMap, TextKeysAreCaseSensitiveAndByteExact)
{
    CQvMap<Text, uint8_t> map;
    map.SetAt(T("abc"), 1);
    map.SetAt(T("ABC"), 2);
    map.SetAt(T("ab"), 3);
    map.SetAt(T("caf\xC3\xA9"), 4);
    EXPECT_EQ(map.GetCount(), 4u);
    EXPECT_EQ(map.at(T("abc")), 1);
    EXPECT_EQ(map.at(T("ABC")), 2);
    EXPECT_EQ(map.at(T("ab")), 3);
    EXPECT_EQ(map.at(T("caf\xC3\xA9")), 4);
    EXPECT_EQ(map.Lookup(T("Abc")), nullptr);
    EXPECT_EQ(map.Lookup(T("cafe")), nullptr);

    // Long keys live on the heap; they must survive rebuilds and removal.
    std::string prefix(80, 'k');
    for (int i = 0; i < 200; ++i)
        map.SetAt(T((prefix + std::to_string(i)).c_str()), static_cast<uint8_t>(i));
    for (int i = 0; i < 200; i += 2)
        EXPECT_TRUE(map.RemoveKey(T((prefix + std::to_string(i)).c_str())));
    // Of the 200 long keys the 100 even ones are gone, and the 4 short keys from above remain.
    EXPECT_EQ(map.GetCount(), 104u);
    EXPECT_EQ(map.at(T((prefix + "199").c_str())), 199);
    EXPECT_EQ(map.Lookup(T((prefix + "198").c_str())), nullptr);
}

TEST(QvMultiMap, TextKeysYieldFirstThenNewest)
{
    CQvMultiMap<Text, Text> map(500);
    map.Insert(T("SYST:ERR"), T("A1"));
    map.Insert(T("SYST:ERR"), T("A2"));
    map.Insert(T("STAT:OPER"), T("B1"));
    map.Insert(T("SYST:ERR"), T("A3"));
    std::vector<std::string> values;
    const Text key = T("SYST:ERR");
    // The key is compared on each step because the chain may run on into entries of another key in
    // the same bin.
    for (auto* p = map.Lookup(key); p != nullptr && p->m_key == key; p = p->m_pNext)
        values.push_back(p->m_value.c_str());
    EXPECT_EQ(values, (std::vector<std::string>{"A1", "A3", "A2"}));
}
}  // namespace
