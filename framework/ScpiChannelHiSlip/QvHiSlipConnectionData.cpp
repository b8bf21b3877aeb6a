// The SCPI data of a HiSLIP session: the synchronous socket is read without
// waiting, requests from Data and DataEnd are assembled in the session and
// handed to the SCPI manager whole, responses go back as
// Data and DataEnd messages no larger than the client's maximum message size,
// with the request's message ID; a new request interrupts an unfinished
// response (-410).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "QvPerformanceDiagnose.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"
#include "QvThread.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipTrace.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

constexpr int32_t kScpiErrorQueryInterrupted = -410;
constexpr int32_t kScpiErrorQueryDeadlocked = -430;

uint8_t Code(EHiSlipFatalError e)
{
    return static_cast<uint8_t>(e);
}

}  // namespace

// ---- receiving --------------------------------------------------------------

bool CHiSlipConnection::ReceiveSync(const std::shared_ptr<CClientSocket>& pSocket)
{
    size_t handled = 0;
    for (;;) {
        bool bWhole = false;
        CCritSectionLocker inputLocker(&m_InputLock);
        const EReceiveStep step = ReceiveSyncStep(pSocket, bWhole);
        SAfterLock after = TakeAfterLock();
        inputLocker.Unlock();
        after.bInput = after.bInput || bWhole;
        RunAfterLock(after);
        switch (step) {
        case EReceiveStep::Continue: continue;
        case EReceiveStep::MessageDone:
            if (++handled == kMessagesPerRound) {
                // The rest of the batch is reported again next round.
                pSocket->ContinueReceiving();
                return true;
            }
            continue;
        case EReceiveStep::Wait: pSocket->ContinueReceiving(); return true;
        case EReceiveStep::Pause: return true;
        case EReceiveStep::Close: return false;
        }
    }
}

