#pragma once
// CShortMutex: a plain (non-recursive) mutex for a lock that is held for a few
// instructions at a time and calls nothing while held. A Lock that finds it
// taken spins a short, bounded while (the C library's adaptive mutex) before
// it sleeps: a thread that met the lock during another's short hold goes on
// at once, and the holder's Unlock has nobody to wake. A sleep and its
// wake-up cost far more than such a hold.
//
// Threading: any thread; a CShortMutexLock belongs to the thread that made it.

#include <pthread.h>

#include "Core/QvThreadAnnotations.h"

class QV_CAPABILITY("mutex") CShortMutex {
public:
    CShortMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_Mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~CShortMutex() { pthread_mutex_destroy(&m_Mutex); }
    CShortMutex(const CShortMutex&) = delete;
    CShortMutex& operator=(const CShortMutex&) = delete;

    void Lock() QV_ACQUIRE() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() QV_RELEASE() { pthread_mutex_unlock(&m_Mutex); }

private:
    pthread_mutex_t m_Mutex;
};

class QV_SCOPED_CAPABILITY CShortMutexLock {
public:
    explicit CShortMutexLock(CShortMutex& mutex) QV_ACQUIRE(mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CShortMutexLock() QV_RELEASE() { m_Mutex.Unlock(); }
    CShortMutexLock(const CShortMutexLock&) = delete;
    CShortMutexLock& operator=(const CShortMutexLock&) = delete;

private:
    CShortMutex& m_Mutex;
};
