#include "ScpiChannelEthernet/QvTcpClientChannel.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QvInterfaceIds.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "QvStatusByteBits.h"
#include "QvSystemError.h"
#include "ScpiChannelEthernet/QvEthScpiChannel.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

constexpr size_t kControlReadSize = 32;
// What a data connection reads from its socket at once.
constexpr size_t kDataReadSize = 16384;
constexpr size_t kReadAhead = CScpiMessageQueue::kReadAhead;
// Device-clear replies a control connection keeps at most until a clear finishes.
constexpr size_t kMaximumPendingReplies = 64;
// A response piece is copied into chunks of this size, each sent as a
// message of its own: a device clear drops what the loop has not begun.
constexpr size_t kResponseChunkSize = 65536;
// The largest buffer a connection keeps for its next reply.
constexpr size_t kReplyBufferCapacity = 4096;
// The IEEE 488.2 deadlock's error: the output queue was cleared.
constexpr int32_t kScpiErrorQueryDeadlocked = -430;

// The response bytes in chunks, copied outside every lock: a piece of one
// chunk in first, a longer one in more.
struct SCopiedChunks {
    std::string first;
    std::vector<std::string> more;
    std::string* Chunks() { return more.empty() ? &first : more.data(); }
    size_t Count() const { return more.empty() ? 1 : more.size(); }
};

void CopyIntoChunks(const uint8_t* pBytes, size_t count, SCopiedChunks& copied)
{
    const char* pText = reinterpret_cast<const char*>(pBytes);
    if (count <= kResponseChunkSize) {
        copied.first.assign(pText, count);
        return;
    }
    copied.more.reserve(count / kResponseChunkSize + 1);
    for (size_t done = 0; done < count; done += kResponseChunkSize) {
        copied.more.emplace_back(pText + done, std::min(kResponseChunkSize, count - done));
    }
}

// ("address",port) from "address:port"; the whole text quoted otherwise.
std::string FormatPeer(const std::string& peer)
{
    const size_t colon = peer.rfind(':');
    if (colon == std::string::npos) {
        return "\"" + peer + "\"";
    }
    return "\"" + peer.substr(0, colon) + "\"," + peer.substr(colon + 1);
}

std::string PollAnswer(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "&%03i\r\n", static_cast<int>(value));
    return text;
}

}  // namespace

CTcpClientChannel::SReplyBufferUse::SReplyBufferUse(CTcpClientChannel& channel, std::string& into)
    : m_Channel(channel), m_Into(into), m_bHeld(!channel.m_bReplyBufferTaken.exchange(true, std::memory_order_acquire))
{
    if (m_bHeld) {
        into = std::move(channel.m_sReplyBuffer);
    }
}

CTcpClientChannel::SReplyBufferUse::~SReplyBufferUse()
{
    if (m_bHeld) {
        // What the socket gave back is the next one, or the copy's own when it was not
        // handed (a small one only).
        const bool bOwn = m_sSpare.capacity() < m_Into.capacity() && m_Into.capacity() <= kReplyBufferCapacity;
        m_Channel.m_sReplyBuffer = std::move(bOwn ? m_Into : m_sSpare);
        m_Channel.m_bReplyBufferTaken.store(false, std::memory_order_release);
    }
}

CTcpClientChannel::CTcpClientChannel() : CBScpiChannel(this)
{
    SetConnectionIdentity("ScpiChannelEthernet", "SOCKET", "(\"SOCKET\",\"UNKNOWN\")");
}

CTcpClientChannel::~CTcpClientChannel()
{
    try {
        CClientSocket* pSocket = nullptr;
        {
            CCritSectionLocker locker(&m_ChannelLock);
            pSocket = m_pClientSocket;
            m_pClientSocket = nullptr;
            m_pShownSocket = nullptr;
            PublishInputLocked();
        }
        delete pSocket;
    } catch (...) {
        QV_REPORT_ERROR(nullptr, "QvOrvane::CTcpClientChannel::~CTcpClientChannel", this,
                        "exception occured during destructor", 1);
    }
}

void* CTcpClientChannel::GetInterface(int32_t id)
{
    if (id == QvIID_IQVInterfaceBase) {
        return static_cast<IQVInterfaceBase*>(static_cast<IQVScpiChannel*>(this));
    }
    if (id == QvIID_IQVScpiChannel) {
        return static_cast<IQVScpiChannel*>(this);
    }
    return nullptr;
}

uint32_t CTcpClientChannel::AddRef()
{
    return ++m_nRefs;
}

uint32_t CTcpClientChannel::Release()
{
    const uint32_t left = --m_nRefs;
    if (left == 0) {
        delete this;
    }
    return left;
}

void CTcpClientChannel::ObjectFactoryDelete()
{
    const uint32_t iRefs = Release();
    if (iRefs != 0) {
        QV_REPORT_ERROR("0 == iRefs", "QvOrvane::CTcpClientChannel::ObjectFactoryDelete", this,
                        "Object still has references.", 1);
    }
}

