// The process-wide thread pool.
//
// Lock order: the pool's lock, then a thread's lock, never the other way
// round. Allocation names a thread and release finishes its run object under
// the pool's lock; FindThreadByOsId holds the pool's lock but reads each
// thread's id without that thread's lock. Every report looks its caller up
// through FindThreadByOsId, so no report is made while a thread's lock is
// held, and the pool collects its own reports under its lock and makes them
// after releasing it.
#include "QvThreadPool.h"

#include <cstdio>
#include <string>
#include <vector>

#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kPoolName = "general";
// Together with kIdlePollMs this bounds the polling in WaitUntilAllThreadsIdle: 100 polls of 50 ms
// make about 5 seconds.
constexpr int kIdlePolls = 100;
constexpr uint32_t kIdlePollMs = 50;

void Report(const char* condition, const char* function, int line, const char* message, int32_t code)
{
    ReportError(condition, __FILE__, __TIMESTAMP__, function, line, nullptr, nullptr, nullptr, message, code);
}

// The pool exists from static initialisation on and is never destroyed, so
// threads that still run at exit never meet a destroyed pool.
const bool g_poolCreated = (CThreadPool::GetInstance(), true);

}  // namespace

CThreadPoolElement::CThreadPoolElement(int32_t id) : CThread(id), m_bInUse(false), m_nId(id) {}

CThreadPool::CThreadPool()
    : m_nNextId(0), m_nFixedThreads(0), m_nMaxFreeThreads(100), m_DelayEvent(true, false), m_nAbortSweeps(0)
{
}

CThreadPool::~CThreadPool() = default;

CThreadPool& CThreadPool::GetInstance()
{
    // A local static is initialised once, even if several threads come first together, and also
    // works when another file's static initialiser calls before this file's own has run.
    static CThreadPool* pool = new CThreadPool;
    return *pool;
}

// Takes the most recently freed thread, or creates one if no usable one is left. With A and an
// aborted B on the list, B is popped first and set aside, then A is chosen. The lock is dropped to
// delete B, but A is on neither list by then, so nobody else can take it.
CThreadPoolElement* CThreadPool::AllocateThread(const char* name)
{
    CCritSectionLocker locker(this);
    std::vector<CThreadPoolElement*> discarded;
    CThreadPoolElement* pElement = nullptr;
    while (!m_FreeThreads.empty() && pElement == nullptr) {
        CThreadPoolElement* pCandidate = m_FreeThreads.back();
        m_FreeThreads.pop_back();
        if (pCandidate->IsAborted()) {
            // Its thread has been told to end: it must not be handed out as if it would start.
            if (m_nAbortSweeps > 0) {
                // A running AbortAllThreads may still hold a pointer to this element, so
                // EndAbortSweep deletes it later.
                m_Retired.push_back(pCandidate);
            } else {
                discarded.push_back(pCandidate);
            }
        } else {
            pElement = pCandidate;
        }
    }
    if (pElement == nullptr || !discarded.empty()) {
        locker.Unlock();
        for (CThreadPoolElement* pOld : discarded) {
            delete pOld;
        }
        if (pElement == nullptr) {
            locker.Lock();
            const int32_t id = m_nNextId++;
            locker.Unlock();
            // Created without the pool's lock, because the constructor waits until the new thread
            // has started. The id was drawn under the lock, so two callers cannot get the same
            // one.
            pElement = new CThreadPoolElement(id);
        }
        locker.Lock();
    }
    pElement->SetName(name);
    pElement->m_bInUse = true;
    m_ThreadsInUse[pElement->m_nId] = pElement;
    return pElement;
}

// Returns a thread to the free list. The pointer is compared as well as the id, so a foreign
// CThread with a matching id is refused, and so is a second release while the thread is free.
// Threads call this on themselves at the end of a run.
bool CThreadPool::ReleaseThread(CThread* pThread)
{
    const char* function = "QvOrvane::CThreadPool::ReleaseThread";
    if (pThread == nullptr) {
        Report("pThread != 0", function, __LINE__, "ReleaseThread was called with NULL-pointer to thread object", 1);
        return false;
    }
    CCritSectionLocker locker(this);
    auto found = m_ThreadsInUse.find(pThread->GetPoolId());
    if (found == m_ThreadsInUse.end() || static_cast<CThread*>(found->second) != pThread) {
        locker.Unlock();
        Report("", function, __LINE__, "Thread to release was not found in Threadpool", 1);
        return false;
    }
    CThreadPoolElement* pElement = found->second;
    // Done while the element still counts as in use, so no new borrower's run object can be wiped.
    // An owned run object is deleted here with the pool's lock held, unless Abort still uses it;
    // its destructor must not wait for a thread that needs the pool.
    pElement->FinishRunObject();
    if (pElement->GetState() != CThread::eThreadState_Idle) {
        const std::string message = "ReleaseThread: Thread " + pElement->GetName() + "\n";
        locker.Unlock();
        Report("false", function, __LINE__, message.c_str(), -1);
        return false;
    }
    pElement->m_bInUse = false;
    m_ThreadsInUse.erase(found);
    m_FreeThreads.push_back(pElement);
    // The size test above 1 protects the element just added, whose own thread may be making this
    // call and cannot wait for its own end. With a limit of 0, one free thread therefore stays;
    // when a second is released, the older one is deleted from the front.
    if (m_FreeThreads.size() > 1 && m_FreeThreads.size() > m_nMaxFreeThreads) {
        CThreadPoolElement* pOldest = m_FreeThreads.front();
        m_FreeThreads.pop_front();
        DeleteElementLocked(pOldest);
    }
    return true;
}

