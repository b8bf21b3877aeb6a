#pragma once
// A mutex that clang's thread-safety analysis (-Wthread-safety) knows, and the scoped lock
// over it; under other compilers the annotations expand to nothing.
//
// Threading: a Mutex is taken by any thread; a MutexLock belongs to the thread that made
// it. Wait, WaitFor and WaitUntil leave the mutex while they wait and hold it again when
// they return; WaitFor and WaitUntil wait no longer than they are told.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(capability)
#define CORVEL_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef CORVEL_THREAD_ANNOTATION
#define CORVEL_THREAD_ANNOTATION(x)
#endif

#define CORVEL_CAPABILITY(x) CORVEL_THREAD_ANNOTATION(capability(x))
#define CORVEL_SCOPED_CAPABILITY CORVEL_THREAD_ANNOTATION(scoped_lockable)
#define CORVEL_GUARDED_BY(x) CORVEL_THREAD_ANNOTATION(guarded_by(x))
#define CORVEL_ACQUIRE(...) CORVEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define CORVEL_RELEASE(...) CORVEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define CORVEL_REQUIRES(...) CORVEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))

namespace corvel {

class CORVEL_CAPABILITY("mutex") Mutex {
public:
    void lock() CORVEL_ACQUIRE() { m_mutex.lock(); }
    void unlock() CORVEL_RELEASE() { m_mutex.unlock(); }

private:
    friend class MutexLock;
    std::mutex m_mutex;
};

class CORVEL_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) CORVEL_ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
    ~MutexLock() CORVEL_RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    template <class Predicate>
    void Wait(std::condition_variable& changed, Predicate done)
    {
        changed.wait(m_lock, done);
    }
    template <class Rep, class Period, class Predicate>
    bool WaitFor(std::condition_variable& changed, std::chrono::duration<Rep, Period> bound, Predicate done)
    {
        return changed.wait_for(m_lock, bound, done);
    }
    template <class Clock, class Duration, class Predicate>
    bool WaitUntil(std::condition_variable& changed, std::chrono::time_point<Clock, Duration> due, Predicate done)
    {
        return changed.wait_until(m_lock, due, done);
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

}  // namespace corvel