void CTcpClientChannel::AttachSocket(bool bControl, CClientSocket* pSocket, CEthScpiChannel* pParent)
{
    // The parent's record and the base's settings (path lock) are taken
    // before the channel lock: a reader of the path under the base's lock may
    // reach this connection's lock, never the other way round.
    SConnectionInfo parentInfo;
    pParent->GetConnectionInfo(parentInfo);
    const uint32_t protocolMode = pParent->GetProtocolMode();
    CObjectData* pData = pParent->GetObjectData();
    SetObjectData(pData, pParent->GetClassData());
    CBScpiChannel::SetAssignedInstrument(parentInfo.m_iAssignedInstrument);
    SetVisaResource(parentInfo.m_sVisaResource.c_str());
    m_sConnectionName = std::string(pData != nullptr ? pData->m_ObjectName.c_str() : "") + " connection";
    m_bControl = bControl;
    m_pParent = pParent;
    m_iProtocolMode = protocolMode;
    // Drains matter only to a message that waits for its turn (see IsInputReadyLocked).
    if (pSocket != nullptr) {
        pSocket->ReportDrainsOnlyWhenWanted();
    }
    CCritSectionLocker locker(&m_ChannelLock);
    m_pClientSocket = pSocket;
    m_pShownSocket = pSocket;
}

void CTcpClientChannel::GetConnectionInfo(SConnectionInfo& info)
{
    CBScpiChannel::GetConnectionInfo(info);
    if (!m_sConnectionName.empty()) {
        info.m_sConnectionName = m_sConnectionName;
    }
    info.m_bCountedConnection = !m_bControl;
}

bool CTcpClientChannel::Start()
{
    std::string peer = "unknown";
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr || m_pParent == nullptr) {
            return false;
        }
        peer = m_pClientSocket->GetPeerName();
    }
    const SEthPortSettings ports = m_pParent->GetPortSettings();
    const std::string interfaceText = "(\"SOCKET\"," + std::to_string(ports.m_nDataPort) + "," + FormatPeer(peer) + ")";
    SetConnectionIdentity("ScpiChannelEthernet", "SOCKET", interfaceText.c_str());

    const EPlace place = TakePlace();
    if (place == EPlace::Refused) {
        WriteRefusal();
        return false;
    }
    if (place == EPlace::Taken) {
        BeginService();
    }
    CClientSocket* pSocket = nullptr;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        pSocket = m_pClientSocket;
    }
    // Handed to the loop without the channel lock. A waiting connection's
    // place is taken on the loop once one frees.
    return pSocket != nullptr && pSocket->StartThread();
}

CTcpClientChannel::EPlace CTcpClientChannel::TakePlace()
{
    if (RegisterForRemotePath()) {
        return EPlace::Taken;
    }
    if (m_bControl) {
        return EPlace::Refused;
    }
    // A place that a gone peer still holds is freed first, by this thread:
    // its close may not have been seen yet when the next connect comes at once.
    size_t going = 0;
    if (m_pParent->CloseGoneDataConnections(going) && RegisterForRemotePath()) {
        return EPlace::Taken;
    }
    if (going == 0) {
        return EPlace::Refused;
    }
    // A connection whose peer has gone but that still finishes its answer
    // frees its place once done: one connect per such connection waits for
    // it, on the loop.
    m_bAwaitingPlace = true;
    if (!m_pParent->AddWaitingConnection(this, going)) {
        m_bAwaitingPlace = false;
        return EPlace::Refused;
    }
    // A place freed before this connection was listed woke nobody.
    if (RegisterForRemotePath()) {
        m_bAwaitingPlace = false;
        m_pParent->RemoveWaitingConnection(this);
        return EPlace::Taken;
    }
    return EPlace::Waiting;
}

void CTcpClientChannel::BeginService()
{
    if (m_bControl) {
        m_iJoinedAt = m_pParent->NextServiceRequestStamp();
        m_pParent->AddControlConnection(this);
    } else {
        m_pParent->AddDataConnection(this);
        ProcessRemoteLocalEvent(RemoteLocalEvent_EnableRemote);
    }
    CCritSectionLocker locker(&m_ChannelLock);
    ResetReceiveFilter();
    m_ControlFraming.Reset();
}

void CTcpClientChannel::WriteRefusal()
{
    CCritSectionLocker locker(&m_ChannelLock);
    size_t written = 0;
    WriteLocked(kOutOfResourcesText, sizeof kOutOfResourcesText, written, kControlReplyBound);
    // The loop writes the text and closes the socket; the close that
    // follows leaves it to the loop.
    if (m_pClientSocket != nullptr) {
        m_pClientSocket->CloseWhenWrittenAndLetGo();
    }
}

void CTcpClientChannel::NotifyPlaceFreed()
{
    CCritSectionLocker locker(&m_ChannelLock);
    if (m_pClientSocket != nullptr) {
        m_pClientSocket->RequestDrainNotice();
    }
}