// Adds free threads in advance. On a fresh pool a count of 3 gives ids 0, 1 and 2. The limit on
// free threads is not applied here, only in ReleaseThread.
bool CThreadPool::CreateThreads(uint32_t count)
{
    CCritSectionLocker locker(this);
    m_nFixedThreads += count;
    for (uint32_t i = 0; i < count; ++i) {
        m_FreeThreads.push_back(new CThreadPoolElement(m_nNextId++));
    }
    return true;
}

// Deletes up to count free threads, the most recently freed first, and leaves those in use alone.
// A count above the fixed number is reported but does not end the call: the loop still runs until
// count is reached or the free list is empty.
void CThreadPool::DestroyThreads(uint32_t count)
{
    CCritSectionLocker locker(this);
    if (count > m_nFixedThreads) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "DestroyFixThreads: number of threads to destroy is out of range Pool:%s "
                      "ToDestroy:%u iFixCount:%u",
                      kPoolName, count, m_nFixedThreads);
        locker.Unlock();
        Report("", "QvOrvane::CThreadPool::DestroyThreads", __LINE__, message, 1);
        locker.Lock();
    }
    for (uint32_t i = 0; i < count && !m_FreeThreads.empty(); ++i) {
        CThreadPoolElement* pElement = m_FreeThreads.back();
        m_FreeThreads.pop_back();
        DeleteElementLocked(pElement);
    }
}

// Aborts the threads in use at the moment of the copy; free ones are not touched. The pool's lock
// is not held during AbortThread, since a run that ends meanwhile needs it in ReleaseThread.
// Returns true only if each thread was idle right after its abort, so a Run that needs time to
// stop gives false.
bool CThreadPool::AbortAllThreads()
{
    std::vector<CThreadPoolElement*> inUse;
    {
        CCritSectionLocker locker(this);
        ++m_nAbortSweeps;
        for (auto& entry : m_ThreadsInUse) {
            inUse.push_back(entry.second);
        }
    }
    // The copied elements may be released meanwhile; while this sweep runs the
    // pool keeps every element it would delete (see DeleteElementLocked).
    bool allIdle = true;
    try {
        for (CThreadPoolElement* pElement : inUse) {
            pElement->AbortThread();
            if (pElement->GetState() != CThread::eThreadState_Idle) {
                allIdle = false;
            }
        }
    } catch (...) {
        EndAbortSweep();
        throw;
    }
    EndAbortSweep();
    return allIdle;
}

// The caller holds the pool's lock and has already taken the element off the free list. Outside a
// sweep the delete waits for the thread to end with that lock held.
void CThreadPool::DeleteElementLocked(CThreadPoolElement* pElement)
{
    if (m_nAbortSweeps > 0) {
        m_Retired.push_back(pElement);
    } else {
        delete pElement;
    }
}

void CThreadPool::EndAbortSweep()
{
    std::vector<CThreadPoolElement*> retired;
    {
        CCritSectionLocker locker(this);
        // Sweeps can overlap. With two running, the first to end lowers the count to 1 and leaves
        // the retired elements alone, as the other may still use them; the second reaches 0 and
        // takes them all. They are deleted after the lock is released.
        if (--m_nAbortSweeps == 0) {
            retired.swap(m_Retired);
        }
    }
    for (CThreadPoolElement* pElement : retired) {
        delete pElement;
    }
}

// Makes no reports, so it can be polled. A thread that is allocated but not yet started counts as
// idle.
bool CThreadPool::AllThreadsIdleQuiet()
{
    CCritSectionLocker locker(this);
    for (auto& entry : m_ThreadsInUse) {
        if (entry.second->GetState() != CThread::eThreadState_Idle) {
            return false;
        }
    }
    return true;
}

