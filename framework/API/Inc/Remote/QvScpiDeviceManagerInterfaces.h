#pragma once
// Interfaces of the SCPI device manager (administration of connections,
// parsers and command sets, per-instrument status, remote control, instrument
// locking, parser-language settings, traces) and of the command kernels. Slots
// that no caller outside the device manager relies on are left to it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvInterfaceBase.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"
#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

class CObjectDataReferenceBase;
class CQVScpiManager;
class CQvEvent;
class IQVScpiChannel;
class IQVScpiExecutionSink;
class IQVScpiMultichannelEventObserver;
class IQVScpiParser;

// The process's role: the device manager's "IsMainApplication" and
// "ChildInstance". A process without a device manager is a main application.
struct SProcessRole {
    bool m_bIsMainApplication = true;
    int32_t m_iChildInstance = 0;
};

// The device manager's administrative entry: connections, observers,
// parsers, command sets, error texts, remote operation and channels.
// Thread-safe; Connect and Disconnect come from channel threads, the
// registrations from the lifecycle thread. Null channels, parsers and texts
// are fatal reports.
class IQVScpiMultichannelAdministration : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelAdministration;

    // slot 0: assigns a remote path and an SCPI manager, whose channel
    // management calls the channel's SetRemotePath before this returns; false
    // when the connection is refused. info.m_iRemotePath is filled in.
    virtual bool Connect(IQVScpiChannel* pChannel, SConnectionInfo& info) = 0;
    // slot 1: drops the connection from the list and its instrument locks.
    virtual void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info) = 0;
    // slot 2: hands the observer a new random id.
    virtual void RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) = 0;
    // slot 3: returns once no notification of the observer runs.
    virtual void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) = 0;
    // slot 4: true also when the name was refused (reported).
    virtual bool RegisterParser(IQVScpiParser* pParser, const char* csName, int32_t ParserType, bool bActive) = 0;
    // slot 5
    virtual void UnregisterParser(const char* csName) = 0;
    // slot 6: a nonzero parser type registers a switchable set, 0 an always
    // active one; a name already registered is reported and ignored (true).
    // The default header (may be null) is stored upper-cased.
    virtual bool RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize, const void* pParserTree,
                                const char* csName, int32_t ParserType, bool bActive, bool bScpiParser, bool bHpParser,
                                const char* pDefaultHeader) = 0;
    // slot 7
    virtual void UnregisterCmdSet(const char* csName) = 0;
    // slot 8: errors of the code are queued as queueCode with the text; a
    // second registration replaces the first. A null or empty text is fatal.
    virtual void RegisterErrorText(int16_t code, int16_t queueCode, const char* csErrorText) = 0;
    // slot 9
    virtual void UnregisterErrorText(int16_t code) = 0;
    // slot 10: the registered text, else the standard one, else empty.
    virtual std::string GetErrorText(int16_t code) = 0;
    // slots 11, 12: idempotent.
    virtual void StartRemoteOperation() = 0;
    virtual void StopRemoteOperation() = 0;
    // slot 13: opened at once while remote operation runs.
    virtual bool RegisterExternalChannel(IQVScpiChannel* pChannel) = 0;
    // slot 14: closed first while remote operation runs.
    virtual void UnregisterExternalChannel(IQVScpiChannel* pChannel) = 0;
    // slot 15: the first channel whose connection name equals csName.
    virtual bool FindExternalChannel(const char* csName, CInterfacePtr<IQVScpiChannel>& channel) = 0;
    // slot 16
    virtual bool FindParser(const char* csName, IQVScpiParser** ppParser) = 0;
    // slot 17
    virtual bool FindCmdSetExecutionSink(const char* csName, IQVScpiExecutionSink** ppSink) = 0;
    // slot 18: in registration order.
    virtual void GetExternalChannels(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) = 0;
    // slots 19, 20: 0 while remote operation is stopped.
    virtual bool HasConnections() = 0;
    virtual uint64_t GetConnectionCount() = 0;
    // slot 21: "VirtualInstrumentBoundary"
    virtual int32_t GetVirtualInstrumentBoundary() = 0;
    // slots 22, 23
    virtual void GetChildInstanceSettings(SProcessRole& settings) = 0;
    virtual bool SetChildInstanceSettings(const SProcessRole& settings) = 0;