void CTcpClientChannel::TakeFreedPlace()
{
    // The list's reference may go below (admitted or refused).
    AddRef();
    size_t going = 0;
    if (RegisterForRemotePath() || (m_pParent->CloseGoneDataConnections(going) && RegisterForRemotePath())) {
        m_bAwaitingPlace = false;
        BeginService();
        m_pParent->RemoveWaitingConnection(this);
        // A wake meant for the next waiting one may have come here.
        m_pParent->WakeFirstWaitingConnection();
        // What came while waiting goes in now.
        SInputWork work;
        {
            CCritSectionLocker locker(&m_ChannelLock);
            if (m_bReportOpen) {
                PumpLocked(work);
            }
            ContinueAfterMessageLocked(work);
        }
        CompleteInputWork(work);
    } else if (!m_pParent->KeepWaiting(this, going)) {
        // Another connect took the place first, and none is left to wait for.
        m_bAwaitingPlace = false;
        m_pParent->RemoveWaitingConnection(this);
        WriteRefusal();
        Close();
    }
    Release();
}

bool CTcpClientChannel::Stop()
{
    CClientSocket* pSocket = nullptr;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        pSocket = m_pClientSocket;
    }
    // Close waits for a callback under way, never for the peer; the socket itself
    // stays until the destructor, so no reader meets a freed object.
    if (pSocket != nullptr) {
        pSocket->Close();
    }
    {
        // A message that never ended gives its memory back with the connection.
        CCritSectionLocker locker(&m_ChannelLock);
        m_Framer.Clear();
        PublishInputLocked();
    }
    if (m_pParent != nullptr) {
        if (m_bControl) {
            m_pParent->RemoveControlConnection(this);
        } else {
            m_pParent->RemoveDataConnection(this);
            m_pParent->RemoveWaitingConnection(this);
        }
    }
    return true;
}

void CTcpClientChannel::CloseAndWait()
{
    Close();
    CClientSocket* pSocket = nullptr;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        pSocket = m_pClientSocket;
    }
    if (pSocket != nullptr) {
        pSocket->Close();
    }
}

bool CTcpClientChannel::OnDataAvailable(CClientSocket* pSocket)
{
    if (m_bControl) {
        return HandleControlInput();
    }
    if (m_bAwaitingPlace.load()) {
        // Kept reported (the loop reads no more) until the place is had.
        CCritSectionLocker locker(&m_ChannelLock);
        m_bReportOpen = true;
        return true;
    }
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_SocketDataAvailable, GetRemotePath(),
                        static_cast<int64_t>(pSocket->GetBytesAvailable()));
    }
    ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    // A failed read may close the connection and drop its last reference.
    AddRef();
    SInputWork work;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        m_bReportOpen = true;
        PumpLocked(work);
        ContinueAfterMessageLocked(work);
    }
    CompleteInputWork(work);
    Release();
    return true;
}

void CTcpClientChannel::OnOutputDrained(CClientSocket*)
{
    if (m_bControl) {
        return;
    }
    if (m_bAwaitingPlace.load()) {
        TakeFreedPlace();
        return;
    }
    SInputWork work;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        ContinueAfterMessageLocked(work);
    }
    CompleteInputWork(work);
}

void CTcpClientChannel::OnOutputBlocked(CClientSocket*)
{
    if (m_bControl) {
        return;
    }
    SInputWork work;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        BreakDeadlockLocked(work);
    }
    CompleteInputWork(work);
}

bool CTcpClientChannel::OnPeerFinished(CClientSocket*)
{
    if (m_bControl) {
        return false;
    }
    CCritSectionLocker locker(&m_ChannelLock);
    m_bPeerFinished = true;
    FinishIfAnsweredLocked();
    return true;
}

size_t CTcpClientChannel::PumpLocked(SInputWork& work)
{
    size_t completed = 0;
    if (m_pClientSocket == nullptr) {
        return 0;
    }
    char buffer[kDataReadSize];
    for (;;) {
        if (!m_sPendingInput.empty()) {
            break;  // held back until the messages before it are answered
        }
        if ((m_Framer.GetWholeCount() > 0 && m_Framer.GetHeldSize() >= kReadAhead) ||
            m_pClientSocket->GetBytesAvailable() == 0) {
            break;
        }
        size_t read = 0;
        if (!m_pClientSocket->Read(buffer, sizeof buffer, read) || read == 0) {
            return completed;
        }
        completed += FeedLocked(buffer, read, work);
    }
    // While a whole message waits for the manager, the report stays open
    // (the socket is not read on) until the input thread has read the message
    // and pumps again; a partial message, or one held behind an unsent reply,
    // keeps the loop reading.
    if (m_bReportOpen && m_pClientSocket->GetBytesAvailable() == 0 &&
        !(m_Framer.GetWholeCount() > 0 && IsInputReadyLocked())) {
        m_bReportOpen = false;
        m_pClientSocket->ContinueReceiving();
    }
    BreakDeadlockLocked(work);
    return completed;
}

