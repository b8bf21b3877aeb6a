#pragma once
// Framework threads: an operating-system thread that waits for work, runs one
// run object at a time and waits again; pool threads give themselves back to
// the thread pool after each run.

#include <atomic>
#include <cstdint>
#include <string>

#include "QvCritSection.h"
#include "QvEvent.h"

namespace QvPlatform {
class CPlatformThread;
}

namespace QvOrvane {

class CThread;

// One unit of work for a CThread.
class CThreadRunObject {
public:
    CThreadRunObject();
    virtual ~CThreadRunObject();
    CThreadRunObject(const CThreadRunObject&) = delete;
    CThreadRunObject& operator=(const CThreadRunObject&) = delete;

    virtual void Run() = 0;
    // Asks a running Run to return; the default does nothing.
    virtual void Abort();

    void SetThread(CThread* pThread);
    CThread* GetThread() const;

    // The finished event (manual reset, created signalled on first demand);
    // null when this run object runs without one.
    CQvEvent* GetFinishedEvent();
    void DeleteFinishedEvent();
    // Waits until the run is over; true also when there is no finished event,
    // false only when the wait timed out.
    bool WaitUntilFinished();
    void DetachFromThread();

protected:
    bool m_bWantsFinishedEvent;

private:
    std::atomic<CThread*> m_pThread;
    std::atomic<CQvEvent*> m_pFinishedEvent;
};

// Runs a plain function with a context pointer.
class CThreadSimpleCallbackFunction : public CThreadRunObject {
public:
    using Function = void (*)(void* pContext);
    CThreadSimpleCallbackFunction(Function pFunction, void* pContext);
    void Run() override;

private:
    Function m_pFunction;
    void* m_pContext;
};

uint32_t GetThreadStackSize();
void SetThreadStackSize(uint32_t size);

// Thread-safe. The thread's own lock guards every field but the thread id.
// Lock order: the pool's lock, then a thread's lock; no report is made while
// a thread's lock is held.
class CThread : private CCritSection {
public:
    enum EThreadState : int32_t {
        eThreadState_Undef = 0,
        eThreadState_Idle = 1,
        eThreadState_Running = 2,
    };

    // Starts the thread; it is idle and named "Free Thread" on return.
    explicit CThread(int32_t poolId);
    // Aborts the thread and waits for it to end. The object is not freed while
    // its thread still runs in it: after 5 s the wait is reported and goes on.
    ~CThread() override;

    // Each returns true when the request was taken; refusals are reported non-fatally.
    bool SetRunObject(CThreadRunObject* pRunObject);
    bool StartRunObject();
    bool Start(CThreadRunObject* pRunObject, bool bOwnsRunObject, int32_t priority);

    void AbortThread();
    void FinishRunObject();
    void DetachRunObject();

    // Priorities are stored only.
    bool SetPriority(int32_t priority);
    void SetName(const char* name);
    std::string GetName() const;

    int32_t GetPriority() const;
    int32_t GetPoolId() const { return m_nPoolId; }
    uint32_t GetThreadId() const;
    QvPlatform::CPlatformThread* GetHandle() const { return m_hThread; }
    int32_t GetState() const;
    // True once AbortThread was called; such a thread takes no more work.
    bool IsAborted() const;

    static uint32_t GetCurrentThreadId();
    static CThread* GetCurrentPoolThread();
    static int32_t GetCurrentPoolId();

private:
    // A refused request: found under the thread's lock, reported after it is
    // released (a report looks the caller up in the pool, whose lock comes first).
    struct SRefusal {
        const char* condition = nullptr;
        const char* message = nullptr;
        explicit operator bool() const { return message != nullptr; }
    };

    static unsigned internalRun(void* pData);
    bool IsBusyLocked() const QV_REQUIRES(this);
    SRefusal CheckStartAllowedLocked() const QV_REQUIRES(this);
    SRefusal StartRunObjectLocked() QV_REQUIRES(this);
    static void ReportRefusal(const SRefusal& refusal, const char* function, int line);
    void EndDeferredAbort();
    void Lock() const QV_ACQUIRE() { const_cast<CThread*>(this)->Enter(); }
    void Unlock() const QV_RELEASE() { const_cast<CThread*>(this)->Leave(); }

    std::string m_Name;
    const int32_t m_nPoolId;
    QvPlatform::CPlatformThread* m_hThread;
    // Set once by the thread itself before the constructor returns; read
    // without the lock (the pool reads it under its own lock).
    std::atomic<uint32_t> m_nThreadId;
    CQvEvent* m_pCreatedEvent;
    CQvEvent m_RunEvent;
    bool m_bAbortThread;
    int32_t m_nPriority;
    CThreadRunObject* m_pThreadRunObject;
    int32_t m_eState;
    CQvEvent* m_pFinishedEvent;
    bool m_bOwnsRunObject;

    // The run object handed over with ownership, kept until its run is finished
    // even when AbortThread has taken m_pThreadRunObject away.
    CThreadRunObject* m_pOwnedRunObject;
    // A start was signalled that the thread has not picked up yet.
    bool m_bRunPending;
    // Abort calls in progress outside the lock; while there are any, the finish
    // of the run is completed by the last of them.
    uint32_t m_nAbortCalls;
    CQvEvent* m_pDeferredFinishedEvent;
    CThreadRunObject* m_pDeferredDelete;
};

}  // namespace QvOrvane
