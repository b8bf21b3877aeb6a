#pragma once
// The process-wide pool of named framework threads.
//
// Thread-safe: every public call may come from any thread. The pool's lock
// guards the map of threads in use, the free list and the counts.
// Lock order: pool, then thread (see QvThreadPool.cpp).

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvThread.h"

namespace QvOrvane {

class CObjectDataReferenceBase;

class CThreadPoolElement : public CThread {
public:
    explicit CThreadPoolElement(int32_t id);
    ~CThreadPoolElement() override = default;

    bool IsInUse() const { return m_bInUse; }
    int32_t GetId() const { return m_nId; }

private:
    friend class CThreadPool;
    bool m_bInUse;
    int32_t m_nId;
};

class CThreadPool : private CCritSection {
public:
    static CThreadPool& GetInstance();

    // An element marked in use with the given name; never null. Aborted
    // elements are never handed out again.
    CThreadPoolElement* AllocateThread(const char* name);
    // Takes a thread back after its run.
    bool ReleaseThread(CThread* pThread);
    bool CreateThreads(uint32_t count);
    void DestroyThreads(uint32_t count);
    // Aborts every thread in use; true when all of them are idle.
    bool AbortAllThreads();
    // Aborts every thread in use and waits about 5 s at most for all to be idle.
    bool WaitUntilAllThreadsIdle();
    // True when every thread in use is idle; reports each that is not.
    bool CheckAllThreadsIdle();
    // Deletes every idle thread of the free list.
    void DestroyAllThreads();
    CThreadPoolElement* FindThreadByOsId(uint32_t osThreadId);
    static const char* GetStateText(int32_t state);

    void SetMaxFreeThreads(uint32_t count);
    uint32_t GetMaxFreeThreads();
    // Counts for diagnostics and tests.
    uint32_t GetFreeThreadCount();
    uint32_t GetUsedThreadCount();

private:
    CThreadPool();
    ~CThreadPool() override;
    bool AllThreadsIdleQuiet();
    void DeleteElementLocked(CThreadPoolElement* pElement) QV_REQUIRES(this);
    void EndAbortSweep();

    int32_t m_nNextId;
    std::map<int32_t, CThreadPoolElement*> m_ThreadsInUse;
    std::list<CThreadPoolElement*> m_FreeThreads;
    uint32_t m_nFixedThreads;
    uint32_t m_nMaxFreeThreads;
    CQvEvent m_DelayEvent;
    // Abort sweeps in progress; elements to delete meanwhile wait in m_Retired.
    uint32_t m_nAbortSweeps;
    std::vector<CThreadPoolElement*> m_Retired;
};

// The pool as components reach it.
class CComponentShellThreadPool {
public:
    static CThread* AllocateThread(const char* name);
    // Allocates a thread and starts the run object on it; a thread that cannot be
    // had is a fatal report naming the thread.
    static CThread* AllocateAndStartThread(const char* name, CThreadRunObject* pRunObject,
                                           CObjectDataReferenceBase* pReportingObject, bool bOwnsRunObject,
                                           int32_t priority);
    static bool ReleaseThread(CThread* pThread);
    static bool CreateThreads(uint32_t count);
    static void DestroyThreads(uint32_t count);
};

}  // namespace QvOrvane
