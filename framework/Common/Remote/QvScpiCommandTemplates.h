#pragma once
// CScpiCommandTemplates: the ready-made SCPI command handlers (templates) of
// the IEEE 488.2 common commands and the framework's SYSTem, STATus and
// DIAGnostic commands. Each template takes the command execution data of one
// command, reaches the session's parts through it (status, error, device,
// channel and parser management, FORMat part, macros) or the root, writes
// the reply and records an SCPI error where the client is at fault.
//
// Results: CCommandExecutionData::Done (0); ErrorRecorded after an SCPI
// error was recorded; the input-state codes (EQvScpiInputResult) of a wait are
// passed on unchanged; anything else becomes -200 in CompleteExecution.
// A template acts only on the forms it names; the others return 0.
//
// An execution sink derives from it and binds templates to its tree's
// command numbers; the virtual ones are the hooks a sink overrides.
//
// Threading: the templates run on the calling session's input thread; several
// sessions call one object at the same time. They touch only the session's
// parts, which lock themselves, and the device manager's interfaces. The
// timer slots and the timer's counter are guarded by m_TimerLock, which is
// held only to read or write them. A timer wait runs on a pool thread
// "YKT_SKT_HrTimer" that owns its run object; it keeps the session's manager
// alive until the wait is over.
//
// Files: status, event and error commands in QvScpiCommandTemplates.cpp; help
// listings in QvScpiCommandTemplatesHelp.cpp; locks, device selection,
// remote/local, device id and version in QvScpiCommandTemplatesLocks.cpp;
// date, time and time zone in QvScpiCommandTemplatesDateTime.cpp; macros in
// QvScpiCommandTemplatesMacros.cpp; FORMat in QvScpiCommandTemplatesFormat.cpp;
// the high-resolution timer in QvScpiCommandTemplatesHrTimer.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvCommandExecutionData.h"
#include "QvEvent.h"
#include "QvMutex.h"
#include "QvScpiMultichannelEventObserver.h"
#include "QvThread.h"

namespace QvOrvane {

class CScpiCommandTemplates {
public:
    // Register names handed to the STATus templates.
    static constexpr const char* kOperationRegister = "STATus:OPERation";
    static constexpr const char* kQuestionableRegister = "STATus:QUEStionable";
    // Lowest bit numbers of the BIT<n> forms; the highest is kHighestStatusBit.
    static constexpr int32_t kLowestOperationBit = 8;
    static constexpr int32_t kLowestQuestionableBit = 9;
    static constexpr int32_t kHighestStatusBit = 12;

    // One session's start time of the absolute high-resolution timer.
    struct SHrTimerSlot {
        uint8_t m_bValid = 0;
        int64_t m_iStartCounter = 0;
        uint16_t m_aStartDate[3] = {0, 0, 0};     // year, month, day (UTC)
        uint16_t m_aStartTime[4] = {0, 0, 0, 0};  // hour, minute, second, millisecond (UTC)
    };

    // The wait of one high-resolution timer: until its delay is over or the
    // session's device-clear or stop event (or the pool's abort) is set; then
    // its pending operation is removed. The status management shares the
    // ownership of its manager, so the events stay valid while Run waits.
    //
    // A device clear may come and go before the pool thread waits; it also
    // clears the session's pending operations, and the owner aborts each
    // timer whose operation was cleared, so no such wait is missed.
    class CSystemTimeHrtimerRunObject : public CThreadRunObject {
    public:
        CSystemTimeHrtimerRunObject(CScpiCommandTemplates& owner, uint32_t remotePath,
                                    std::shared_ptr<IQVScpiStatusManagement> pStatus, uint32_t delayMs,
                                    CQvEvent* pDeviceClear, CQvEvent* pStop);
        ~CSystemTimeHrtimerRunObject() override;
        void Run() override;
        void Abort() override;
        uint32_t GetRemotePath() const { return m_iRemotePath; }
        uint32_t GetDelayMs() const { return m_iDelayMs; }
        // The id from AddPendingOperation, written under m_RunningLock before
        // the thread starts.
        uint64_t m_iPendingOperation = 0;

    private:
        CScpiCommandTemplates& m_Owner;
        uint32_t m_iRemotePath;
        std::shared_ptr<IQVScpiStatusManagement> m_pStatusManagement;
        uint32_t m_iDelayMs;
        CQvEvent* m_pDeviceClearEvent;
        CQvEvent* m_pStopEvent;
        CQvEvent m_AbortEvent{true, false};
    };

    // The counter of the timer commands: the count now, false when unreadable.
    using PerformanceCounter = bool (*)(int64_t* pValue);

