#include "Platform/QvPlatformEvent.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>

namespace QvPlatform {

namespace {

// What ends a wait on a descriptor: readable, hung up or failed.
constexpr short kReady = POLLIN | POLLHUP | POLLERR | POLLNVAL;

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

// Milliseconds left until the deadline, rounded up so that a poll does not end early.
int MillisecondsUntil(const timespec& deadline)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL +
                         (static_cast<long long>(deadline.tv_nsec) - now.tv_nsec);
    if (ns <= 0) {
        return 0;
    }
    const long long ms = (ns + 999999LL) / 1000000LL;
    return ms > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(ms);
}

// The calling thread's wake-up descriptor for waits that also poll a
// descriptor; made on first use, closed when the thread ends (no Set can
// write to it then: a waiter woken through it takes the event lock before it
// returns, and Set writes under that lock).
class CWakeDescriptor {
public:
    ~CWakeDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get()
    {
        if (m_fd < 0) {
            m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        }
        return m_fd;
    }
    // Empties the descriptor when a wake-up may still be counted on it.
    void Drain()
    {
        if (!m_bMayHoldWake) {
            return;
        }
        uint64_t count = 0;
        while (::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
        }
        m_bMayHoldWake = false;
    }
    // A wait ended through a Set, which wrote to the descriptor.
    void NoteWoken() { m_bMayHoldWake = true; }

private:
    int m_fd = -1;
    bool m_bMayHoldWake = false;
};

thread_local CWakeDescriptor t_WakeDescriptor;

thread_local CPlatformEvent::WaitHook t_WaitHook = nullptr;

// Only a wait that may block runs the hook.
void RunWaitHook(uint32_t timeoutMs)
{
    if (timeoutMs != 0 && t_WaitHook != nullptr) {
        t_WaitHook();
    }
}

void WriteWake(int fd)
{
    const uint64_t one = 1;
    // Fails only when the counter is full, and then the waiter wakes anyway.
    static_cast<void>(::write(fd, &one, sizeof one));
}

}  // namespace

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
    int wakeFd = -1;  // woken through this descriptor (under the event lock) rather than the futex word
};

CPlatformEvent::CPlatformEvent(bool manualReset, bool initiallySignaled)
    : m_manualReset(manualReset), m_signaled(initiallySignaled)
{
}

CPlatformEvent::~CPlatformEvent() = default;

bool CPlatformEvent::TryConsume()
{
    if (!m_signaled) {
        return false;
    }
    if (!m_manualReset) {
        m_signaled = false;
    }
    return true;
}

void CPlatformEvent::Unregister(Waiter* pWaiter)
{
    for (uint32_t i = 0; i < pWaiter->count; ++i) {
        auto& list = pWaiter->events[i]->m_waiters;
        list.erase(std::remove(list.begin(), list.end(), pWaiter), list.end());
    }
}

void CPlatformEvent::Set()
{
    // At most one waiter for an automatic-reset event; every waiter for a manual one.
    Waiter* single = nullptr;
    std::vector<Waiter*> all;
    {
        std::lock_guard<std::mutex> guard(EventLock());
        if (m_waiters.empty()) {
            m_signaled = true;
            return;
        }
        if (!m_manualReset) {
            single = m_waiters.front();
            uint32_t i = 0;
            while (i < single->count && single->events[i] != this) {
                ++i;
            }
            single->index = i;
            Unregister(single);
            // A waiter may return as soon as woken is stored (one woken through the futex
            // word without the lock): nothing of it is read after that store.
            const int wakeFd = single->wakeFd;
            single->woken.store(1, std::memory_order_release);
            if (wakeFd >= 0) {
                WriteWake(wakeFd);
                single = nullptr;
            }
        } else {
            const std::vector<Waiter*> waiters = m_waiters;
            for (Waiter* w : waiters) {
                uint32_t i = 0;
                while (i < w->count && w->events[i] != this) {
                    ++i;
                }
                w->index = i;
                Unregister(w);
            }
            m_signaled = true;
            for (Waiter* w : waiters) {
                const int wakeFd = w->wakeFd;
                if (wakeFd < 0) {
                    all.push_back(w);
                }
                w->woken.store(1, std::memory_order_release);
                if (wakeFd >= 0) {
                    WriteWake(wakeFd);
                }
            }
        }
    }
    // This event may be deleted by a woken waiter from here on; only the words' addresses
    // are used.
    if (single != nullptr) {
        FutexWakeOne(&single->woken);
    }
    for (Waiter* w : all) {
        FutexWakeOne(&w->woken);
    }
}

void CPlatformEvent::Reset()
{
    std::lock_guard<std::mutex> guard(EventLock());
    m_signaled = false;
}

uint32_t CPlatformEvent::Wait(uint32_t timeoutMs)
{
    CPlatformEvent* self = this;
    return WaitForAny(1, &self, timeoutMs);
}