protected:
    ~IQVScpiMultichannelAdministration() = default;
};

// The device manager's door for code that is not an SCPI manager: the parts
// of the manager of a remote path, the manager lists, per-instrument device
// clear, trigger and errors, the device-wide pending operations, the option
// list and a few settings. Thread-safe. The shared pointers share the
// ownership of the whole manager and are empty for a remote path without an
// active manager; sub-instrument 0xFFFFFFFF means all.
class IQVScpiMultichannelFunctionality : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelFunctionality;

    // slot 0: blocks until no global operation is registered (Done), the remote
    // path's device clear (Aborted) or its manager stops (Stopping); Aborted at
    // once without an active manager (QvGlobalOperations_*, QvScpiResultCodes.h).
    virtual int32_t WaitForGlobalOperations(uint32_t remotePath) = 0;
    // slots 1 to 3: tokens count down from 0xFFFFFFFFFFFFFFFF.
    virtual void AddGlobalOperation(uint64_t* pToken) = 0;
    virtual void RemoveGlobalOperation(uint64_t token) = 0;
    virtual void ClearGlobalOperations() = 0;
    // slots 4 to 6: every active manager of the sub-instrument.
    virtual void DeviceClearInstrument(uint32_t subInstrument, bool bImmediate) = 0;
    virtual void TriggerInstrument(uint32_t subInstrument, bool bImmediate) = 0;
    virtual void AddErrorForInstrument(uint32_t subInstrument, int16_t code, const char* pText, bool bNotify) = 0;
    // slots 7 to 13
    virtual std::shared_ptr<IQVScpiStatusManagement> GetStatusManagement(uint32_t remotePath) = 0;
    virtual std::shared_ptr<IQVScpiErrorManagement> GetErrorManagement(uint32_t remotePath) = 0;
    virtual std::shared_ptr<IQVScpiDeviceManagement> GetDeviceManagement(uint32_t remotePath) = 0;
    virtual std::shared_ptr<CObjectDataReferenceBase> GetManagerObjectData(uint32_t remotePath) = 0;
    virtual std::shared_ptr<CQVScpiManager> GetManager(uint32_t remotePath) = 0;
    virtual std::shared_ptr<IQVScpiSubsystemFormat> GetSubsystemFormat(uint32_t remotePath) = 0;
    virtual std::shared_ptr<IQVScpiTraceManagement> GetTraceManagement(uint32_t remotePath) = 0;
    // slots 14 to 16: in remote-path order (all managers: any fixed order).
    virtual void GetActiveManagers(std::vector<std::shared_ptr<IQVInterfaceBase>>& managers) = 0;
    virtual void GetAllManagers(std::vector<std::shared_ptr<IQVInterfaceBase>>& managers) = 0;
    virtual void GetActiveManagersOfInstrument(uint32_t subInstrument,
                                               std::vector<std::shared_ptr<IQVInterfaceBase>>& managers) = 0;
    // slots 17 to 19: comma-separated option names per id; the sorted text
    // joins all names in natural order (Inst2 before Inst10).
    virtual bool SetOptionList(const QvUuid& id, const char* pText) = 0;
    virtual bool RemoveOptionList(const QvUuid& id) = 0;
    virtual std::string GetSortedOptions(std::string& text) = 0;
    // slots 20, 21
    virtual bool SetSwitch(bool bOn) = 0;
    virtual bool GetSwitch() = 0;
    // slot 22: pushes a changed value to the HiSLIP server and every channel.
    virtual bool SetIPv6Enabled(bool bEnabled) = 0;
    // slot 23: the device manager's "EnableIPv6"
    virtual bool IsIPv6Enabled() = 0;
    // slot 24: the distinct non-empty address texts of the channels.
    virtual bool GetChannelTexts(std::vector<std::string>& texts) = 0;
    // slots 25, 26: the process-wide switch that keeps a repeated error out
    // of the error queues.
    virtual void SetSuppressRepeatedErrors(bool bOn) = 0;
    virtual bool GetSuppressRepeatedErrors() = 0;
    // The device manager's "EnableRemoteDiagnoseMode"; false for one without it.
    virtual bool IsRemoteDiagnoseModeEnabled() { return false; }

