#pragma once
// CQvNodePool: node storage of the block-allocating containers. Slots come
// from blocks that the pool allocates on request; a slot holds a constructed
// node while in use and a free-list link while free. Blocks are freed only
// all at once; the owner decides when, and destroys its live nodes first.

#include "QvContainerAssert.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace QvUtilityLib {
template <class Node>
class CQvNodePool {
public:
    CQvNodePool() = default;
    CQvNodePool(const CQvNodePool&) = delete;
    CQvNodePool& operator=(const CQvNodePool&) = delete;
    ~CQvNodePool() { ReleaseBlocks(); }

    bool HasFreeSlot() const { return m_pFreeList != nullptr; }
    bool HasBlocks() const { return m_pBlocks != nullptr; }
    // The newest block (for inspection).
    const void* NewestBlock() const { return m_pBlocks; }

    // Adds a block of n slots to the free list in address order; nothing for
    // n == 0. Fails with "pNewBlock != NULL" when the block can't be had.
    void AddBlock(uint64_t n)
    {
        if (n == 0)
            return;
        void* raw = nullptr;
        if (n <= (SIZE_MAX - kSlotOffset) / sizeof(CSlot))
            raw = ::operator new(kSlotOffset + n * sizeof(CSlot), std::align_val_t(alignof(CSlot)), std::nothrow);
        if (raw == nullptr)
            QvContainerAssertionFailed("pNewBlock != NULL");

        CBlock* block = ::new (raw) CBlock{m_pBlocks};
        CSlot* slots = reinterpret_cast<CSlot*>(static_cast<char*>(raw) + kSlotOffset);
        for (uint64_t i = n; i-- > 0;) {
            CSlot* slot = ::new (static_cast<void*>(slots + i)) CSlot();
            slot->pNextFree = m_pFreeList;
            m_pFreeList = slot;
        }
        m_pBlocks = block;
    }

    // Constructs Node{args...} in the first free slot, which must exist. On
    // an exception the slot stays free and nothing changes.
    template <class... A>
    Node* Construct(A&&... args)
    {
        CSlot* slot = m_pFreeList;
        CSlot* next = slot->pNextFree;
        try {
            ::new (static_cast<void*>(&slot->node)) Node{std::forward<A>(args)...};
        } catch (...) {
            slot->pNextFree = next;
            throw;
        }
        m_pFreeList = next;
        return &slot->node;
    }

    // Destroys the node and puts its slot on the free list.
    void Recycle(Node* node)
    {
        CSlot* slot = reinterpret_cast<CSlot*>(node);
        node->~Node();
        slot->pNextFree = m_pFreeList;
        m_pFreeList = slot;
    }

    // Frees every block; nodes still constructed in them are not destroyed.
    void ReleaseBlocks() noexcept
    {
        while (m_pBlocks != nullptr) {
            CBlock* previous = m_pBlocks->pPrevious;
            ::operator delete(static_cast<void*>(m_pBlocks), std::align_val_t(alignof(CSlot)));
            m_pBlocks = previous;
        }
        m_pFreeList = nullptr;
    }

    void Swap(CQvNodePool& other) noexcept
    {
        std::swap(m_pBlocks, other.m_pBlocks);
        std::swap(m_pFreeList, other.m_pFreeList);
    }

private:
    union CSlot {
        CSlot() noexcept : pNextFree(nullptr) {}
        ~CSlot() {}
        Node node;
        CSlot* pNextFree;
    };

    struct CBlock {
        CBlock* pPrevious;  // the block allocated before this one
    };

    static constexpr std::size_t kSlotOffset = (sizeof(CBlock) + alignof(CSlot) - 1) / alignof(CSlot) * alignof(CSlot);

    CBlock* m_pBlocks = nullptr;
    CSlot* m_pFreeList = nullptr;
};
}  // namespace QvUtilityLib