size_t CTcpClientChannel::FeedLocked(char* pBytes, size_t count, SInputWork& work)
{
    if (m_iProtocolMode == EthProtocolMode_Ieee1174 || m_iProtocolMode == EthProtocolMode_Ieee1174Split) {
        const size_t received = count;
        const CIeee1174ReceiveFilter::SResult filtered =
            m_ReceiveFilter.Filter(pBytes, count, m_iProtocolMode == EthProtocolMode_Ieee1174Split);
        work.m_nPolls += filtered.m_nPolls;
        work.m_bInvalidState = work.m_bInvalidState || filtered.m_bInvalidState;
        if (filtered.m_bSplit) {
            m_sPendingInput.assign(pBytes + filtered.m_nSplitAt,
                                   std::min(filtered.m_nHeldBack, received - filtered.m_nSplitAt));
        }
    }
    const size_t completed = m_Framer.Feed(pBytes, count);
    PublishInputLocked();
    return completed;
}

bool CTcpClientChannel::IsInputReadyLocked()
{
    // IEEE 488.2 message exchange: the next message waits for the response
    // to go out (the deadlock rule clears an output that cannot go while the
    // input is full); the drain posts it.
    if (m_pClientSocket == nullptr || m_Framer.GetWholeCount() == 0) {
        return false;
    }
    if (m_bMessageStarted || m_pClientSocket->GetPendingOutput() == 0) {
        return true;
    }
    m_pClientSocket->WantDrainNotice();
    return false;
}

void CTcpClientChannel::PublishInputLocked()
{
    const size_t first = m_pClientSocket != nullptr ? m_Framer.GetFirstSize() : 0;
    m_nShownFirstSize.store(first, std::memory_order_release);
    m_bShownStarted.store(m_bMessageStarted, std::memory_order_release);
    // More than the message being read: HoldsNextMessage looks under the lock.
    const size_t current = m_bMessageStarted ? first : 0;
    m_bShownMoreHeld.store(m_pClientSocket != nullptr && (m_Framer.GetHeldSize() > current || !m_sPendingInput.empty()),
                           std::memory_order_release);
}

bool CTcpClientChannel::IsInputFullLocked()
{
    // The pump reads no further: the read-ahead bound is reached.
    return m_Framer.GetWholeCount() > 0 && m_Framer.GetHeldSize() >= kReadAhead;
}

bool CTcpClientChannel::IsDeadlockedLocked()
{
    return m_pClientSocket != nullptr && IsInputFullLocked() && m_pClientSocket->IsOutputBlocked();
}

void CTcpClientChannel::BreakDeadlockLocked(SInputWork& work)
{
    if (m_bControl || !IsDeadlockedLocked()) {
        return;
    }
    // IEEE 488.2 deadlock: the output is cleared, -430 queued, and the input
    // read on. A response still being written learns it at its next write
    // (or, written whole already, when the message is done).
    m_pClientSocket->DiscardPendingOutput();
    if (m_bResponseBegun) {
        m_bOutputCleared = true;
    } else {
        work.m_bDeadlockError = true;
    }
    work.m_bPost = IsInputReadyLocked();
}

void CTcpClientChannel::PostDeadlockError()
{
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        pProvider->PostError(this, kScpiErrorQueryDeadlocked, nullptr);
    }
}

bool CTcpClientChannel::InputHoldsMoreLocked()
{
    const size_t current = m_bMessageStarted ? m_Framer.GetFirstSize() : 0;
    if (m_Framer.GetHeldSize() > current || m_pClientSocket->GetBytesAvailable() > 0) {
        return true;
    }
    return !m_sPendingInput.empty();
}

void CTcpClientChannel::ContinueAfterMessageLocked(SInputWork& work)
{
    if (m_pClientSocket == nullptr) {
        return;
    }
    std::string held;
    if (m_Framer.GetWholeCount() == 0 && !m_bMessageStarted && !m_bAwaitingAnswer) {
        held.swap(m_sPendingInput);
    }
    if (!held.empty()) {
        // Published by the feed.
        FeedLocked(held.data(), held.size(), work);
        PumpLocked(work);
    }
    FinishIfAnsweredLocked();
    work.m_bPost = IsInputReadyLocked();
}

void CTcpClientChannel::FinishIfAnsweredLocked()
{
    // A message that never ended is dropped with the connection.
    if (m_bPeerFinished && m_pClientSocket != nullptr && m_Framer.GetWholeCount() == 0 && !m_bMessageStarted &&
        !m_bAwaitingAnswer) {
        m_pClientSocket->CloseWhenWritten();
    }
}

bool CTcpClientChannel::CloseIfPeerGone(bool& bGoing)
{
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_bControl || m_pClientSocket == nullptr || !m_pClientSocket->IsPeerAtEnd()) {
            return false;
        }
        if (m_Framer.GetWholeCount() > 0 || m_bMessageStarted || m_bAwaitingAnswer ||
            m_pClientSocket->GetPendingOutput() > 0) {
            bGoing = true;
            return false;
        }
    }
    // Also waits for a close the loop began, so that the place is free.
    CloseAndWait();
    return true;
}

