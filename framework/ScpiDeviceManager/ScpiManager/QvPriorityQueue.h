#pragma once
// CPriorityQueue: the events that channels and other threads hand to an SCPI
// manager's input thread, in two priorities (0 urgent: device clear, errors,
// chain changes; 1 the rest), first in first out within each.
//
// The queue hands out events and chooses no client: which session's turn an
// input event brings is the input thread's choice (CScpiManager).
//
// Threading: Push, PushError, Clear and IsEmpty may run on any thread; only the
// input thread pops and waits. m_Lock guards the queues, m_iLowest and
// m_iNextSequence, and is held only for the queue's own work (a leaf: nothing
// is called while it is held; a CShortMutex, which spins a short while before
// it sleeps): a push takes it once and a pop once. The wake-up takes none: the
// input thread that waits for nothing but the queue and its stop sleeps on the
// queue's own word (WaitForEvent, CPlatformSleeper), which a push wakes only
// when the thread sleeps; for a wait on several events the queue event is set
// too (a set that nobody waits for takes no lock either). Order: a manager's
// input lock, then m_Lock. m_iLowestSeen, the most urgent priority queued,
// follows m_iLowest and is read with no lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Core/QvShortMutex.h"
#include "Platform/QvPlatformEvent.h"
#include "QvEvent.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"

namespace QvOrvane {

enum EPriorityEventType : uint32_t {
    PrioEvent_None = 0,
    PrioEvent_Input = 1,
    PrioEvent_GoToLocal = 2,
    PrioEvent_GoToRemote = 3,
    PrioEvent_DeviceClear = 4,
    PrioEvent_Trigger = 5,
    PrioEvent_ChainChanged = 6,
    PrioEvent_Error = 7,
    PrioEvent_ConnectionClosed = 8,
    PrioEvent_Callback = 10,
};

// Where a channel's input waits among the others' at its priority: a message
// that has used a turn slice comes behind every one that has not, and the
// sliced ones take their turns in order.
enum class EInputTurn : uint8_t { Fresh, Sliced };

struct CPriorityEvent {
    static constexpr uint32_t PRIORITY_FIRST = 0;
    static constexpr uint32_t PRIORITY_COUNT = 2;

    uint32_t m_iPriority = PRIORITY_FIRST;
    uint32_t m_iType = PrioEvent_None;
    CInterfacePtr<IQVScpiChannel> m_pObject;  // the channel the event is about, or null
    int32_t m_iCode = 0;                      // the SCPI error number of an error event
    std::string m_sText;                      // the error text of an error event
    uint64_t m_iSequence = 0;                 // the order of arrival
    EInputTurn m_eTurn = EInputTurn::Fresh;   // of an input event
};

// A queue of one priority: a ring over storage it keeps, which grows (to
// twice its size) only when full, so that events passing through allocate
// nothing. Front and back are taken and put in constant time; an event put in
// or taken out in the middle moves those behind it. Not thread-safe (the
// priority queue's lock guards it).
template <class T>
class CEventRing {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;
        iterator() = default;
        iterator(CEventRing* pRing, size_t index) : m_pRing(pRing), m_iIndex(index) {}
        T& operator*() const { return m_pRing->At(m_iIndex); }
        T* operator->() const { return &m_pRing->At(m_iIndex); }
        iterator& operator++()
        {
            ++m_iIndex;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_iIndex;
            return before;
        }
        bool operator==(const iterator& other) const { return m_iIndex == other.m_iIndex; }
        bool operator!=(const iterator& other) const { return m_iIndex != other.m_iIndex; }
        size_t Index() const { return m_iIndex; }

    private:
        CEventRing* m_pRing = nullptr;
        size_t m_iIndex = 0;
    };

    explicit CEventRing(size_t capacity = kInitialCapacity) : m_aSlots(RoundUp(capacity)) {}