CHiSlipConnection::EReceiveStep CHiSlipConnection::ReceiveSyncStep(const std::shared_ptr<CClientSocket>& pSocket,
                                                                   bool& bWhole)
{
    uint8_t buffer[16384];
    if (m_bSyncEnding) {
        return EReceiveStep::Close;
    }
    if (m_bClearCompleteHeld) {
        // A DeviceClearComplete waits for the manager: the rest stays in the socket.
        return EReceiveStep::Pause;
    }
    if (m_eSyncStage == ESyncStage::Header) {
        if (m_bTriggerWaiting) {
            // The next message waits in the socket until the manager has taken the trigger.
            m_bReceivePaused = true;
            return EReceiveStep::Pause;
        }
        if (m_Input.IsReadAheadFull()) {
            // The rest stays in the socket until the first message is read.
            m_bReceivePaused = true;
            BreakDeadlock(*pSocket);
            return EReceiveStep::Pause;
        }
        const size_t want = std::min(m_SyncReader.Wanted(), pSocket->GetBytesAvailable());
        size_t got = 0;
        if (want == 0) {
            return EReceiveStep::Wait;
        }
        if (!pSocket->Read(reinterpret_cast<char*>(buffer), want, got)) {
            return EReceiveStep::Close;
        }
        size_t used = 0;
        const EHiSlipReadResult result = m_SyncReader.Feed(buffer, got, used);
        if (result == EHiSlipReadResult::NeedMore) {
            return EReceiveStep::Continue;
        }
        if (result != EHiSlipReadResult::HeaderComplete) {
            SendFatalError(Code(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidPrologue);
            return EReceiveStep::Close;
        }
        m_SyncHeader = m_SyncReader.Header();
        m_SyncReader.Reset();
        if (CPerformanceDiagnose::IsRpcEnabled()) {
            TraceHiSlipHeader(false, GetChannelTag(pSocket.get()), m_SyncHeader);
        }
        if (!DispatchSyncHeader(pSocket)) {
            return EReceiveStep::Close;
        }
        if (m_bClearCompleteHeld) {
            // Whoever ends the hold tells the socket to go on (or to close).
            return EReceiveStep::Pause;
        }
        if (m_eSyncStage == ESyncStage::Header) {
            return EReceiveStep::MessageDone;
        }
        if (m_SyncHeader.payloadLength == 0) {
            // An empty DataEnd ends the message: alone it is a message of zero bytes.
            if (m_eSyncStage == ESyncStage::Data && m_SyncHeader.Type() == EHiSlipMessageType::DataEnd &&
                !m_DcasEvent.IsSet()) {
                m_Input.Append(nullptr, 0, true, m_SyncHeader.messageParameter);
                bWhole = m_Input.HasWhole();
            }
            m_eSyncStage = ESyncStage::Header;
            return EReceiveStep::MessageDone;
        }
        return EReceiveStep::Continue;
    }
    // A payload: the input's (Data, DataEnd) or one to drop. Past the
    // read-ahead the rest waits in the socket until the first message has
    // been read.
    if (m_eSyncStage == ESyncStage::Data && m_Input.IsReadAheadFull()) {
        m_bReceivePaused = true;
        BreakDeadlock(*pSocket);
        return EReceiveStep::Pause;
    }
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>({m_SyncHeader.payloadLength, pSocket->GetBytesAvailable(), sizeof buffer}));
    if (want == 0) {
        return EReceiveStep::Wait;
    }
    size_t got = 0;
    if (!pSocket->Read(reinterpret_cast<char*>(buffer), want, got)) {
        return EReceiveStep::Close;
    }
    m_SyncHeader.payloadLength -= got;
    const bool bLast = m_SyncHeader.payloadLength == 0;
    if (m_eSyncStage == ESyncStage::Data && !m_DcasEvent.IsSet()) {
        if (CPerformanceDiagnose::IsRpcEnabled()) {
            TraceHiSlipData(false, GetChannelTag(pSocket.get()), buffer, got);
        }
        const bool bEnd = bLast && m_SyncHeader.Type() == EHiSlipMessageType::DataEnd;
        const bool bHadWhole = m_Input.HasWhole();
        if (m_eInterruptDue != EInterruptDue::None && HasProgramData(buffer, got)) {
            // A new message with program data: the response before it is interrupted.
            CCritSectionLocker outputLocker(&m_OutputLock);
            Interrupt(std::exchange(m_eInterruptDue, EInterruptDue::None) == EInterruptDue::Send);
        }
        m_Input.Append(buffer, got, bEnd, m_SyncHeader.messageParameter);
        bWhole = !bHadWhole && m_Input.HasWhole();
    }
    if (!bLast) {
        return EReceiveStep::Continue;
    }
    if (m_SyncHeader.Type() == EHiSlipMessageType::DataEnd) {
        // The message ended without program data: nothing is interrupted.
        m_eInterruptDue = EInterruptDue::None;
    }
    m_eSyncStage = ESyncStage::Header;
    return EReceiveStep::MessageDone;
}

bool CHiSlipConnection::DispatchSyncHeader(const std::shared_ptr<CClientSocket>& pSocket)
{
    SHiSlipMessageHeader& header = m_SyncHeader;
    switch (header.Type()) {
    case EHiSlipMessageType::FatalError: return false;
    case EHiSlipMessageType::Error: m_eSyncStage = ESyncStage::Discard; return true;
    case EHiSlipMessageType::Data: return HandleData(false);
    case EHiSlipMessageType::DataEnd: return HandleData(true);
    case EHiSlipMessageType::Trigger: return HandleTrigger();
    case EHiSlipMessageType::DeviceClearComplete: return HandleDeviceClearComplete(pSocket);
    default: m_eSyncStage = ESyncStage::Discard; return AnswerUnknownMessage(pSocket, header, m_nUnreadSyncErrors);
    }
}

bool CHiSlipConnection::TakePause()
{
    return std::exchange(m_bReceivePaused, false);
}

void CHiSlipConnection::PostInputToManager()
{
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        pProvider->PostInput(this);
    }
}

bool CHiSlipConnection::HasProgramData(const uint8_t* pBytes, size_t size)
{
    return std::any_of(pBytes, pBytes + size, [](uint8_t b) { return b > 0x20; });
}

CHiSlipConnection::SAfterLock CHiSlipConnection::TakeAfterLock()
{
    return std::exchange(m_AfterLock, SAfterLock{});
}

