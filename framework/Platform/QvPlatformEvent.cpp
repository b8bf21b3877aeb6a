#include "Platform/QvPlatformEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>

namespace QvPlatform {

namespace {

// One lock guards the state of every event and the waiter lists, so a wait on several
// events sees them consistently. It is never destroyed: threads may still wait at exit.
std::mutex& EventLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Sleeps while *pWord is 0, at most until the deadline (null: without bound). May return
// early or spuriously; the caller checks the word.
void FutexWaitWhileZero(std::atomic<uint32_t>* pWord, const timespec* pDeadline)
{
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline, so EINTR and spurious
    // returns need no recomputation.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(pWord), FUTEX_WAIT_BITSET_PRIVATE, 0u, pDeadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeOne(std::atomic<uint32_t>* pWord)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(pWord), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Sleeps while *pWord is value, as FutexWaitWhileZero.
void FutexWaitWhile(std::atomic<uint32_t>* pWord, uint32_t value, const timespec* pDeadline)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(pWord), FUTEX_WAIT_BITSET_PRIVATE, value, pDeadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

timespec MonotonicDeadline(uint32_t timeoutMs)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = static_cast<long long>(now.tv_nsec) + static_cast<long long>(timeoutMs % 1000u) * 1000000LL;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(timeoutMs / 1000u) + static_cast<time_t>(ns / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return deadline;
}

bool IsPast(const timespec& deadline)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

}  // namespace

void CPlatformSleeper::Sleep(uint32_t ticket, const timespec* pDeadline)
{
    FutexWaitWhile(&m_iWord, ticket, pDeadline);
}

void CPlatformSleeper::WakeAlways()
{
    m_iWord.fetch_add(1, std::memory_order_seq_cst);
    FutexWakeOne(&m_iWord);
}

timespec CPlatformSleeper::Deadline(uint32_t timeoutMs)
{
    return MonotonicDeadline(timeoutMs);
}

bool CPlatformSleeper::IsPast(const timespec& deadline)
{
    return QvPlatform::IsPast(deadline);
}

// A thread blocked in a wait. A Set picks it under the event lock: it writes the index of
// the event, takes the waiter off every list it is on and then stores 1 in woken. The
// woken thread returns without the event lock, so it is not made to wait again for the
// lock that its waker still holds. After the lock is released the waker only passes
// woken's address to the kernel (a wake-up of a thread that may have returned already is
// harmless: futex sleepers recheck their word).
struct CPlatformEvent::Waiter {
    std::atomic<uint32_t> woken{0};
    CPlatformEvent* const* events = nullptr;
    uint32_t count = 0;
    uint32_t index = 0;
};

CPlatformEvent::CPlatformEvent(bool manualReset, bool initiallySignaled)
    : m_manualReset(manualReset), m_state(initiallySignaled ? kSignaled : 0u)
{
}

CPlatformEvent::~CPlatformEvent() = default;

bool CPlatformEvent::TryConsume()
{
    // A Set that finds the event signalled takes no lock (see Set): the signal
    // is taken in one step with acquire, so that such a Set either comes before
    // it (and is seen) or finds the event cleared (and sets it again).
    if (m_manualReset) {
        return (m_state.load(std::memory_order_acquire) & kSignaled) != 0;
    }
    return (m_state.fetch_and(~kSignaled, std::memory_order_acq_rel) & kSignaled) != 0;
}

void CPlatformEvent::Unregister(Waiter* pWaiter)
{
    for (uint32_t i = 0; i < pWaiter->count; ++i) {
        CPlatformEvent* const event = pWaiter->events[i];
        auto& list = event->m_waiters;
        list.erase(std::remove(list.begin(), list.end(), pWaiter), list.end());
        if (list.empty()) {
            event->m_state.fetch_and(~kWaited, std::memory_order_acq_rel);
        }
    }
}

void CPlatformEvent::Set()
{
    // The futex words of the waiters woken, kept to be woken after the lock
    // is released: at most one for an automatic-reset event, every waiter
    // for a manual one (room for a few here, the rest in a vector).
    constexpr size_t kKept = 8;
    std::atomic<uint32_t>* kept[kKept];
    size_t keptCount = 0;
    std::vector<std::atomic<uint32_t>*> more;
    // The signal and whether anyone waits share one word: an event that nobody
    // waits for is set in one step with no lock, and nothing of it is touched
    // after that step (a thread that takes the signal may delete it). A
    // signalled event has no waiters (they join only an event that is not
    // signalled, in one step on the same word, and a Set with waiters hands the
    // signal on): setting it again changes nothing. Written again all the same
    // (over itself), so that the wait that takes the signal sees what came
    // before this Set.
    uint32_t state = m_state.load(std::memory_order_relaxed);
    while ((state & kWaited) == 0) {
        if (m_state.compare_exchange_weak(state, state | kSignaled, std::memory_order_acq_rel)) {
            return;
        }
    }
    {
        std::lock_guard<std::mutex> guard(EventLock());
        if (m_waiters.empty()) {
            m_state.fetch_or(kSignaled, std::memory_order_acq_rel);
            return;
        }
        // Each waiter picked is taken off every list it is on (this one's
        // included) before its woken is stored: a waiter may return as soon
        // as that store is made (one woken through the futex word without the
        // lock), and nothing of it is read after it.
        const auto pick = [&](Waiter* w) {
            uint32_t i = 0;
            while (i < w->count && w->events[i] != this) {
                ++i;
            }
            w->index = i;
            Unregister(w);
            if (keptCount < kKept) {
                kept[keptCount++] = &w->woken;
            } else {
                more.push_back(&w->woken);
            }
        };
        if (!m_manualReset) {
            Waiter* const single = m_waiters.front();
            pick(single);
            single->woken.store(1, std::memory_order_release);
        } else {
            while (!m_waiters.empty()) {
                pick(m_waiters.back());
            }
            m_state.fetch_or(kSignaled, std::memory_order_acq_rel);
            for (size_t i = 0; i < keptCount; ++i) {
                kept[i]->store(1, std::memory_order_release);
            }
            for (std::atomic<uint32_t>* word : more) {
                word->store(1, std::memory_order_release);
            }
        }
    }
    // This event may be deleted by a woken waiter from here on; only the words' addresses
    // are used.
    for (size_t i = 0; i < keptCount; ++i) {
        FutexWakeOne(kept[i]);
    }
    for (std::atomic<uint32_t>* word : more) {
        FutexWakeOne(word);
    }
}

void CPlatformEvent::Reset()
{
    // No lock: clearing the word breaks no rule of the waiter lists (a
    // signalled event has none). Read and written in one step, so that what
    // came before a Set that found the event signalled is seen after the Reset.
    m_state.fetch_and(~kSignaled, std::memory_order_acq_rel);
}

uint32_t CPlatformEvent::Wait(uint32_t timeoutMs)
{
    CPlatformEvent* self = this;
    return WaitForAny(1, &self, timeoutMs);
}

bool CPlatformEvent::TakeSignalOrJoin(Waiter* pWaiter, bool bJoin, uint32_t* pSignalled)
{
    std::lock_guard<std::mutex> guard(EventLock());
    for (uint32_t i = 0; i < pWaiter->count; ++i) {
        if (pWaiter->events[i]->TryConsume()) {
            *pSignalled = i;
            return true;
        }
    }
    for (uint32_t i = 0; bJoin && i < pWaiter->count; ++i) {
        CPlatformEvent* const event = pWaiter->events[i];
        event->m_waiters.push_back(pWaiter);
        // Joins only an event that is not signalled: one set since it was looked
        // at (by a Set that saw nobody waiting) is taken instead.
        uint32_t state = event->m_state.load(std::memory_order_acquire);
        for (;;) {
            if ((state & kSignaled) != 0) {
                if (event->TryConsume()) {
                    Unregister(pWaiter);
                    *pSignalled = i;
                    return true;
                }
                state = event->m_state.load(std::memory_order_acquire);
            } else if (event->m_state.compare_exchange_weak(state, state | kWaited, std::memory_order_acq_rel)) {
                break;
            }
        }
    }
    return false;
}

uint32_t CPlatformEvent::WaitForAny(uint32_t count, CPlatformEvent* const* events, uint32_t timeoutMs)
{
    if (count == 0 || count > kMaxWaitObjects || events == nullptr) {
        return kWaitFailed;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i] == nullptr) {
            return kWaitFailed;
        }
    }