    CScpiCommandTemplates();
    virtual ~CScpiCommandTemplates();
    CScpiCommandTemplates(const CScpiCommandTemplates&) = delete;
    CScpiCommandTemplates& operator=(const CScpiCommandTemplates&) = delete;

    // ---- hooks a sink overrides --------------------------------------------
    // *RST; the base records -200.
    virtual int32_t ResetCommand(CCommandExecutionData& data);
    virtual int32_t ReservedCommand2(CCommandExecutionData& data);
    virtual int32_t ReservedCommand3(CCommandExecutionData& data);
    // *IDN?; the base records -200.
    virtual int32_t IdentificationQuery(CCommandExecutionData& data);
    // SYSTem:PRESet[:ALL|:BASE], SYSTem:RESet[:ALL|:BASE]; the base does nothing.
    virtual int32_t SystemPreset(CCommandExecutionData& data);
    virtual int32_t SystemPresetAll(CCommandExecutionData& data);
    virtual int32_t SystemPresetBase(CCommandExecutionData& data);
    virtual int32_t SystemReset(CCommandExecutionData& data);
    virtual int32_t SystemResetAll(CCommandExecutionData& data);
    virtual int32_t SystemResetBase(CCommandExecutionData& data);
    // SYSTem:HELP:HEADers?, SYSTem:HELP:SYNTax:ALL?, SYSTem:HELP:SYNTax? <header>.
    virtual int32_t HelpHeaders(CCommandExecutionData& data);
    virtual int32_t HelpSyntaxAll(CCommandExecutionData& data);
    virtual int32_t HelpSyntax(CCommandExecutionData& data);
    // A register value in the session's register number format; the bit
    // count (8 or 16) is carried for callers and not used.
    virtual int32_t WriteRegister(CCommandExecutionData& data, uint16_t value, uint32_t bitCount);

    // ---- common status commands --------------------------------------------
    int32_t ClearStatus(CCommandExecutionData& data);               // *CLS
    int32_t EventStatusEnable(CCommandExecutionData& data);         // *ESE, *ESE?
    int32_t EventStatusRegisterQuery(CCommandExecutionData& data);  // *ESR?
    int32_t ServiceRequestEnable(CCommandExecutionData& data);      // *SRE, *SRE?
    int32_t StatusByteQuery(CCommandExecutionData& data);           // *STB?
    int32_t ParallelPollEnable(CCommandExecutionData& data);        // *PRE, *PRE?
    int32_t IndividualStatusQuery(CCommandExecutionData& data);     // *IST?
    int32_t PowerOnStatusClear(CCommandExecutionData& data);        // *PSC, *PSC?
    int32_t StatusPreset(CCommandExecutionData& data);              // STATus:PRESet

    // ---- operation complete and waits --------------------------------------
    int32_t OperationComplete(CCommandExecutionData& data);        // *OPC, *OPC?
    int32_t WaitToContinue(CCommandExecutionData& data);           // *WAI
    int32_t ServiceRequestWait(CCommandExecutionData& data);       // *SRQ? [t]
    int32_t GlobalOperationComplete(CCommandExecutionData& data);  // *GOPC?
    int32_t GlobalWait(CCommandExecutionData& data);               // *GWAI
    int32_t GlobalClearStatus(CCommandExecutionData& data);        // *GCLS

    // ---- device management -------------------------------------------------
    int32_t Trigger(CCommandExecutionData& data);        // *TRG
    int32_t SelfTestQuery(CCommandExecutionData& data);  // *TST?
    int32_t OptionsQuery(CCommandExecutionData& data);   // *OPT?

    // ---- expression forms --------------------------------------------------
    int32_t ExpressionEventStatusEnable(CCommandExecutionData& data);     // *XESE, *XESE?
    int32_t ExpressionEventStatusRegister(CCommandExecutionData& data);   // *XESR?
    int32_t ExpressionStatusByte(CCommandExecutionData& data);            // *XSTB?
    int32_t ExpressionParallelPollEnable(CCommandExecutionData& data);    // *XPRE, *XPRE?
    int32_t ExpressionServiceRequestEnable(CCommandExecutionData& data);  // *XSRE, *XSRE?

    // ---- error queue -------------------------------------------------------
    // SYSTem:ERRor[:NEXT]?, :ALL?, :CODE[:NEXT]?, :CODE:ALL?, STATus:QUEue[:NEXT]?
    int32_t ErrorQuery(CCommandExecutionData& data, bool bCodesOnly, bool bAll);
    int32_t ErrorCountQuery(CCommandExecutionData& data);  // SYSTem:ERRor:COUNt?