void CHiSlipConnection::RunAfterLock(const SAfterLock& after)
{
    if (after.bMessageReceived) {
        ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    }
    if (after.receivedLength > 0) {
        if (IsIoTraceHookSet()) {
            CallIoTraceHook(IoTrace_SocketDataAvailable, GetRemotePath(), after.receivedLength);
        }
    }
    if (after.bAsyncInterrupted) {
        SendAsync(SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncInterrupted, 0, after.interruptedId));
    }
    if (!after.bInterrupted && !after.bDeadlocked && !after.bTrigger && !after.bInput && !after.bCallback) {
        return;
    }
    IQVScpiChannelServiceProvider* pProvider = GetServiceProvider();
    if (pProvider == nullptr) {
        if (after.bTrigger) {
            // Nobody takes it: the session reads on.
            TriggerTaken();
        }
        return;
    }
    if (after.bInterrupted) {
        pProvider->PostError(this, kScpiErrorQueryInterrupted, nullptr);
    }
    if (after.bDeadlocked) {
        pProvider->PostError(this, kScpiErrorQueryDeadlocked, nullptr);
    }
    if (after.bTrigger) {
        pProvider->PostTrigger(this);
    }
    if (after.bCallback) {
        pProvider->PostCallback(this);
    }
    if (after.bInput) {
        pProvider->PostInput(this);
    }
}

void CHiSlipConnection::BreakDeadlock(CClientSocket& socket)
{
    // IEEE 488.2 6.3.1.7: the input is full while the session waits for
    // output the client does not take. The output goes, -430 is queued and
    // the input is read on.
    if (!m_Input.IsReadAheadFull() || !IsReplyPending(socket)) {
        return;
    }
    DropQueuedReplies();
    m_AfterLock.bInput = true;
    CCritSectionLocker outputLocker(&m_OutputLock);
    if (m_bPartialResponseSent) {
        // Still being written: the next piece is refused, and the manager
        // queues -430 and drops the rest. Nothing is left to interrupt.
        m_bPartialResponseSent = false;
        m_bClearOutput = true;
    } else {
        m_bResponseComplete = false;
        m_AfterLock.bDeadlocked = true;
    }
    SetMessageAvailable(false);
}

bool CHiSlipConnection::HandleData(bool bEnd)
{
    // Under the input lock. During a device clear the payload is dropped.
    m_eSyncStage = ESyncStage::Data;
    if (m_DcasEvent.IsSet()) {
        return true;
    }
    m_iLastReceivedMessageId = m_SyncHeader.messageParameter;
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        // Only program data interrupts (a byte above blank, as over the raw
        // socket): the payload decides as it arrives.
        if (m_bEndReceived && m_bPartialResponseSent) {
            m_eInterruptDue = EInterruptDue::Send;
        }
        if (!ApplyDeliveredFlag(m_SyncHeader.controlCode, false)) {
            outputLocker.Unlock();
            SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::PoorlyFormedHeader),
                           HiSlipText::kInvalidControlCode);
            return false;
        }
    }
    m_bEndReceived = bEnd;
    if (m_SyncHeader.payloadLength > 0) {
        m_AfterLock.bMessageReceived = true;
        m_AfterLock.receivedLength = static_cast<int64_t>(m_SyncHeader.payloadLength);
    } else if (bEnd) {
        m_eInterruptDue = EInterruptDue::None;
    }
    return true;
}

bool CHiSlipConnection::ApplyDeliveredFlag(uint8_t controlCode, bool bInterruptNow)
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
            if (bInterruptNow) {
                Interrupt(false);
            } else if (m_eInterruptDue == EInterruptDue::None) {
                m_eInterruptDue = EInterruptDue::Quiet;
            }
        }
        return true;
    default: return false;
    }
}

void CHiSlipConnection::Interrupt(bool bSend)
{
    // Under the input and output locks: what is posted or sent is left for
    // after them (TakeAfterLock).
    m_bResponseComplete = false;
    m_bResponseInterrupted = m_bPartialResponseSent;
    m_bPartialResponseSent = false;
    SetMessageAvailable(false);
    m_AfterLock.bInterrupted = true;
    if (!bSend) {
        return;
    }
    // The pieces of the response not handed to the socket yet go with it;
    // Interrupted is queued now, before any reply to the new message.
    DropQueuedReplies();
    const uint32_t id = m_iLastReceivedMessageId;
    m_AfterLock.bAsyncInterrupted = true;
    m_AfterLock.interruptedId = id;
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    QueueReply(pSync.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::Interrupted, 0, id), nullptr, 0);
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