protected:
    ~IQVScpiMultichannelFunctionality() = default;
};

// The device-wide status-register records, which every SCPI manager builds
// its registers from. Names are compared byte for byte; sub-instrument
// 0xFFFFFFFF means every one that has an active manager.
class IQVScpiMultichannelStatusManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelStatusManagement;
    static constexpr uint32_t AllSubInstruments = 0xFFFFFFFFu;

    // slots 0 to 2: false when the name exists or the bit in the parent is
    // taken (a root register needs bit -1); the register is made in every
    // manager, also in one made later.
    virtual bool AddRegister(const char* pName, const char* pParentName, int32_t bit, bool bEnableAll,
                             bool bParentUpdate) = 0;
    virtual bool AddConditionRegister(const char* pName, const char* pParentName, int32_t bit, bool bParentUpdate) = 0;
    // An existing register of another kind gains its extended part.
    virtual bool AddExtendedRegister(const char* pName, const char* pParentName, int32_t bit, bool bParentUpdate) = 0;
    // slot 3: the register and its descendants, from the list and every manager
    virtual void RemoveRegister(const char* pName) = 0;
    // slot 4
    virtual bool RegisterExists(const char* pName) = 0;
    // slot 5: false unless the register has an extended part
    virtual bool ConfigureExtendedRegister(const char* pName, const std::vector<uint32_t>& instrumentBitMap,
                                           uint32_t parentRow, uint32_t mode) = 0;
    // slots 6 to 8: false for an unknown name; otherwise the AND of the
    // managers' answers (true when no manager is concerned)
    virtual bool SetConditionBit(uint32_t subInstrument, const char* pName, uint32_t bit, bool bSet) = 0;
    virtual bool ModifyCondition(uint32_t subInstrument, const char* pName, uint16_t mask, uint16_t value) = 0;
    virtual bool PulseCondition(uint32_t subInstrument, const char* pName, uint16_t mask) = 0;

protected:
    ~IQVScpiMultichannelStatusManagement() = default;
};

// The device-wide remote/local state (IEEE 488.1 remote, local lockout, the
// channels that assert remote enable, display update). Thread-safe; every
// change is told to the trace sinks, the observers and, on going local, the
// connections.
class IQVScpiRemoteControl : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiRemoteControl;

    // slot 0: true when the instrument is (now) local.
    virtual bool RequestLocal() = 0;
    // slot 1: a channel (its identity as key) asserts or releases remote enable.
    virtual void SetRemoteHolder(uint32_t remotePath, uint64_t holderKey, bool bRemoteEnabled) = 0;
    // slot 2
    virtual void GoToLocal(uint32_t remotePath, bool bTellChannels) = 0;
    // slot 3
    virtual void GoToRemote(uint32_t remotePath) = 0;
    // slot 4
    virtual void SetLLO(uint32_t remotePath, bool bLocalLockout) = 0;
    // slot 5
    virtual void GetState(bool* pRemote, bool* pLocalLockout) = 0;
    // slot 6
    virtual void SetDisplayUpdate(bool bOn) = 0;
    // slot 7
    virtual bool GetDisplayUpdate() = 0;

protected:
    ~IQVScpiRemoteControl() = default;
};

// ---- Instrument locking -------------------------------------------------

// Bits of a lock source's type; a request names one of 1 and 2, checks and
// removals that mean any lock of the identity use 255.
inline constexpr int32_t QvLockSourceType_Protocol = 1;
inline constexpr int32_t QvLockSourceType_ScpiCommand = 2;
inline constexpr int32_t QvLockSourceType_Any = 255;

// Who asks: the identity (a HiSLIP client connection for protocol locks, the
// requesting connection's channel for command locks) and a type bit set. Two
// sources match when the identity is not null, the identities are equal and
// the types share a bit.
struct SQvLockSource {
    IQVInterfaceBase* m_pSource = nullptr;
    int32_t m_iSourceType = 0;
};