    // ---- STATus:OPERation / STATus:QUEStionable ----------------------------
    int32_t StatusRegisterEnable(CCommandExecutionData& data, const char* pRegister);
    int32_t StatusRegisterPositiveTransition(CCommandExecutionData& data, const char* pRegister);
    int32_t StatusRegisterNegativeTransition(CCommandExecutionData& data, const char* pRegister);
    int32_t StatusRegisterCondition(CCommandExecutionData& data, const char* pRegister);
    int32_t StatusRegisterEvent(CCommandExecutionData& data, const char* pRegister);
    // BIT<n> forms: n from the third header level, lowestBit..kHighestStatusBit.
    int32_t StatusBitEnable(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit);
    int32_t StatusBitPositiveTransition(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit);
    int32_t StatusBitNegativeTransition(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit);
    int32_t StatusBitCondition(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit);
    int32_t StatusBitEvent(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit);

    // ---- locks, device selection, remote/local, identity (Locks.cpp) -------
    int32_t DiagnosticLockState(CCommandExecutionData& data);   // DIAGnostic:LOCK:STATe?
    int32_t DiagnosticLockReset(CCommandExecutionData& data);   // DIAGnostic:LOCK:RESet
    int32_t DeviceSelect(CCommandExecutionData& data);          // *DEV, *DEV?
    int32_t SystemDidQuery(CCommandExecutionData& data);        // SYSTem:DID?
    int32_t SystemDeviceIdQuery(CCommandExecutionData& data);   // SYSTem:DEVice:ID?
    int32_t DisplayUpdate(CCommandExecutionData& data);         // SYSTem:DISPlay:UPDate
    int32_t KeyLock(CCommandExecutionData& data);               // SYSTem:KLOCk
    int32_t LockName(CCommandExecutionData& data);              // SYSTem:LOCK:NAME?
    int32_t LockNameDetailed(CCommandExecutionData& data);      // SYSTem:LOCK:NAME:DETailed?
    int32_t LockOwner(CCommandExecutionData& data);             // SYSTem:LOCK:OWNer?
    int32_t LockOwnerDetailed(CCommandExecutionData& data);     // SYSTem:LOCK:OWNer:DETailed?
    int32_t LockRelease(CCommandExecutionData& data);           // SYSTem:LOCK:RELease
    int32_t LockReleaseAll(CCommandExecutionData& data);        // SYSTem:LOCK:RELease:ALL
    int32_t LockRequestExclusive(CCommandExecutionData& data);  // SYSTem:LOCK:REQuest[:EXCLusive]?
    int32_t LockRequestShared(CCommandExecutionData& data);     // SYSTem:LOCK:REQuest:SHARed?
    int32_t LockSharedString(CCommandExecutionData& data);      // SYSTem:LOCK:SHARed:STRing?
    int32_t LockTimeout(CCommandExecutionData& data);           // SYSTem:LOCK:TIMeout
    int32_t SystemVersionQuery(CCommandExecutionData& data);    // SYSTem:VERSion?

    // ---- date, time, time zone (DateTime.cpp) ------------------------------
    int32_t TimeZoneRuleCatalog(CCommandExecutionData& data);  // SYSTem:TIME:DSTime:RULE:CATalog?
    int32_t TimeZoneRule(CCommandExecutionData& data);         // SYSTem:TIME:DSTime:RULE
    int32_t DaylightSavingMode(CCommandExecutionData& data);   // SYSTem:TIME:DSTime:MODE
    // SYSTem:DATE, :DATE:UTC (bLocal false) and :DATE:LOCal (true).
    int32_t SystemDate(CCommandExecutionData& data, bool bLocal);
    // SYSTem:TIME, :TIME:UTC (bLocal false) and :TIME:LOCal (true).
    int32_t SystemTime(CCommandExecutionData& data, bool bLocal);
    int32_t SystemTimeZone(CCommandExecutionData& data);  // SYSTem:TZONe

    // ---- macros (Macros.cpp) -----------------------------------------------
    int32_t MacroCatalogQuery(CCommandExecutionData& data);   // *LMC?
    int32_t RemoveMacro(CCommandExecutionData& data);         // *RMC label
    int32_t PurgeMacros(CCommandExecutionData& data);         // *PMC
    int32_t MacroContentsQuery(CCommandExecutionData& data);  // *GMC? label
    int32_t EnableMacros(CCommandExecutionData& data);        // *EMC, *EMC?
    int32_t DefineMacro(CCommandExecutionData& data);         // *DMC label,body; *DMC? label

