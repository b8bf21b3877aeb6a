#pragma once
// CQvList: doubly linked list whose nodes come from fixed-size blocks that the
// list allocates itself. Freed nodes go to a free list; the blocks are freed
// when the list becomes empty. Positions are node pointers; walk a list from
// FindIndex(0) along CNode::m_pNext.

#include "QvContainerAssert.h"
#include "QvNodePool.h"

#include <cstdint>

namespace QvUtilityLib {
template <class T>
class CQvList {
public:
    struct CNode {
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
        if (!m_nodes.HasFreeSlot())
            m_nodes.AddBlock(m_nBlockSize);
        if (!m_nodes.HasFreeSlot())
            QvContainerAssertionFailed("pNewNode != NULL");
        CNode* node = m_nodes.Construct(nullptr, m_pTail, element);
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
        for (CNode* p = m_pHead; p != nullptr; p = p->m_pNext) {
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
        while (m_nCount > 0) {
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
        m_nodes.Recycle(node);
        --m_nCount;
    }

    void ReleaseBlocks()
    {
        m_nodes.ReleaseBlocks();
        m_pHead = nullptr;
        m_pTail = nullptr;
    }

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    uint64_t m_nCount = 0;
    uint64_t m_nBlockSize;
    CQvNodePool<CNode> m_nodes;
};
}  // namespace QvUtilityLib
