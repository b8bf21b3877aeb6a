// The lock, device-selection, remote/local, device-id and version templates
// of CScpiCommandTemplates.
#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "QvInterfacePtr.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiCommandTemplates.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvUuid.h"

namespace QvOrvane {

namespace {

using Data = CCommandExecutionData;

constexpr int16_t kDataTypeError = -104;
constexpr int16_t kInvalidCharacterData = -141;
constexpr int16_t kDataOutOfRange = -222;
constexpr int16_t kIllegalParameterValue = -224;
// The stored form of an unlimited lock time-out; LockTimeout sets it for INFinite and writes it
// back as INF.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr const char kSessionHasLocks[] = "*DEV not allowed if session has locks!";

// Looked up anew on each call and not cached. The result can be null, which the callers test.
IQVScpiInstrumentLocking* LockingAtRoot()
{
    return QvQueryInterface<IQVScpiInstrumentLocking>(
        QvGetRegisteredInterface(nullptr, QvIID_IQVScpiInstrumentLocking));
}

// The client whose message the command belongs to, from its execution
// context; the result holds one reference.
CInterfacePtr<IQVScpiChannel> CurrentChannel(Data& data)
{
    return CInterfacePtr<IQVScpiChannel>(data.GetCommandClient());
}

// A lock source is the pair of channel and source type. The type matters: the lock commands ask as
// ScpiCommand, while DeviceSetting asks as Any.
SQvLockSource LockSourceOf(IQVScpiChannel* pChannel, int32_t type)
{
    SQvLockSource source;
    source.m_pSource = static_cast<IQVInterfaceBase*>(pChannel);
    source.m_iSourceType = type;
    return source;
}

// What a lock command works on: the locking, the session's sub-instrument and
// its channel as a command-lock source.
struct SLockContext {
    IQVScpiInstrumentLocking* m_pLocking = nullptr;
    IQVScpiDeviceManagement* m_pDevice = nullptr;
    // m_Source is built from this channel's pointer, so the reference has to last as long as the
    // context is in use.
    CInterfacePtr<IQVScpiChannel> m_Channel;
    uint32_t m_iInstrument = 0;
    SQvLockSource m_Source;
};

// 0 with the context filled, or ErrorRecorded with -200 recorded when a part is missing.
int32_t GetLockContext(Data& data, SLockContext& context)
{
    context.m_pLocking = LockingAtRoot();
    context.m_pDevice = data.GetDeviceManagement();
    context.m_Channel = CurrentChannel(data);
    // Tested together before the first use, so later code may use all three members without a test
    // of its own.
    if (context.m_pLocking == nullptr || context.m_pDevice == nullptr || context.m_Channel.Get() == nullptr) {
        return data.SetExecutionError();
    }
    context.m_iInstrument = context.m_pDevice->GetInstrument();
    context.m_Source = LockSourceOf(context.m_Channel.Get(), QvLockSourceType_ScpiCommand);
    return Data::Done;
}

// The lock context of the current channel and its lock state.
int32_t GetLockInfo(Data& data, SLockContext& context, SQvLockInfo& info)
{
    const int32_t result = GetLockContext(data, context);
    if (result != Data::Done) {
        return result;
    }
    // On false the contents of info are not used; the callers see an execution error instead of an
    // empty lock state.
    if (!context.m_pLocking->GetLockInfo(context.m_iInstrument, context.m_Source, &info)) {
        return data.SetExecutionError();
    }
    return Data::Done;
}

int32_t WriteText(Data& data, const std::string& text)
{
    // A complete value: the unit ends, so an empty text is an empty value.
    return data.WriteRawValue(text.c_str(), text.size(), true);
}

// True when parameter index is character data (a keyword of the tree's list
// or a numeric keyword); false for any other kind.
bool IsKeyword(Data& data, uint64_t index)
{
    uint32_t type = 0;
    return data.GetParameterType(&type, index) == Data::Done &&
           (type == ScpiParameter_Keyword || type == ScpiParameter_NumericKeyword);
}

// A new lock string: a random version-4 GUID in braces (38 characters). The
// bytes come from the kernel's random source, so that no lock string tells
// anything about the next one. False when the source fails.
bool NewLockString(std::string& text)
{
    QvUuid guid;
    auto* pBytes = reinterpret_cast<unsigned char*>(&guid);
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from the last filled byte until the whole GUID is random.
    while (filled < sizeof guid) {
        const ssize_t got = getrandom(pBytes + filled, sizeof guid - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    // The version and variant bits overwrite random ones: a Data3 of 0xABCD becomes 0x4BCD, a
    // first Data4 byte of 0xFF becomes 0xBF.
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFFu) | 0x4000u);   // version 4
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3Fu) | 0x80u);  // RFC 4122 variant
    // Room for the 36 characters without a terminator, which is why the text is appended with an
    // explicit length.
    char inner[36];
    UuidToText(guid, inner);
    text.assign("{");
    text.append(inner, sizeof inner);
    text.push_back('}');
    return true;
}