bool CTcpClientChannel::CloseIfControlPeerGone()
{
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (!m_bControl || m_pClientSocket == nullptr || !m_pClientSocket->IsPeerAtEnd()) {
            return false;
        }
    }
    // Also waits for a close the loop began, so that the place is free.
    CloseAndWait();
    return true;
}

void CTcpClientChannel::CompleteInputWork(const SInputWork& work)
{
    if (work.m_bDeadlockError) {
        PostDeadlockError();
    }
    if (work.m_bInvalidState) {
        QV_REPORT_ERROR(nullptr, "QvOrvane::CTcpClientChannel::Ieee1174ReceiveFilter", this, "invalid scanner state",
                        1);
    }
    // IEEE 1174: each "&POL" taken out of the stream is answered at once.
    for (uint32_t i = 0; i < work.m_nPolls; ++i) {
        const std::string answer = PollAnswer(PollStatusByte());
        CCritSectionLocker locker(&m_ChannelLock);
        size_t written = 0;
        // Past the ceiling (a client that polls and never reads) the answer is dropped.
        WriteLocked(answer.data(), answer.size(), written, kConnectionOutputCeiling);
    }
    if (work.m_bPost) {
        NotifyInput();
    }
}

bool CTcpClientChannel::HandleControlInput()
{
    std::vector<SControlRequest> requests;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr) {
            return false;
        }
        char buffer[kControlReadSize];
        size_t read = 0;
        if (!m_pClientSocket->Read(buffer, sizeof buffer, read)) {
            return false;
        }
        m_ControlFraming.Feed(buffer, read, requests);
    }
    // The parent and the data connections are called without this
    // connection's lock.
    bool result = true;
    for (const SControlRequest& request : requests) {
        if (request.m_eKind == EControlRequestKind::DeviceClear) {
            {
                CCritSectionLocker locker(&m_ChannelLock);
                if (m_nPendingReplies < kMaximumPendingReplies) {
                    m_sPendingReplies += DeviceClearReply(request);
                    ++m_nPendingReplies;
                }
            }
            // With no manager to clear, nothing would ever answer it.
            if (!m_pParent->RequestDeviceClear()) {
                SendPendingReply();
            }
            continue;
        }
        const uint8_t value = request.m_eKind == EControlRequestKind::StatusByte ? m_pParent->GetStatusByte()
                                                                                 : m_pParent->PollStatusByte();
        const std::string reply = FormatControlReply(request, value);
        CCritSectionLocker locker(&m_ChannelLock);
        size_t written = 0;
        if (!WriteControlLocked(reply.data(), reply.size(), written)) {
            result = false;
        }
    }
    CCritSectionLocker locker(&m_ChannelLock);
    if (m_pClientSocket != nullptr) {
        m_pClientSocket->ContinueReceiving();
    }
    return result;
}

void CTcpClientChannel::OnConnectionClosed(CClientSocket*)
{
    AddRef();
    Close();
    Release();
}

void CTcpClientChannel::NotifyInput()
{
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        pProvider->PostInput(this);
    }
}

int32_t CTcpClientChannel::ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage)
{
    *pRead = 0;
    *pEndOfMessage = false;
    int32_t result = 0;
    SInputWork work;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr || !IsInputReadyLocked()) {
            return 0;
        }
        if (maximum == 0 || pBuffer == nullptr) {
            *pRead = m_Framer.GetFirstSize();
            return 0;
        }
        bool bEnd = false;
        bool bCut = false;
        *pRead = m_Framer.Read(reinterpret_cast<char*>(pBuffer), maximum, bEnd, bCut);
        *pEndOfMessage = bEnd;
        if (*pRead > 0 && !m_bMessageStarted) {
            // The response of this message belongs to the clears before it.
            m_iResponseGeneration = m_iClearGeneration;
            m_bResponseBegun = false;
        }
        // No END: a message ends at its line feed, or was cut and dropped.
        if (bEnd) {
            result = bCut ? QvScpiInput_MessageCut : QvScpiInput_MessageTerminated;
        }
        if (bEnd) {
            m_bMessageStarted = false;
            m_bAwaitingAnswer = true;
            // Room again: the counted bytes the framer had no room for come
            // in now, and the socket is read on once they are all in.
            if (m_bReportOpen) {
                PumpLocked(work);
            }
            work.m_bPost = work.m_bPost || IsInputReadyLocked();
        } else if (*pRead > 0) {
            m_bMessageStarted = true;
        }
        PublishInputLocked();
    }
    CompleteInputWork(work);
    return result;
}

size_t CTcpClientChannel::GetInputReservedSize()
{
    CCritSectionLocker locker(&m_ChannelLock);
    return m_Framer.GetReservedSize();
}