enum EScpiInstrumentLockingResult : uint32_t {
    SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED = 0,
    SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED = 1,
    SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED = 2,
    SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT = 3,
    SCPI_INSTRUMENT_LOCKING_RESULT_ABORTED = 4,
    SCPI_INSTRUMENT_LOCKING_RESULT_DISCONNECTED = 5,
    SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED = 6,
    SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED = 7,
    SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_EXCLUSIVE_RELEASED = 8,
    SCPI_INSTRUMENT_LOCKING_RESULT_ALREADY_RELEASED = 10,
};

// The locks of an instrument, or what one source holds of them.
enum EScpiInstrumentLockingState : uint32_t {
    SCPI_INSTRUMENT_LOCKING_STATE_UNDEFINED = 0,  // instrument out of range
    SCPI_INSTRUMENT_LOCKING_STATE_NONE = 1,
    SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE = 2,
    SCPI_INSTRUMENT_LOCKING_STATE_SHARED = 3,
    SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED = 4,
};

// The holders of one instrument's locks as one source sees them (GetLockInfo).
struct SQvLockInfo {
    uint32_t m_iInstrument = 0;
    // 1 when the exclusive owner holds no shared lock of its own.
    uint64_t m_nExclusiveOnly = 0;
    // Shared owners other than the exclusive owner.
    uint64_t m_nSharedOnly = 0;
    // 1 when the exclusive owner also holds a shared lock.
    uint64_t m_nExclusiveAndShared = 0;
    // Distinct owners.
    uint64_t m_nTotal = 0;
    // What the asking source holds (EScpiInstrumentLockingState 1 to 4).
    uint32_t m_eOwnState = SCPI_INSTRUMENT_LOCKING_STATE_NONE;
    std::string m_sLockString;
    // "\"NONE\"", the exclusive owner's name in quotes, or the shared owners'
    // distinct names in quotes joined by ",".
    std::string m_sHolderNames;
    // "\"NONE\"", the exclusive owner's detailed name, or the shared owners'
    // detailed names joined by ",".
    std::string m_sHolderNamesDetailed;
};