// Aborts before it waits, so the threads in use at the call take no more work even if this returns
// false. AllocateThread later drops them from the free list.
bool CThreadPool::WaitUntilAllThreadsIdle()
{
    if (AbortAllThreads()) {
        return true;
    }
    for (int i = 0; i < kIdlePolls; ++i) {
        m_DelayEvent.Wait(kIdlePollMs);
        if (AllThreadsIdleQuiet()) {
            return true;
        }
    }
    return false;
}

// The result is a snapshot: a thread listed as running may have finished by the time its report is
// made. The texts are copies, so the reports need no element.
bool CThreadPool::CheckAllThreadsIdle()
{
    std::vector<std::string> running;
    {
        CCritSectionLocker locker(this);
        for (auto& entry : m_ThreadsInUse) {
            if (entry.second->GetState() != CThread::eThreadState_Idle) {
                running.push_back("Thread " + entry.second->GetName() + " is still running");
            }
        }
    }
    for (const std::string& message : running) {
        Report("false", "QvOrvane::CThreadPoolPrivate::CheckAllThreadsIdle", __LINE__, message.c_str(), -1);
    }
    return running.empty();
}

// Deletes the free threads only; those in use stay. The id counter goes on, so ids are not used
// twice.
void CThreadPool::DestroyAllThreads()
{
    CCritSectionLocker locker(this);
    while (!m_FreeThreads.empty()) {
        CThreadPoolElement* pElement = m_FreeThreads.front();
        m_FreeThreads.pop_front();
        DeleteElementLocked(pElement);
    }
}

// Searches the threads in use only, so a free pool thread gives null, as does a thread the pool
// did not create.
CThreadPoolElement* CThreadPool::FindThreadByOsId(uint32_t osThreadId)
{
    CCritSectionLocker locker(this);
    for (auto& entry : m_ThreadsInUse) {
        if (entry.second->GetThreadId() == osThreadId) {
            return entry.second;
        }
    }
    return nullptr;
}

const char* CThreadPool::GetStateText(int32_t state)
{
    switch (state) {
    case 0: return "undef";
    case 1: return "idle";
    case 2: return "run";
    default: return "UNDEF";
    }
}

// Does not shrink the free list by itself. With 10 free threads and a new limit of 4, the next
// release makes 11 and deletes one, leaving 10.
void CThreadPool::SetMaxFreeThreads(uint32_t count)
{
    CCritSectionLocker locker(this);
    m_nMaxFreeThreads = count;
}

uint32_t CThreadPool::GetMaxFreeThreads()
{
    CCritSectionLocker locker(this);
    return m_nMaxFreeThreads;
}

uint32_t CThreadPool::GetFreeThreadCount()
{
    CCritSectionLocker locker(this);
    return static_cast<uint32_t>(m_FreeThreads.size());
}

uint32_t CThreadPool::GetUsedThreadCount()
{
    CCritSectionLocker locker(this);
    return static_cast<uint32_t>(m_ThreadsInUse.size());
}

// ---------------------------------------------------------------------------

CThread* CComponentShellThreadPool::AllocateThread(const char* name)
{
    return CThreadPool::GetInstance().AllocateThread(name);
}

// Borrows a thread and starts it in one step. If the start is refused, the thread goes back to the
// pool and the failure is raised through SystemError.
CThread* CComponentShellThreadPool::AllocateAndStartThread(const char* name, CThreadRunObject* pRunObject,
                                                           CObjectDataReferenceBase* pReportingObject,
                                                           bool bOwnsRunObject, int32_t priority)
{
    CThread* pThread = CThreadPool::GetInstance().AllocateThread(name);
    if (pThread != nullptr && !pThread->Start(pRunObject, bOwnsRunObject, priority)) {
        // Refused (aborted meanwhile): give it back rather than hand out a thread that never runs.
        CThreadPool::GetInstance().ReleaseThread(pThread);
        // A refused Start has not stored a non-null run object, so releasing the thread did not
        // delete it. The caller gave up ownership, so it is freed here.
        if (bOwnsRunObject) {
            delete pRunObject;
        }
        pThread = nullptr;
    }
    if (pThread == nullptr) {
        char message[512];
        std::snprintf(message, sizeof message,
                      "Thread %s could not be allocated form Pool:", name != nullptr ? name : "???");
        SystemError("stop on error", __FILE__, __TIMESTAMP__, __LINE__, pReportingObject, nullptr, nullptr, message,
                    -1);
    }
    return pThread;
}

bool CComponentShellThreadPool::ReleaseThread(CThread* pThread)
{
    return CThreadPool::GetInstance().ReleaseThread(pThread);
}

bool CComponentShellThreadPool::CreateThreads(uint32_t count)
{
    return CThreadPool::GetInstance().CreateThreads(count);
}

void CComponentShellThreadPool::DestroyThreads(uint32_t count)
{
    CThreadPool::GetInstance().DestroyThreads(count);
}

}  // namespace QvOrvane
