#pragma once
// The framework's plain (non-recursive) mutex, which clang's thread-safety analysis
// knows, and the scoped lock over it. Every std::mutex member of the framework is one of
// these, so that a member QV_GUARDED_BY it is checked by scripts/clang-check.sh.
// CCritSection stays the re-entrant lock.
//
// Threading: a CMutex is taken by any thread; a CMutexLock belongs to the thread that
// made it. Wait, WaitFor and WaitUntil leave the mutex while they wait and hold it again
// when they return; WaitFor and WaitUntil wait no longer than they are told.

#include "Core/QvThreadAnnotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class QV_CAPABILITY("mutex") CMutex {
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void Lock() QV_ACQUIRE() { m_Mutex.lock(); }
    void Unlock() QV_RELEASE() { m_Mutex.unlock(); }
    bool TryLock() QV_TRY_ACQUIRE(true) { return m_Mutex.try_lock(); }

    // The standard names, so that std::scoped_lock over two of them works.
    void lock() QV_ACQUIRE() { m_Mutex.lock(); }
    void unlock() QV_RELEASE() { m_Mutex.unlock(); }
    bool try_lock() QV_TRY_ACQUIRE(true) { return m_Mutex.try_lock(); }

private:
    friend class CMutexLock;
    std::mutex m_Mutex;
};

class QV_SCOPED_CAPABILITY CMutexLock {
public:
    explicit CMutexLock(CMutex& mutex) QV_ACQUIRE(mutex) : m_Lock(mutex.m_Mutex) {}
    ~CMutexLock() QV_RELEASE() {}
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    // Leaves the mutex before the scope ends, and takes it again.
    void Unlock() QV_RELEASE() { m_Lock.unlock(); }
    void Relock() QV_ACQUIRE() { m_Lock.lock(); }

    template <class Predicate>
    void Wait(std::condition_variable& changed, Predicate done)
    {
        changed.wait(m_Lock, done);
    }
    template <class Rep, class Period, class Predicate>
    bool WaitFor(std::condition_variable& changed, std::chrono::duration<Rep, Period> bound, Predicate done)
    {
        return changed.wait_for(m_Lock, bound, done);
    }
    template <class Clock, class Duration, class Predicate>
    bool WaitUntil(std::condition_variable& changed, std::chrono::time_point<Clock, Duration> due, Predicate done)
    {
        return changed.wait_until(m_Lock, due, done);
    }

private:
    std::unique_lock<std::mutex> m_Lock;
};
