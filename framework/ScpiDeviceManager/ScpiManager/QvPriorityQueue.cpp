/*
 * Orders events for one consuming thread. A push places its event in the ring of its priority
 * under m_Lock, then signals once the lock is released; Pop takes the front of the most urgent
 * ring that holds anything. m_iLowest names that ring, so it is updated in the same locked section
 * as the rings. The priority 1 ring also keeps an order among input: a pinned event in front, then
 * fresh input, then sliced. Sequence numbers identify single events, which is how the pin is
 * recognised.
 */
#include "QvPriorityQueue.h"

#include <algorithm>

#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kQueueError = "Fatal scpi event queue error";

}  // namespace

CPriorityQueue::CPriorityQueue() : m_QueueEvent(true, false) {}

CPriorityQueue::~CPriorityQueue() = default;

// The event is set before the wake, so that a thread woken in WaitForEvent finds it set when it
// looks again.
void CPriorityQueue::SetQueueEvent()
{
    if (!m_QueueEvent.Set()) {
        QV_SYSTEM_ERROR("m_QueueEvent.Set()", nullptr, kQueueError, -1);
    }
    m_Sleeper.Wake();
}

void CPriorityQueue::Push(uint32_t type, uint32_t priority, IQVScpiChannel* pObject)
{
    // The value indexes m_aQueues below, so only 0 and 1 are in range.
    if (priority >= CPriorityEvent::PRIORITY_COUNT) {
        QV_SYSTEM_ERROR("ePriority < CPriorityEvent::PRIORITY_COUNT", nullptr, kQueueError, -1);
    }
    {
        CShortMutexLock locker(m_Lock);
        // Input with a null channel is not compared, so each such push adds an event; triggers
        // with a null channel do match one another.
        if ((type == PrioEvent_Input && pObject != nullptr) || type == PrioEvent_Trigger) {
            // One input event per channel waits at a time: a channel that
            // posts again keeps its place, so that channels take turns. One
            // trigger too: a trigger that comes while one waits is dropped,
            // as one that comes while one is carried out is.
            for (const CPriorityEvent& queued : m_aQueues[priority]) {
                if (queued.m_iType == type && queued.m_pObject.Get() == pObject) {
                    // Leaves without a signal: the event already queued has lowered m_iLowest, and
                    // its own push signals.
                    return;
                }
            }
        }
        CPriorityEvent event;
        event.m_iPriority = priority;
        event.m_iType = type;
        event.m_pObject = pObject;
        event.m_iSequence = m_iNextSequence++;
        if (type == PrioEvent_Input) {
            InsertInputLocked(m_aQueues[priority], std::move(event));
        } else {
            m_aQueues[priority].push_back(std::move(event));
        }
        // With nothing queued, min(2, 1) gives 1; while an urgent event waits, min(0, 1) leaves 0.
        SetLowestLocked(std::min(m_iLowest, priority));
    }
    SetQueueEvent();
}

// Example: in the ring [A pinned and sliced, B fresh, C sliced], a fresh D goes before C, giving
// A, B, D, C. Without the step past the pinned event the search would stop at A and put D in front
// of it.
void CPriorityQueue::InsertInputLocked(CEventRing<CPriorityEvent>& queue, CPriorityEvent&& event)
{
    if (event.m_eTurn == EInputTurn::Sliced) {
        queue.push_back(std::move(event));
        return;
    }
    // A fresh message waits at most for the one running, however many long
    // ones share the rest.
    auto from = queue.begin();
    if (from != queue.end() && from->m_iSequence == m_iPinned) {
        ++from;
    }
    const auto sliced = std::find_if(from, queue.end(), [](const CPriorityEvent& queued) {
        return queued.m_iType == PrioEvent_Input && queued.m_eTurn == EInputTurn::Sliced;
    });
    // With no sliced input the search ends at end(), and the insert is a plain append.
    queue.insert(sliced, std::move(event));
}

// When the channel has no input queued, the loop finds nothing and the default event is filled in
// instead, so the caller gets a complete event either way.
CPriorityEvent CPriorityQueue::TakeInputLocked(CEventRing<CPriorityEvent>& queue, IQVScpiChannel* pObject,
                                               EInputTurn turn)
{
    CPriorityEvent event;
    for (auto at = queue.begin(); at != queue.end(); ++at) {
        if (at->m_iType == PrioEvent_Input && at->m_pObject.Get() == pObject) {
            event = std::move(*at);
            queue.erase(at);
            break;
        }
    }
    event.m_iPriority = kInputPriority;
    event.m_iType = PrioEvent_Input;
    event.m_pObject = pObject;
    // The new number also unpins the event: m_iPinned keeps the old number, which no queued event
    // carries any more.
    event.m_iSequence = m_iNextSequence++;
    event.m_eTurn = turn;
    return event;
}

