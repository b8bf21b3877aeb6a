// The SCPI data of a HiSLIP session: requests from Data and DataEnd go to the
// SCPI manager's input thread straight from the socket, responses go back as
// Data and DataEnd messages no larger than the client's maximum message size,
// with the request's message ID; a new request interrupts an unfinished
// response (-410).
#include <algorithm>
#include <cstring>

#include "QvDebugTrace.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipTrace.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

constexpr int32_t kScpiErrorQueryInterrupted = -410;
constexpr uint32_t kIoTraceDataAvailable = 1;
constexpr uint32_t kIoTraceWrite = 10;
constexpr uint32_t kIoTraceWriteEnd = 11;

}  // namespace

bool CHiSlipConnection::HandleData(const std::shared_ptr<CClientSocket>& pSocket, bool bEnd)
{
    // The dispatch holds the input lock.
    if (m_DcasEvent.IsSet()) {
        return DiscardPayload(*pSocket, m_SyncHeader.payloadLength, false);
    }
    m_iLastReceivedMessageId = m_SyncHeader.messageParameter;
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        if (m_bEndReceived && m_bPartialResponseSent) {
            Interrupt(true);
        }
        if (!ApplyDeliveredFlag(m_SyncHeader.controlCode)) {
            outputLocker.Unlock();
            SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::PoorlyFormedHeader),
                           HiSlipText::kInvalidControlCode);
            return false;
        }
    }
    m_bEndReceived = bEnd;
    if (m_SyncHeader.payloadLength == 0) {
        pSocket->ContinueReceiving();
        return true;
    }
    m_bPayloadPending = true;
    ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    if (const size_t available = pSocket->GetBytesAvailable(); available > 0) {
        // The worker stays stopped until the input thread has read the payload. The dispatch
        // posts the input after releasing the input lock, which the input thread takes first.
        CallIoTraceHook(kIoTraceDataAvailable, GetRemotePath(), static_cast<int64_t>(available));
        m_bPostInput = true;
        return true;
    }
    pSocket->ContinueReceiving();
    return true;
}

bool CHiSlipConnection::ApplyDeliveredFlag(uint8_t controlCode)
{
    // The output lock is held.
    switch (controlCode) {
    case 1:
        // The client has the previous response: nothing is left to interrupt.
        m_bResponseComplete = false;
        SetMessageAvailable(false);
        return true;
    case 0:
        if (m_bResponseComplete) {
            Interrupt(false);
        }
        return true;
    default: return false;
    }
}

void CHiSlipConnection::Interrupt(bool bSend)
{
    // The output lock is held; the input lock is held by every caller that sends.
    m_bResponseComplete = false;
    m_bResponseInterrupted = m_bPartialResponseSent;
    m_bPartialResponseSent = false;
    SetMessageAvailable(false);
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        pProvider->PostError(this, kScpiErrorQueryInterrupted, nullptr);
    }
    if (!bSend) {
        return;
    }
    const uint32_t id = m_iLastReceivedMessageId;
    SendAsync(SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncInterrupted, 0, id));
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    SendOn(pSync.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::Interrupted, 0, id), nullptr, 0);
}

void CHiSlipConnection::ClearMessageAvailable()
{
    CCritSectionLocker outputLocker(&m_OutputLock);
    m_bResponseInterrupted = false;
}

size_t CHiSlipConnection::GetInputSize()
{
    size_t read = 0;
    bool bEnd = false;
    ReadInput(0, nullptr, &read, &bEnd);
    return read;
}

int32_t CHiSlipConnection::ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage)
{
    *pRead = 0;
    *pEndOfMessage = false;
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    if (!pSync) {
        return QvScpiInput_Closed;
    }
    CCritSectionLocker inputLocker(&m_InputLock);
    if (m_DcasEvent.IsSet()) {
        return QvScpiInput_DeviceClear;
    }
    if (!m_bPayloadPending) {
        return 0;
    }
    const uint64_t available = std::min<uint64_t>(pSync->GetBytesAvailable(), m_SyncHeader.payloadLength);
    if (maximum == 0 || pBuffer == nullptr) {
        *pRead = static_cast<size_t>(available);
        return 0;
    }
    m_iResponseMessageId = m_SyncHeader.messageParameter;
    // One receive straight into the manager's buffer.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(maximum, available));
    size_t got = 0;
    if (wanted > 0 && !pSync->Read(reinterpret_cast<char*>(pBuffer), wanted, got)) {
        return QvScpiInput_Closed;
    }
    *pRead = got;
    if (got > 0 && CPerformanceDiagnose::IsRpcEnabled()) {
        TraceHiSlipData(false, GetChannelTag(pSync.get()), pBuffer, got);
    }
    m_SyncHeader.payloadLength -= got;
    if (m_SyncHeader.payloadLength == 0) {
        m_bPayloadPending = false;
        *pEndOfMessage = m_bEndReceived;
        CheckPendingLockRelease();
        pSync->ContinueReceiving();
    } else if (pSync->GetBytesAvailable() > 0) {
        inputLocker.Unlock();
        if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
            pProvider->PostInput(this);
        }
    } else {
        pSync->ContinueReceiving();
    }
    return 0;
}