size_t CTcpClientChannel::GetInputSize()
{
    // From what the last change under the lock published (see IsInputReadyLocked).
    const size_t size = m_nShownFirstSize.load(std::memory_order_acquire);
    if (size == 0 || m_bShownStarted.load(std::memory_order_acquire)) {
        return size;
    }
    CClientSocket* pSocket = m_pShownSocket.load(std::memory_order_acquire);
    if (pSocket == nullptr) {
        return 0;
    }
    if (pSocket->GetPendingOutput() != 0) {
        pSocket->WantDrainNotice();
        return 0;
    }
    return size;
}

bool CTcpClientChannel::HoldsNextMessage()
{
    // Nothing after the message being read: known without the lock.
    if (!m_bShownMoreHeld.load(std::memory_order_acquire)) {
        return false;
    }
    CCritSectionLocker locker(&m_ChannelLock);
    if (m_pClientSocket == nullptr) {
        return false;
    }
    if (m_Framer.HoldsProgramData(m_bMessageStarted)) {
        return true;
    }
    // Held-back input begins with a poll, which the filter takes out and
    // answers itself: a "&POL" there is no program data.
    const std::string& held = m_sPendingInput;
    for (size_t i = 0; i < held.size(); ++i) {
        if (held[i] == '&' && i + 4 <= held.size() && strncasecmp(held.c_str() + i, "&POL", 4) == 0) {
            i += 3;
        } else if (static_cast<unsigned char>(held[i]) > 0x20) {
            return true;
        }
    }
    return false;
}

int32_t CTcpClientChannel::WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    const int32_t result = WriteOutput(count, pBytes, pWritten);
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_SocketWriteEnd, GetRemotePath(), static_cast<int64_t>(*pWritten));
    }
    return result;
}

int32_t CTcpClientChannel::WriteOutputEndOfMessage(size_t count, const uint8_t* pBytes, size_t* pWritten,
                                                   bool* pMessageProcessed)
{
    *pMessageProcessed = false;
    const int32_t result = WriteOutputFinishing(count, pBytes, pWritten, pMessageProcessed);
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_SocketWriteEnd, GetRemotePath(), static_cast<int64_t>(*pWritten));
    }
    return result;
}

int32_t CTcpClientChannel::WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten)
{
    return WriteOutputFinishing(count, pBytes, pWritten, nullptr);
}

int32_t CTcpClientChannel::WriteOutputFinishing(size_t count, const uint8_t* pBytes, size_t* pWritten,
                                                bool* pMessageProcessed)
{
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_SocketWrite, GetRemotePath(), static_cast<int64_t>(count));
    }
    // Copied before the channel lock, which the loop takes, into the buffer of a reply
    // sent before when this writer has it (one writer at a time does).
    SCopiedChunks chunks;
    SReplyBufferUse buffer(*this, chunks.first);
    bool bNoMemory = false;
    try {
        CopyIntoChunks(pBytes, count, chunks);
    } catch (const std::bad_alloc&) {
        bNoMemory = true;
    }
    bool bRaise = false;
    bool bDeadlockError = false;
    uint8_t statusByte = 0;
    uint64_t raisedAt = 0;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr) {
            *pWritten = count;
            return 0;
        }
        if (m_iResponseGeneration != m_iClearGeneration) {
            // A device clear came after this response began: none of it goes.
            *pWritten = count;
            return QvScpiInput_DeviceClear;
        }
        *pWritten = 0;
        if (std::exchange(m_bOutputCleared, false)) {
            // The deadlock rule cleared this response's output meanwhile.
            return QvScpiInput_OutputDeadlocked;
        }
        // IEEE 488.2 deadlock (the input is full while the output cannot
        // go), no memory, or past the ceiling: the output is cleared and the
        // manager queues -430.
        if (bNoMemory || IsDeadlockedLocked() ||
            (count > 0 && m_pClientSocket->GetPendingOutput() + count > kConnectionOutputCeiling)) {
            m_pClientSocket->DiscardPendingOutput();
            return QvScpiInput_OutputDeadlocked;
        }
        size_t written = 0;
        const EChannelWrite result = HandLocked(chunks.Chunks(), chunks.Count(), count, written, buffer.Spare());
        *pWritten = written;
        if (result == EChannelWrite::Closed) {
            return QvScpiInput_Closed;
        }
        if (count != 0) {
            m_bResponseBegun = true;
            m_bMessageAvailable = true;
            bRaise = UpdateServiceRequestLocked(m_iServiceRequestEnable & m_iStatusByte.load(), false, raisedAt);
            statusByte = m_iStatusByte.load();
        }
        // The message's end under the same lock, where nothing would have
        // come between the two calls: no service request raised by the
        // write, no trace notice of its end.
        if (pMessageProcessed != nullptr && !bRaise && !IsIoTraceHookSet()) {
            ClearMessageAvailableLocked(bRaise, bDeadlockError, statusByte, raisedAt);
            *pMessageProcessed = true;
        }
    }
    if (bDeadlockError) {
        PostDeadlockError();
    }
    if (bRaise) {
        RaiseServiceRequest(statusByte, raisedAt);
    }
    return 0;
}

