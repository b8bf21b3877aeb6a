#pragma once
// Waitable events with manual or automatic reset, and the wait for any of
// several events. Results follow the classic wait codes: 0 + index when
// signalled, 258 on time-out, 0xFFFFFFFF on failure.

#include <atomic>
#include <cstdint>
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

}  // namespace QvPlatform
