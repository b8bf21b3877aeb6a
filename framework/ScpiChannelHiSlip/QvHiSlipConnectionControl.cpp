// The control messages of a HiSLIP session: Trigger, the device clear
// handshake over both channels, the status byte with its service request,
// the status query and remote/local control.
#include <chrono>

#include "QvScpiManagerInterfaces.h"
#include "QvStatusByteBits.h"
#include "QvSystemError.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"

namespace QvOrvane {

namespace {

constexpr uint8_t kHighestRemoteLocalCode = 6;

uint8_t Fatal(EHiSlipFatalError e)
{
    return static_cast<uint8_t>(e);
}

uint8_t Plain(EHiSlipError e)
{
    return static_cast<uint8_t>(e);
}

}  // namespace

bool CHiSlipConnection::SendAsync(const SHiSlipMessageHeader& header, const char* pPayload, size_t length)
{
    std::shared_ptr<CClientSocket> pAsync = AsyncSocket();
    return pAsync && SendOn(pAsync.get(), header, pPayload, length);
}

// ---- trigger ----------------------------------------------------------------

bool CHiSlipConnection::HandleTrigger()
{
    // The receive step holds the input lock.
    if (m_SyncHeader.payloadLength != 0) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    if (m_DcasEvent.IsSet()) {
        return true;
    }
    m_iLastReceivedMessageId = m_SyncHeader.messageParameter;
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        if (m_bPartialResponseSent) {
            Interrupt(true);
        }
        if (!ApplyDeliveredFlag(m_SyncHeader.controlCode, true)) {
            outputLocker.Unlock();
            SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
            return false;
        }
    }
    // The remote/local event and the post come once the input lock is left.
    m_AfterLock.bMessageReceived = true;
    m_AfterLock.bTrigger = true;
    // One trigger of the session waits for the manager at most.
    m_bTriggerWaiting = true;
    CheckPendingLockRelease();
    return true;
}

void CHiSlipConnection::TriggerTaken()
{
    bool bResume = false;
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        m_bTriggerWaiting = false;
        bResume = TakePause();
    }
    if (std::shared_ptr<CClientSocket> pSync = SyncSocket(); pSync && bResume) {
        pSync->ContinueReceiving();
    }
}

// ---- device clear -----------------------------------------------------------

bool CHiSlipConnection::HandleAsyncDeviceClear(const std::shared_ptr<CClientSocket>& pSocket)
{
    if (m_AsyncHeader.payloadLength != 0) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    if (m_DcasEvent.IsSet()) {
        SendErrorOn(pSocket.get(), Plain(EHiSlipError::Unidentified), HiSlipText::kDeviceClearInProgress);
        return true;
    }
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        m_bManagerClearDone = false;
        // The response under way goes: a piece not handed yet is refused from
        // here on, one handed is dropped below with the queued replies.
        m_bResponseCleared = true;
    }
    // Setting the event also ends a lock request that waits meanwhile.
    m_DcasEvent.Set();
    ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        pProvider->PostDeviceClear(this);
    } else {
        // Nobody will clear: the handshake must not wait for it.
        CCritSectionLocker inputLocker(&m_InputLock);
        m_bManagerClearDone = true;
    }
    // This client's input goes, whole and partial, and so do its replies
    // not handed to the socket yet (a message under way there is finished);
    // the loop drops the rest of a payload as it arrives.
    DropQueuedReplies();
    bool bResume = false;
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        m_Input.Clear();
        // The DeviceClearComplete is read whatever waits.
        m_bTriggerWaiting = false;
        if (m_eSyncStage == ESyncStage::Data) {
            m_eSyncStage = ESyncStage::Discard;
        }
        bResume = TakePause();
    }
    if (std::shared_ptr<CClientSocket> pSync = SyncSocket(); pSync && bResume) {
        pSync->ContinueReceiving();
    }
    return SendOn(pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncDeviceClearAcknowledge, 0, 0),
                  nullptr, 0);
}

