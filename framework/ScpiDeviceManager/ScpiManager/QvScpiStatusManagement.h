#pragma once
// CScpiStatusManagement: the status part of an SCPI manager
// (IQVScpiStatusManagement, -929). It owns the register tree ("PPE", "STB",
// "ESR" from the start, further registers from the device-wide records), names
// every register, serves *CLS, *STB?, *SRE, *PRE, *IST?, *ESR?, *ESE and
// STATus:PRESet, changes conditions by register name, keeps the pending
// operations behind *OPC, *OPC? and *WAI, and waits for a service request.
//
// The IQVInterfaceBase slots belong to the manager that owns this part.
// Threading: thread-safe. m_mapLock guards m_aRegisters (entries are
// collected under it and used after it is released); m_pendingLock guards the
// pending-operation fields. Order: error-queue lock, then m_mapLock, then a
// register's lock. *WAI, *OPC? and the service-request wait block on events
// only, with no lock held, and end on a device clear or stop; the service-
// request wait also on its time-out. Where the input thread serves other
// clients too, they do not block: the unit parks in its connection
// (CScpiTurn::ParkWait on the turn it is given, QvScpiParser_LockParked) and runs
// again once the event is set or its time-out passed.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QvClearSignal.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvIeee4882Registers.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiStatusManagementContext.h"
#include "QvScpiStatusRegisterExtended.h"
#include "QvStatusRegisterData.h"

namespace QvOrvane {

class CScpiTurn;
class IErrorQueueClearing;

// One register of the map: its device-wide record and its base register;
// for a kind-3 record also its extended register and the instance register
// (a child of the base register at bit 13).
class CMnemonic {
public:
    CMnemonic(StatusRegisterDataPtr pRecord, std::shared_ptr<CScpiStatusRegister> pBase)
        : m_pRecord(std::move(pRecord)), m_pBaseRegister(std::move(pBase))
    {
    }
    virtual ~CMnemonic() = default;