// The time-out parameter of a lock request; absent: 0 (no waiting).
int32_t ReadRequestTimeout(Data& data, uint64_t index, int32_t* pTimeout)
{
    *pTimeout = 0;
    if (data.GetParameterCount() <= index) {
        return Data::Done;
    }
    uint32_t type = 0;
    int32_t result = data.GetParameterType(&type, index);
    if (result != Data::Done) {
        return result;
    }
    if (type == ScpiParameter_Keyword || type == ScpiParameter_NumericKeyword) {
        std::string keyword;
        result = data.GetCharacterDataParameter(keyword, index);
        if (result != Data::Done) {
            return result;
        }
        // The comparison is exact, so any other keyword gets -141.
        if (keyword != "INFinite") {
            return data.SetScpiError(kInvalidCharacterData);
        }
        *pTimeout = -1;  // the locking waits without limit
        return Data::Done;
    }
    if (type != ScpiParameter_Numeric) {
        return data.SetScpiError(kDataTypeError);
    }
    int32_t value = 0;
    result = data.GetInt32Parameter(&value, index);
    if (result != Data::Done) {
        return result;
    }
    // The value -1 means "no limit" inside this code. Refusing negative numbers keeps a client
    // that sends -1 from getting an endless wait; INFinite is the only way to ask for one.
    if (value < 0) {
        return data.SetScpiError(kDataOutOfRange);
    }
    *pTimeout = value;
    return Data::Done;
}