    // ---- FORMat (Format.cpp); no tree of the kernel binds them -------------
    int32_t FormatByteOrder(CCommandExecutionData& data);      // FORMat:BORDer NORMal|SWAPped
    int32_t FormatData(CCommandExecutionData& data);           // FORMat[:DATA] type[,length]
    int32_t FormatRegister(CCommandExecutionData& data);       // FORMat:SREGister ASCii|BINary|...
    int32_t FormatBooleanOption(CCommandExecutionData& data);  // the boolean option, 0|1|OFF|ON

    // ---- high-resolution timer (HrTimer.cpp) -------------------------------
    int32_t HrTimerAbsolute(CCommandExecutionData& data);       // SYSTem:TIME:HRTimer:ABSolute t
    int32_t HrTimerAbsoluteSet(CCommandExecutionData& data);    // ...:ABSolute:SET, ...:SET?
    int32_t HrTimerAbsoluteClear(CCommandExecutionData& data);  // ...:ABSolute:CLEar
    int32_t HrTimerRelative(CCommandExecutionData& data);       // SYSTem:TIME:HRTimer:RELative t

    // Replaces the timer's counter and its frequency in counts per second
    // (the steady clock's nanoseconds, 1e9, by default); a frequency below 1
    // switches the absolute timer off. For tests.
    void SetHrTimerCounter(PerformanceCounter counter, int64_t frequency);
    // The waits, in milliseconds, of the timers still running. For tests.
    std::vector<uint32_t> GetRunningHrTimerDelays();
    // Forgets the start time of a remote path.
    void ClearHrTimerSlot(uint32_t remotePath);
    // Registers (or unregisters) the observer that clears a remote path's
    // start time when a connection on it closes and ends the timers whose
    // pending operations were cleared; the sink calls them from its connect
    // and disconnect steps.
    void AttachHrTimerObserver();
    void DetachHrTimerObserver();

protected:
    // The merged listings of the session's parser management; a missing
    // parser management or a refused listing is fatal.
    static std::string ReadHeaderListing(CCommandExecutionData& data);
    static std::string ReadSyntaxListing(CCommandExecutionData& data, const char* pHeader);
    // A line feed and the listing as one definite-length block.
    static int32_t WriteListingBlock(CCommandExecutionData& data, const std::string& listing);

    // Counts per second of the performance counter; 0 when unreadable.
    int64_t GetPerformanceFrequency();
    CMutex& GetTimerLock() QV_RETURN_CAPABILITY(m_TimerLock) { return m_TimerLock; }
    // The slot of a remote path, grown as needed. Caller holds m_TimerLock.
    SHrTimerSlot& TimerSlotLocked(uint32_t remotePath) QV_REQUIRES(m_TimerLock);

private:
    // Clears the timer slot of each connection that closes; aborts the timers
    // of cleared pending operations.
    class CHrTimerObserver : public CBScpiMultichannelEventObserver {
    public:
        explicit CHrTimerObserver(CScpiCommandTemplates& owner) : m_Owner(owner) {}
        uint32_t GetEventMask() override
        {
            return MultichannelEvent_Disconnect | MultichannelEvent_PendingOperationsCleared;
        }
        void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info, const char* pDisplayName) override;
        void PendingOperationsCleared(uint32_t remotePath, uint32_t subInstrument,
                                      const std::vector<uint64_t>& operations) override;

    private:
        CScpiCommandTemplates& m_Owner;
    };

    // Starts a wait of delayMs on a pool thread (0: a pending operation that
    // completes at once).
    int32_t StartHrTimer(CCommandExecutionData& data, uint32_t delayMs);
    // The counter now; false when unreadable.
    bool ReadHrTimerCounter(int64_t* pValue);

    // Aborts the running timers of a remote path whose operation is in ids.
    void AbortHrTimers(uint32_t remotePath, const std::vector<uint64_t>& ids);
    // A run object leaves the list before it removes its pending operation.
    void ForgetHrTimer(CSystemTimeHrtimerRunObject* pTimer);

    CMutex m_TimerLock;
    int64_t m_iPerformanceFrequency QV_GUARDED_BY(m_TimerLock);
    PerformanceCounter m_pCounter QV_GUARDED_BY(m_TimerLock);
    std::vector<SHrTimerSlot> m_aTimerSlots QV_GUARDED_BY(m_TimerLock);
    // Timers whose wait has not ended. Order: m_RunningLock, then the
    // session's pending-operation lock (AddPendingOperation runs under it).
    CMutex m_RunningLock;
    std::vector<CSystemTimeHrtimerRunObject*> m_aRunningTimers QV_GUARDED_BY(m_RunningLock);
    CHrTimerObserver m_HrTimerObserver{*this};
    bool m_bHrTimerObserverRegistered = false;  // the sink's connect / disconnect steps only
};

}  // namespace QvOrvane
