#pragma once
// CQvMap: hash map with unique keys; CQvMultiMap: the same with several
// entries per key. Nodes come from blocks that the map allocates itself and
// are recycled through a free list; blocks are freed only when the map is
// emptied. Keys need a CQvKeyTraits<K> specialisation (QvKeyTraits.h).
//
// Bins: 17 at the first insertion; after every insertion and removal the load
// (count / bins) is checked, and outside (0.25, 2.25] the bins are rebuilt for
// a load of 0.75 from a fixed table of primes. Iteration visits the bins in
// ascending order and each bin's chain from its head, so the order changes
// with every rebuild. Entries of one key always stay next to each other, in
// the order: first inserted, then the others newest first.

#include "QvContainerAssert.h"
#include "QvKeyTraits.h"
#include "QvNodePool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QvUtilityLib {
namespace QvMapDetail {
inline constexpr uint64_t kPrimeBinCounts[] = {
    17,     23,     29,     37,     41,     53,     67,     83,     103,    131,     163,     211,    257,
    331,    409,    521,    647,    821,    1031,   1291,   1627,   2053,   2591,    3251,    4099,   5167,
    6521,   8209,   10331,  13007,  16411,  20663,  26017,  32771,  41299,  52021,   65537,   82571,  104033,
    131101, 165161, 208067, 262147, 330287, 416147, 524309, 660563, 832291, 1048583, 1321139, 1664543};

inline constexpr uint64_t kMinBins = 17;
inline constexpr uint64_t kMaxBinTarget = 1664543;
inline constexpr uint64_t kMaxBlockSize = 10000;
inline constexpr uint64_t kMinBlockSize = 10;

// Bin count for a given number of entries.
inline uint64_t BinCountFor(uint64_t count)
{
    const float exact = static_cast<float>(count) / 0.75f;
    uint64_t target = exact >= static_cast<float>(kMaxBinTarget) ? kMaxBinTarget : static_cast<uint64_t>(exact);
    if (target <= kMinBins)
        return kMinBins;
    return *std::lower_bound(std::begin(kPrimeBinCounts), std::end(kPrimeBinCounts), target);
}
}  // namespace QvMapDetail

template <class K, class V>
class CQvMap {
public:
    struct CNode {
        K m_key;
        V m_value;
        uint64_t m_nHashValue;
        CNode* m_pNext;  // next node of the same bin
    };

    // Forward iterator over the entries; dereferences to the node.
    template <bool IsConst>
    class CIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CNode;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<IsConst, const CNode*, CNode*>;
        using reference = std::conditional_t<IsConst, const CNode&, CNode&>;

        CIterator() = default;
        reference operator*() const { return *m_pNode; }
        pointer operator->() const { return m_pNode; }
        CIterator& operator++()
        {
            m_pNode = m_pNextPosition;
            m_pNextPosition = m_pNode != nullptr ? m_pMap->GetNextNode(m_pNode) : nullptr;
            return *this;
        }
        CIterator operator++(int)
        {
            CIterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const CIterator& other) const { return m_pNode == other.m_pNode; }
        bool operator!=(const CIterator& other) const { return m_pNode != other.m_pNode; }

