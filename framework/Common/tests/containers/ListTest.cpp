/*
 * Tests of the doubly linked list CQvList, whose elements sit in nodes taken from blocks of a
 * chosen size. Elements go in with AddTail and are reached by Find or FindIndex, and the returned
 * node serves as the position for RemoveAt or for a walk along m_pNext. Forward and Backward copy
 * such walks into vectors, so the next links and the previous links are checked separately. Other
 * cases make an addition fail and check that count, links and blocks are as they were before it.
 */
#include "QvList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {
using QvUtilityLib::CQvList;

template <class T>
struct InspectList : CQvList<T> {
    using CQvList<T>::CQvList;
    // Blocks outlive single removals, so this tells a list that is merely short from one that has
    // given its memory back.
    bool HasBlocks() const { return this->m_nodes.HasBlocks(); }
    const void* Block() const { return this->m_nodes.NewestBlock(); }
};

template <class T>
std::vector<T> Forward(const CQvList<T>& list)
{
    std::vector<T> out;
    for (auto* p = list.FindIndex(0); p != nullptr; p = p->m_pNext)
        out.push_back(p->m_element);
    return out;
}

template <class T>
std::vector<T> Backward(const CQvList<T>& list)
{
    std::vector<T> out;
    // The tail is found through the next links and then left through the previous ones, so one
    // wrong m_pPrev changes the result even when Forward still looks right.
    auto* p = list.FindIndex(0);
    while (p != nullptr && p->m_pNext != nullptr)
        p = p->m_pNext;
    for (; p != nullptr; p = p->m_pPrev)
        out.push_back(p->m_element);
    return out;
}

TEST(QvList, AddFindRemoveKeepLinksConsistent)
{
    InspectList<std::string> list;
    for (const char* s : {"a", "b", "c", "b", "d"})
        list.AddTail(s);
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(list.Find("b"), list.FindIndex(1)) << "Find returns the first match";
    EXPECT_EQ(list.Find("zz"), nullptr);
    EXPECT_EQ(list.FindIndex(5), nullptr);

    // Each removal shifts the later indexes. Taking the head leaves b, c, b, d, so index 3 is now
    // the tail d, and c then lies between the two b nodes.
    list.RemoveAt(list.FindIndex(0));  // head
    list.RemoveAt(list.FindIndex(3));  // tail
    list.RemoveAt(list.Find("c"));     // middle
    EXPECT_EQ(Forward<std::string>(list), (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(Backward<std::string>(list), (std::vector<std::string>{"b", "b"}));

    // An append after the tail was removed shows that the list's own tail pointer moved back to
    // the last b.
    list.AddTail("e");
    EXPECT_EQ(Forward<std::string>(list), (std::vector<std::string>{"b", "b", "e"}));
    EXPECT_EQ(Backward<std::string>(list), (std::vector<std::string>{"e", "b", "b"}));

    try {
        list.RemoveAt(nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Assertion \"pos != NULL\" failed.");
    }
    EXPECT_EQ(list.GetCount(), 3u);
}

TEST(QvList, EmptiedListHoldsNoBlocks)
{
    InspectList<int> list(2);
    list.AddTail(1);
    EXPECT_TRUE(list.HasBlocks());
    list.RemoveAt(list.FindIndex(0));
    EXPECT_FALSE(list.HasBlocks()) << "removing the only element frees its block";
    EXPECT_EQ(list.FindIndex(0), nullptr);

    for (int i = 0; i < 7; ++i)  // several blocks of two
        list.AddTail(i);
    EXPECT_EQ(Forward<int>(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.HasBlocks());
    list.AddTail(9);
    EXPECT_TRUE(list.HasBlocks());
    EXPECT_EQ(Forward<int>(list), (std::vector<int>{9}));
}

TEST(QvList, BlocksThatCannotHoldANodeAreRefused)
{
    struct Case {
        uint64_t blockSize;
        const char* message;
    };
    // The two sizes fail at different stages. A block of 0 nodes yields no node to hand out, while
    // 2^62 nodes need more bytes than 64 bits can count, so no block is obtained at all.
    const Case cases[] = {
        {0, "Assertion \"pNewNode != NULL\" failed."},
        {uint64_t(1) << 62, "Assertion \"pNewBlock != NULL\" failed."},
    };
    for (const Case& c : cases) {
        InspectList<int> list(c.blockSize);
        try {
            list.AddTail(1);
            ADD_FAILURE() << "block size " << c.blockSize;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(list.FindIndex(0), nullptr);
        EXPECT_FALSE(list.HasBlocks());
    }
}

TEST(QvList, FunctionPointersInAppendOrderWithDuplicates)
{
    using Handler = void (*)(int*);
    auto h1 = +[](int* p) { *p = *p * 10 + 1; };
    auto h2 = +[](int* p) { *p = *p * 10 + 2; };
    CQvList<Handler> handlers;
    handlers.AddTail(h1);
    handlers.AddTail(h2);
    handlers.AddTail(h1);
    // Each handler appends its digit, so trace records the call order: 0 becomes 1, then 12, then
    // 121.
    int trace = 0;
    for (auto* p = handlers.FindIndex(0); p != nullptr; p = p->m_pNext)
        p->m_element(&trace);
    EXPECT_EQ(trace, 121);
}

struct Fragile {
    static inline bool failCopy = false;
    std::string text;
    explicit Fragile(std::string t) : text(std::move(t)) {}
    // Declaring the copy constructor suppresses the implicit move constructor, so temporaries are
    // copied too and cannot slip past failCopy.
    Fragile(const Fragile& other) : text(other.text)
    {
        if (failCopy)
            throw std::runtime_error("copy failed");
    }
    bool operator==(const Fragile& other) const { return text == other.text; }
};

TEST(QvList, FailedAddLeavesTheListAsItWas)
{
    CQvList<Fragile> list(1);
    list.AddTail(Fragile("first element, long enough for the heap"));
    // The flag is static and shared by all Fragile objects, so it is set only around the one
    // addition that has to fail.
    Fragile::failCopy = true;
    EXPECT_THROW(list.AddTail(Fragile("second")), std::runtime_error);
    Fragile::failCopy = false;
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.FindIndex(0)->m_pNext, nullptr);
    // This addition follows the failed one directly, so a half-linked node left behind would show
    // up at index 1 or in its m_pPrev.
    list.AddTail(Fragile("third"));
    EXPECT_EQ(list.FindIndex(1)->m_element.text, "third");
    EXPECT_EQ(list.FindIndex(1)->m_pPrev, list.FindIndex(0));
}
}  // namespace
