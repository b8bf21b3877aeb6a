// The SCPI data of a HiSLIP session: requests from Data and DataEnd go to the
// SCPI manager's input thread, responses go back as Data and DataEnd pieces no
// larger than the client's maximum message size, with the request's message ID.
#include <algorithm>
#include <cstring>

#include "QvDebugTrace.h"
#include "QvScpiManagerInterfaces.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipTrace.h"

namespace QvOrvane {

namespace {

constexpr int32_t kResultNoConnection = -10111;

}  // namespace

bool CHiSlipConnection::HandleData(const std::shared_ptr<CClientSocket>& pSocket, bool bEnd)
{
    // The dispatch holds the input lock.
    m_iLastReceivedMessageId = m_SyncHeader.messageParameter;
    if (m_SyncHeader.controlCode > 1) {
        SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
        return false;
    }
    m_bEndReceived = bEnd;
    if (m_SyncHeader.payloadLength == 0) {
        pSocket->ContinueReceiving();
        return true;
    }
    m_bPayloadPending = true;
    ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    if (pSocket->GetBytesAvailable() > 0) {
        // The worker stays stopped until the input thread has read the payload.
        if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
            pProvider->PostInput(this);
        }
        return true;
    }
    pSocket->ContinueReceiving();
    return true;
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
        return kResultNoConnection;
    }
    CCritSectionLocker inputLocker(&m_InputLock);
    if (!m_bPayloadPending) {
        return 0;
    }
    const uint64_t available = std::min<uint64_t>(pSync->GetBytesAvailable(), m_SyncHeader.payloadLength);
    if (maximum == 0 || pBuffer == nullptr) {
        *pRead = static_cast<size_t>(available);
        return 0;
    }
    m_iResponseMessageId = m_SyncHeader.messageParameter;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(maximum, available));
    size_t got = 0;
    if (wanted > 0 && !pSync->Read(reinterpret_cast<char*>(pBuffer), wanted, got)) {
        return kResultNoConnection;
    }
    *pRead = got;
    if (got > 0 && CPerformanceDiagnose::IsRpcEnabled()) {
        TraceHiSlipData(false, GetChannelTag(pSync.get()), pBuffer, got);
    }
    m_SyncHeader.payloadLength -= got;
    if (m_SyncHeader.payloadLength == 0) {
        m_bPayloadPending = false;
        *pEndOfMessage = m_bEndReceived;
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
    return Write(count, pBytes, true, pWritten);
}

int32_t CHiSlipConnection::WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    return Write(count, pBytes, false, pWritten);
}

int32_t CHiSlipConnection::Write(size_t count, const uint8_t* pBytes, bool bEnd, size_t* pWritten)
{
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    if (!pSync) {
        *pWritten = 0;
        return kResultNoConnection;
    }
    *pWritten = count;
    uint32_t messageId = 0;
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        messageId = m_iResponseMessageId;
    }
    size_t done = 0;
    while (done < count) {
        uint64_t maximum = 0;
        {
            CCritSectionLocker outputLocker(&m_OutputLock);
            maximum = m_nClientMaximumMessageSize;
        }
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(maximum, count - done));
        const bool bLast = bEnd && done + piece == count;
        const SHiSlipMessageHeader header = SHiSlipMessageHeader::Make(
            bLast ? EHiSlipMessageType::DataEnd : EHiSlipMessageType::Data, 0, messageId);
        if (!SendOn(pSync.get(), header, reinterpret_cast<const char*>(pBytes) + done, piece)) {
            return kResultNoConnection;
        }
        done += piece;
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