bool CHiSlipConnection::HoldsNextMessage()
{
    CCritSectionLocker inputLocker(&m_InputLock);
    return m_Input.HoldsProgramData();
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
    // One message at a time: the next begins once the client has its reply.
    if (!m_Input.HasWhole() || (!m_Input.IsWholeBegun() && IsReplyPending(*pSync))) {
        return 0;
    }
    if (maximum == 0 || pBuffer == nullptr) {
        *pRead = m_Input.WholeSize();
        return 0;
    }
    m_iResponseMessageId = m_Input.WholeMessageId();
    m_bResponseCleared = false;
    const bool bWithEnd = m_Input.WholeEndsWithEnd();
    bool bEnd = false;
    bool bCut = false;
    const size_t got = m_Input.Read(pBuffer, maximum, bEnd, bCut);
    *pRead = got;
    *pEndOfMessage = bEnd;
    if (!bEnd) {
        return 0;
    }
    CheckPendingLockRelease();
    // Another message may be whole already: it is posted, and a socket
    // paused at the read-ahead goes on once there is room again.
    SAfterLock after = TakeAfterLock();
    after.bInput = m_Input.HasWhole();
    const bool bResume = !m_Input.IsReadAheadFull() && TakePause();
    inputLocker.Unlock();
    if (bResume) {
        pSync->ContinueReceiving();
    }
    RunAfterLock(after);
    if (bCut) {
        return QvScpiInput_MessageCut;
    }
    return bWithEnd ? 0 : QvScpiInput_MessageTerminated;
}

int32_t CHiSlipConnection::WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    const int32_t result = Write(count, pBytes, true, pWritten);
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_SocketWriteEnd, GetRemotePath(), static_cast<int64_t>(*pWritten));
    }
    return result;
}

int32_t CHiSlipConnection::WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    return Write(count, pBytes, false, pWritten);
}

int32_t CHiSlipConnection::Write(size_t count, const uint8_t* pBytes, bool bEnd, size_t* pWritten)
{
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_SocketWrite, GetRemotePath(), static_cast<int64_t>(count));
    }
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    if (!pSync) {
        *pWritten = 0;
        return QvScpiInput_Closed;
    }
    *pWritten = count;
    size_t done = 0;
    uint32_t messageId = kHiSlipNoMessageId;
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        messageId = m_iResponseMessageId;
    }
    const bool bTrace = CPerformanceDiagnose::IsRpcEnabled();
    const std::string tag = bTrace ? GetChannelTag(pSync.get()) : std::string();
    // Each piece is copied first, then decided and handed under both locks;
    // what it posts or sends goes out once they are left.
    for (;;) {
        // The header counts in the client's maximum (at least 1024 bytes).
        const uint64_t room = m_nClientMaximumMessageSize.load() - kHiSlipHeaderSize;
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(room, count - done));
        const char* pPiece = reinterpret_cast<const char*>(pBytes) + done;
        std::vector<std::string> chunks;
        bool bCopied = true;
        try {
            chunks.reserve(2);
            chunks.emplace_back(kHiSlipHeaderSize, '\0');
            if (piece > 0) {
                chunks.emplace_back(pPiece, piece);
            }
        } catch (const std::bad_alloc&) {
            bCopied = false;
        }
        SHiSlipMessageHeader header;
        int32_t result = 1;  // 1: the piece was handed
        bool bHandFailed = false;
        SAfterLock after;
        {
            CCritSectionLocker inputLocker(&m_InputLock);
            CCritSectionLocker outputLocker(&m_OutputLock);
            result = DecideWrite(*pSync, messageId, piece, count - done, bEnd, header);
            if (result == 1 && bCopied) {
                header.payloadLength = piece;
                uint8_t wire[kHiSlipHeaderSize];
                EncodeHiSlipHeader(header, wire);
                std::memcpy(chunks.front().data(), wire, sizeof wire);
                {
                    CCritSectionLocker replyLocker(&m_ReplyLock);
                    m_bLeftoverOnly = false;
                }
                if (bTrace) {
                    // Before the hand: once handed, the loop may send it at once.
                    TraceHiSlipHeader(true, tag, header);
                    TraceHiSlipData(true, tag, pPiece, piece);
                }
                // One message: its chunks go out back to back, whole once begun.
                bHandFailed = pSync->Hand(std::move(chunks)) != CClientSocket::EWriteResult::Done;
            }
            if (result == QvScpiInput_OutputDeadlocked) {
                *pWritten = done;
            }
            after = TakeAfterLock();
        }
        RunAfterLock(after);
        if (result != 1) {
            return result;
        }
        if (bHandFailed) {
            SendFatalError(Code(EHiSlipFatalError::Unidentified), HiSlipText::kWritingFailed);
        }
        // A failed send is reported to the client as FatalError; the write
        // still succeeds once the socket is gone. A piece that found no
        // memory is refused.
        if ((!bCopied || bHandFailed) && SyncSocket() == pSync) {
            DropQueuedReplies();
            *pWritten = done;
            return QvScpiInput_OutputDeadlocked;
        }
        done += piece;
        // The client leaves this output unread while its input is full.
        {
            CCritSectionLocker inputLocker(&m_InputLock);
            if (m_bReceivePaused) {
                BreakDeadlock(*pSync);
            }
            after = TakeAfterLock();
        }
        RunAfterLock(after);
        if (done == count) {
            return 0;
        }
    }
}

