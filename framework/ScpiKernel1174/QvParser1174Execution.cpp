// The actions of the IEEE 1174 commands (part of CParser1174).
#include <cstdio>
#include <memory>

#include "QvCommandTable1174.h"
#include "QvFrameworkStatics.h"
#include "QvInterfacePtr.h"
#include "QvParser1174.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"

namespace QvOrvane {

namespace {

constexpr const char kInstrumentLocked[] = "Instrument locked";

// Looks up an interface registered at the root. The result is null if nothing is registered under
// the id or if the registered object does not answer it, so callers check it. The cast from void*
// relies on GetInterface returning exactly the T pointer for that id.
template <class T>
T* AtRoot(int32_t id)
{
    IQVInterfaceBase* pBase = QvGetRegisteredInterface(nullptr, id);
    return pBase != nullptr ? static_cast<T*>(pBase->GetInterface(id)) : nullptr;
}

// Raises system error -3 for a null p. T may be a raw pointer, as for m_pChannels, or a
// shared_ptr, as for m_pDevice, since both compare with nullptr.
template <class T>
void Require(const T& p, const char* pCondition, const char* pMessage)
{
    if (p == nullptr) {
        QV_SYSTEM_ERROR(pCondition, nullptr, pMessage, -3);
    }
}

// The length excludes the terminator: "&DCL" is written with 4.
int32_t WriteReply(IQVScpiOutputBuffer* pReply, const char* pText, int length)
{
    uint64_t written = 0;
    return pReply->WriteUnit(static_cast<uint64_t>(length), pText, &written);
}

// The parts of the manager of one remote path that a command acts on.
struct SManagerParts {
    // The shared pointers hold the parts for as long as the struct lives, which is one Execute
    // call.
    std::shared_ptr<CQVScpiManager> m_pManager;
    std::shared_ptr<IQVScpiDeviceManagement> m_pDevice;
    std::shared_ptr<IQVScpiErrorManagement> m_pErrors;
    std::shared_ptr<IQVScpiStatusManagement> m_pStatus;
    IQVScpiChannelManagement* m_pChannels = nullptr;  // kept alive by m_pManager

    explicit SManagerParts(uint32_t remotePath)
        : m_pManager(CScpiAdministrationTemplate::GetScpiManager(remotePath)),
          m_pDevice(CScpiAdministrationTemplate::GetDeviceManagement(remotePath)),
          m_pErrors(CScpiAdministrationTemplate::GetErrorManagement(remotePath)),
          m_pStatus(CScpiAdministrationTemplate::GetStatusManagement(remotePath))
    {
        // A missing manager has no check of its own. It leaves m_pChannels null, so the check for
        // channel management below reports it, and later code can use m_pManager without a test.
        if (m_pManager != nullptr) {
            m_pChannels = QvQueryInterface<IQVScpiChannelManagement>(static_cast<IQVInterfaceBase*>(m_pManager.get()));
        }
        Require(m_pDevice, "pIDeviceManagement != NULL", "Missing interface (IQVScpiDeviceManagement)");
        Require(m_pChannels, "pIChannelManagement != NULL", "Missing interface (IQVScpiChannelManagement)");
        Require(m_pErrors, "pIErrorManagement != NULL", "Missing interface (IQVScpiErrorManagement)");
        Require(m_pStatus, "pIStatusManagement != NULL", "Missing interface (IQVScpiStatusManagement)");
    }

    // The client of the turn the command runs in; one reference held by the result.
    CInterfacePtr<IQVScpiChannel> CurrentChannel() const { return m_pManager->GetTurn().ChannelRef(); }