// SYSTem:LOCK:REQuest[:EXCLusive]? [t] and SYSTem:LOCK:REQuest:SHARed? name[,t].
int32_t RequestLock(Data& data, bool bShared)
{
    // A request ends in an answer, an error or QvScpiParser_LockParked, which means that nothing
    // has been answered yet. A parked request passes through this function again from the top, so
    // the steps before the locking is asked must bear repeating; the device's ticket tells a later
    // pass from a first one.
    if (!data.IsQuery()) {
        return Data::Done;
    }
    std::string lockString;
    int32_t result = Data::Done;
    if (bShared) {
        result = data.GetStringParameter(lockString, 0);
        if (result != Data::Done) {
            return result;
        }
    }
    int32_t timeout = 0;
    // The shared form has its lock string at index 0, so its time-out sits at index 1.
    result = ReadRequestTimeout(data, bShared ? 1 : 0, &timeout);
    if (result != Data::Done) {
        return result;
    }
    SLockContext context;
    result = GetLockContext(data, context);
    if (result != Data::Done) {
        return result;
    }
    // Both events are handed to AquireLock, which may wait, so a request without them is refused
    // before anything is queued.
    CQvEvent* pAbort = context.m_pDevice->GetDeviceClearEvent();
    CQvEvent* pStop = context.m_pDevice->GetStopEvent();
    if (pAbort == nullptr || pStop == nullptr) {
        return data.SetExecutionError();
    }
    // An empty name asks for a lock under a fresh string. A repeated pass may make another one,
    // but RetryLockRequest takes only the ticket, so the string given when the request was queued
    // is the one that counts.
    if (bShared && lockString.empty() && !NewLockString(lockString)) {
        return data.SetExecutionErrorText("No lock string available");
    }
    IQVScpiDeviceManagement& device = *context.m_pDevice;
    // A request without a time-out waits for the others' messages at most
    // as long as a locked-out command waits for the lock.
    const uint32_t deferMs = timeout < 0    ? CQvEvent::Infinite
                             : timeout == 0 ? device.GetLockTimeout()
                                            : static_cast<uint32_t>(timeout);
    // The deferral comes before the locking is asked. Its limit follows from the time-out: -1
    // waits without limit, 0 takes the device's lock time-out and 500 waits 500 ms.
    switch (device.DeferLockRequest(deferMs)) {
    case ELockDeferral::Parked: return QvScpiParser_LockParked;
    case ELockDeferral::Expired:
        // An earlier pass may have queued this request. It has to be withdrawn before the client
        // is told false, or the locking could still grant a lock that the client believes it did
        // not get.
        if (const uint64_t queued = device.GetLockRequestTicket(); queued != 0) {
            context.m_pLocking->CancelLockRequest(queued);
        }
        device.EndLockRequest();
        return data.WriteBoolean(false);
    case ELockDeferral::Proceed: break;
    }
    SConnectionInfo info;
    context.m_Channel->GetConnectionInfo(info);
    uint32_t outcome = SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED;
    // Parking is only for a request that may wait. With a time-out of 0, or in Wait mode,
    // AquireLock below does the whole job in one call.
    if (timeout != 0 && device.GetLockWaitMode() != ELockWaitMode::Wait) {
        // The input thread serves the other connections too: the request
        // waits in its connection (the unit parked), never on the thread.
        IQVScpiInstrumentLocking& locking = *context.m_pLocking;
        uint64_t ticket = device.GetLockRequestTicket();
        // With a ticket the queued request is tried again instead of being queued twice. Without
        // ticket and without event nothing is asked, and the outcome stays UNDEFINED, which ends
        // as an execution error.
        if (ticket != 0) {
            locking.RetryLockRequest(ticket, &outcome);
        } else if (CQvEvent* pWait = device.GetLockRequestEvent()) {
            locking.QueueLockRequest(context.m_iInstrument, bShared, lockString.c_str(), context.m_Source,
                                     info.m_sProtocol.c_str(), info.m_sInterface.c_str(), pWait, &ticket, &outcome);
        }
        // Only a time-out that has a ticket is still open; a grant or any other outcome is final.
        const bool waits = outcome == SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT && ticket != 0;
        // Expiry is tested first, so a request whose time has passed is not parked again. If
        // parking fails, control falls through to the cancel and the client gets its answer now.
        if (waits && !device.IsLockRequestExpired() &&
            device.ParkLockRequest(ticket, timeout < 0 ? CQvEvent::Infinite : static_cast<uint32_t>(timeout))) {
            return QvScpiParser_LockParked;
        }
        if (waits) {
            // Its time-out passed, or it cannot wait aside: it is answered now.
            locking.CancelLockRequest(ticket);
        }
        // Closes the request on the device before the answer, whatever the outcome; only a parked
        // request skips this.
        device.EndLockRequest();
        if (outcome == SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED) {
            return data.SetExecutionError();
        }
        return data.WriteBoolean(outcome == SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
    }
    // A null unlocked event is replaced by one of the locking's own.
    context.m_pLocking->AquireLock(context.m_iInstrument, timeout, pAbort, pStop, info.m_pConnectionEvent, bShared,
                                   lockString.c_str(), context.m_Source, info.m_sProtocol.c_str(),
                                   info.m_sInterface.c_str(), &outcome);
    // UNDEFINED is the value set before the call, so it means that the locking reached no
    // decision. A refusal or a time-out is a normal answer and is written as false.
    if (outcome == SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED) {
        return data.SetExecutionError();
    }
    return data.WriteBoolean(outcome == SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
}

// SYSTem:LOCK:OWNer[:DETailed]?
int32_t LockOwners(Data& data, bool bDetailed)
{
    SLockContext context;
    SQvLockInfo info;
    int32_t result = GetLockInfo(data, context, info);
    if (result != Data::Done) {
        return result;
    }
    // Both forms take their text from the same lock information. With no holder names the answer
    // is an empty value, not an error.
    return WriteText(data, bDetailed ? info.m_sHolderNamesDetailed : info.m_sHolderNames);
}

// SYSTem:LOCK:NAME[:DETailed]?
int32_t ConnectionName(Data& data, bool bDetailed)
{
    // Needs only the channel, so the name can be queried even where the locking or the device
    // manager is absent.
    const CInterfacePtr<IQVScpiChannel> channel = CurrentChannel(data);
    if (channel.Get() == nullptr) {
        return data.SetExecutionError();
    }
    SConnectionInfo info;
    channel->GetConnectionInfo(info);
    // The two forms differ in response format as well: the interface text goes out raw, the
    // protocol name as a string response.
    return bDetailed ? WriteText(data, info.m_sInterface) : data.WriteString(info.m_sProtocol.c_str());
}

int32_t DeviceIdQuery(Data& data)
{
    // The hosts of this system offer no device-ID service.
    return data.WriteString("n/a");
}

}  // namespace

// ---- DIAGnostic:LOCK ----------------------------------------------------------

int32_t CScpiCommandTemplates::DiagnosticLockState(CCommandExecutionData& data)
{
    IQVScpiInstrumentLocking* pLocking = LockingAtRoot();
    if (pLocking == nullptr) {
        return data.SetExecutionError();
    }
    std::string xml;
    pLocking->GetLockInfoXml(xml);
    // A definite-length block states its byte count in front, so quotes and line breaks in the XML
    // cannot end the response early.
    return data.WriteDefiniteLengthBlock(xml.data(), xml.size());
}

int32_t CScpiCommandTemplates::DiagnosticLockReset(CCommandExecutionData& data)
{
    IQVScpiInstrumentLocking* pLocking = LockingAtRoot();
    if (pLocking == nullptr) {
        return data.SetExecutionError();
    }
    // Neither an instrument nor a source is passed, so the reset is not tied to the session that
    // sends the command.
    pLocking->ResetLock();
    return Data::Done;
}

// ---- SYSTem:LOCK --------------------------------------------------------------

int32_t CScpiCommandTemplates::LockName(CCommandExecutionData& data)
{
    return ConnectionName(data, false);
}

int32_t CScpiCommandTemplates::LockNameDetailed(CCommandExecutionData& data)
{
    return ConnectionName(data, true);
}

int32_t CScpiCommandTemplates::LockOwner(CCommandExecutionData& data)
{
    return LockOwners(data, false);
}

int32_t CScpiCommandTemplates::LockOwnerDetailed(CCommandExecutionData& data)
{
    return LockOwners(data, true);
}

int32_t CScpiCommandTemplates::LockRelease(CCommandExecutionData& data)
{
    SLockContext context;
    SQvLockInfo info;
    int32_t result = GetLockInfo(data, context, info);
    if (result != Data::Done) {
        return result;
    }
    uint32_t outcome = 0;
    // Only the purely shared state asks for the shared lock; every other state asks for the
    // exclusive one. That includes NONE, where ReleaseLock is left to report the failure.
    const bool bShared = info.m_eOwnState == SCPI_INSTRUMENT_LOCKING_STATE_SHARED;
    // A release of nothing is a failure, not a success.
    if (!context.m_pLocking->ReleaseLock(context.m_iInstrument, bShared, context.m_Source, &outcome)) {
        return data.SetExecutionError();
    }
    return Data::Done;
}

int32_t CScpiCommandTemplates::LockReleaseAll(CCommandExecutionData& data)
{
    // The locking answers with the instrument's state, also when only another
    // session holds locks: a session that holds none has released nothing.
    SLockContext context;
    SQvLockInfo info;
    int32_t result = GetLockInfo(data, context, info);
    if (result != Data::Done) {
        return result;
    }
    if (info.m_eOwnState == SCPI_INSTRUMENT_LOCKING_STATE_NONE) {
        return data.SetExecutionError();
    }
    uint32_t outcome = 0;
    if (!context.m_pLocking->ReleaseAllLocks(context.m_iInstrument, context.m_Source, &outcome)) {
        return data.SetExecutionError();
    }
    // Success is limited to the three results that name a released lock, so any other result, even
    // with a true return above, becomes an execution error.
    switch (outcome) {
    case SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED:
    case SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED:
    case SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_EXCLUSIVE_RELEASED: return Data::Done;
    default: return data.SetExecutionError();
    }
}

int32_t CScpiCommandTemplates::LockRequestExclusive(CCommandExecutionData& data)
{
    return RequestLock(data, false);
}

int32_t CScpiCommandTemplates::LockRequestShared(CCommandExecutionData& data)
{
    return RequestLock(data, true);
}

int32_t CScpiCommandTemplates::LockSharedString(CCommandExecutionData& data)
{
    SLockContext context;
    SQvLockInfo info;
    int32_t result = GetLockInfo(data, context, info);
    if (result != Data::Done) {
        return result;
    }
    // The string is passed on only while the information counts a shared lock, alone or beside an
    // exclusive one. Otherwise the answer is an empty string response.
    const bool bShared = info.m_nSharedOnly != 0 || info.m_nExclusiveAndShared != 0;
    return data.WriteString(bShared ? info.m_sLockString.c_str() : "");
}

int32_t CScpiCommandTemplates::LockTimeout(CCommandExecutionData& data)
{
    IQVScpiDeviceManagement* pDevice = data.GetDeviceManagement();
    if (pDevice == nullptr) {
        return data.SetExecutionError();
    }
    if (data.IsQuery()) {
        const int32_t result = data.CheckNoParameter();
        if (result != Data::Done) {
            return result;
        }
        const uint32_t timeout = pDevice->GetLockTimeout();
        // Written as text, because the stored value would otherwise be answered as 4294967295.
        return timeout == kInfinite ? WriteText(data, "INF") : data.WriteUnsignedInteger(timeout);
    }
    uint32_t type = 0;
    int32_t result = data.GetParameterType(&type, 0);
    if (result != Data::Done) {
        return result;
    }
    uint32_t timeout = 0;
    if (type == ScpiParameter_Keyword || type == ScpiParameter_NumericKeyword) {
        std::string keyword;
        result = data.GetCharacterDataParameter(keyword, 0);
        if (result != Data::Done) {
            return result;
        }
        if (keyword != "INFinite") {
            return data.SetScpiError(kInvalidCharacterData);
        }
        timeout = kInfinite;
    } else if (type == ScpiParameter_Numeric) {
        // Read as a signed number so that a negative one can be recognised. The largest finite
        // time-out is therefore 2147483647, which cannot be mistaken for kInfinite.
        int32_t value = 0;
        result = data.GetInt32Parameter(&value, 0);
        if (result != Data::Done) {
            return result;
        }
        // A negative value gives -224 here, whereas the time-out of a lock request gives -222.
        if (value < 0) {
            return data.SetScpiError(kIllegalParameterValue);
        }
        timeout = static_cast<uint32_t>(value);
    } else {
        return data.SetParameterTypeError(0);
    }
    pDevice->SetLockTimeout(timeout);
    return Data::Done;
}

// ---- *DEV -------------------------------------------------------------------------

namespace {

// The boundary N of the sub-instruments; 0 without administration.
uint32_t InstrumentBoundary(IQVScpiMultichannelAdministration* pAdmin)
{
    // Zero and negative boundaries also come back as 0. Callers stop at 0, which keeps the
    // "boundary - 1" in KeywordInstrument from wrapping around.
    if (pAdmin == nullptr) {
        return 0;
    }
    const int32_t boundary = pAdmin->GetVirtualInstrumentBoundary();
    return boundary > 0 ? static_cast<uint32_t>(boundary) : 0;
}

// The sub-instrument a keyword names, from cur and the boundary N > 0. UP and
// DOWN stay within 0..N-1; DEFault is the channel's assigned instrument when
// that is a sub-instrument (a child process's channels carry its instance
// number), else 0.
int32_t KeywordInstrument(Data& data, const std::string& keyword, uint32_t cur, uint32_t boundary,
                          IQVScpiChannel* pChannel, uint32_t* pValue)
{
    // With N = 4, MAXimum gives 3, UP from 3 stays at 3, DOWN from 0 stays at 0, and DEFault with
    // an assigned instrument of 7 gives 0.
    if (keyword == "MINimum") {
        *pValue = 0;
    } else if (keyword == "MAXimum") {
        *pValue = boundary - 1;
    } else if (keyword == "DEFault") {
        // The only branch that uses pChannel; DeviceQuery passes null for the other keywords.
        SConnectionInfo info;
        pChannel->GetConnectionInfo(info);
        *pValue = info.m_iAssignedInstrument < boundary ? info.m_iAssignedInstrument : 0;
    } else if (keyword == "UP") {
        *pValue = cur < boundary - 1 ? cur + 1 : cur;
    } else if (keyword == "DOWN") {
        *pValue = cur > 0 ? cur - 1 : cur;
    } else {
        return data.SetScpiError(kInvalidCharacterData);
    }
    return Data::Done;
}

// Without a parameter it answers the selected instrument. With a keyword it answers the number
// that keyword would lead to, without selecting it and without looking at locks.
int32_t DeviceQuery(Data& data)
{
    IQVScpiDeviceManagement* pDevice = data.GetDeviceManagement();
    if (pDevice == nullptr) {
        return data.SetExecutionError();
    }
    const uint32_t cur = pDevice->GetInstrument();
    if (data.GetParameterCount() == 0) {
        return data.WriteUnsignedInteger(cur);
    }
    if (!IsKeyword(data, 0)) {
        return data.SetScpiError(kDataTypeError);
    }
    std::string keyword;
    int32_t result = data.GetCharacterDataParameter(keyword, 0);
    if (result != Data::Done) {
        return result;
    }
    // Only the keywords that need it ask for the boundary and the channel.
    uint32_t boundary = 1;
    // MINimum and DOWN do not read the boundary, so they are answered even where no administration
    // exists.
    if (keyword == "MAXimum" || keyword == "UP" || keyword == "DEFault") {
        boundary = InstrumentBoundary(Data::GetMultichannelAdministration());
        if (boundary == 0) {
            return data.SetExecutionError();
        }
    }
    CInterfacePtr<IQVScpiChannel> channel;
    if (keyword == "DEFault") {
        channel = CurrentChannel(data);
        if (channel.Get() == nullptr) {
            return data.SetExecutionError();
        }
    }
    uint32_t value = 0;
    result = KeywordInstrument(data, keyword, cur, boundary, channel.Get(), &value);
    return result != Data::Done ? result : data.WriteUnsignedInteger(value);
}

// Checks run from the session's state to the parameter: a session with locks is refused before its
// parameter is read. The instrument is set as the last step, so each failure leaves the old
// selection in place.
int32_t DeviceSetting(Data& data)
{
    IQVScpiMultichannelAdministration* pAdmin = Data::GetMultichannelAdministration();
    const uint32_t boundary = InstrumentBoundary(pAdmin);
    if (boundary == 0) {
        return data.SetExecutionError();
    }
    // A boundary above 0 implies that pAdmin is not null, so it can be queried here.
    auto* pLocking = QvQueryInterface<IQVScpiInstrumentLocking>(pAdmin);
    IQVScpiDeviceManagement* pDevice = data.GetDeviceManagement();
    const CInterfacePtr<IQVScpiChannel> channel = CurrentChannel(data);
    if (pLocking == nullptr || pDevice == nullptr || channel.Get() == nullptr) {
        return data.SetExecutionError();
    }
    const uint32_t cur = pDevice->GetInstrument();
    SQvLockInfo info;
    // Asked with Any, so the question is not limited to locks taken as a command source, unlike in
    // GetLockContext.
    if (!pLocking->GetLockInfo(cur, LockSourceOf(channel.Get(), QvLockSourceType_Any), &info)) {
        return data.SetExecutionError();
    }
    // Locks belong to an instrument number, and the release commands use the session's current
    // one. Changing it while locks are held would leave them on an instrument that a later release
    // no longer addresses.
    if (info.m_eOwnState != SCPI_INSTRUMENT_LOCKING_STATE_NONE) {
        return data.SetExecutionErrorText(kSessionHasLocks);
    }
    if (data.GetParameterCount() == 0) {
        return data.SetMissingParameterError();
    }
    uint32_t type = 0;
    int32_t result = data.GetParameterType(&type, 0);
    if (result != Data::Done) {
        return result;
    }
    uint32_t value = 0;
    if (type == ScpiParameter_Keyword || type == ScpiParameter_NumericKeyword) {
        std::string keyword;
        result = data.GetCharacterDataParameter(keyword, 0);
        if (result == Data::Done) {
            result = KeywordInstrument(data, keyword, cur, boundary, channel.Get(), &value);
        }
    } else if (type == ScpiParameter_Numeric) {
        // An instrument number names one instrument: a fraction names none.
        double exact = 0;
        // Read as a double first, so a fraction is seen before the integer read: 2.0 passes and
        // selects 2, while 2.5 is refused with -222.
        result = data.GetDoubleParameter(&exact, 0);
        int32_t number = 0;
        if (result == Data::Done) {
            result =
                exact != std::trunc(exact) ? data.SetScpiError(kDataOutOfRange) : data.GetInt32Parameter(&number, 0);
        }
        if (result == Data::Done && number < 0) {
            result = data.SetScpiError(kDataOutOfRange);
        }
        // Also reached after an error, but the value is then unused, since the result is tested
        // right after the branches.
        value = static_cast<uint32_t>(number);
    } else {
        result = data.SetScpiError(kDataTypeError);
    }
    if (result != Data::Done) {
        return result;
    }
    // Instruments count from 0: with N = 4, 3 is the highest accepted number and 4 gives -222.
    if (value >= boundary) {
        return data.SetScpiError(kDataOutOfRange);
    }
    pDevice->SetInstrument(value);
    return Data::Done;
}

}  // namespace

int32_t CScpiCommandTemplates::DeviceSelect(CCommandExecutionData& data)
{
    return data.IsQuery() ? DeviceQuery(data) : DeviceSetting(data);
}

// ---- remote/local -------------------------------------------------------------

int32_t CScpiCommandTemplates::KeyLock(CCommandExecutionData& data)
{
    IQVScpiRemoteControl* pRemote = Data::GetRemoteControl();
    if (pRemote == nullptr) {
        return data.SetExecutionError();
    }
    if (data.IsQuery()) {
        bool bRemote = false;
        bool bLockout = false;
        // Both states are fetched together; only the lockout is answered.
        pRemote->GetState(&bRemote, &bLockout);
        return data.WriteBoolean(bLockout);
    }
    bool bLockout = false;
    const int32_t result = data.GetBooleanParameter(&bLockout);
    if (result != Data::Done) {
        // Records the general execution error as well, while the result of the parameter read is
        // what gets returned. DisplayUpdate returns that result alone.
        data.SetExecutionError();
        return result;
    }
    // The remote path goes along, so the lockout is set in the name of the session that asked for
    // it.
    pRemote->SetLLO(data.GetRemotePath(), bLockout);
    return Data::Done;
}

int32_t CScpiCommandTemplates::DisplayUpdate(CCommandExecutionData& data)
{
    IQVScpiRemoteControl* pRemote = Data::GetRemoteControl();
    if (pRemote == nullptr) {
        return data.SetExecutionError();
    }
    if (data.IsQuery()) {
        return data.WriteBoolean(pRemote->GetDisplayUpdate());
    }
    bool bOn = false;
    const int32_t result = data.GetBooleanParameter(&bOn);
    if (result != Data::Done) {
        return result;
    }
    // No remote path is passed, unlike for the lockout, so the display setting is not told which
    // session changed it.
    pRemote->SetDisplayUpdate(bOn);
    return Data::Done;
}

// ---- identity -----------------------------------------------------------------

int32_t CScpiCommandTemplates::SystemDidQuery(CCommandExecutionData& data)
{
    // Answers the same constant as SystemDeviceIdQuery, through the shared helper.
    return DeviceIdQuery(data);
}

int32_t CScpiCommandTemplates::SystemDeviceIdQuery(CCommandExecutionData& data)
{
    return DeviceIdQuery(data);
}

int32_t CScpiCommandTemplates::SystemVersionQuery(CCommandExecutionData& data)
{
    // The SCPI version is a number in year and revision form, so it is sent raw and not as a
    // string response.
    return WriteText(data, "1999.0");
}

}  // namespace QvOrvane