void CPlatformEvent::SetThreadWaitHook(WaitHook hook)
{
    t_WaitHook = hook;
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
        pWaiter->events[i]->m_waiters.push_back(pWaiter);
    }
    return false;
}

uint32_t CPlatformEvent::WaitForAny(uint32_t count, CPlatformEvent* const* events, uint32_t timeoutMs)
{
    RunWaitHook(timeoutMs);
    if (count == 0 || count > kMaxWaitObjects || events == nullptr) {
        return kWaitFailed;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i] == nullptr) {
            return kWaitFailed;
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

uint32_t CPlatformEvent::WaitForAnyOrReadable(uint32_t count, CPlatformEvent* const* events, const int* descriptors,
                                              uint32_t descriptorCount, uint32_t timeoutMs, bool* pReadable)
{
    RunWaitHook(timeoutMs);
    if (count == 0 || count > kMaxWaitObjects || events == nullptr || descriptors == nullptr || descriptorCount == 0 ||
        descriptorCount > kMaxWaitDescriptors) {
        return kWaitFailed;
    }
    for (uint32_t i = 0; i < descriptorCount; ++i) {
        if (descriptors[i] < 0) {
            return kWaitFailed;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i] == nullptr) {
            return kWaitFailed;
        }
    }
    const int wakeFd = t_WakeDescriptor.Get();
    if (wakeFd < 0) {
        return kWaitFailed;
    }
    t_WakeDescriptor.Drain();

    pollfd entries[1 + kMaxWaitDescriptors];
    entries[0] = {wakeFd, POLLIN, 0};
    for (uint32_t i = 0; i < descriptorCount; ++i) {
        entries[1 + i] = {descriptors[i], POLLIN, 0};
    }
    // What the last poll saw of each descriptor; polled once more without
    // waiting when the wait ends by an event before a poll has seen them.
    const auto note = [&](bool bPolled) {
        if (pReadable == nullptr) {
            return;
        }
        if (!bPolled) {
            PollReadable(descriptors, descriptorCount, pReadable);
            return;
        }
        for (uint32_t i = 0; i < descriptorCount; ++i) {
            pReadable[i] = (entries[1 + i].revents & kReady) != 0;
        }
    };

    Waiter waiter;
    waiter.events = events;
    waiter.count = count;
    waiter.wakeFd = wakeFd;
    uint32_t signalled = 0;
    if (TakeSignalOrJoin(&waiter, true, &signalled)) {
        note(false);
        return kWaitSignaled + signalled;
    }

    const bool bounded = timeoutMs != kInfinite;
    const timespec deadline = bounded ? MonotonicDeadline(timeoutMs) : timespec{};
    for (;;) {
        for (uint32_t i = 0; i <= descriptorCount; ++i) {
            entries[i].revents = 0;
        }
        int result = 0;
        if (waiter.woken.load(std::memory_order_acquire) == 0) {
            result = ::poll(entries, 1 + descriptorCount, bounded ? MillisecondsUntil(deadline) : -1);
        }
        std::unique_lock<std::mutex> guard(EventLock());
        if (waiter.woken.load(std::memory_order_acquire) != 0) {
            guard.unlock();
            t_WakeDescriptor.NoteWoken();
            note(false);
            return kWaitSignaled + waiter.index;  // Set took the waiter off the lists
        }
        for (uint32_t i = 0; result > 0 && i < descriptorCount; ++i) {
            if ((entries[1 + i].revents & kReady) != 0) {
                Unregister(&waiter);
                guard.unlock();
                note(true);
                return kWaitSignaled + count + i;
            }
        }
        if (result < 0 && errno != EINTR) {
            Unregister(&waiter);
            guard.unlock();
            note(false);
            return kWaitFailed;
        }
        if (bounded && IsPast(deadline)) {
            Unregister(&waiter);
            guard.unlock();
            note(result >= 0);
            return kWaitTimeout;
        }
        // A late wake-up of an earlier wait: empty the descriptor and poll again. A Set
        // after this stores woken first, so the check above the poll sees it.
        t_WakeDescriptor.NoteWoken();
        t_WakeDescriptor.Drain();
    }
}

bool CPlatformEvent::PollReadable(const int* descriptors, uint32_t descriptorCount, bool* pReadable)
{
    if (descriptors == nullptr || pReadable == nullptr || descriptorCount > kMaxWaitDescriptors) {
        return false;
    }
    pollfd entries[kMaxWaitDescriptors];
    for (uint32_t i = 0; i < descriptorCount; ++i) {
        entries[i] = {descriptors[i], POLLIN, 0};
    }
    const int result = descriptorCount > 0 ? ::poll(entries, descriptorCount, 0) : 0;
    for (uint32_t i = 0; i < descriptorCount; ++i) {
        pReadable[i] = result > 0 && (entries[i].revents & kReady) != 0;
    }
    return result >= 0;
}

}  // namespace QvPlatform
