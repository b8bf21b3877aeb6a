#pragma once
// Waitable events with manual or automatic reset, and the wait for any of
// several events. Results follow the classic wait codes: 0 + index when
// signalled, 258 on time-out, 0xFFFFFFFF on failure.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

namespace QvPlatform {

inline constexpr uint32_t kWaitSignaled = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxWaitObjects = 64;

class CPlatformEvent {
public:
    CPlatformEvent(bool manualReset, bool initiallySignaled);
    ~CPlatformEvent();
    CPlatformEvent(const CPlatformEvent&) = delete;
    CPlatformEvent& operator=(const CPlatformEvent&) = delete;

    void Set();
    void Reset();
    // Waits for this event; an automatic-reset event is reset by a successful wait.
    uint32_t Wait(uint32_t timeoutMs);
    // A wait with time-out 0, with no lock: whether the event is signalled
    // (the signal of an automatic-reset event is taken).
    bool Poll()
    {
        // A manual-reset event's signal is only looked at: one load, inline.
        return m_manualReset ? (m_state.load(std::memory_order_acquire) & kSignaled) != 0 : TryConsume();
    }

    // Waits until any of the events is signalled; returns 0 + the index of the
    // lowest signalled one. count must be 1..64 and every entry non-null.
    static uint32_t WaitForAny(uint32_t count, CPlatformEvent* const* events, uint32_t timeoutMs);

    struct Waiter;

private:
    bool TryConsume();
    // Takes the waiter off the lists of all events it waits for (event lock held).
    static void Unregister(Waiter* pWaiter);
    // Takes the signal of the first signalled event of the waiter's, its index into
    // *pSignalled; when none is signalled and bJoin is true, the waiter joins the list of
    // each of its events. Takes the event lock. True when a signal was taken.
    static bool TakeSignalOrJoin(Waiter* pWaiter, bool bJoin, uint32_t* pSignalled);

    const bool m_manualReset;
    // The signal (kSignaled) and whether m_waiters holds anyone (kWaited),
    // never both. A Set of an event nobody waits for, a Reset and a wait that
    // finds the signal change the word with no lock; kWaited changes, and a
    // Set with waiters hands the signal on, only under the event lock.
    static constexpr uint32_t kSignaled = 1;
    static constexpr uint32_t kWaited = 2;
    std::atomic<uint32_t> m_state;
    // Guarded by the event lock.
    std::vector<Waiter*> m_waiters;
};

// The sleep of one thread until a condition that other threads make true
// holds, at the cost of one atomic read for a thread that makes it true while
// nobody sleeps. The sleeper takes a ticket (Prepare), looks at its
// condition and, when it is still false, sleeps with the ticket (Sleep); a
// thread that has made the condition true calls Wake. The condition is read
// and written with sequentially consistent atomics, so that either the
// sleeper sees it true or the waker sees the sleeper prepared.
class CPlatformSleeper {
public:
    // The sleeper, before it looks at its condition.
    uint32_t Prepare()
    {
        const uint32_t ticket = m_iWord.load(std::memory_order_acquire);
        m_bSleeping.store(true, std::memory_order_seq_cst);
        return ticket;
    }
    // Sleeps unless a Wake came since Prepare, at most until the deadline
    // (null: without bound); may return early. The sleeper looks at its
    // condition again after it.
    void Sleep(uint32_t ticket, const timespec* pDeadline);
    // The CLOCK_MONOTONIC time timeoutMs from now, and whether it has passed.
    static timespec Deadline(uint32_t timeoutMs);
    static bool IsPast(const timespec& deadline);
    // The sleeper is done: it found its condition true, or woke.
    void Done() { m_bSleeping.store(false, std::memory_order_relaxed); }
    // Any thread, after the condition has become true.
    void Wake()
    {
        if (m_bSleeping.load(std::memory_order_seq_cst) && m_bSleeping.exchange(false, std::memory_order_seq_cst)) {
            WakeAlways();
        }
    }
    // Wakes a sleeper whatever it is prepared for: after a change the
    // condition reads with weaker ordering (an event set, say).
    void WakeAlways();

private:
    std::atomic<uint32_t> m_iWord{0};  // changed by each wake
    std::atomic<bool> m_bSleeping{false};
};

}  // namespace QvPlatform