    private:
        friend class CQvMap;
        CIterator(CNode* node, const CQvMap* map)
            : m_pNode(node), m_pNextPosition(node != nullptr ? map->GetNextNode(node) : nullptr), m_pMap(map)
        {
        }
        CNode* m_pNode = nullptr;
        CNode* m_pNextPosition = nullptr;
        const CQvMap* m_pMap = nullptr;
    };

    using iterator = CIterator<false>;
    using const_iterator = CIterator<true>;
    using Traits = CQvKeyTraits<K>;

    explicit CQvMap(uint64_t nBlockSize = QvMapDetail::kMinBlockSize)
        : m_nInitialBlockSize(std::max(nBlockSize, QvMapDetail::kMinBlockSize)), m_nBlockSize(m_nInitialBlockSize)
    {
    }

    CQvMap(const CQvMap& other)
        : m_nInitialBlockSize(other.m_nInitialBlockSize), m_nBlockSize(other.m_nInitialBlockSize)
    {
        try {
            for (CNode* p = other.GetStartPosition(); p != nullptr; p = other.GetNextNode(p))
                SetAt(p->m_key, p->m_value);
        } catch (...) {
            Release();
            throw;
        }
    }

    CQvMap& operator=(const CQvMap& other)
    {
        if (this != &other) {
            CQvMap copy(other);
            SwapContents(copy);
        }
        return *this;
    }

    ~CQvMap() { Release(); }

    // The node that holds the key (the first one in a multimap), or null.
    CNode* Lookup(const K& key) const
    {
        SFound found;
        return Find(key, found);
    }

    // Replaces the value of an existing key, else adds an entry at the head of its bin.
    void SetAt(const K& key, const V& value)
    {
        if (m_nBins == 0)
            CheckRehash();
        SFound found;
        if (CNode* node = Find(key, found)) {
            node->m_value = value;
            return;
        }
        CNode* node = NewNode("m_pNextFree != NULL", found.hash, key, value);
        LinkAtHead(node, found.bin);
    }

    // The key's value; a missing key is added first with a value-initialised V.
    V& operator[](const K& key)
    {
        if (m_nBins == 0)
            CheckRehash();
        SFound found;
        if (CNode* node = Find(key, found))
            return node->m_value;
        CNode* node = NewNode("m_pNextFree != NULL", found.hash, key, V());
        LinkAtHead(node, found.bin);
        return node->m_value;
    }

    V& at(const K& key)
    {
        if (CNode* node = Lookup(key))
            return node->m_value;
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }

    const V& at(const K& key) const
    {
        if (const CNode* node = Lookup(key))
            return node->m_value;
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }

    // Removes the key's (first) node; true when one was removed.
    bool RemoveKey(const K& key)
    {
        SFound found;
        CNode* node = Find(key, found);
        if (node == nullptr)
            return false;
        if (found.previous != nullptr)
            found.previous->m_pNext = node->m_pNext;
        else
            m_pBins[found.bin] = node->m_pNext;
        FreeNode(node);
        --m_nCount;
        if (m_nCount == 0)
            RemoveAll();
        CheckRehash();
        return true;
    }

    // Destroys every entry, frees every block and resets the block size; 17 bins remain.
    void RemoveAll()
    {
        DestroyAllNodes();
        FreeBlocks();
        m_nBlockSize = m_nInitialBlockSize;
        CheckRehash();
    }

    bool IsEmpty() const { return m_nCount == 0; }
    uint64_t GetCount() const { return m_nCount; }

    // First node of the first non-empty bin, or null.
    CNode* GetStartPosition() const { return FirstNodeFrom(0); }

    // Returns the entry at position and advances position to the next one (null at the end).
    CNode& GetNext(CNode*& position) const
    {
        if (position == nullptr)
            QvContainerAssertionFailed("pos != NULL");
        CNode& current = *position;
        position = NextOf(position);
        return current;
    }

    // The node that follows in iteration order, or null.
    CNode* GetNextNode(const CNode* node) const
    {
        if (node == nullptr)
            QvContainerAssertionFailed("pNode != NULL");
        return NextOf(node);
    }

    iterator begin() { return iterator(GetStartPosition(), this); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(GetStartPosition(), this); }
    const_iterator end() const { return const_iterator(); }