// Spares the erase and insert, which move the events behind, when they would put the event back
// where it was.
bool CPriorityQueue::RequeueInPlaceLocked(CEventRing<CPriorityEvent>& queue, IQVScpiChannel* pObject, EInputTurn turn)
{
    const auto at = std::find_if(queue.begin(), queue.end(), [&](const CPriorityEvent& queued) {
        return queued.m_iType == PrioEvent_Input && queued.m_pObject.Get() == pObject;
    });
    if (at == queue.end() || at->m_eTurn != turn || at->m_iSequence == m_iPinned) {
        return false;
    }
    // Already where it would go (right before the sliced input, or last):
    // it stays.
    const auto next = std::next(at);
    // Example: fresh B stays in [B, sliced C], but in [B, fresh D, sliced C] it must move, giving
    // D, B, C. A sliced event stays only when it is last.
    const bool placed = next == queue.end() || (turn == EInputTurn::Fresh && next->m_iType == PrioEvent_Input &&
                                                next->m_eTurn == EInputTurn::Sliced);
    if (!placed) {
        return false;
    }
    at->m_iSequence = m_iNextSequence++;
    return true;
}

void CPriorityQueue::PushInputBehind(IQVScpiChannel* pObject, EInputTurn turn)
{
    {
        CShortMutexLock locker(m_Lock);
        CEventRing<CPriorityEvent>& queue = m_aQueues[kInputPriority];
        if (!RequeueInPlaceLocked(queue, pObject, turn)) {
            CPriorityEvent event = TakeInputLocked(queue, pObject, turn);
            InsertInputLocked(queue, std::move(event));
        }
        SetLowestLocked(std::min(m_iLowest, kInputPriority));
    }
    SetQueueEvent();
}

void CPriorityQueue::PushInputFirst(IQVScpiChannel* pObject, EInputTurn turn)
{
    {
        CShortMutexLock locker(m_Lock);
        CEventRing<CPriorityEvent>& queue = m_aQueues[kInputPriority];
        CPriorityEvent event = TakeInputLocked(queue, pObject, turn);
        // One event is pinned at a time: a second call moves the pin to the newer front event.
        m_iPinned = event.m_iSequence;
        queue.push_front(std::move(event));
        SetLowestLocked(std::min(m_iLowest, kInputPriority));
    }
    SetQueueEvent();
}

// Errors are not merged as input is: each call queues its own event. The text is copied, so pText
// need not outlive the call, and null becomes an empty text.
void CPriorityQueue::PushError(IQVScpiChannel* pObject, int32_t code, const char* pText)
{
    {
        CShortMutexLock locker(m_Lock);
        CPriorityEvent event;
        event.m_iPriority = CPriorityEvent::PRIORITY_FIRST;
        event.m_iType = PrioEvent_Error;
        event.m_pObject = pObject;
        event.m_iCode = code;
        event.m_sText = pText != nullptr ? pText : "";
        event.m_iSequence = m_iNextSequence++;
        m_aQueues[CPriorityEvent::PRIORITY_FIRST].push_back(std::move(event));
        SetLowestLocked(CPriorityEvent::PRIORITY_FIRST);
    }
    SetQueueEvent();
}

// Scans from the most urgent priority and stops at the first ring that holds something. If all are
// empty, the value stays PRIORITY_COUNT (2), above every valid priority, and only then is the
// queue event reset.
void CPriorityQueue::UpdateLowestLocked()
{
    uint32_t lowest = CPriorityEvent::PRIORITY_COUNT;
    for (uint32_t p = 0; p < CPriorityEvent::PRIORITY_COUNT; ++p) {
        if (!m_aQueues[p].empty()) {
            lowest = p;
            break;
        }
    }
    SetLowestLocked(lowest);
    if (m_iLowest == CPriorityEvent::PRIORITY_COUNT && !m_QueueEvent.Reset()) {
        QV_SYSTEM_ERROR("m_QueueEvent.Reset()", nullptr, kQueueError, -1);
    }
}

