/*
 * Runs work on reusable operating system threads. Start, or SetRunObject followed by
 * StartRunObject, stores a run object, marks a run as pending and sets m_RunEvent; internalRun, on
 * the thread itself, wakes, calls Run and then finishes the run, through the pool or directly when
 * the pool id is negative. The CThread's own lock guards its state, name, run object and abort
 * flag, but Run and Abort are called without it. An abort is final: later starts are refused.
 * FinishRunObject signals the finished event and deletes an owned run object, unless an Abort call
 * still uses them; then EndDeferredAbort does both.
 */
#include "QvThread.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "Platform/QvPlatformThread.h"
#include "QvErrorObject.h"
#include "QvSystemError.h"
#include "QvThreadFailure.h"
#include "QvThreadPool.h"

namespace QvOrvane {

namespace {

// Doubles as the mark of an unnamed thread: internalRun replaces this name, like an empty one,
// with kDefaultRunName when it picks up a run.
constexpr const char* kFreeThreadName = "Free Thread";
constexpr const char* kDefaultRunName = "Running Thread Default Name";
constexpr uint32_t kFinishTimeoutMs = 5000;

std::atomic<uint32_t> g_threadStackSize{0};

void Report(const char* condition, const char* function, int line, const char* message, int32_t code)
{
    ReportError(condition, __FILE__, __TIMESTAMP__, function, line, nullptr, nullptr, nullptr, message, code);
}

// A fatal report whose exception is not to leave the thread function.
void FatalInThread(const char* condition, int line, const char* message, int32_t code)
{
    try {
        SystemError(condition, __FILE__, __TIMESTAMP__, line, nullptr, nullptr, nullptr, message, code);
    } catch (CErrorObject* pError) {
        // The error object is thrown by pointer, so whoever catches it has to free it.
        delete pError;  // the host has had the report
    } catch (...) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CThreadRunObject

CThreadRunObject::CThreadRunObject() : m_bWantsFinishedEvent(true), m_pThread(nullptr), m_pFinishedEvent(nullptr) {}

CThreadRunObject::~CThreadRunObject()
{
    m_pThread.store(nullptr);
    DeleteFinishedEvent();
}

// Does nothing here, so a run object that keeps this version is not interrupted by AbortThread:
// its Run goes on until it returns by itself. An override is called on the aborting thread while
// Run may still be busy on its own.
void CThreadRunObject::Abort() {}

void CThreadRunObject::SetThread(CThread* pThread)
{
    m_pThread.store(pThread);
}

CThread* CThreadRunObject::GetThread() const
{
    return m_pThread.load();
}

// Creates the event on first use without a lock. If two threads get here together, both build one,
// but the compare-exchange stores only the first; the loser finds the stored pointer in current,
// deletes its own event and returns the shared one. Returns null if the run object wants no event.
CQvEvent* CThreadRunObject::GetFinishedEvent()
{
    if (!m_bWantsFinishedEvent) {
        return nullptr;
    }
    CQvEvent* current = m_pFinishedEvent.load();
    if (current != nullptr) {
        return current;
    }
    auto* created = new CQvEvent(false, false);
    if (m_pFinishedEvent.compare_exchange_strong(current, created)) {
        return created;
    }
    delete created;
    return current;
}

// The exchange hands the pointer to one caller only, so this and WaitUntilFinished cannot both
// delete the same event.
void CThreadRunObject::DeleteFinishedEvent()
{
    delete m_pFinishedEvent.exchange(nullptr);
}

// Takes the event out of the run object and deletes it after the wait, so one start serves one
// waiter: a second call finds null and returns true at once, as does a call before the event
// exists. Any wait result other than a timeout counts as finished.
bool CThreadRunObject::WaitUntilFinished()
{
    CQvEvent* pEvent = m_pFinishedEvent.exchange(nullptr);
    if (pEvent == nullptr) {
        return true;
    }
    const uint32_t result = pEvent->Wait();
    delete pEvent;
    return result != CQvEvent::WaitResult_Timeout;
}

void CThreadRunObject::DetachFromThread()
{
    if (CThread* pThread = m_pThread.load()) {
        pThread->DetachRunObject();
    }
}

CThreadSimpleCallbackFunction::CThreadSimpleCallbackFunction(Function pFunction, void* pContext)
    : m_pFunction(pFunction), m_pContext(pContext)
{
}

void CThreadSimpleCallbackFunction::Run()
{
    if (m_pFunction != nullptr) {
        m_pFunction(m_pContext);
    }
}

uint32_t GetThreadStackSize()
{
    return g_threadStackSize.load();
}

// Read by the CThread constructor, so a new size applies to threads created afterwards; those
// already waiting in the pool keep theirs.
void SetThreadStackSize(uint32_t size)
{
    g_threadStackSize.store(size);
}

namespace {

std::atomic<ThreadFailureHandler> g_threadFailureHandler{nullptr};

}  // namespace

void SetThreadFailureHandler(ThreadFailureHandler handler)
{
    g_threadFailureHandler.store(handler);
}

void NotifyThreadFailure(const char* pThreadName)
{
    // The handler is loaded once into a local, so a concurrent SetThreadFailureHandler(nullptr)
    // cannot clear it between the test and the call.
    if (const ThreadFailureHandler handler = g_threadFailureHandler.load()) {
        handler(pThreadName != nullptr ? pThreadName : "");
    }
}

// ---------------------------------------------------------------------------
// CThread

CThread::CThread(int32_t poolId)
    : m_nPoolId(poolId),
      m_hThread(nullptr),
      m_nThreadId(0),
      m_pCreatedEvent(nullptr),
      m_RunEvent(true, true),
      m_bAbortThread(false),
      m_nPriority(0),
      m_pThreadRunObject(nullptr),
      m_eState(eThreadState_Undef),
      m_pFinishedEvent(nullptr),
      m_bOwnsRunObject(false),
      m_pOwnedRunObject(nullptr),
      m_bRunPending(false),
      m_nAbortCalls(0),
      m_pDeferredFinishedEvent(nullptr),
      m_pDeferredDelete(nullptr)
{
    // The new thread takes this same lock first in internalRun, so it cannot read m_pCreatedEvent
    // or change the state before m_hThread is stored and the lock is released.
    CCritSectionLocker locker(this);
    m_pCreatedEvent = new CQvEvent(true, true);
    m_hThread = QvPlatform::CPlatformThread::Start(&CThread::internalRun, this, GetThreadStackSize());
    if (m_hThread == nullptr) {
        delete m_pCreatedEvent;
        m_pCreatedEvent = nullptr;
        locker.Unlock();
        SystemError("m_hThread != NULL", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr,
                    "could not create a new Thread", -1);
    }
    // Must be released before the wait: internalRun needs the lock to reach the point where it
    // signals the event, so waiting with it held would block both threads.
    locker.Unlock();
    const uint32_t started = m_pCreatedEvent->Wait();
    locker.Lock();
    delete m_pCreatedEvent;
    m_pCreatedEvent = nullptr;
    locker.Unlock();
    if (started != CQvEvent::WaitResult_Signaled) {
        SystemError("CQvEvent::WaitResult_Signaled == m_pCreatedEvent->Wait(TIMEOUT_CREATION)", __FILE__, __TIMESTAMP__,
                    __LINE__, nullptr, nullptr, nullptr, "timeout, created thread did not start correctly", -1);
    }
}

CThread::~CThread()
{
    try {
        // Sets the abort flag before the run event, so that a thread sleeping in internalRun
        // wakes, sees the flag with no run pending and leaves its loop. In the other order it
        // could wake without seeing the abort.
        AbortThread();
        m_RunEvent.Set();
        if (m_hThread != nullptr) {
            if (!m_hThread->WaitForEnd(kFinishTimeoutMs)) {
                try {
                    Report("\"WAIT_OBJECT_0 !=  WaitForSingleObject(m_hThread, TIMEOUT_FINISH)\"",
                           "QvOrvane::CThread::~CThread", __LINE__, "timeout when deleting thread", 1);
                } catch (...) {
                }
            }
            // The thread may still use this object: wait for its end before it goes.
            delete m_hThread;
            m_hThread = nullptr;
        }
    } catch (...) {
        try {
            Report("exception in destructor", "QvOrvane::CThread::~CThread", __LINE__,
                   "exception occured during destructor", -1);
        } catch (...) {
        }
    }
}

// A run is pending from StartRunObjectLocked until internalRun picks it up. During that gap the
// state is still idle, so testing the state alone would let a second start replace the first run
// object. The caller holds the lock.
bool CThread::IsBusyLocked() const
{
    return m_eState == eThreadState_Running || m_bRunPending;
}

// An empty SRefusal means the start is allowed. The caller holds the lock, and must release it
// before it passes a refusal to ReportRefusal.
CThread::SRefusal CThread::CheckStartAllowedLocked() const
{
    if (IsBusyLocked()) {
        return {"m_eState != eThreadState_Running", "thread object already running"};
    }
    if (m_bAbortThread) {
        return {"!m_bAbortThread", "manipulation of aborted thread not allowed"};
    }
    return {};
}

void CThread::ReportRefusal(const SRefusal& refusal, const char* function, int line)
{
    Report(refusal.condition, function, line, refusal.message, 1);
}

// Takes ownership of a non-null run object, which FinishRunObject deletes after its run. Passing
// null clears the stored one. On refusal nothing is stored, and the object stays with the caller.
bool CThread::SetRunObject(CThreadRunObject* pRunObject)
{
    CCritSectionLocker locker(this);
    if (const SRefusal refusal = CheckStartAllowedLocked()) {
        // A report looks its caller up in the pool and so takes the pool's lock. With this lock
        // still held, it could deadlock against ReleaseThread, which holds the pool's lock while
        // FinishRunObject waits for this one.
        locker.Unlock();
        ReportRefusal(refusal, "QvOrvane::CThread::SetRunObject", __LINE__);
        return false;
    }
    m_pThreadRunObject = pRunObject;
    m_bOwnsRunObject = pRunObject != nullptr;
    m_pOwnedRunObject = pRunObject;
    if (pRunObject != nullptr) {
        pRunObject->SetThread(this);
    }
    return true;
}

CThread::SRefusal CThread::StartRunObjectLocked()
{
    if (m_pThreadRunObject == nullptr) {
        return {"NULL != m_pThreadRunObject", "no run object set by SetRunObject()"};
    }
    if (IsBusyLocked()) {
        return {"m_eState != eThreadState_Running", "thread object already running"};
    }
    if (m_bAbortThread) {
        return {"!m_bAbortThread", "start of aborted thread not allowed"};
    }
    m_pFinishedEvent = m_pThreadRunObject->GetFinishedEvent();
    if (m_pFinishedEvent != nullptr) {
        // Clears the signal of an earlier run of the same run object; otherwise WaitUntilFinished
        // would return before the new run has ended.
        m_pFinishedEvent->Reset();
    }
    // Tells internalRun that this wake-up belongs to a real start. Without it, a run aborted
    // before pick-up would look like a plain shutdown and its waiters would never be told.
    m_bRunPending = true;
    m_RunEvent.Set();
    return {};
}

bool CThread::StartRunObject()
{
    CCritSectionLocker locker(this);
    if (const SRefusal refusal = StartRunObjectLocked()) {
        locker.Unlock();
        ReportRefusal(refusal, "QvOrvane::CThread::StartRunObject", __LINE__);
        return false;
    }
    return true;
}

// Checks, stores and starts under one hold of the lock, so no other caller can slip in between.
// Once the first check has passed, only a null run object can still be refused, by
// StartRunObjectLocked. Priority 0 means that the priority is left as it is.
bool CThread::Start(CThreadRunObject* pRunObject, bool bOwnsRunObject, int32_t priority)
{
    CCritSectionLocker locker(this);
    SRefusal refusal = CheckStartAllowedLocked();
    const char* function = "QvOrvane::CThread::Start";
    if (!refusal) {
        m_pThreadRunObject = pRunObject;
        m_bOwnsRunObject = bOwnsRunObject && pRunObject != nullptr;
        m_pOwnedRunObject = m_bOwnsRunObject ? pRunObject : nullptr;
        if (pRunObject != nullptr) {
            pRunObject->SetThread(this);
        }
        if (priority != 0) {
            // SetPriority locks this object again, so the lock has to be one that its holder may
            // take twice.
            SetPriority(priority);
        }
        refusal = StartRunObjectLocked();
        function = "QvOrvane::CThread::StartRunObject";
    }
    if (refusal) {
        locker.Unlock();
        ReportRefusal(refusal, function, __LINE__);
        return false;
    }
    return true;
}

// Only the first call does the work; later ones return at the flag. A run that is pending but not
// picked up gets no Abort call: internalRun sees the flag, skips Run and still finishes it.
void CThread::AbortThread()
{
    CThreadRunObject* pRunning = nullptr;
    {
        CCritSectionLocker locker(this);
        pRunning = m_pThreadRunObject;
        // Only the pointer used for running is cleared. m_pOwnedRunObject keeps the object, so
        // FinishRunObject can still delete it.
        m_pThreadRunObject = nullptr;
        if (m_bAbortThread) {
            return;
        }
        m_bAbortThread = true;
        if (m_eState != eThreadState_Running || pRunning == nullptr) {
            return;
        }
        // Counted before the lock is released, so that a Run ending during Abort cannot have the
        // run object deleted under it. Abort itself runs unlocked, because the ending thread needs
        // the lock in FinishRunObject.
        ++m_nAbortCalls;
    }
    try {
        pRunning->Abort();
    } catch (...) {
        EndDeferredAbort();
        throw;
    }
    EndDeferredAbort();
}

// Does what FinishRunObject had to put off. If Run ended during Abort, the count drops from 1 to 0
// here, and the parked event is set and the parked object deleted. If Run is still going, both
// pointers are null and FinishRunObject does the work later.
void CThread::EndDeferredAbort()
{
    CQvEvent* pEvent = nullptr;
    CThreadRunObject* pDelete = nullptr;
    {
        CCritSectionLocker locker(this);
        if (--m_nAbortCalls == 0) {
            pEvent = m_pDeferredFinishedEvent;
            pDelete = m_pDeferredDelete;
            m_pDeferredFinishedEvent = nullptr;
            m_pDeferredDelete = nullptr;
        }
    }
    if (pEvent != nullptr) {
        pEvent->Set();
    }
    delete pDelete;
}

// Ends a run and makes the thread ready for the next one. All fields are reset under the lock,
// while signalling and deleting follow after it, as the run object's destructor is foreign code. A
// run object that is not owned is left alone.
void CThread::FinishRunObject()
{
    CQvEvent* pEvent = nullptr;
    CThreadRunObject* pDelete = nullptr;
    {
        CCritSectionLocker locker(this);
        pEvent = m_pFinishedEvent;
        if (m_bOwnsRunObject && m_pOwnedRunObject != nullptr) {
            pDelete = m_pOwnedRunObject;
        }
        if (m_nAbortCalls > 0) {
            // An Abort call still uses the run object: the last one finishes it.
            m_pDeferredFinishedEvent = pEvent;
            m_pDeferredDelete = pDelete;
            pEvent = nullptr;
            pDelete = nullptr;
        }
        m_bOwnsRunObject = false;
        m_pOwnedRunObject = nullptr;
        m_pFinishedEvent = nullptr;
        m_pThreadRunObject = nullptr;
        m_eState = eThreadState_Idle;
        m_nPriority = 0;
        m_Name = kFreeThreadName;
    }
    // Waiters are told before an owned run object (which may own the event) goes.
    if (pEvent != nullptr) {
        pEvent->Set();
    }
    delete pDelete;
}

// Gives the run object up without finishing it: a later FinishRunObject finds neither an event to
// signal nor an object to delete, so the object is then its holder's to free. Reached from the run
// object through DetachFromThread.
void CThread::DetachRunObject()
{
    CThreadRunObject* pRunObject = nullptr;
    {
        CCritSectionLocker locker(this);
        pRunObject = m_pThreadRunObject;
        m_pThreadRunObject = nullptr;
        m_pFinishedEvent = nullptr;
        m_bOwnsRunObject = false;
        m_pOwnedRunObject = nullptr;
    }
    if (pRunObject != nullptr) {
        pRunObject->DeleteFinishedEvent();
    }
}

// Keeps the number for GetPriority; FinishRunObject puts it back to 0, so a priority lasts for one
// run.
bool CThread::SetPriority(int32_t priority)
{
    CCritSectionLocker locker(this);
    if (m_hThread == nullptr) {
        locker.Unlock();
        SystemError("m_hThread != 0", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr, "", -1);
    }
    m_nPriority = priority;
    return true;
}

void CThread::SetName(const char* name)
{
    CCritSectionLocker locker(this);
    m_Name = name != nullptr ? name : "";
}

std::string CThread::GetName() const
{
    Lock();
    std::string name = m_Name;
    Unlock();
    return name;
}

int32_t CThread::GetPriority() const
{
    Lock();
    const int32_t priority = m_nPriority;
    Unlock();
    return priority;
}

// Already filled in when the constructor returns normally, since internalRun stores the id before
// it signals the created event.
uint32_t CThread::GetThreadId() const
{
    return m_nThreadId.load();
}

int32_t CThread::GetState() const
{
    Lock();
    const int32_t state = m_eState;
    Unlock();
    return state;
}

bool CThread::IsAborted() const
{
    Lock();
    const bool aborted = m_bAbortThread;
    Unlock();
    return aborted;
}

uint32_t CThread::GetCurrentThreadId()
{
    return QvPlatform::CPlatformThread::CurrentThreadId();
}

CThread* CThread::GetCurrentPoolThread()
{
    return CThreadPool::GetInstance().FindThreadByOsId(GetCurrentThreadId());
}

// Returns 0 for a thread the pool does not list as in use. The pool's first thread also has id 0,
// so call GetCurrentPoolThread where that difference matters.
int32_t CThread::GetCurrentPoolId()
{
    CThread* pThread = GetCurrentPoolThread();
    return pThread != nullptr ? pThread->GetPoolId() : 0;
}

// The thread function: reports that it is up, then handles one run per pass until it is aborted.
// No exception may leave it, so Run and the release are wrapped and errors go through
// FatalInThread.
unsigned CThread::internalRun(void* pData)
{
    if (pData == nullptr) {
        FatalInThread("pData != NULL", __LINE__, "Thread function invoked without thread object.", -3);
        return 0;
    }
    auto* pThread = static_cast<CThread*>(pData);
    CQvEvent* pCreated = nullptr;
    {
        CCritSectionLocker locker(pThread);
        pThread->m_eState = eThreadState_Idle;
        pThread->m_Name = kFreeThreadName;
        pThread->m_nThreadId = GetCurrentThreadId();
        pCreated = pThread->m_pCreatedEvent;
    }
    QvPlatform::CPlatformThread::SetCurrentThreadName(kFreeThreadName);
    if (!pCreated->Set()) {
        FatalInThread("pThread->m_pCreatedEvent->Set()", __LINE__,
                      "CThread::internalRun(): CreateEvent could not be signaled", -1);
    }

    for (;;) {
        if (pThread->m_RunEvent.Wait() != CQvEvent::WaitResult_Signaled) {
            FatalInThread("CQvEvent::WaitResult_Signaled == pThread->m_RunEvent.Wait()", __LINE__, "", -1);
            break;
        }
        CThreadRunObject* pRunObject = nullptr;
        std::string name;
        bool startedRun = false;
        bool aborted = false;
        {
            CCritSectionLocker locker(pThread);
            // Pending flag, abort flag and run object are read in one hold of the lock, so an
            // abort comes either before the pick-up, and Run is skipped, or after it, and
            // AbortThread finds the running state.
            startedRun = pThread->m_bRunPending;
            pThread->m_bRunPending = false;
            aborted = pThread->m_bAbortThread;
            if (!aborted) {
                if (pThread->m_Name.empty() || pThread->m_Name == kFreeThreadName) {
                    pThread->m_Name = kDefaultRunName;
                }
                pThread->m_eState = eThreadState_Running;
                pRunObject = pThread->m_pThreadRunObject;
                name = pThread->m_Name;
            }
        }
        if (aborted && !startedRun) {
            break;
        }
        if (!aborted) {
            QvPlatform::CPlatformThread::SetCurrentThreadName(name);
            // Happens when the run object was detached between the start and the pick-up. The
            // thread is still released below.
            if (pRunObject == nullptr) {
                FatalInThread("pThread->m_pThreadRunObject == NULL", __LINE__, "", -3);
            } else {
                try {
                    pRunObject->Run();
                } catch (const std::exception& e) {
                    char header[512];
                    std::snprintf(header, sizeof header,
                                  "Exception not caught while running thread. \n Thread name: %s\n"
                                  " Thread ID: %d\n Thread state: %d\n Exception message: ",
                                  name.c_str(), pThread->m_nPoolId, pThread->GetState());
                    // The exception text is joined on as a string, so only the header can be cut
                    // off at 512 bytes, for instance by a long thread name. Its "Thread ID" is the
                    // pool id, not the system's.
                    const std::string message = std::string(header) + e.what();
                    FatalInThread("Fatal Error!", __LINE__, message.c_str(), -1);
                    NotifyThreadFailure(name.c_str());
                } catch (...) {
                    char message[512];
                    std::snprintf(message, sizeof message,
                                  "Exception not caught while running thread. \n Thread name: %s\n"
                                  " Thread ID: %d\n Thread state: %d",
                                  name.c_str(), pThread->m_nPoolId, pThread->GetState());
                    FatalInThread("Fatal Error!", __LINE__, message, -1);
                    NotifyThreadFailure(name.c_str());
                }
            }
        }
        // A run that was started is always finished, also when an abort came
        // before the thread picked it up, so its waiters are told.
        if (pThread->m_nPoolId >= 0) {
            bool released = false;
            try {
                // Puts this thread back on the free list, where another caller can borrow it at
                // once. From here on its name and run object may belong to the next run.
                released = CComponentShellThreadPool::ReleaseThread(pThread);
            } catch (...) {
            }
            if (!released) {
                FatalInThread("CComponentShellThreadPool::ReleaseThread(pThread)", __LINE__, "", -1);
            }
        } else {
            pThread->FinishRunObject();
        }
        // The framework name is already "Free Thread" (FinishRunObject); setting it
        // again here could overwrite the name of the thread's next borrower.
        QvPlatform::CPlatformThread::SetCurrentThreadName(kFreeThreadName);
        // Uses the value read at pick-up. An abort that arrived during Run is seen on the next
        // pass instead.
        if (aborted) {
            break;
        }
    }

    CCritSectionLocker locker(pThread);
    // The abort flag stays set: a thread whose function has ended takes no more work.
    pThread->m_eState = eThreadState_Idle;
    return 0;
}

}  // namespace QvOrvane