    StatusRegisterDataPtr m_pRecord;
    std::shared_ptr<CScpiStatusRegister> m_pBaseRegister;
    std::shared_ptr<CScpiStatusRegisterExtended> m_pExtendedRegister;
    std::shared_ptr<CScpiStatusRegister> m_pInstanceRegister;
};

// What the channels are told of the status: the raw values (reading them
// clears no bit).
class IChannelStatusSource {
public:
    virtual SChannelStatus GetChannelStatus() = 0;

protected:
    ~IChannelStatusSource() = default;
};

// The error queue's bits: the event-status bit of an error's class and the
// status-byte bit of a non-empty queue.
class IStatusConditionBit {
public:
    virtual bool SetConditionBit(const char* pName, uint32_t bit, bool bSet) = 0;

protected:
    ~IStatusConditionBit() = default;
};

// The status byte a channel reports (the condition of "STB" under a mask).
class IStatusConditionMask {
public:
    virtual bool ModifyCondition(const char* pName, uint16_t mask, uint16_t value) = 0;

protected:
    ~IStatusConditionMask() = default;
};

// A new instrument of the manager: the registers take its conditions.
class ISubInstrumentConditions {
public:
    virtual void SetSubInstrumentConditions(uint32_t subInstrument) = 0;

protected:
    ~ISubInstrumentConditions() = default;
};

// What the device clear does to the status part, for one client (the
// identity of its channel, never called) or for all (null): with the
// pending-operation lock held (re-entrant) it disarms the *OPC that client
// armed while it sets its own event; it clears that client's pending
// operations.
class IDeviceClearStatus {
public:
    virtual CCritSection& GetLock() = 0;
    virtual void ResetOperationCompleteOf(const void* pClient) = 0;
    virtual void ClearPendingOperationsOf(const void* pClient) = 0;

protected:
    ~IDeviceClearStatus() = default;
};

// What the input thread (CScpiManager) does to the status part: the
// language's mode applied when the table parsers change with it, and after
// the last connection closed the pending operations cleared, *CLS and
// STATus:PRESet. Any thread, with no lock of the status part held.
class IStatusControl {
public:
    // OPER and QUES report to the status byte only in SCPI mode; the status
    // byte takes the mode.
    virtual void ApplyScpiMode() = 0;
    virtual void ClearPendingOperations() = 0;
    virtual void ClearStatus() = 0;
    virtual void PresetStatus() = 0;

protected:
    ~IStatusControl() = default;
};

class CScpiStatusManagement : public IQVScpiStatusManagement,
                              public IChannelStatusSource,
                              public IStatusConditionBit,
                              public IStatusConditionMask,
                              public ISubInstrumentConditions,
                              public IDeviceClearStatus,
                              public IStatusControl {
public:
    // The context must outlive this part; the constructor does not call it
    // (a manager builds its parts before itself).
    explicit CScpiStatusManagement(IStatusManagementContext* pContext);
    virtual ~CScpiStatusManagement() = default;

    // The error part *CLS clears, and what ends the waits for pending
    // operations and for a service request: the device clear of the waiting
    // message, whose signal the source answers (the manager's turn: its
    // session's; it ends the register waits too, see SetClearSignalSource)
    // and the stop of the input thread, and the turn whose client (an
    // identity only, never
    // called) an *OPC armed or an operation started belongs to, and on which
    // a wait of the unit being executed parks; null: none.
    // Connected once, before the first wait; all must outlive this part.
    void Connect(IErrorQueueClearing* pErrors, const IClearSignalSource* pClear, CQvEvent* pStopEvent,
                 CScpiTurn* pTurn = nullptr);

    void ClearStatus() override;
    void PresetStatus() override;
    uint8_t GetStatusByte() override;
    uint8_t GetServiceRequestEnable() override;
    void SetServiceRequestEnable(uint8_t value) override;
    uint16_t GetParallelPollEnable() override;
    void SetParallelPollEnable(uint16_t value) override;
    bool GetIndividualStatus() override;
    uint8_t ReadEventStatus() override;
    uint8_t GetEventStatusEnable() override;
    void SetEventStatusEnable(uint8_t value) override;
    bool GetRegisterInterface(const char* pName, IQVScpiStatusRegister** ppRegister) override;
    bool GetExtendedRegisterInterface(const char* pName, IQVScpiStatusRegisterExtended** ppRegister) override;
    bool SetConditionBit(const char* pName, uint32_t bit, bool bSet) override;
    bool ModifyCondition(const char* pName, uint16_t mask, uint16_t value) override;
    bool PulseCondition(const char* pName, uint16_t mask) override;
    bool SetParentUpdate(const char* pName, bool bUpdate) override;
    void ClearPendingOperations() override;
    void AddPendingOperation(uint64_t* pId) override;
    bool RemovePendingOperation(uint64_t id) override;
    int32_t WaitForPendingOperations() override;
    void OperationComplete() override;
    int32_t OperationCompleteQuery(bool* pComplete) override;
    void GetPendingOperationState(uint32_t* pStarted, uint64_t* pPending, bool* pNonePending, uint32_t* pArmed,
                                  uint32_t* pQueryWaiting) override;
    bool IsStatusQueryOverlapped() override { return false; }
    int32_t WaitForServiceRequest(uint32_t timeoutMs) override;

    // The manager's register for a device-wide record; for a name already
    // held the entry takes the record, and a kind-3 record adds the extended
    // part the register lacks. Kinds other than 0, 2 and 3 are a
    // fatal error.
    void CreateRegister(const StatusRegisterDataPtr& pRecord);
    // With bClearEventFirst the register's summary leaves its parent first.
    // An unknown name is reported.
    void RemoveRegister(const char* pName, bool bClearEventFirst);
    // Every register whose record is not of kind 3 takes the record's
    // condition of that sub-instrument; 10 or more is reported and gives 0.
    void SetSubInstrumentConditions(uint32_t subInstrument) override;
    // OPER and QUES report to the status byte only in SCPI mode; the status
    // byte takes the mode.
    void ApplyScpiMode() final;
    // Operation complete disarmed, no query waiting.
    void ResetOperationComplete();
    // IDeviceClearStatus: only what that client armed or started (null: all).
    void ResetOperationCompleteOf(const void* pClient) override;
    void ClearPendingOperationsOf(const void* pClient) override;
    // Where every register wait finds the clear signal that ends it; null
    // (the start) makes register waits end at once with QvScpiWait_DeviceClear.
    void SetClearSignalSource(const IClearSignalSource* pSource);

    // For the manager's status-byte propagation: the raw values (reading
    // them clears nothing) and the service-request event.
    SChannelStatus GetChannelStatus() override;
    // The parallel-poll register's condition (the status byte's mirror).
    uint16_t GetParallelPollCondition();
    void SetServiceRequestEvent(bool bSet);
    CQvEvent& GetServiceRequestEvent() { return m_ServiceRequestEvent; }
    // The lock of the pending-operation state (re-entrant).
    CCritSection& GetLock() override QV_RETURN_CAPABILITY(m_pendingLock) { return m_pendingLock; }

private:
    struct SRegisterSet {
        std::shared_ptr<CScpiStatusRegister> pBase;
        std::shared_ptr<CScpiStatusRegisterExtended> pExtended;  // null unless kind 3
        std::shared_ptr<CScpiStatusRegister> pInstance;
    };
    // Every entry's registers, taken under m_mapLock and used after it.
    std::vector<SRegisterSet> CollectRegisters();
    std::shared_ptr<CScpiStatusRegister> FindRegister(const char* pName);
    // Caller holds m_mapLock.
    void AddRegisterEntry(const StatusRegisterDataPtr& pRecord, std::shared_ptr<CScpiStatusRegister> pRegister)
        QV_REQUIRES(m_mapLock);
    void Relink() QV_REQUIRES(m_mapLock);
    // Caller holds m_mapLock.
    void AddExtendedPart(CMnemonic& entry) QV_REQUIRES(m_mapLock);
    // Waits for the clear signal (QvScpiWait_DeviceClear), the stop event
    // (QvScpiWait_Stopping) or the given one (0); 258 on time-out is handed back
    // as QvScpiWait_TimedOut.
    int32_t WaitForEventOrAbort(CQvEvent& event, uint32_t timeoutMs, const char* pFatalText);
    // Where the context lets the unit wait aside: true when it parks until
    // the event (or the time-out); false when the wait is to run here.
    bool ParkUntil(CQvEvent& event, uint32_t timeoutMs);

    IStatusManagementContext* m_pContext;
    IErrorQueueClearing* m_pErrors = nullptr;
    const IClearSignalSource* m_pWaitClear = nullptr;  // ends the pending-operation and service-request waits
    // The clear signal of the waiting message; null without a source.
    CQvEvent* WaitClearEvent() const { return m_pWaitClear != nullptr ? &m_pWaitClear->ClearEvent() : nullptr; }
    CQvEvent* m_pStopEvent = nullptr;
    std::shared_ptr<CParallelPollEnable> m_pParallelPoll;
    std::shared_ptr<CStatusByte> m_pStatusByte;
    std::shared_ptr<CStandardEventStatus> m_pEventStatus;

    CCritSection m_mapLock;
    std::map<std::string, std::unique_ptr<CMnemonic>> m_aRegisters QV_GUARDED_BY(m_mapLock);
    const IClearSignalSource* m_pRegisterClear QV_GUARDED_BY(m_mapLock) = nullptr;

    CQvEvent m_ServiceRequestEvent{true, false};   // manual reset, initially reset
    CQvEvent m_OperationsDoneEvent{false, false};  // manual reset, initially set

    CCritSection m_pendingLock;
    uint32_t m_iOperationCompleteArmed QV_GUARDED_BY(m_pendingLock) = 0;
    // The client whose message armed *OPC (its channel's identity, or null).
    const void* m_pArmedBy QV_GUARDED_BY(m_pendingLock) = nullptr;
    // The turn's client (null without a turn).
    CScpiTurn* m_pTurn = nullptr;
    const void* TurnClient() const;
    uint32_t m_iOperationCompleteQueryWaiting QV_GUARDED_BY(m_pendingLock) = 0;
    const void* m_pQueryWaitingBy QV_GUARDED_BY(m_pendingLock) = nullptr;  // the client of that query
    uint64_t m_iLastOperationId QV_GUARDED_BY(m_pendingLock) = 0;
    std::vector<uint64_t> m_aPendingOperations QV_GUARDED_BY(m_pendingLock);
    // Beside each pending operation, the client whose message started it.
    std::vector<const void*> m_aPendingOwners QV_GUARDED_BY(m_pendingLock);
    // Drops the pending operations of the client (null: all) and returns
    // their ids; sets the done event and the *OPC when none is left.
    std::vector<uint64_t> TakePendingOperationsLocked(const void* pClient, bool& bSetOperationComplete)
        QV_REQUIRES(m_pendingLock);
    uint32_t m_iOperationsStarted QV_GUARDED_BY(m_pendingLock) = 0;
    uint64_t m_iGlobalToken QV_GUARDED_BY(m_pendingLock) = 0;
};

}  // namespace QvOrvane