    // True when another session's instrument lock shuts the current channel
    // out of the session's sub-instrument (any lock type).
    bool IsLockedOut() const
    {
        auto* pLocking = AtRoot<IQVScpiInstrumentLocking>(QvIID_IQVScpiInstrumentLocking);
        const CInterfacePtr<IQVScpiChannel> channel = CurrentChannel();
        // Without a locking service or a current channel there is nothing to compare a lock with,
        // so the command is allowed to run.
        if (pLocking == nullptr || channel.Get() == nullptr) {
            return false;
        }
        SQvLockSource source;
        source.m_pSource = static_cast<IQVInterfaceBase*>(channel.Get());
        source.m_iSourceType = QvLockSourceType_Any;
        bool bLockedOut = false;
        pLocking->IsLockedOut(m_pDevice->GetInstrument(), source, &bLockedOut);
        return bLockedOut;
    }
};

// Commands that change the instrument's state; a session that is locked out
// may not run them. A device clear reaches other sessions only when one
// manager serves every connection.
bool ChangesState(uint32_t command, bool bMultichannel)
{
    switch (command) {
    case Command1174_DeviceClear:
    case Command1174_Abort:
    case Command1174_Break: return !bMultichannel;
    case Command1174_GoToLocal:
    case Command1174_GoToRemote:
    case Command1174_NotRemoteEnable:
    case Command1174_ReleaseSignal:
    case Command1174_LocalLockout:
    case Command1174_Trigger:
    case Command1174_LocalState:
    case Command1174_RemoteState:
    case Command1174_LocalWithLockout:
    case Command1174_RemoteWithLockout: return true;
    default: return false;
    }
}

}  // namespace

// The result of Execute is passed on unchanged on both paths, because RunParser recognises a
// device clear by it. The stopwatch and the sink lookup are skipped unless the trace flag is on.
int32_t CParser1174::ExecuteTraced(const SCommand1174& command, IQVScpiOutputBuffer* pReply)
{
    if (CPerformanceDiagnose::IsTraceEnabled()) {
        RemoteTrace(command.m_pszName);
    }
    if (!IsScpiTraceOn_Flag12()) {
        return Execute(command, pReply);
    }
    CDeviceExecutionTime stopwatch;
    stopwatch.Start();
    const int32_t result = Execute(command, pReply);
    const double elapsedMs = stopwatch.GetElapsedMilliseconds();
    if (auto* pSink = AtRoot<IQVScpiTraceNotificationSink>(QvIID_IQVScpiTraceNotificationSink)) {
        const auto pDevice = CScpiAdministrationTemplate::GetDeviceManagement(m_uInstrumentNumber);
        // The instrument is reported as 0 if the path has no device management. The timing is a
        // local object, so its address holds just for the duration of the call below.
        SQvCommandTiming timing{nullptr, pDevice != nullptr ? pDevice->GetInstrument() : 0, command.m_pszName,
                                elapsedMs};
        pSink->TraceCommandExecuted(0, &timing);
    }
    return result;
}

int32_t CParser1174::Execute(const SCommand1174& command, IQVScpiOutputBuffer* pReply)
{
    const uint32_t remotePath = m_uInstrumentNumber;
    auto* pRemote = AtRoot<IQVScpiRemoteControl>(QvIID_IQVScpiRemoteControl);
    Require(pRemote, "pIRemoteControl != NULL", "Interface IQVScpiRemoteControl not registered at Root.");
    const SManagerParts parts(remotePath);

    // The lock is queried just for commands that change state. A refusal returns 0 like a command
    // that ran; the session learns of it through the error queue.
    if (ChangesState(command.m_iCommand, parts.m_pManager->GetOwner().IsMultichannelMode()) && parts.IsLockedOut()) {
        parts.m_pErrors->AddError(-200, kInstrumentLocked);
        return 0;
    }

    switch (command.m_iCommand) {
    case Command1174_DeviceClear:
    case Command1174_Abort:
    case Command1174_Break: {
        // All three names answer "&DCL", so the reply to &ABO is "&DCL" too. The special return
        // value makes RunParser discard the whole remaining input instead of just the consumed
        // bytes.
        parts.m_pDevice->DeviceClear(true);
        WriteReply(pReply, "&DCL", 4);
        return QvScpiInput_DeviceClear;
    }
    case Command1174_GoToLocal: pRemote->GoToLocal(remotePath, true); return 0;
    case Command1174_GoToRemote: {
        const CInterfacePtr<IQVScpiChannel> channel = parts.CurrentChannel();
        // A missing channel is tolerated here: the remote control is still switched, whereas &NREN
        // and &RLSD report an error in that case.
        if (channel.Get() != nullptr) {
            channel->SetRemoteEnable(true);
        }
        pRemote->GoToRemote(remotePath);
        return 0;
    }
    // This and the three flow control commands are recognised but have no action. They queue -360
    // and return 0, so the name counts as handled and is not offered to the next parser.
    case Command1174_GoToMenu: parts.m_pErrors->AddError(-360, "&GTM not supported"); return 0;
    case Command1174_DisableFlowControl: parts.m_pErrors->AddError(-360, "&DFC not supported"); return 0;
    case Command1174_HardwareFlowControl: parts.m_pErrors->AddError(-360, "&HFC not supported"); return 0;
    case Command1174_SoftwareFlowControl: parts.m_pErrors->AddError(-360, "&SFC not supported"); return 0;
    case Command1174_NotRemoteEnable:
    case Command1174_ReleaseSignal: {
        const CInterfacePtr<IQVScpiChannel> channel = parts.CurrentChannel();
        if (channel.Get() == nullptr) {
            parts.m_pErrors->AddError(-200, "Can't deassert REN. Remote channel unavailable.");
        } else if (!channel->SetRemoteEnable(false)) {
            parts.m_pErrors->AddError(-200, "Channel does't support commanded NREN. Try using HW signal.");
        }
        return 0;
    }
    case Command1174_Poll:
    case Command1174_StatusByte: {
        char text[8];
        // Three digits with leading zeros: a status byte of 4 gives "&004" and 255 gives "&255".
        // Either takes 5 bytes with the terminator, so the 8-byte buffer does not truncate and
        // length matches the text.
        const int length = std::snprintf(text, sizeof text, "&%03u", unsigned{parts.m_pStatus->GetStatusByte()});
        WriteReply(pReply, text, length);
        return 0;
    }
    case Command1174_LocalLockout: pRemote->SetLLO(remotePath, true); return 0;
    case Command1174_Trigger: parts.m_pDevice->Trigger(true); return 0;
    // The four state commands set location and lockout together: &LOCS is local without lockout,
    // &REMS remote without, &LWLS local with and &RWLS remote with it. &GTL, &GTR and &LLO leave
    // the other half alone. @LOC and @REM carry the same numbers as &LOCS and &REMS and so run the
    // same code.
    case Command1174_LocalState:
        pRemote->SetLLO(remotePath, false);
        pRemote->GoToLocal(remotePath, true);
        return 0;
    case Command1174_RemoteState:
        pRemote->GoToRemote(remotePath);
        pRemote->SetLLO(remotePath, false);
        return 0;
    case Command1174_LocalWithLockout:
        pRemote->SetLLO(remotePath, true);
        pRemote->GoToLocal(remotePath, true);
        return 0;
    case Command1174_RemoteWithLockout:
        pRemote->GoToRemote(remotePath);
        pRemote->SetLLO(remotePath, true);
        return 0;
    case Command1174_Device: {
        char text[16];
        // Plain decimal without '&' or padding. The largest 32-bit value, 4294967295, has 10
        // digits and fits the 16-byte buffer.
        const int length = std::snprintf(text, sizeof text, "%u", unsigned{remotePath});
        WriteReply(pReply, text, length);
        return 0;
    }
    // Each number in ECommand1174 has a case above, so this is reached only if a row is added to
    // the table without an action here.
    default: QV_SYSTEM_ERROR("false", this, "Unexpected IEEE 1174 error", -1);
    }
}

}  // namespace QvOrvane