void CHiSlipConnection::DeviceClearAcknowledge()
{
    if (!m_DcasEvent.IsSet()) {
        QV_REPORT_ERROR("m_DcasEvent.IsSet()", "QvOrvane::CHiSlipConnection::DeviceClearAcknowledge", this,
                        "No device clear pending (maybe waiting for DeviceClearAcknowledge timeouted)", 1);
        return;
    }
    // Any thread (the input thread, or the one that posted the clear): a
    // DeviceClearComplete held for this is answered here.
    const std::shared_ptr<CClientSocket> pSync = SyncSocket();
    bool bEnd = false;
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        m_bManagerClearDone = true;
        if (!m_bClearCompleteHeld) {
            return;
        }
        m_bClearCompleteHeld = false;
        m_iClearDeadline = 0;
        bEnd = !pSync || !CompleteDeviceClear(*pSync);
        m_bSyncEnding = bEnd;
    }
    ResumeHeldSync(pSync, bEnd);
}

bool CHiSlipConnection::HandleDeviceClearComplete(const std::shared_ptr<CClientSocket>& pSocket)
{
    // The receive step holds the input lock.
    if (!m_DcasEvent.IsSet()) {
        SendErrorOn(pSocket.get(), Plain(EHiSlipError::Unidentified), HiSlipText::kNoDeviceClearInProgress);
        m_eSyncStage = ESyncStage::Discard;
        return true;
    }
    if (!m_bManagerClearDone) {
        // Held until the manager's clear is done; nothing here waits for it.
        // The receive step leaves the socket paused meanwhile.
        m_bClearCompleteHeld = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nDeviceClearWaitMs.load());
        m_iClearDeadline = deadline.time_since_epoch().count();
        return true;
    }
    return CompleteDeviceClear(*pSocket);
}

bool CHiSlipConnection::CompleteDeviceClear(CClientSocket& socket)
{
    if (m_SyncHeader.payloadLength != 0) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    m_iLastReceivedMessageId = kHiSlipNoMessageId;
    m_iResponseMessageId = kHiSlipNoMessageId;
    m_Input.Clear();
    m_bEndReceived = false;
    m_eInterruptDue = EInterruptDue::None;
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        m_bPartialResponseSent = false;
        m_bResponseComplete = false;
        m_bResponseInterrupted = false;
        m_bClearOutput = false;
        SetMessageAvailable(false);
    }
    // Releases held back for a request are carried out before the client
    // hears that the clear is done.
    IQVInterfaceBase* pExclusive = StorePendingRelease(m_PendingExclusiveRelease, kHiSlipNoPendingMessageId, nullptr);
    IQVInterfaceBase* pShared = StorePendingRelease(m_PendingSharedRelease, kHiSlipNoPendingMessageId, nullptr);
    DropOperation(pExclusive);
    DropOperation(pShared);
    m_DcasEvent.Reset();
    return SendOn(&socket, SHiSlipMessageHeader::Make(EHiSlipMessageType::DeviceClearAcknowledge, 0, 0), nullptr, 0);
}

void CHiSlipConnection::ResumeHeldSync(const std::shared_ptr<CClientSocket>& pSync, bool bEnd)
{
    if (!pSync) {
        return;
    }
    if (bEnd) {
        // The loop closes the channel at once, as after a handler's false:
        // with bytes counted through OnDataAvailable, else by itself.
        pSync->ShutdownConnection();
        pSync->CloseWhenWritten();
        return;
    }
    pSync->ContinueReceiving();
}

bool CHiSlipConnection::IsDeviceClearOverdue(std::chrono::steady_clock::time_point now) const
{
    const int64_t deadline = m_iClearDeadline.load();
    return deadline != 0 && now.time_since_epoch().count() >= deadline;
}

void CHiSlipConnection::ExpireDeviceClear(std::chrono::steady_clock::time_point now)
{
    const std::shared_ptr<CClientSocket> pSync = SyncSocket();
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        if (!m_bClearCompleteHeld || !IsDeviceClearOverdue(now)) {
            return;
        }
        m_bClearCompleteHeld = false;
        m_iClearDeadline = 0;
        m_bSyncEnding = true;
    }
    // The SCPI manager did not finish its clear in time: the session ends.
    SendFatalError(Fatal(EHiSlipFatalError::Unidentified), HiSlipText::kFatalServerError);
    ResumeHeldSync(pSync, true);
}