bool CPriorityQueue::Pop(uint32_t maxPriority, CPriorityEvent& event)
{
    if (maxPriority >= CPriorityEvent::PRIORITY_COUNT) {
        QV_SYSTEM_ERROR("eMinPriority < CPriorityEvent::PRIORITY_COUNT", nullptr, kQueueError, -1);
    }
    const uint32_t seen = m_iLowestSeen.load(std::memory_order_acquire);
    // Example: Pop(0) with only priority 1 queued sees 0 < 1 and returns at once, leaving the
    // signal set for the waiting event. Pop(1) on an empty queue sees 2 and goes on to the lock
    // only if the signal is still set.
    if (maxPriority < seen && (seen != CPriorityEvent::PRIORITY_COUNT || !m_QueueEvent.IsSet())) {
        // Nothing to take, seen with no lock. A signal left over is reset
        // under the lock below, where no push can come between.
        return false;
    }
    {
        CShortMutexLock locker(m_Lock);
        // Compared again under the lock, since a push may have come after the look above.
        if (maxPriority < m_iLowest) {
            if (m_iLowest == CPriorityEvent::PRIORITY_COUNT && !m_QueueEvent.Reset()) {
                // A push's signal that came after its event had been taken.
                QV_SYSTEM_ERROR("m_QueueEvent.Reset()", nullptr, kQueueError, -1);
            }
            return false;
        }
        CEventRing<CPriorityEvent>& queue = m_aQueues[m_iLowest];
        // Straight into the caller's event, which holds no channel reference
        // to be let go here.
        event = std::move(queue.front());
        queue.pop_front();
        // The pin ends with its event. 0 matches no queued event, because the numbers start at 1.
        if (event.m_iSequence == m_iPinned) {
            m_iPinned = 0;
        }
        UpdateLowestLocked();
    }
    return true;
}

void CPriorityQueue::Clear()
{
    // Built before the lock is taken, so its allocation does not run under m_Lock either; the swap
    // leaves the queue with new rings.
    CEventRing<CPriorityEvent> dropped[CPriorityEvent::PRIORITY_COUNT];
    {
        CShortMutexLock locker(m_Lock);
        if (!m_QueueEvent.Reset()) {
            QV_SYSTEM_ERROR("m_QueueEvent.Reset()", nullptr, kQueueError, -1);
        }
        for (uint32_t p = 0; p < CPriorityEvent::PRIORITY_COUNT; ++p) {
            dropped[p].swap(m_aQueues[p]);
        }
        // m_iNextSequence runs on, so a pin left over from a dropped event matches no later one.
        SetLowestLocked(CPriorityEvent::PRIORITY_COUNT);
    }
    // The channel references are released here, outside the lock.
}

// Each round looks at the stop first, then at the queue, then at the time, so a stop wins over a
// queued event and an event wins over a time-out that has just passed.
uint32_t CPriorityQueue::WaitForEvent(uint32_t maxPriority, CQvEvent& stop, uint32_t timeoutMs)
{
    const bool bounded = timeoutMs != CQvEvent::Infinite;
    bool dated = false;
    timespec deadline{};
    for (;;) {
        if (stop.IsSet()) {
            return CQvEvent::WaitResult_Signaled;
        }
        if (m_iLowestSeen.load(std::memory_order_acquire) <= maxPriority || m_QueueEvent.IsSet()) {
            // An event to take, or the signal of one taken already (the pop resets it).
            return CQvEvent::WaitResult_Signaled + 1;
        }
        // A time-out of 0 makes this a single look that never sleeps.
        if (timeoutMs == 0 || (dated && QvPlatform::CPlatformSleeper::IsPast(deadline))) {
            return CQvEvent::WaitResult_Timeout;
        }
        // The deadline is fixed once, before the first sleep, so wake-ups that bring nothing for
        // this caller do not lengthen the wait.
        if (bounded && !dated) {
            deadline = QvPlatform::CPlatformSleeper::Deadline(timeoutMs);
            dated = true;
        }
        // Looked at again once prepared: a push or a stop from here on wakes the sleep.
        const uint32_t ticket = m_Sleeper.Prepare();
        if (m_iLowestSeen.load(std::memory_order_seq_cst) > maxPriority && !m_QueueEvent.IsSet() && !stop.IsSet()) {
            m_Sleeper.Sleep(ticket, bounded ? &deadline : nullptr);
        }
        // Pairs with Prepare in every round, whether the thread slept or not.
        m_Sleeper.Done();
    }
}

// A snapshot taken with no lock: a push on another thread can make it outdated before the caller
// acts on it.
bool CPriorityQueue::IsEmpty()
{
    return m_iLowestSeen.load(std::memory_order_acquire) == CPriorityEvent::PRIORITY_COUNT;
}

// Channels are compared by address. Input with a null channel does not count, and with an empty
// list the input of any channel does.
bool CPriorityQueue::HoldsInputBesides(const std::vector<IQVScpiChannel*>& channels)
{
    CShortMutexLock locker(m_Lock);
    return std::any_of(m_aQueues[kInputPriority].begin(), m_aQueues[kInputPriority].end(),
                       [&](const CPriorityEvent& queued) {
                           IQVScpiChannel* pChannel = queued.m_pObject.Get();
                           return queued.m_iType == PrioEvent_Input && pChannel != nullptr &&
                                  std::find(channels.begin(), channels.end(), pChannel) == channels.end();
                       });
}

}  // namespace QvOrvane