int32_t CHiSlipConnection::DecideWrite(CClientSocket& socket, uint32_t messageId, size_t piece, size_t left, bool bEnd,
                                       SHiSlipMessageHeader& header)
{
    if (m_DcasEvent.IsSet() || m_bResponseCleared) {
        return QvScpiInput_DeviceClear;
    }
    if (std::exchange(m_bClearOutput, false)) {
        // The deadlock was broken while this response was written.
        DropQueuedReplies();
        return QvScpiInput_OutputDeadlocked;
    }
    if (m_bResponseInterrupted) {
        return 0;
    }
    if (m_Input.HoldsProgramData() && (bEnd || CompareMessageIds(messageId, m_iLastReceivedMessageId) < 0)) {
        // A newer request is arriving: this response is interrupted.
        Interrupt(m_bPartialResponseSent);
        return 0;
    }
    SetMessageAvailable(true);
    const bool bLast = bEnd && piece == left;
    // The queued replies are bounded (IEEE 488.2 deadlock while the client
    // sends more, the ceiling whatever it does).
    const bool bMoreInput = !m_Input.IsEmpty() || socket.GetBytesAvailable() > 0;
    const size_t bound = bMoreInput ? kConnectionOutputBound : kConnectionOutputCeiling;
    if (GetQueuedReplyBytes(socket) + kHiSlipHeaderSize + piece > bound) {
        DropQueuedReplies();
        return QvScpiInput_OutputDeadlocked;
    }
    if (bLast) {
        m_bPartialResponseSent = false;
        m_bResponseComplete = true;
    } else {
        m_bPartialResponseSent = true;
    }
    header = SHiSlipMessageHeader::Make(bLast ? EHiSlipMessageType::DataEnd : EHiSlipMessageType::Data, 0, messageId);
    return 1;
}

bool CHiSlipConnection::HandleAsyncMaximumMessageSize(const std::shared_ptr<CClientSocket>& pSocket,
                                                      const std::string& payload)
{
    const SHiSlipMessageHeader& header = m_AsyncHeader;
    if (header.controlCode != 0) {
        SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
        return false;
    }
    if (header.payloadLength != sizeof(uint64_t)) {
        // Dropped as it arrives.
        SendErrorOn(pSocket.get(), static_cast<uint8_t>(EHiSlipError::Unidentified), HiSlipText::kInvalidPayload);
        return true;
    }
    uint64_t wire = 0;
    std::memcpy(&wire, payload.data(), sizeof wire);
    const uint64_t size = HiSlipNetworkToHost64(wire);
    // Too small a size is refused and not stored: a piece must have room
    // for payload beside its header.
    if (size < kHiSlipSmallestClientMaximumMessageSize) {
        SendFatalError(static_cast<uint8_t>(EHiSlipFatalError::Unidentified), HiSlipText::kPayloadTooSmall);
        return false;
    }
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        m_nClientMaximumMessageSize.store(size);
    }
    const uint64_t ours = HiSlipHostToNetwork64(kHiSlipMaximumMessageSize);
    return SendOn(pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncMaximumMessageSizeResponse, 0, 0),
                  reinterpret_cast<const char*>(&ours), sizeof ours);
}

}  // namespace QvOrvane