void CHiSlipConnection::GetMessageIds(uint32_t& lastReceived, uint32_t& response)
{
    CCritSectionLocker inputLocker(&m_InputLock);
    lastReceived = m_iLastReceivedMessageId;
    response = m_iResponseMessageId;
}

// ---- status byte and service request ----------------------------------------

bool CHiSlipConnection::SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bSuppress)
{
    CCritSectionLocker statusLocker(&m_StatusLock);
    const uint8_t previous = m_iServiceRequestEnable & m_iStatusByte;
    m_iStatusByte =
        static_cast<uint8_t>((statusByte & StatusByte::kFromManager) | (m_iStatusByte & StatusByte::kRequestService));
    m_iServiceRequestEnable = serviceRequestEnable & StatusByte::kSummarised;
    UpdateServiceRequest(previous, bSuppress);
    return true;
}

void CHiSlipConnection::SetMessageAvailable(bool bAvailable)
{
    CCritSectionLocker statusLocker(&m_StatusLock);
    m_bMessageAvailable = bAvailable;
    UpdateServiceRequest(m_iServiceRequestEnable & m_iStatusByte, false);
}

void CHiSlipConnection::UpdateServiceRequest(uint8_t previousEnabled, bool bSuppress)
{
    // The status lock is held.
    if (m_bMessageAvailable) {
        m_iStatusByte |= StatusByte::kMessageAvailable;
    } else {
        m_iStatusByte &= static_cast<uint8_t>(~StatusByte::kMessageAvailable);
    }
    if (bSuppress) {
        m_iStatusByte &= static_cast<uint8_t>(~StatusByte::kRequestService);
        return;
    }
    const uint8_t enabled = m_iServiceRequestEnable & m_iStatusByte;
    if ((enabled & static_cast<uint8_t>(~previousEnabled)) != 0) {
        const bool bWasRequesting = (m_iStatusByte & StatusByte::kRequestService) != 0;
        m_iStatusByte |= StatusByte::kRequestService;
        if (!bWasRequesting) {
            SendAsync(SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncServiceRequest, m_iStatusByte, 0));
        }
    } else if (enabled == 0) {
        m_iStatusByte &= static_cast<uint8_t>(~StatusByte::kRequestService);
    }
}

bool CHiSlipConnection::HandleAsyncStatusQuery(const std::shared_ptr<CClientSocket>& pSocket)
{
    const SHiSlipMessageHeader header = m_AsyncHeader;
    if (header.payloadLength != 0) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    if (header.controlCode == 1) {
        CCritSectionLocker outputLocker(&m_OutputLock);
        m_bResponseComplete = false;
        SetMessageAvailable(false);
    } else if (header.controlCode == 0) {
        CCritSectionLocker inputLocker(&m_InputLock);
        if (header.messageParameter != m_iLastReceivedMessageId) {
            SetMessageAvailable(false);
        }
    } else {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
        return false;
    }
    uint8_t status = 0;
    {
        CCritSectionLocker statusLocker(&m_StatusLock);
        status = m_iStatusByte;
        m_iStatusByte &= static_cast<uint8_t>(~StatusByte::kRequestService);
    }
    return SendOn(pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncStatusResponse, status, 0),
                  nullptr, 0);
}

// ---- remote/local control ---------------------------------------------------

bool CHiSlipConnection::HandleAsyncRemoteLocalControl(const std::shared_ptr<CClientSocket>& pSocket)
{
    if (m_AsyncHeader.payloadLength != 0) {
        SendFatalError(Fatal(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return false;
    }
    const uint8_t code = m_AsyncHeader.controlCode;
    if (code <= kHighestRemoteLocalCode) {
        ProcessRemoteLocalEvent(code);
        if (!SendOn(pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncRemoteLocalResponse, 0, 0),
                    nullptr, 0)) {
            return false;
        }
    } else {
        SendErrorOn(pSocket.get(), Plain(EHiSlipError::UnrecognizedControlCode), "");
    }
    return true;
}

}  // namespace QvOrvane
