#pragma once
// The parser's candidate list: the candidates of the current unit in order,
// over candidates that stay where they were made. A removed candidate waits
// among the spare ones and is reused, so a unit allocates nothing once the
// list has grown to what the commands need.

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "QvCommandCandidate.h"

namespace QvOrvane {

class CCandidateList {
public:
    template <typename T>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = CCommandCandidate;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() noexcept = default;
        explicit Iterator(CCommandCandidate* const* p) noexcept : m_p(p) {}
        T& operator*() const noexcept { return **m_p; }
        T* operator->() const noexcept { return *m_p; }
        Iterator& operator++() noexcept
        {
            ++m_p;
            return *this;
        }
        Iterator operator++(int) noexcept { return Iterator(m_p++); }
        Iterator& operator--() noexcept
        {
            --m_p;
            return *this;
        }
        Iterator operator--(int) noexcept { return Iterator(m_p--); }
        bool operator==(const Iterator& other) const noexcept { return m_p == other.m_p; }
        bool operator!=(const Iterator& other) const noexcept { return m_p != other.m_p; }
        CCommandCandidate* const* Position() const noexcept { return m_p; }

    private:
        CCommandCandidate* const* m_p = nullptr;
    };
    using iterator = Iterator<CCommandCandidate>;
    using const_iterator = Iterator<const CCommandCandidate>;

    CCandidateList() = default;
    CCandidateList(const CCandidateList&) = delete;
    CCandidateList& operator=(const CCandidateList&) = delete;

    iterator begin() noexcept { return iterator(m_Slots.data()); }
    iterator end() noexcept { return iterator(m_Slots.data() + m_uActive); }
    const_iterator begin() const noexcept { return const_iterator(m_Slots.data()); }
    const_iterator end() const noexcept { return const_iterator(m_Slots.data() + m_uActive); }
    bool empty() const noexcept { return m_uActive == 0; }
    size_t size() const noexcept { return m_uActive; }
    CCommandCandidate& front() noexcept { return *m_Slots[0]; }
    const CCommandCandidate& front() const noexcept { return *m_Slots[0]; }
    CCommandCandidate& back() noexcept { return *m_Slots[m_uActive - 1]; }
    const CCommandCandidate& back() const noexcept { return *m_Slots[m_uActive - 1]; }

    bool HasSpare() const noexcept { return m_uActive < m_Slots.size(); }
    bool HasSpares(size_t count) const noexcept { return m_Slots.size() - m_uActive >= count; }
    // A spare candidate appended as it stands: the caller resets it.
    CCommandCandidate& AppendSpare() noexcept { return *m_Slots[m_uActive++]; }
    template <typename... Args>
    CCommandCandidate& emplace_back(Args&&... args)
    {
        auto made = std::make_unique<CCommandCandidate>(std::forward<Args>(args)...);
        m_Slots.reserve(m_Slots.size() + 1);
        m_Owned.push_back(std::move(made));
        m_Slots.push_back(m_Owned.back().get());
        // The new one goes before the spare ones.
        std::swap(m_Slots[m_uActive], m_Slots.back());
        return *m_Slots[m_uActive++];
    }
    // The candidate at it becomes the first spare one; the one after it follows.
    iterator erase(iterator it) noexcept
    {
        CCommandCandidate** const slot = m_Slots.data() + (it.Position() - m_Slots.data());
        CCommandCandidate** const last = m_Slots.data() + m_uActive - 1;
        CCommandCandidate* const removed = *slot;
        for (CCommandCandidate** p = slot; p != last; ++p) {
            p[0] = p[1];
        }
        *last = removed;
        --m_uActive;
        return it;
    }
    void clear() noexcept { m_uActive = 0; }

private:
    // The list's candidates, then the spare ones.
    std::vector<CCommandCandidate*> m_Slots;
    size_t m_uActive = 0;
    std::vector<std::unique_ptr<CCommandCandidate>> m_Owned;
};

}  // namespace QvOrvane