// The shared and exclusive locks of every instrument (VISA and HiSLIP model).
// Thread-safe; AquireLock blocks its caller for up to the time-out, the
// queued requests (slots 11 to 13) never block.
class IQVScpiInstrumentLocking : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiInstrumentLocking;

    // slot 0: returns once the request is decided; *pResult says how. A time-out
    // of -1 waits without limit; the three events belong to the requester. Texts
    // may be null (empty).
    virtual void AquireLock(uint32_t iInstrument, int32_t iTimeout, CQvEvent* hAbortHandle,
                            CQvEvent* hSourceDisconnectHandle, CQvEvent* hSourceUnlockedEvent, bool bSharedAccess,
                            const char* csLockString, const SQvLockSource& lockSource, const char* csLockSourceName,
                            const char* csLockSourceNameDetailed, uint32_t* pResult) = 0;
    // slot 1: true when one nesting level of the source's lock was released.
    virtual bool ReleaseLock(uint32_t iInstrument, bool bSharedAccess, const SQvLockSource& lockSource,
                             uint32_t* pResult) = 0;
    // slot 2: true when the source holds the lock; *ppPending then holds one
    // reference to an object whose last Release releases the lock.
    virtual bool ReleaseLockPending(uint32_t iInstrument, bool bSharedAccess, const SQvLockSource& lockSource,
                                    uint32_t* pResult, IQVInterfaceBase** ppPending) = 0;
    // slot 3: drops every lock of the source; false when out of range.
    virtual bool ReleaseAllLocks(uint32_t iInstrument, const SQvLockSource& lockSource, uint32_t* pResult) = 0;
    // slot 4: drops every lock of the identity on every instrument.
    virtual void RemoveLockSource(IQVInterfaceBase* pSource) = 0;
    // slot 5: the event to wait for before the source may act on the
    // instrument, or null when it is not locked out; false when out of range.
    virtual bool GetUnlockEvents(uint32_t iInstrument, const SQvLockSource& lockSource, CQvEvent** ppUnlockEvent) = 0;
    // slot 6: false (record untouched) when out of range.
    virtual bool GetLockInfo(uint32_t iInstrument, const SQvLockSource& lockSource, SQvLockInfo* pInfo) = 0;
    // slot 7: EScpiInstrumentLockingState; 0 and false when out of range.
    virtual bool PeekLockState(uint32_t iInstrument, uint32_t* pState) = 0;
    // slot 8: drops every lock of every instrument.
    virtual void ResetLock() = 0;
    // slot 9: false (and *pLockedOut false) when out of range.
    virtual bool IsLockedOut(uint32_t iInstrument, const SQvLockSource& lockSource, bool* pLockedOut) = 0;
    // slot 10: the locks of all instruments as XML.
    virtual void GetLockInfoXml(std::string& text) = 0;
    // slot 11: a request that never blocks its caller. Granted at once when it
    // can be (GRANTED, *pTicket 0); otherwise it joins the waiting requests in
    // arrival order (TIMEOUT, *pTicket its number) and pWaitEvent, which the
    // caller keeps alive until the request is granted or withdrawn, is set
    // whenever the request may be granted. REFUSED and UNDEFINED (*pTicket 0)
    // as for AquireLock.
    virtual void QueueLockRequest(uint32_t iInstrument, bool bSharedAccess, const char* csLockString,
                                  const SQvLockSource& lockSource, const char* csLockSourceName,
                                  const char* csLockSourceNameDetailed, CQvEvent* pWaitEvent, uint64_t* pTicket,
                                  uint32_t* pResult) = 0;
    // slot 12: tries a queued request again: GRANTED (the ticket is used up),
    // TIMEOUT (it waits on, its event reset) or REFUSED (the ticket is unknown:
    // withdrawn, its source gone or the records replaced).
    virtual void RetryLockRequest(uint64_t ticket, uint32_t* pResult) = 0;
    // slot 13: withdraws a queued request; an unknown ticket is ignored. The
    // request's event is not touched once this returns.
    virtual void CancelLockRequest(uint64_t ticket) = 0;
    // slot 14: a word that reads kSomeLockOwner while some instrument has an
    // owner; while it reads anything else, GetUnlockEvents answers a null
    // event for every instrument and source, and asking it is needed only
    // for its trace. Null when the implementation keeps no such word; it
    // lives as long as this object.
    static constexpr uint64_t kSomeLockOwner = UINT64_MAX;
    virtual const std::atomic<uint64_t>* GetFreeWord() { return nullptr; }

protected:
    ~IQVScpiInstrumentLocking() = default;
};

// ---- Parser-language settings -------------------------------------------

// Supplied with a language other than "SCPI"; called by the SCPI managers.
class IQVScpiLanguageHandler {
public:
    // slot 0: called before the event status register changes its condition;
    // true means the change was handled and the register keeps its condition.
    virtual bool EventStatusHook(uint32_t remotePath, uint32_t subInstrument, uint32_t mask, uint32_t value) = 0;
    // slot 1: a program message has been completed.
    virtual void MessageEnd(uint32_t remotePath, uint32_t instrument) = 0;

protected:
    ~IQVScpiLanguageHandler() = default;
};

// Query-interrupted detection modes; other values follow the default rule.
inline constexpr uint32_t QvQueryInterrupted_Default = 0;
inline constexpr uint32_t QvQueryInterrupted_Never = 1;
inline constexpr uint32_t QvQueryInterrupted_DisabledHp = 2;  // "eQIDisabledHp"

// The bits of the parser-language mode mask (IQVScpiParserLanguage::SetModeFlags, IsModeSet).
enum EParserMode : uint32_t {
    ParserMode_StringParameterMarks = 0x1,   // a string parameter marks the command's "_<n>" child
    ParserMode_UndefinedHeaderErrors = 0x2,  // some syntax errors are reported as -113
    ParserMode_ShortFormRetry = 0x4,         // character data is tried again in its short form
};