    if (timeoutMs == 0 && std::none_of(events, events + count, [](const CPlatformEvent* pEvent) {
            return (pEvent->m_state.load(std::memory_order_acquire) & kSignaled) != 0;
        })) {
        // None was set when looked at: no lock for a look that finds nothing
        // (a poll of a stop event, say, while a setter holds the lock).
        return kWaitTimeout;
    }

    // A signal already there is taken with no lock: TryConsume is one atomic
    // step, and a signalled event has no waiters that the signal would be owed to.
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i]->TryConsume()) {
            return kWaitSignaled + i;
        }
    }

    Waiter waiter;
    waiter.events = events;
    waiter.count = count;
    uint32_t signalled = 0;
    if (TakeSignalOrJoin(&waiter, timeoutMs != 0, &signalled)) {
        return kWaitSignaled + signalled;
    }
    if (timeoutMs == 0) {
        return kWaitTimeout;
    }

    const bool bounded = timeoutMs != kInfinite;
    const timespec deadline = bounded ? MonotonicDeadline(timeoutMs) : timespec{};
    while (waiter.woken.load(std::memory_order_acquire) == 0) {
        if (bounded && IsPast(deadline)) {
            break;
        }
        FutexWaitWhileZero(&waiter.woken, bounded ? &deadline : nullptr);
    }
    if (waiter.woken.load(std::memory_order_acquire) == 0) {
        // Timed out, unless a Set picks this waiter before the lock is ours.
        std::lock_guard<std::mutex> guard(EventLock());
        if (waiter.woken.load(std::memory_order_acquire) == 0) {
            Unregister(&waiter);
            return kWaitTimeout;
        }
    }
    return kWaitSignaled + waiter.index;
}

}  // namespace QvPlatform
