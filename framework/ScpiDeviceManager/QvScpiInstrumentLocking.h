#pragma once
// CScpiInstrumentLocking: the shared and exclusive locks of every instrument
// (VISA and HiSLIP model). Per instrument at most one exclusive owner and any
// number of shared owners; shared owners share the lock string of the first;
// every owner can nest its lock up to 65535 times; a request that cannot be
// granted waits, first come first served, until it can be granted, its time-out
// expires, or its abort or disconnect event is set.
//
// Thread-safe. m_Lock guards m_SharedInstrumentLocks, m_SourceNumbers,
// m_nNextSourceNumber and the queued requests, and is held for the whole of every operation except
// while AquireLock waits. GetUnlockEvents reads m_uFreeSnapshot without it
// while no instrument has an owner and tracing is off, and so do callers
// through GetFreeWord. Lock order: m_Lock, then the trace lock (the
// notifications go out with m_Lock held). AquireLock blocks its caller for up
// to its time-out (without limit for -1, until abort or disconnect).
//
// The object must outlive every call in progress; its destructor wakes the
// waiters, which then answer REFUSED. The IQVInterfaceBase slots belong to
// the object that embeds this part.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvOrvane {

class CScpiInstrumentLocking : public IQVScpiInstrumentLocking, public CObjectDataReference {
public:
    static constexpr uint32_t MaxNesting = 65535;
    static constexpr int32_t DefaultInstruments = 32;

    // One granted lock.
    class CLockOwner {
    public:
        CLockOwner() = default;
        virtual ~CLockOwner() = default;
        bool IsEmpty() const { return m_pSource == nullptr; }
        void MakeEmpty();

        IQVInterfaceBase* m_pSource = nullptr;
        int32_t m_iSourceType = 0;
        std::string m_sName{"UNKNOWN"};
        std::string m_sNameDetailed{"UNKNOWN"};
        uint32_t m_nNesting = 1;
    };

    // One request while AquireLock decides it; lives on the requester's stack.
    class CLockSource {
    public:
        virtual ~CLockSource() = default;

        const SQvLockSource* m_pLockSource = nullptr;
        bool m_bSharedAccess = false;
        const std::string* m_pLockString = nullptr;
        const std::string* m_pName = nullptr;
        const std::string* m_pNameDetailed = nullptr;
        CQvEvent* m_pUnlockedEvent = nullptr;
    };

    // The lock record of one instrument.
    class CSharedInstrumentLockInfo {
    public:
        explicit CSharedInstrumentLockInfo(uint32_t iInstrument) : m_iInstrument(iInstrument) {}
        virtual ~CSharedInstrumentLockInfo() = default;
        CSharedInstrumentLockInfo(const CSharedInstrumentLockInfo&) = delete;
        CSharedInstrumentLockInfo& operator=(const CSharedInstrumentLockInfo&) = delete;

        uint32_t m_iInstrument;
        std::list<CLockSource*> m_WaitingRequests;  // arrival order
        std::vector<CLockOwner> m_SharedOwners;     // granting order
        CLockOwner m_ExclusiveOwner;                // empty: no exclusive lock
        std::string m_sSharedLockString;
        CQvEvent m_ExclusiveReleasedEvent{false, false};  // manual reset, signalled
        CQvEvent m_UnlockedEvent{false, false};
    };

    // The release handed out by ReleaseLockPending (QvPendingUnlockOperation.h).
    class CPendingUnlockOperation;

    // Notifications go to pTraceSink (the device manager's hub; may be null).
    explicit CScpiInstrumentLocking(IQVScpiTraceNotificationSink* pTraceSink);
    ~CScpiInstrumentLocking() override;
    CScpiInstrumentLocking(const CScpiInstrumentLocking&) = delete;
    CScpiInstrumentLocking& operator=(const CScpiInstrumentLocking&) = delete;

    // A nested request at the nesting limit is refused at once. A waiter whose
    // wake-up another request overtook waits on for the rest of its time-out.
    void AquireLock(uint32_t iInstrument, int32_t iTimeout, CQvEvent* hAbortHandle, CQvEvent* hSourceDisconnectHandle,
                    CQvEvent* hSourceUnlockedEvent, bool bSharedAccess, const char* csLockString,
                    const SQvLockSource& lockSource, const char* csLockSourceName, const char* csLockSourceNameDetailed,
                    uint32_t* pResult) override;
    bool ReleaseLock(uint32_t iInstrument, bool bSharedAccess, const SQvLockSource& lockSource,
                     uint32_t* pResult) override;
    // Without ppPending the lock is released at once.
    bool ReleaseLockPending(uint32_t iInstrument, bool bSharedAccess, const SQvLockSource& lockSource,
                            uint32_t* pResult, IQVInterfaceBase** ppPending) override;
    bool ReleaseAllLocks(uint32_t iInstrument, const SQvLockSource& lockSource, uint32_t* pResult) override;
    void RemoveLockSource(IQVInterfaceBase* pSource) override;
    bool GetUnlockEvents(uint32_t iInstrument, const SQvLockSource& lockSource, CQvEvent** ppUnlockEvent) override;
    bool GetLockInfo(uint32_t iInstrument, const SQvLockSource& lockSource, SQvLockInfo* pInfo) override;
    bool PeekLockState(uint32_t iInstrument, uint32_t* pState) override;
    // Wakes the waiters, so that they are served from the free instruments.
    void ResetLock() override;
    bool IsLockedOut(uint32_t iInstrument, const SQvLockSource& lockSource, bool* pLockedOut) override;
    // Names escaped, each source shown by a number that stays the same while it
    // holds locks, lock strings never shown.
    void GetLockInfoXml(std::string& text) override;
    // Queued requests take their place among AquireLock's waiters; a source
    // removed takes its queued requests with it.
    void QueueLockRequest(uint32_t iInstrument, bool bSharedAccess, const char* csLockString,
                          const SQvLockSource& lockSource, const char* csLockSourceName,
                          const char* csLockSourceNameDetailed, CQvEvent* pWaitEvent, uint64_t* pTicket,
                          uint32_t* pResult) override;
    void RetryLockRequest(uint64_t ticket, uint32_t* pResult) override;
    void CancelLockRequest(uint64_t ticket) override;
    const std::atomic<uint64_t>* GetFreeWord() override { return &m_uFreeSnapshot; }