// The process-wide settings of how the parsers read program messages and how
// replies are given. Thread-safe: every getter may be called from any thread.
class IQVScpiParserLanguage : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParserLanguage;
    using Text = std::string;

    // slot 0: always true; the same name again changes nothing, "SCPI" sets the
    // SCPI values of the six others whatever is passed.
    virtual bool SetLanguage(const char* csName, bool bSeparateReplies, bool bChannelOptionEnable,
                             uint16_t channelOptionValue, uint32_t errorQueueStbBit, uint64_t hpBlockLength,
                             IQVScpiLanguageHandler* pHandler) = 0;
    // slot 1
    virtual bool IsScpi() = 0;
    // slot 2
    virtual Text GetLanguage() = 0;
    // slots 3 to 6
    virtual bool GetSeparateReplies() = 0;
    virtual bool GetChannelOptionEnable() = 0;
    virtual uint16_t GetChannelOptionValue() = 0;
    // The status-byte bit of a non-empty error queue outside SCPI mode.
    virtual uint32_t GetErrorQueueStbBit() = 0;
    // slot 7: length of the HP binary block whose length is not sent.
    virtual uint64_t GetHpBlockLength() = 0;
    // slot 8: null while the language is "SCPI".
    virtual IQVScpiLanguageHandler* GetLanguageHandler() = 0;
    // slots 9, 10 (option a): the HP parser gives a token that does not fit
    // back and goes on with the default suffix.
    virtual void SetUseDefaultSuffix(bool bOn) = 0;
    virtual bool GetUseDefaultSuffix() = 0;
    // slots 11, 12 (option b)
    virtual void SetDefaultSuffix(uint32_t value) = 0;
    virtual uint32_t GetDefaultSuffix() = 0;
    // slots 13, 14 (option c): two-byte block lengths come high byte first.
    virtual void SetBlockLengthHighFirst(bool bOn) = 0;
    virtual bool GetBlockLengthHighFirst() = 0;
    // slots 15, 16: outside SCPI mode a condition change first clears the
    // status byte and the parallel-poll register.
    virtual void SetClearStbOnChange(bool bOn) = 0;
    virtual bool GetClearStbOnChange() = 0;
    // slots 17, 18 (option e): at a message end the HP parser waits for one
    // more byte that continues the message.
    virtual void SetParameterContinuation(bool bOn) = 0;
    virtual bool GetParameterContinuation() = 0;
    // slots 19, 20 (option f): that wait in milliseconds.
    virtual void SetParameterContinuationWait(uint32_t milliseconds) = 0;
    virtual uint32_t GetParameterContinuationWait() = 0;
    // slots 21, 22 (option g)
    virtual void SetHpCommandContinuation(bool bOn) = 0;
    virtual bool GetHpCommandContinuation() = 0;
    // slots 23, 24 (HP text): the getter answers a copy.
    virtual void SetHpTerminators(const char* csText) = 0;
    virtual Text GetHpTerminators() = 0;
    // slots 25, 26: flagged characters; the getter lists each once in
    // ascending byte order.
    virtual void SetCharacterSet(const char* csText) = 0;
    virtual Text GetCharacterSet() = 0;
    // slots 27, 28 (numeric pair)
    virtual void SetHpReadWaits(uint32_t headerWait, uint32_t parameterWait) = 0;
    virtual void GetHpReadWaits(uint32_t* pHeaderWait, uint32_t* pParameterWait) = 0;
    // slots 29, 30 (option h): the SCPI parser's relaxed header syntax.
    virtual void SetRelaxedSyntax(bool bOn) = 0;
    virtual bool GetRelaxedSyntax() = 0;
    // slots 31, 32 (option i): white space and LF after a terminator are consumed.
    virtual void SetConsumeTrailingWhiteSpace(bool bOn) = 0;
    virtual bool GetConsumeTrailingWhiteSpace() = 0;
    // slots 33, 34 (option j): block data is streamed while the command executes.
    virtual void SetStreamBlockData(bool bOn) = 0;
    virtual bool GetStreamBlockData() = 0;
    // slots 35, 36 (option k): any abbreviation of a long mnemonic is accepted.
    virtual void SetAbbreviation(bool bOn) = 0;
    virtual bool GetAbbreviation() = 0;
    // slots 37, 38: QvQueryInterrupted_*; the setter broadcasts the channel settings.
    virtual void SetQueryInterruptedMode(uint32_t mode) = 0;
    virtual uint32_t GetQueryInterruptedMode() = 0;
    // slots 39, 40 (option l): the fallback parser retries an undefined header
    // with the header path cut before its last ':'.
    virtual void SetOptionL(bool bOn) = 0;
    virtual bool GetOptionL() = 0;
    // slots 41, 42: *CLS clears the pending operations.
    virtual void SetClsClearsPendingOps(bool bOn) = 0;
    virtual bool GetClsClearsPendingOps() = 0;
    // slots 43 to 46: the setters broadcast the channel settings.
    virtual void SetChannelOptionFlag(uint8_t value) = 0;
    virtual uint8_t GetChannelOptionFlag() = 0;
    virtual void SetChannelOptionText(const char* csText) = 0;
    virtual Text GetChannelOptionText() = 0;
    // slots 47, 48: the mode flags word; true when any bit of the mask is set.
    virtual void SetModeFlags(uint32_t mask, bool bSet) = 0;
    virtual bool IsModeSet(uint32_t mask) = 0;