protected:
    struct SFound {
        uint64_t bin = 0;
        uint64_t hash = 0;
        CNode* previous = nullptr;  // node before the match in its chain
    };

    CNode* Find(const K& key, SFound& found) const
    {
        found = SFound();
        if (m_nBins == 0)
            return nullptr;
        found.hash = Traits::Hash(key);
        found.bin = found.hash % m_nBins;
        for (CNode* p = m_pBins[found.bin]; p != nullptr; found.previous = p, p = p->m_pNext) {
            if (p->m_nHashValue == found.hash && Traits::Equal(p->m_key, key))
                return p;
        }
        found.previous = nullptr;
        return nullptr;
    }

    // Takes a slot from the free list (allocating a block first when needed)
    // and constructs a node in it. On an exception nothing changes but a
    // possibly added block.
    template <class VV>
    CNode* NewNode(const char* freeListCondition, uint64_t hash, const K& key, VV&& value)
    {
        if (!m_nodes.HasFreeSlot())
            AllocateBlock();
        if (!m_nodes.HasFreeSlot())
            QvContainerAssertionFailed(freeListCondition);
        return m_nodes.Construct(key, std::forward<VV>(value), hash, nullptr);
    }

    void LinkAtHead(CNode* node, uint64_t bin)
    {
        node->m_pNext = m_pBins[bin];
        m_pBins[bin] = node;
        ++m_nCount;
        CheckRehash();
    }

    void LinkBehind(CNode* node, CNode* previous)
    {
        node->m_pNext = previous->m_pNext;
        previous->m_pNext = node;
        ++m_nCount;
        CheckRehash();
    }

    void FreeNode(CNode* node) { m_nodes.Recycle(node); }

    // Each new block is twice the size of the one before, up to a limit.
    void AllocateBlock()
    {
        m_nodes.AddBlock(m_nBlockSize);
        m_nBlockSize = std::min(2 * m_nBlockSize, QvMapDetail::kMaxBlockSize);
    }

    void FreeBlocks() { m_nodes.ReleaseBlocks(); }

    void DestroyAllNodes()
    {
        for (uint64_t b = 0; b < m_nBins; ++b) {
            for (CNode* p = m_pBins[b]; p != nullptr;) {
                CNode* next = p->m_pNext;
                p->~CNode();
                p = next;
            }
            m_pBins[b] = nullptr;
        }
        m_nCount = 0;
    }

    // Frees everything without the bin rebuild of RemoveAll.
    void Release() noexcept
    {
        DestroyAllNodes();
        FreeBlocks();
        delete[] m_pBins;
        m_pBins = nullptr;
        m_nBins = 0;
    }

    void CheckRehash()
    {
        if (m_nBins != 0) {
            const float load = static_cast<float>(m_nCount) / static_cast<float>(m_nBins);
            if (load > 0.25f && load <= 2.25f)
                return;
        }
        const uint64_t newBins = QvMapDetail::BinCountFor(m_nCount);
        if (newBins == m_nBins)
            return;

        CNode** bins = new (std::nothrow) CNode*[newBins]();
        if (bins == nullptr)
            QvContainerAssertionFailed("m_pBins != NULL");

        // Move every node to the head of its new bin. A run of nodes with the
        // same key moves as one piece so that its order is kept.
        for (uint64_t b = 0; b < m_nBins; ++b) {
            CNode* p = m_pBins[b];
            while (p != nullptr) {
                CNode* last = p;
                while (last->m_pNext != nullptr && last->m_pNext->m_nHashValue == p->m_nHashValue &&
                       Traits::Equal(last->m_pNext->m_key, p->m_key))
                    last = last->m_pNext;
                CNode* next = last->m_pNext;
                const uint64_t bin = p->m_nHashValue % newBins;
                last->m_pNext = bins[bin];
                bins[bin] = p;
                p = next;
            }
        }
        delete[] m_pBins;
        m_pBins = bins;
        m_nBins = newBins;
    }

    CNode* FirstNodeFrom(uint64_t bin) const
    {
        for (; bin < m_nBins; ++bin) {
            if (m_pBins[bin] != nullptr)
                return m_pBins[bin];
        }
        return nullptr;
    }

    CNode* NextOf(const CNode* node) const
    {
        if (node->m_pNext != nullptr)
            return node->m_pNext;
        return FirstNodeFrom(node->m_nHashValue % m_nBins + 1);
    }

    void SwapContents(CQvMap& other) noexcept
    {
        std::swap(m_nBins, other.m_nBins);
        std::swap(m_pBins, other.m_pBins);
        m_nodes.Swap(other.m_nodes);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nInitialBlockSize, other.m_nInitialBlockSize);
        std::swap(m_nBlockSize, other.m_nBlockSize);
    }

    uint64_t m_nBins = 0;
    CNode** m_pBins = nullptr;
    uint64_t m_nCount = 0;
    CQvNodePool<CNode> m_nodes;
    uint64_t m_nInitialBlockSize;
    uint64_t m_nBlockSize;
};

template <class K, class V>
class CQvMultiMap : public CQvMap<K, V> {
    using Base = CQvMap<K, V>;

public:
    using typename Base::CNode;

    explicit CQvMultiMap(uint64_t nBlockSize = QvMapDetail::kMinBlockSize) : Base(nBlockSize) {}

    // Copies every entry, keeping the order of the entries of each key.
    CQvMultiMap(const CQvMultiMap& other) : Base(other.m_nInitialBlockSize)
    {
        try {
            CopyFrom(other);
        } catch (...) {
            this->Release();
            throw;
        }
    }

    CQvMultiMap& operator=(const CQvMultiMap& other)
    {
        if (this != &other) {
            CQvMultiMap copy(other);
            this->SwapContents(copy);
        }
        return *this;
    }

    // Always adds an entry: directly behind the key's first node when the key
    // is present, else at the head of the key's bin.
    void Insert(const K& key, const V& value)
    {
        if (this->m_nBins == 0)
            this->CheckRehash();
        typename Base::SFound found;
        CNode* first = this->Find(key, found);
        CNode* node = this->NewNode("(CQvMap<K, V>::m_pNextFree != NULL)", found.hash, key, value);
        if (first != nullptr)
            this->LinkBehind(node, first);
        else
            this->LinkAtHead(node, found.bin);
    }

private:
    void CopyFrom(const CQvMultiMap& other)
    {
        // A key's run is [first, newest, ..., second]; inserting the first and
        // then the others oldest first rebuilds the same run.
        std::vector<const CNode*> run;
        for (CNode* p = other.GetStartPosition(); p != nullptr;) {
            run.clear();
            CNode* q = p;
            do {
                run.push_back(q);
                q = other.GetNextNode(q);
            } while (q != nullptr && q->m_nHashValue == p->m_nHashValue && Base::Traits::Equal(q->m_key, p->m_key));
            Insert(run.front()->m_key, run.front()->m_value);
            for (std::size_t i = run.size(); i-- > 1;)
                Insert(run[i]->m_key, run[i]->m_value);
            p = q;
        }
    }
};
}  // namespace QvUtilityLib