    // Replaces all records by n fresh ones (instruments 0 to n-1); the old
    // records' events and their waiters are set first.
    void SetupMaximumInstruments(int32_t iMaxInstruments);

private:
    enum class EGrant { Grantable, NotGrantable, AtNestingLimit };

    using Record = CSharedInstrumentLockInfo;

    // A request that waits without its requester's thread: it owns what the
    // request points to.
    struct SQueuedRequest {
        uint32_t m_iInstrument = 0;
        Record* m_pRecord = nullptr;  // the record it waits in
        SQvLockSource m_Source;
        std::string m_sLockString;
        std::string m_sName;
        std::string m_sNameDetailed;
        CLockSource m_Request;
    };
    // Takes the request out of its record's waiting list (m_Lock held);
    // bSignal sets its event.
    void WithdrawQueued(SQueuedRequest& queued, bool bSignal) QV_REQUIRES(m_Lock);

    // All below need m_Lock.
    Record* Find(uint32_t iInstrument) const QV_REQUIRES(m_Lock);
    EGrant TestGrant(const Record& record, const CLockSource& request) const QV_REQUIRES(m_Lock);
    void Grant(Record& record, const CLockSource& request) QV_REQUIRES(m_Lock);
    void AddWaiter(Record& record, CLockSource* pRequest) QV_REQUIRES(m_Lock);
    void RemoveWaiter(Record& record, CLockSource* pRequest) QV_REQUIRES(m_Lock);
    void SignalNextWaiter(Record& record) QV_REQUIRES(m_Lock);
    bool TryAcquire(Record& record, CLockSource* pRequest) QV_REQUIRES(m_Lock);
    // Releases one nesting level; false when refused.
    bool ReleaseOne(Record& record, bool bShared, const SQvLockSource& source) QV_REQUIRES(m_Lock);
    void RemoveAllOf(Record& record, const SQvLockSource& source) QV_REQUIRES(m_Lock);
    static uint32_t StateOf(const Record& record);
    static bool HoldsLock(const Record& record, bool bShared, const SQvLockSource& source);
    static bool IsLockedOutOf(const Record& record, const SQvLockSource& source);
    static std::string OwnerNameDetailed(const Record& record, const SQvLockSource& source);
    uint32_t SourceNumber(IQVInterfaceBase* pSource) QV_REQUIRES(m_Lock);
    // Drops the source's number once it holds no lock on any instrument.
    void ForgetUnusedSource(IQVInterfaceBase* pSource) QV_REQUIRES(m_Lock);
    void Notify(uint32_t iInstrument, const std::string& text);
    // Stores the record count in m_uFreeSnapshot when no record has an owner,
    // else kSomeOwner; called after every change of owners or records.
    void PublishFreeSnapshot() QV_REQUIRES(m_Lock);
    static constexpr uint64_t kSomeOwner = kSomeLockOwner;

    IQVScpiTraceNotificationSink* m_pTraceSink;
    mutable CCritSection m_Lock;
    std::vector<std::unique_ptr<Record>> m_SharedInstrumentLocks QV_GUARDED_BY(m_Lock);  // index = instrument number
    std::map<IQVInterfaceBase*, uint32_t> m_SourceNumbers QV_GUARDED_BY(m_Lock);         // numbers shown in the XML
    uint32_t m_nNextSourceNumber QV_GUARDED_BY(m_Lock) = 1;
    std::map<uint64_t, std::unique_ptr<SQueuedRequest>> m_QueuedRequests QV_GUARDED_BY(m_Lock);  // by ticket
    uint64_t m_nNextTicket QV_GUARDED_BY(m_Lock) = 1;
    // Written under m_Lock, read without it (see PublishFreeSnapshot).
    std::atomic<uint64_t> m_uFreeSnapshot{0};
};

// The trace name of a result ("SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED", ...).
const char* InstrumentLockingResultName(uint32_t result);

}  // namespace QvOrvane