    bool empty() const { return m_iSize == 0; }
    size_t size() const { return m_iSize; }
    size_t Capacity() const { return m_aSlots.size(); }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_iSize); }
    T& front() { return At(0); }

    void push_back(T&& value)
    {
        GrowIfFull();
        At(m_iSize) = std::move(value);
        ++m_iSize;
    }
    void push_front(T&& value)
    {
        GrowIfFull();
        m_iHead = (m_iHead + m_aSlots.size() - 1) & (m_aSlots.size() - 1);
        ++m_iSize;
        At(0) = std::move(value);
    }
    // The slot left holds an empty value (what the event held goes here).
    void pop_front()
    {
        Empty(At(0));
        m_iHead = (m_iHead + 1) & (m_aSlots.size() - 1);
        --m_iSize;
    }
    // Before at; returns where it went.
    iterator insert(iterator at, T&& value)
    {
        const size_t index = at.Index();
        GrowIfFull();
        ++m_iSize;
        for (size_t i = m_iSize - 1; i > index; --i) {
            At(i) = std::move(At(i - 1));
        }
        At(index) = std::move(value);
        return iterator(this, index);
    }
    iterator erase(iterator at)
    {
        const size_t index = at.Index();
        for (size_t i = index; i + 1 < m_iSize; ++i) {
            At(i) = std::move(At(i + 1));
        }
        Empty(At(m_iSize - 1));
        --m_iSize;
        return iterator(this, index);
    }
    void swap(CEventRing& other) noexcept
    {
        m_aSlots.swap(other.m_aSlots);
        std::swap(m_iHead, other.m_iHead);
        std::swap(m_iSize, other.m_iSize);
    }

private:
    static constexpr size_t kInitialCapacity = 16;
    static size_t RoundUp(size_t capacity)
    {
        size_t size = 1;
        while (size < capacity) {
            size *= 2;
        }
        return size;
    }
    T& At(size_t index) { return m_aSlots[(m_iHead + index) & (m_aSlots.size() - 1)]; }
    // What a slot held goes; the slot holds an empty value again.
    static void Empty(T& slot)
    {
        slot.~T();
        ::new (static_cast<void*>(&slot)) T();
    }
    void GrowIfFull()
    {
        if (m_iSize < m_aSlots.size()) {
            return;
        }
        std::vector<T> grown(m_aSlots.size() * 2);
        for (size_t i = 0; i < m_iSize; ++i) {
            grown[i] = std::move(At(i));
        }
        m_aSlots.swap(grown);
        m_iHead = 0;
    }

    std::vector<T> m_aSlots;  // a power of two of them
    size_t m_iHead = 0;
    size_t m_iSize = 0;
};

// Where the other parts hand an event (EPriorityEventType, priority 0 urgent
// or 1) to the input thread; any thread.
class IPriorityEventSink {
public:
    virtual void Push(uint32_t type, uint32_t priority, IQVScpiChannel* pObject) = 0;

protected:
    ~IPriorityEventSink() = default;
};

// Where a channel's error goes to the input thread; any thread.
class IPriorityErrorSink {
public:
    virtual void PushError(IQVScpiChannel* pObject, int32_t code, const char* pText) = 0;

protected:
    ~IPriorityErrorSink() = default;
};

// The queue as its input thread (CScpiManager) uses it: events pushed (its
// own chain changes, input held or parked and let go) and popped, the turn's
// channel's next input put behind the others, input that is to bring the
// next turn put back in front, the queue looked at, waited for and emptied.
// Pop, PushInputBehind and PushInputFirst on the input thread only.
class IInputEventQueue {
public:
    virtual void Push(uint32_t type, uint32_t priority, IQVScpiChannel* pObject) = 0;
    virtual void PushInputBehind(IQVScpiChannel* pObject, EInputTurn turn) = 0;
    virtual void PushInputFirst(IQVScpiChannel* pObject, EInputTurn turn) = 0;
    virtual bool Pop(uint32_t maxPriority, CPriorityEvent& event) = 0;
    // Whether an event of maxPriority or more urgent is queued, looked at
    // with no lock (a look before a pop that may find nothing).
    virtual bool HoldsEventUpTo(uint32_t maxPriority) = 0;
    // Waits until an event of maxPriority or more urgent is queued or the
    // queue event is set (1: a pop is due; a signal left over from an event
    // taken already ends the wait too, and the pop that finds nothing resets
    // it, so that the thread makes its round as a wait on the queue event
    // does), the stop event is set (0, looked at first) or the time-out
    // passes (CQvEvent::WaitResult_Timeout); the wait of an input thread that
    // waits for nothing else. A stop set meanwhile ends it through
    // InterruptWait.
    virtual uint32_t WaitForEvent(uint32_t maxPriority, CQvEvent& stop, uint32_t timeoutMs) = 0;
    // Any thread, after the input thread's stop event has been set.
    virtual void InterruptWait() = 0;
    virtual void Clear() = 0;
    virtual bool IsEmpty() = 0;
    // Whether input of a channel not among these waits.
    virtual bool HoldsInputBesides(const std::vector<IQVScpiChannel*>& channels) = 0;
    virtual CQvEvent& GetQueueEvent() = 0;

protected:
    ~IInputEventQueue() = default;
};