protected:
    ~IQVScpiParserLanguage() = default;
};

// ---- Trace configuration and notifications ------------------------------

class IQVScpiTraceNotificationSink;

// Registration of trace sinks. Sinks are not reference counted: their owner
// unregisters them before destroying them.
class IQVScpiTraceConfiguration : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiTraceConfiguration;

    // slot 0: false when the sink was registered already (its cookie and
    // configuration are taken anew).
    virtual bool RegisterTraceSink(IQVScpiTraceNotificationSink* pSink, uint32_t cookie) = 0;
    // slot 1
    virtual bool UnregisterTraceSink(IQVScpiTraceNotificationSink* pSink) = 0;
    // slot 2: reads the sink's configuration again.
    virtual bool UpdateTraceSink(IQVScpiTraceNotificationSink* pSink) = 0;

protected:
    ~IQVScpiTraceConfiguration() = default;
};

// Trace records: the sender builds one on its stack with m_pTimeStamp null;
// the hub points it at the 23-character UTC stamp "YYYY-MM-DDThh:mm:ss:mmm"
// for the length of the call. Texts are the sender's and live as long as the call.
struct SQvTraceInput {
    const char* m_pTimeStamp = nullptr;
    bool m_bMessageComplete = false;
    uint32_t m_iInstrument = 0;
    const char* m_pChannelAddress = nullptr;
    uint64_t m_nByteCount = 0;
    const char* m_pData = nullptr;
};

struct SQvTraceOutput {
    const char* m_pTimeStamp = nullptr;
    bool m_bEnd = false;
    uint32_t m_iInstrument = 0;
    const char* m_pChannelAddress = nullptr;
    uint64_t m_nByteCount = 0;
    const char* m_pData = nullptr;
};

struct SQvTraceError {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pChannelAddress = nullptr;
    int32_t m_iErrorNumber = 0;
    const char* m_pErrorText = nullptr;
    const char* m_pInfoText = nullptr;
    bool m_bFlag = false;
};

// Triggers ("unknown" address without a channel).
struct SQvTraceTrigger {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pChannelAddress = nullptr;
};

struct SQvTraceDeviceClear {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pChannelAddress = nullptr;
    const char* m_pKind = nullptr;  // "DCIS" or "DCAS"
};

struct SQvTraceStatus {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pRegisterName = nullptr;  // "STB", "SRE", "PPECond", "PPE", "ESR"
    uint32_t m_nValue = 0;
};

struct SQvTraceConnection {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pConnectionInfo = nullptr;
    const char* m_pState = nullptr;  // "Connection_Active" or "Connection_Broken"
};

struct SQvTraceParser {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pParserName = nullptr;
};

// Remote/local changes, lock notifications and the categories that nothing sends.
struct SQvTraceText {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pText = nullptr;
};