void CTcpClientChannel::ClearMessageAvailableLocked(bool& bRaise, bool& bDeadlockError, uint8_t& statusByte,
                                                    uint64_t& raisedAt)
{
    // The manager has handled a message: ours, when one was read whole.
    // Called under the manager's locks: held-back input goes on on the
    // socket loop (OnOutputDrained).
    m_bAwaitingAnswer = false;
    m_bResponseBegun = false;
    // Output cleared after the response's last write: no write gave -430.
    bDeadlockError = std::exchange(m_bOutputCleared, false);
    if (!m_bControl && m_pClientSocket != nullptr) {
        FinishIfAnsweredLocked();
        if (!m_sPendingInput.empty()) {
            m_pClientSocket->RequestDrainNotice();
        }
    }
    m_bMessageAvailable = false;
    bRaise = UpdateServiceRequestLocked(m_iServiceRequestEnable & m_iStatusByte.load(), false, raisedAt);
    statusByte = m_iStatusByte.load();
}

void CTcpClientChannel::ClearMessageAvailable()
{
    bool bRaise = false;
    bool bDeadlockError = false;
    uint8_t statusByte = 0;
    uint64_t raisedAt = 0;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        ClearMessageAvailableLocked(bRaise, bDeadlockError, statusByte, raisedAt);
    }
    if (bDeadlockError) {
        PostDeadlockError();
    }
    if (bRaise) {
        RaiseServiceRequest(statusByte, raisedAt);
    }
}

bool CTcpClientChannel::SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bClearRequest)
{
    bool bRaise = false;
    uint8_t kept = 0;
    uint64_t raisedAt = 0;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr) {
            return true;
        }
        const uint8_t old = m_iStatusByte.load();
        const uint8_t previousSummary = m_iServiceRequestEnable & old;
        m_iStatusByte =
            static_cast<uint8_t>((statusByte & StatusByte::kFromManager) | (old & StatusByte::kRequestService));
        m_iServiceRequestEnable = serviceRequestEnable & StatusByte::kSummarised;
        bRaise = UpdateServiceRequestLocked(previousSummary, bClearRequest, raisedAt);
        kept = m_iStatusByte.load();
    }
    if (bRaise) {
        RaiseServiceRequest(kept, raisedAt);
    }
    return true;
}

bool CTcpClientChannel::UpdateServiceRequestLocked(uint8_t previousSummary, bool bClearRequest, uint64_t& raisedAt)
{
    uint8_t stb = m_iStatusByte.load();
    stb = m_bMessageAvailable ? (stb | StatusByte::kMessageAvailable) : (stb & ~StatusByte::kMessageAvailable);
    bool bRaised = false;
    if (bClearRequest) {
        stb &= ~StatusByte::kRequestService;
    } else {
        const uint8_t summary = m_iServiceRequestEnable & stb;
        if ((summary & ~previousSummary) != 0) {
            stb |= StatusByte::kRequestService;
            bRaised = true;
        } else if (summary == 0) {
            stb &= ~StatusByte::kRequestService;
        }
    }
    m_iStatusByte = stb;
    if (bRaised && !m_bControl && m_pParent != nullptr) {
        // Stamped while raised: a control connection made after it gets no notice of it.
        raisedAt = m_pParent->NextServiceRequestStamp();
    }
    return bRaised && !m_bControl;
}

void CTcpClientChannel::RaiseServiceRequest(uint8_t statusByte, uint64_t raisedAt)
{
    if (m_pParent != nullptr) {
        m_pParent->NotifyServiceRequest(statusByte, raisedAt);
    }
    if (m_iProtocolMode == EthProtocolMode_Ieee1174 || m_iProtocolMode == EthProtocolMode_Ieee1174Split) {
        CCritSectionLocker locker(&m_ChannelLock);
        size_t written = 0;
        WriteLocked("&SRQ\r\n", 6, written, kConnectionOutputCeiling);
    }
}

bool CTcpClientChannel::SendServiceRequest(uint8_t statusByte, uint64_t raisedAt)
{
    CCritSectionLocker locker(&m_ChannelLock);
    if (!m_bControl || m_pClientSocket == nullptr || (statusByte & StatusByte::kRequestService) == 0) {
        return true;
    }
    if (m_iJoinedAt.load() == 0 || m_iJoinedAt.load() > raisedAt) {
        return true;  // the request was raised before this connection was served
    }
    const std::string notice = FormatServiceRequestNotice(m_iProtocolMode, statusByte);
    if (!notice.empty()) {
        size_t written = 0;
        WriteControlLocked(notice.data(), notice.size(), written);
    }
    return true;
}

