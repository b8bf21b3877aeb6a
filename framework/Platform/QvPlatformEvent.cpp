#include "Platform/QvPlatformEvent.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QvPlatform {

namespace {

// One lock guards the state of every event, so a wait on several events sees
// them consistently. It is never destroyed: threads may still wait at exit.
std::mutex& EventLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace

// A thread blocked in a wait; a Set hands it the index of the event that woke it.
struct CPlatformEvent::Waiter {
    std::condition_variable cv;
    CPlatformEvent* const* events = nullptr;
    uint32_t count = 0;
    bool woken = false;
    uint32_t index = 0;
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

void CPlatformEvent::Set()
{
    std::lock_guard<std::mutex> guard(EventLock());
    // Waiters are woken while the lock is held, so a woken waiter may delete
    // this event as soon as the lock is released.
    for (Waiter* w : m_waiters) {
        if (w->woken) {
            continue;
        }
        uint32_t i = 0;
        while (i < w->count && w->events[i] != this) {
            ++i;
        }
        w->woken = true;
        w->index = i;
        w->cv.notify_one();
        if (!m_manualReset) {
            return;  // the signal went to this waiter
        }
    }
    m_signaled = true;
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

    std::unique_lock<std::mutex> lock(EventLock());
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i]->TryConsume()) {
            return kWaitSignaled + i;
        }
    }
    if (timeoutMs == 0) {
        return kWaitTimeout;
    }

    Waiter waiter;
    waiter.events = events;
    waiter.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        events[i]->m_waiters.push_back(&waiter);
    }
    auto woken = [&waiter] { return waiter.woken; };
    if (timeoutMs == kInfinite) {
        waiter.cv.wait(lock, woken);
    } else {
        waiter.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto& list = events[i]->m_waiters;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
    return waiter.woken ? kWaitSignaled + waiter.index : kWaitTimeout;
}

}  // namespace QvPlatform