struct SQvCommandTiming {
    const char* m_pTimeStamp = nullptr;
    uint32_t m_iInstrument = 0;
    const char* m_pCommandText = nullptr;
    double m_dElapsedMs = 0.0;
};

// Trace categories (distribution lists 1 to 14; byte 0 of a configuration
// enables the sink as a whole).
inline constexpr uint32_t QvTraceCategoryCount = 15;

// A trace sink, and the hub that the framework's code notifies (id -937; no
// IQVInterfaceBase base: the hub's object answers the id through its other
// interfaces). Every notification is delivered with the trace lock held: a
// sink must return at once and must not wait for another thread that notifies.
class IQVScpiTraceNotificationSink {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiTraceNotificationSink;

    virtual void TraceInput(uint32_t cookie, SQvTraceInput* pRecord) = 0;               // slot 0, category 1
    virtual void TraceOutput(uint32_t cookie, SQvTraceOutput* pRecord) = 0;             // slot 1, category 2
    virtual void TraceError(uint32_t cookie, SQvTraceError* pRecord) = 0;               // slot 2, category 3
    virtual void TraceTrigger(uint32_t cookie, SQvTraceTrigger* pRecord) = 0;           // slot 3, category 4
    virtual void TraceDeviceClear(uint32_t cookie, SQvTraceDeviceClear* pRecord) = 0;   // slot 4, category 5
    virtual void TraceStatus(uint32_t cookie, SQvTraceStatus* pRecord) = 0;             // slot 5, category 6
    virtual void TraceConnection(uint32_t cookie, SQvTraceConnection* pRecord) = 0;     // slot 6, category 7
    virtual void TraceParser(uint32_t cookie, SQvTraceParser* pRecord) = 0;             // slot 7, category 9
    virtual void TraceCategory10(uint32_t cookie, SQvTraceText* pRecord) = 0;           // slot 8, category 10
    virtual void TraceCategory11(uint32_t cookie, SQvTraceText* pRecord) = 0;           // slot 9, category 11
    virtual void TraceRemoteLocal(uint32_t cookie, SQvTraceText* pRecord) = 0;          // slot 10, category 8
    virtual void TraceCommandExecuted(uint32_t cookie, SQvCommandTiming* pRecord) = 0;  // slot 11, category 12
    virtual void TraceLocking(uint32_t cookie, SQvTraceText* pRecord) = 0;              // slot 12, category 13
    virtual void TraceCategory14(uint32_t cookie, SQvTraceText* pRecord) = 0;           // slot 13, category 14
    virtual void TraceCategory14Second(uint32_t cookie, SQvTraceText* pRecord) = 0;     // slot 14, category 14
    // slot 15: byte 0 enables the sink, byte k wants category k.
    virtual void GetScpiTraceConfiguration(uint8_t (&configuration)[QvTraceCategoryCount]) = 0;

protected:
    ~IQVScpiTraceNotificationSink() = default;
};

class IQVScpiKernel4882 : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiKernel4882;
    using Text = QvUtilityLib::CQvStringEx<64>;

    // slot 0: the *IDN? template (exactly three commas); false when refused,
    // the text is kept as the template property nevertheless.
    virtual bool SetIdnTemplate(const char* pTemplate) = 0;
    // slot 1: the template as last set (never the expanded text).
    virtual bool GetIdnTemplate(Text& text) = 0;
    // slot 2: a text *IDN? answers verbatim.
    virtual bool SetIdnResponse(const char* pResponse) = 0;
    // slot 3: the identification with its placeholders filled.
    virtual bool GetIdnResponse(Text& text) = 0;
    // slot 4: *RST for the session of the remote path; the completion code.
    virtual int32_t ExecuteRst(uint32_t remotePath) = 0;

protected:
    ~IQVScpiKernel4882() = default;
};

class IQVScpiMultichannelParser : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiMultichannelParser;

    // slot 0
    virtual IQVScpiParser* CreateParserClone(uint32_t remotePath) = 0;
    // slot 1
    virtual void ReleaseParserClone(IQVScpiParser* pClone) = 0;

protected:
    ~IQVScpiMultichannelParser() = default;
};

}  // namespace QvOrvane
