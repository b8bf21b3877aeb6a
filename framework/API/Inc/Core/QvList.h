#pragma once
// CQvList: doubly linked list whose nodes come from fixed-size blocks that the
// list allocates itself. Freed nodes go to a free list; the blocks are freed
// when the list becomes empty. Positions are node pointers; walk a list from
// FindIndex(0) along CNode::m_pNext.

#include "QvContainerAssert.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace QvUtilityLib
{
template <class T>
class CQvList
{
public:
    struct CNode
    {
        CNode* m_pNext;
        CNode* m_pPrev;
        T m_element;
    };

    explicit CQvList(uint64_t nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    CQvList(const CQvList&) = delete;
    CQvList& operator=(const CQvList&) = delete;
    ~CQvList() { RemoveAll(); }

    // Appends a copy of element; returns its node.
    CNode* AddTail(const T& element)
    {
        if (m_pFreeList == nullptr)
            AllocateBlock();
        if (m_pFreeList == nullptr)
            QvContainerAssertionFailed("pNewNode != NULL");
        CSlot* slot = m_pFreeList;
        CSlot* next = slot->pNextFree;
        try
        {
            ::new (static_cast<void*>(&slot->node)) CNode{nullptr, m_pTail, element};
        }
        catch (...)
        {
            slot->pNextFree = next;
            throw;
        }
        m_pFreeList = next;
        CNode* node = &slot->node;
        ++m_nCount;
        if (m_pTail != nullptr)
            m_pTail->m_pNext = node;
        else
            m_pHead = node;
        m_pTail = node;
        return node;
    }

    // First node from the head whose element equals element, or null.
    CNode* Find(const T& element) const
    {
        for (CNode* p = m_pHead; p != nullptr; p = p->m_pNext)
        {
            if (p->m_element == element)
                return p;
        }
        return nullptr;
    }

    // The i-th node from the head, or null when i >= count.
    CNode* FindIndex(uint64_t i) const
    {
        if (i >= m_nCount)
            return nullptr;
        CNode* p = m_pHead;
        while (i-- > 0)
            p = p->m_pNext;
        return p;
    }

    void RemoveAt(CNode* position)
    {
        if (position == nullptr)
            QvContainerAssertionFailed("pos != NULL");
        if (position->m_pPrev != nullptr)
            position->m_pPrev->m_pNext = position->m_pNext;
        else
            m_pHead = position->m_pNext;
        if (position->m_pNext != nullptr)
            position->m_pNext->m_pPrev = position->m_pPrev;
        else
            m_pTail = position->m_pPrev;
        FreeNode(position);
    }

    void RemoveAll()
    {
        while (m_nCount > 0)
        {
            CNode* toDelete = m_pHead;
            if (toDelete == nullptr)
                QvContainerAssertionFailed("pToDelete != NULL");
            m_pHead = toDelete->m_pNext;
            Recycle(toDelete);
        }
        ReleaseBlocks();
    }

    uint64_t GetCount() const { return m_nCount; }

protected:
    union CSlot
    {
        CSlot() noexcept : pNextFree(nullptr) {}
        ~CSlot() {}
        CNode node;
        CSlot* pNextFree;
    };

    struct CBlock
    {
        CBlock* pPrevious;
    };

    static constexpr std::size_t kSlotOffset = (sizeof(CBlock) + alignof(CSlot) - 1) / alignof(CSlot) * alignof(CSlot);

    void FreeNode(CNode* node)
    {
        if (node == nullptr)
            QvContainerAssertionFailed("pNode != NULL");
        Recycle(node);
        if (m_nCount == 0)
            ReleaseBlocks();
    }

    // Destroys the element and puts the node on the free list.
    void Recycle(CNode* node)
    {
        CSlot* slot = reinterpret_cast<CSlot*>(node);
        node->~CNode();
        slot->pNextFree = m_pFreeList;
        m_pFreeList = slot;
        --m_nCount;
    }

    void AllocateBlock()
    {
        const uint64_t n = m_nBlockSize;
        if (n == 0)
            return;
        void* raw = nullptr;
        if (n <= (SIZE_MAX - kSlotOffset) / sizeof(CSlot))
            raw = ::operator new(kSlotOffset + n * sizeof(CSlot), std::align_val_t(alignof(CSlot)), std::nothrow);
        if (raw == nullptr)
            QvContainerAssertionFailed("pNewBlock != NULL");
        CBlock* block = ::new (raw) CBlock{m_pBlocks};
        CSlot* slots = reinterpret_cast<CSlot*>(static_cast<char*>(raw) + kSlotOffset);
        for (uint64_t i = n; i-- > 0;)
        {
            CSlot* slot = ::new (static_cast<void*>(slots + i)) CSlot();
            slot->pNextFree = m_pFreeList;
            m_pFreeList = slot;
        }
        m_pBlocks = block;
    }

    void ReleaseBlocks()
    {
        while (m_pBlocks != nullptr)
        {
            CBlock* previous = m_pBlocks->pPrevious;
            ::operator delete(static_cast<void*>(m_pBlocks), std::align_val_t(alignof(CSlot)));
            m_pBlocks = previous;
        }
        m_pHead = nullptr;
        m_pTail = nullptr;
        m_pFreeList = nullptr;
    }

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    uint64_t m_nCount = 0;
    uint64_t m_nBlockSize;
    CBlock* m_pBlocks = nullptr;
    CSlot* m_pFreeList = nullptr;
};
} // namespace QvUtilityLib