uint8_t CTcpClientChannel::PollStatusByte()
{
    IQVScpiChannelServiceProvider* pProvider = nullptr;
    uint8_t value = 0;
    bool bMessageAvailable = false;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr) {
            return 0;
        }
        value = m_iStatusByte.load();
        m_iStatusByte = static_cast<uint8_t>(value & ~StatusByte::kRequestService);
        bMessageAvailable = m_bMessageAvailable;
    }
    if (m_iProtocolMode == EthProtocolMode_Ieee1174Split) {
        pProvider = GetServiceProvider();
        auto* pOutput = pProvider != nullptr
                            ? static_cast<IQVScpiOutputBuffer*>(pProvider->GetInterface(QvIID_IQVScpiOutputBuffer))
                            : nullptr;
        if (pOutput != nullptr) {
            const bool bPending = pOutput->HasData() || bMessageAvailable;
            value = bPending ? (value | StatusByte::kMessageAvailable) : (value & ~StatusByte::kMessageAvailable);
        }
    }
    return value;
}

bool CTcpClientChannel::RequestDeviceClear()
{
    SInputWork work;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr) {
            return false;
        }
        // This connection's assembled input and unsent response go, and so
        // does the rest of a response begun before the clear; bytes the
        // socket still counts come in afresh.
        ++m_iClearGeneration;
        m_Framer.Clear();
        m_bMessageStarted = false;
        m_bAwaitingAnswer = false;
        ResetReceiveFilter();
        m_pClientSocket->DiscardPendingOutput();
        PumpLocked(work);
        FinishIfAnsweredLocked();
        PublishInputLocked();
    }
    CompleteInputWork(work);
    // A closing connection has no manager any more (and gets none again).
    if (IQVScpiChannelServiceProvider* pProvider = GetServiceProvider()) {
        pProvider->PostDeviceClear(this);
        return true;
    }
    return false;
}

void CTcpClientChannel::DeviceClearAcknowledge()
{
    SInputWork work;
    {
        CCritSectionLocker locker(&m_ChannelLock);
        if (m_pClientSocket == nullptr) {
            return;
        }
        ResetReceiveFilter();
        // The clear ended whatever message the manager had read. A message
        // that became whole during the clear was not posted: it goes now,
        // and a peer that has finished with nothing left lets the connection go.
        if (!m_bControl && !m_bMessageStarted) {
            m_bAwaitingAnswer = false;
            ContinueAfterMessageLocked(work);
        }
    }
    CompleteInputWork(work);
    if (!m_bControl && m_pParent != nullptr) {
        m_pParent->SendPendingReplies();
    }
    SendPendingReply();
}

void CTcpClientChannel::SendPendingReply()
{
    CCritSectionLocker locker(&m_ChannelLock);
    if (m_pClientSocket == nullptr || m_sPendingReplies.empty()) {
        return;
    }
    // A clear that finishes answers every request made before it.
    const std::string replies = std::move(m_sPendingReplies);
    m_sPendingReplies.clear();
    m_nPendingReplies = 0;
    size_t written = 0;
    WriteControlLocked(replies.data(), replies.size(), written);
}

void CTcpClientChannel::ResetReceiveFilter()
{
    CCritSectionLocker locker(&m_ChannelLock);
    m_ReceiveFilter.Reset();
    m_sPendingInput.clear();
    PublishInputLocked();
}

CTcpClientChannel::EChannelWrite CTcpClientChannel::WriteLocked(const char* pBytes, size_t count, size_t& written,
                                                                size_t bound)
{
    written = 0;
    if (m_pClientSocket == nullptr) {
        return EChannelWrite::Closed;
    }
    if (count > 0 && m_pClientSocket->GetPendingOutput() + count > bound) {
        return EChannelWrite::Full;
    }
    // Short texts (poll answers, notices, control replies): copied here.
    std::string chunk;
    try {
        chunk.assign(pBytes, count);
    } catch (const std::bad_alloc&) {
        return EChannelWrite::Full;
    }
    return HandLocked(&chunk, 1, count, written);
}

CTcpClientChannel::EChannelWrite CTcpClientChannel::HandLocked(std::string* pChunks, size_t n, size_t count,
                                                               size_t& written, std::string* pSpare)
{
    written = 0;
    if (m_pClientSocket == nullptr) {
        return EChannelWrite::Closed;
    }
    if (m_pClientSocket->Hand(pChunks, n, true, pSpare) == CClientSocket::EWriteResult::Done) {  // a byte stream
        written = count;
        if (count != 0 && !m_bControl && m_Framer.GetWholeCount() > (m_bMessageStarted ? 1U : 0U)) {
            // A message waits behind this output: its drain posts it.
            m_pClientSocket->WantDrainNotice();
        }
        return EChannelWrite::Done;
    }
    // The peer is gone: the loop sees the end and closes the channel.
    m_pClientSocket->ShutdownConnection();
    return EChannelWrite::Closed;
}

bool CTcpClientChannel::WriteControlLocked(const char* pBytes, size_t count, size_t& written)
{
    const EChannelWrite result = WriteLocked(pBytes, count, written, kControlReplyBound);
    if (result == EChannelWrite::Full) {
        // A control client that does not read its replies is closed.
        m_pClientSocket->ShutdownConnection();
    }
    return result == EChannelWrite::Done;
}

}  // namespace QvOrvane