class CPriorityQueue final : public IPriorityEventSink, public IPriorityErrorSink, public IInputEventQueue {
public:
    CPriorityQueue();
    ~CPriorityQueue();
    CPriorityQueue(const CPriorityQueue&) = delete;
    CPriorityQueue& operator=(const CPriorityQueue&) = delete;

    // A priority of 2 or more is a fatal error. Input or a trigger of a
    // channel (a trigger: or of none) whose event of that type is already
    // queued at that priority adds nothing: a flood of them never grows the
    // queue. New input is fresh (it goes before the sliced input).
    void Push(uint32_t type, uint32_t priority, IQVScpiChannel* pObject) override;
    // The channel's input event (type 1, priority 1) goes to the back of the
    // input of its turn (fresh: before the first sliced input; sliced: the
    // back of the queue), queued already or not. Input thread only (it moves
    // an event that Pop could be looking at otherwise).
    void PushInputBehind(IQVScpiChannel* pObject, EInputTurn turn) override;
    // The channel's input event goes to the front of the input, where it
    // stays while fresh input arrives: a popped event whose turn must wait
    // for the end of the turn under way. Input thread only.
    void PushInputFirst(IQVScpiChannel* pObject, EInputTurn turn) override;
    static constexpr uint32_t kInputPriority = 1;
    // An error event (type 7, priority 0).
    void PushError(IQVScpiChannel* pObject, int32_t code, const char* pText) override;
    // Takes the next event of priority maxPriority or more urgent into event
    // (an empty one: what it held goes under the queue lock); false when
    // there is none. Nothing is read from the channel here.
    bool Pop(uint32_t maxPriority, CPriorityEvent& event) override;
    bool HoldsEventUpTo(uint32_t maxPriority) override
    {
        return m_iLowestSeen.load(std::memory_order_acquire) <= maxPriority;
    }
    uint32_t WaitForEvent(uint32_t maxPriority, CQvEvent& stop, uint32_t timeoutMs) override;
    void InterruptWait() override { m_Sleeper.WakeAlways(); }
    void Clear() override;
    bool IsEmpty() override;
    bool HoldsInputBesides(const std::vector<IQVScpiChannel*>& channels) override;

    // Set while any event is queued; the input thread waits on it.
    CQvEvent& GetQueueEvent() override { return m_QueueEvent; }

private:
    // Places an input event behind the input of its turn.
    void InsertInputLocked(CEventRing<CPriorityEvent>& queue, CPriorityEvent&& event) QV_REQUIRES(m_Lock);
    // The channel's queued input event taken out, or a new one, as an input
    // event of the given turn with the next sequence number.
    CPriorityEvent TakeInputLocked(CEventRing<CPriorityEvent>& queue, IQVScpiChannel* pObject, EInputTurn turn)
        QV_REQUIRES(m_Lock);
    // The channel's queued input event of that turn, already behind the
    // input of its turn, stays where it is with the next sequence number;
    // false when it must be taken out and placed.
    bool RequeueInPlaceLocked(CEventRing<CPriorityEvent>& queue, IQVScpiChannel* pObject, EInputTurn turn)
        QV_REQUIRES(m_Lock);
    void UpdateLowestLocked() QV_REQUIRES(m_Lock);
    // Wakes the input thread: called after m_Lock is released, so the woken
    // thread does not wait for it. A signal may then come after a pop has
    // taken its event; the pop that finds the queue empty resets the event
    // again.
    void SetQueueEvent() QV_EXCLUDES(m_Lock);
    void SetLowestLocked(uint32_t lowest) QV_REQUIRES(m_Lock)
    {
        m_iLowest = lowest;
        // Sequentially consistent, against the sleeper's look (CPlatformSleeper).
        m_iLowestSeen.store(lowest, std::memory_order_seq_cst);
    }

    CShortMutex m_Lock;
    CEventRing<CPriorityEvent> m_aQueues[CPriorityEvent::PRIORITY_COUNT] QV_GUARDED_BY(m_Lock);
    // Every change of m_iLowest goes through SetLowestLocked.
    uint32_t m_iLowest QV_GUARDED_BY(m_Lock) = CPriorityEvent::PRIORITY_COUNT;
    std::atomic<uint32_t> m_iLowestSeen{CPriorityEvent::PRIORITY_COUNT};
    uint64_t m_iNextSequence QV_GUARDED_BY(m_Lock) = 1;
    // The input event put back in front (PushInputFirst): it stays the front
    // until popped, so fresh input goes behind it.
    uint64_t m_iPinned QV_GUARDED_BY(m_Lock) = 0;
    CQvEvent m_QueueEvent;  // manual reset, initially reset
    QvPlatform::CPlatformSleeper m_Sleeper;
};

}  // namespace QvOrvane