int32_t CHiSlipConnection::WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    const int32_t result = Write(count, pBytes, true, pWritten);
    CallIoTraceHook(kIoTraceWriteEnd, GetRemotePath(), static_cast<int64_t>(*pWritten));
    return result;
}

int32_t CHiSlipConnection::WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    return Write(count, pBytes, false, pWritten);
}

// Both locks are left around each send and taken again only when another
// piece follows; the analysis cannot follow locks held on some loop passes.
QV_NO_THREAD_SAFETY_ANALYSIS
int32_t CHiSlipConnection::Write(size_t count, const uint8_t* pBytes, bool bEnd, size_t* pWritten)
{
    CallIoTraceHook(kIoTraceWrite, GetRemotePath(), static_cast<int64_t>(count));
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    if (!pSync) {
        *pWritten = 0;
        return QvScpiInput_Closed;
    }
    *pWritten = count;
    size_t done = 0;
    CCritSectionLocker inputLocker(&m_InputLock);
    const uint32_t messageId = m_iResponseMessageId;
    CCritSectionLocker outputLocker(&m_OutputLock);
    while (done < count) {
        if (m_DcasEvent.IsSet()) {
            return QvScpiInput_DeviceClear;
        }
        if (m_bResponseInterrupted) {
            return 0;
        }
        if (m_bPayloadPending && (bEnd || CompareMessageIds(messageId, m_iLastReceivedMessageId) < 0)) {
            // A newer request is arriving: this response is interrupted.
            Interrupt(m_bPartialResponseSent);
            return 0;
        }
        SetMessageAvailable(true);
        // The header counts in the client's maximum (at least 1024 bytes).
        const uint64_t room = m_nClientMaximumMessageSize - kHiSlipHeaderSize;
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(room, count - done));
        const bool bLast = bEnd && done + piece == count;
        if (bLast) {
            m_bPartialResponseSent = false;
            m_bResponseComplete = true;
        } else {
            m_bPartialResponseSent = true;
        }
        const SHiSlipMessageHeader header =
            SHiSlipMessageHeader::Make(bLast ? EHiSlipMessageType::DataEnd : EHiSlipMessageType::Data, 0, messageId);
        outputLocker.Unlock();
        inputLocker.Unlock();
        // A failed send is reported to the client as FatalError; the write still succeeds.
        SendOn(pSync.get(), header, reinterpret_cast<const char*>(pBytes) + done, piece);
        done += piece;
        if (done < count) {
            inputLocker.Lock();
            outputLocker.Lock();
        }
    }
    return 0;
}

bool CHiSlipConnection::HandleAsyncMaximumMessageSize(const std::shared_ptr<CClientSocket>& pSocket)
{
    SHiSlipMessageHeader& header = m_AsyncHeader;
    if (header.controlCode != 0) {
        SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
        return false;
    }
    if (header.payloadLength != sizeof(uint64_t)) {
        SendErrorOn(pSocket.get(), static_cast<uint8_t>(EHiSlipError::Unidentified), HiSlipText::kInvalidPayload);
        return DiscardPayload(*pSocket, header.payloadLength, true);
    }
    uint64_t wire = 0;
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        if (!pSocket->ReadBlock(reinterpret_cast<char*>(&wire), sizeof wire)) {
            outputLocker.Unlock();
            SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::Unidentified), HiSlipText::kErrorReadingPayload);
            return false;
        }
        header.payloadLength = 0;
        const uint64_t size = HiSlipNetworkToHost64(wire);
        // Too small a size is refused and not stored: a piece must have room
        // for payload beside its header.
        if (size < kHiSlipSmallestClientMaximumMessageSize) {
            outputLocker.Unlock();
            SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::Unidentified), HiSlipText::kPayloadTooSmall);
            return false;
        }
        m_nClientMaximumMessageSize = size;
    }
    const uint64_t ours = HiSlipHostToNetwork64(kHiSlipMaximumMessageSize);
    if (!SendOn(pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncMaximumMessageSizeResponse, 0, 0),
                reinterpret_cast<const char*>(&ours), sizeof ours)) {
        return false;
    }
    pSocket->ContinueReceiving();
    return true;
}

}  // namespace QvOrvane
