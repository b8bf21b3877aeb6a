/*
 * Runs the server side of one HiSLIP session, from the first message of a connection to the close
 * of its last socket. A new connection starts as an object of its own; Initialize makes it a
 * session, while AsyncInitialize moves its socket into the session it names. From then on messages
 * go to an instrument channel, to a protocol object or, after a hand-over, to a child process.
 * Socket callbacks and other threads meet here: separate locks guard sockets, channel and
 * protocol, input, replies, the wait for a place and the close, and references keep the object
 * alive during a callback.
 */
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"
#include "QvThread.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageReader.h"
#include "ScpiChannelHiSlip/QvHiSlipScpiChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"
#include "ScpiChannelHiSlip/QvHiSlipSubaddress.h"
#include "ScpiChannelHiSlip/QvHiSlipTrace.h"

namespace QvOrvane {

namespace {

constexpr const char kComponentName[] = "ScpiChannelHiSlip";
constexpr const char kProtocol[] = "HISLIP";
// The description until Initialize brings the sub-address and HandleInitialize can build the real
// one.
constexpr const char kUnknownInterface[] = "(\"HISLIP\",\"UNKNOWN\")";

uint8_t Code(EHiSlipFatalError e)
{
    return static_cast<uint8_t>(e);
}

uint8_t Code(EHiSlipError e)
{
    return static_cast<uint8_t>(e);
}

}  // namespace

CHiSlipConnection::CHiSlipConnection() : CBScpiChannel(this)
{
    SetConnectionIdentity(kComponentName, kProtocol, kUnknownInterface);
    m_pIScpiInstrumentLocking =
        QvQueryInterface<IQVScpiInstrumentLocking>(QvGetRegisteredInterface(nullptr, QvIID_IQVScpiInstrumentLocking));
    if (m_pIScpiInstrumentLocking == nullptr) {
        QV_SYSTEM_ERROR("m_pIScpiInstrumentLocking != NULL", this, "Missing interface of ScpiDeviceManager.", -3);
    }
}

// Leaves the channel and the protocol before the sockets close, so neither still lists a session
// that is half gone. Both pointers are taken out under the lock but called outside it, because
// DetachFromChannel takes the same lock.
CHiSlipConnection::~CHiSlipConnection()
{
    CHiSlipScpiChannel* pChannel = nullptr;
    IHiSlipProtocol* pProtocol = nullptr;
    {
        CCritSectionLocker channelLocker(&m_ChannelLock);
        pChannel = std::exchange(m_pChannel, nullptr);
        pProtocol = std::exchange(m_pProtocol, nullptr);
    }
    if (pChannel != nullptr) {
        pChannel->RemoveSession(this);
    }
    if (pProtocol != nullptr) {
        pProtocol->SessionDetached(this);
    }
    m_pServer = nullptr;
    CloseSockets();
    StopLockWorker();
    DropPendingReleases();
    SetObjectData(nullptr, nullptr);
}

// Adds no reference; an unknown ID gives null. The base interface is reached by way of
// CBScpiChannel, so its pointer is the one of that branch.
void* CHiSlipConnection::GetInterface(int32_t id)
{
    if (id == QvIID_IQVInterfaceBase) {
        return static_cast<IQVInterfaceBase*>(static_cast<CBScpiChannel*>(this));
    }
    if (id == QvIID_IQVScpiChannel) {
        return static_cast<IQVScpiChannel*>(this);
    }
    if (id == QvIID_IQVScpiTriggerTaken) {
        return static_cast<IQVScpiTriggerTaken*>(this);
    }
    return nullptr;
}

// Only for a caller that knows of a living reference. A caller that may meet the object during its
// destruction needs TryAddRef.
uint32_t CHiSlipConnection::AddRef()
{
    return ++m_nRefs;
}

// Counts up only from a value other than 0. If the count falls from 1 to 0 between the load and
// the exchange, the exchange fails, loads the 0 into count and the loop ends with false.
bool CHiSlipConnection::TryAddRef()
{
    uint32_t count = m_nRefs.load();
    while (count != 0) {
        if (m_nRefs.compare_exchange_weak(count, count + 1)) {
            return true;
        }
    }
    return false;
}

// The object may be gone on return, so a caller must not touch it after giving up its own
// reference. The result comes from a local copy for the same reason.
uint32_t CHiSlipConnection::Release()
{
    const uint32_t left = --m_nRefs;
    if (left == 0) {
        delete this;
    }
    return left;
}

void CHiSlipConnection::ObjectFactoryDelete()
{
    // A referenced session is not freed: its holders release it.
    if (Release() != 0) {
        QV_REPORT_ERROR("0 == iRefs", "QvOrvane::CHiSlipConnection::ObjectFactoryDelete", this,
                        "Object still has references.", 1);
    }
}

// ---- attaching --------------------------------------------------------------

void CHiSlipConnection::AttachToServer(CHiSlipServer* pServer, const std::shared_ptr<CClientSocket>& pSocket,
                                       uint16_t sessionId)
{
    SetObjectData(pServer->GetObjectData(), pServer->GetClassData());
    m_pServer = pServer;
    m_iSessionId = sessionId;
    pSocket->SetCallback(this);
    CCritSectionLocker socketLocker(&m_SocketLock);
    // Each new connection starts in the asynchronous slot, whatever it will become.
    // HandleInitialize moves it to the synchronous slot; HandleAsyncInitialize moves it to another
    // session.
    m_pAsyncSocket = pSocket;
}

void CHiSlipConnection::AttachToChannel(CHiSlipScpiChannel* pChannel)
{
    // The state picks the way incoming data takes in OnDataAvailable and the kind of opening in
    // HandleAsyncInitialize.
    m_eState = EState::Instrument;
    {
        CCritSectionLocker channelLocker(&m_ChannelLock);
        m_pChannel = pChannel;
    }
    SetObjectData(pChannel->GetObjectData(), pChannel->GetClassData());
    SConnectionInfo info;
    pChannel->GetConnectionInfo(info);
    SetAssignedInstrument(pChannel->GetInstanceNumber());
    SetVisaResource(info.m_sVisaResource.c_str());
    if (std::shared_ptr<CClientSocket> pSync = SyncSocket()) {
        pSync->SetConnectionName(info.m_sVisaResource.c_str());
    }
    // Last, so that the channel gets a session whose instrument number and VISA resource are
    // already set.
    pChannel->AddSession(this);
}

void CHiSlipConnection::AttachToProtocol(IHiSlipProtocol* pProtocol)
{
    m_eState = EState::Protocol;
    CCritSectionLocker channelLocker(&m_ChannelLock);
    m_pProtocol = pProtocol;
}

// Only marks the session. The hand-over starts in HandleAsyncInitialize, when the session has both
// its sockets to give away.
void CHiSlipConnection::SetHandOverPending()
{
    m_eState = EState::HandOver;
}

void CHiSlipConnection::DetachFromChannel()
{
    {
        CCritSectionLocker channelLocker(&m_ChannelLock);
        m_pChannel = nullptr;
    }
    // The object data were the channel's since AttachToChannel, so they go back to the server's.
    // Without a server they stay as they are.
    CHiSlipServer* pServer = Server();
    if (pServer != nullptr) {
        SetObjectData(pServer->GetObjectData(), pServer->GetClassData());
    }
}

// ---- incoming messages ------------------------------------------------------

bool CHiSlipConnection::OnDataAvailable(CClientSocket* pSocket)
{
    // The server may drop this object while the message is handled. A
    // session whose last reference has gone is being destroyed on another
    // thread, which closes its sockets: it is not brought back.
    if (!TryAddRef()) {
        return false;
    }
    const CHiSlipRef<CHiSlipConnection> self = CHiSlipRef<CHiSlipConnection>::Adopt(this);
    // A reference of its own keeps the socket alive while its message is handled, even if another
    // thread empties the slot meanwhile.
    std::shared_ptr<CClientSocket> pHeld;
    bool bSync = false;
    bool bEstablished = false;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_pSyncSocket.get() == pSocket) {
            pHeld = m_pSyncSocket;
            bSync = true;
        } else if (m_pAsyncSocket.get() == pSocket) {
            pHeld = m_pAsyncSocket;
        }
        // A session whose synchronous channel closed keeps its asynchronous one.
        bEstablished = m_pSyncSocket != nullptr || m_bAsyncEstablished;
    }
    // A socket in neither slot no longer belongs to this session, so nothing is read from it.
    if (!pHeld) {
        return false;
    }
    const bool bProtocol = m_eState == EState::Protocol;
    if (bSync) {
        // The client may use the synchronous channel only after AsyncInitialize has joined the
        // second connection.
        if (!IsAsyncEstablished()) {
            SendFatalError(Code(EHiSlipFatalError::ChannelsNotEstablished), HiSlipText::kAsyncNotEstablished);
            return false;
        }
        return bProtocol ? ReceiveFramed(pHeld, m_ProtocolReader, EFramedChannel::ProtocolSync) : ReceiveSync(pHeld);
    }
    // Without a synchronous socket and without a join, the connection has not yet said what it is:
    // its next message must be Initialize or AsyncInitialize.
    const EFramedChannel channel = !bEstablished ? EFramedChannel::First
                                   : bProtocol   ? EFramedChannel::ProtocolAsync
                                                 : EFramedChannel::Async;
    return ReceiveFramed(pHeld, m_AsyncReader, channel);
}

bool CHiSlipConnection::ReceiveFramed(const std::shared_ptr<CClientSocket>& pSocket, CHiSlipMessageReader& reader,
                                      EFramedChannel channel)
{
    // Takes no more bytes from the socket than the reader asks for. What follows a message stays
    // in the socket, which matters after Initialize: the same connection is then read by another
    // reader, and bytes taken too early would be lost to it.
    uint8_t buffer[16384];
    // Counts whole messages, not reads, so that a client that sends without pause cannot keep the
    // callback for itself.
    size_t handled = 0;
    for (;;) {
        if (handled == kMessagesPerRound) {
            // The rest of the batch is reported again next round.
            pSocket->ContinueReceiving();
            return true;
        }
        // With 40000 bytes wanted and 20000 there, the rounds read 16384, then 3616, and then find
        // 0 available and leave.
        const size_t want = std::min({reader.Wanted(), pSocket->GetBytesAvailable(), sizeof buffer});
        if (want == 0) {
            // The rest comes with the next report: nothing here waits for it.
            pSocket->ContinueReceiving();
            return true;
        }
        size_t got = 0;
        if (!pSocket->Read(reinterpret_cast<char*>(buffer), want, got)) {
            return false;
        }
        size_t used = 0;
        EHiSlipReadResult result = reader.Feed(buffer, got, used);
        switch (result) {
        case EHiSlipReadResult::NeedMore:
        case EHiSlipReadResult::PayloadDropped: continue;
        case EHiSlipReadResult::BadPrologue:
        case EHiSlipReadResult::PayloadTooLong:
            SendFatalError(Code(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidPrologue);
            return false;
        case EHiSlipReadResult::HeaderComplete:
            if (CPerformanceDiagnose::IsRpcEnabled()) {
                TraceHiSlipHeader(false, GetChannelTag(pSocket.get()), reader.Header());
            }
            // The limit is set from the header before any payload is read, so an overlong payload
            // is never stored.
            result = reader.ExpectPayload(PayloadLimit(channel, reader.Header()));
            if (result == EHiSlipReadResult::NeedMore) {
                continue;
            }
            break;
        case EHiSlipReadResult::PayloadComplete:
            if (CPerformanceDiagnose::IsRpcEnabled()) {
                TraceHiSlipData(false, GetChannelTag(pSocket.get()), reader.Payload().data(), reader.Payload().size());
            }
            break;
        }
        // Whole: the payload collected, or too long and left for dropping.
        const bool bCollected = result == EHiSlipReadResult::PayloadComplete;
        const SHiSlipMessageHeader header = reader.Header();
        // Stands for a payload that was not collected. A handler that must tell this from an empty
        // payload compares header.payloadLength, as HandleInitialize does.
        static const std::string kNone;
        const EHandled outcome = HandleFramed(pSocket, channel, header, bCollected ? reader.Payload() : kNone);
        ++handled;
        if (outcome == EHandled::Close) {
            return false;
        }
        // Leaves without ContinueReceiving: the channel rests until the holder lets it go on.
        if (outcome == EHandled::Held) {
            return true;
        }
        if (!bCollected) {
            reader.DropPayload();
        }
        // The connection now has another slot or another session, so this loop and its reader are
        // done with it. The next report finds the right reader.
        if (outcome == EHandled::Moved) {
            pSocket->ContinueReceiving();
            return true;
        }
    }
}

// Gives the longest payload worth collecting for a message. Types whose handlers use no payload
// get 0: an AsyncLock may bring its lock string and AsyncMaximumMessageSize its 8 bytes, while an
// AsyncStatusQuery brings nothing that is kept.
uint64_t CHiSlipConnection::PayloadLimit(EFramedChannel channel, const SHiSlipMessageHeader& header)
{
    switch (channel) {
    case EFramedChannel::First:
        // A sub-address longer than any valid one is refused unread.
        return header.Type() == EHiSlipMessageType::Initialize ? kHiSlipMaximumSubaddressLength : 0;
    case EFramedChannel::Async:
    case EFramedChannel::ProtocolAsync:
        if (header.Type() == EHiSlipMessageType::AsyncLock) {
            return kHiSlipMaximumLockStringLength;
        }
        return header.Type() == EHiSlipMessageType::AsyncMaximumMessageSize ? sizeof(uint64_t) : 0;
    case EFramedChannel::ProtocolSync: {
        if (header.Type() == EHiSlipMessageType::Trigger) {
            return 0;
        }
        CCritSectionLocker channelLocker(&m_ChannelLock);
        // Without a protocol nothing is collected; DispatchProtocolSync then closes the channel.
        return m_pProtocol != nullptr ? m_pProtocol->GetPayloadLimit() : 0;
    }
    }
    return 0;
}

CHiSlipConnection::EHandled CHiSlipConnection::HandleFramed(const std::shared_ptr<CClientSocket>& pSocket,
                                                            EFramedChannel channel, const SHiSlipMessageHeader& header,
                                                            const std::string& payload)
{
    bool bKeep = false;
    switch (channel) {
    case EFramedChannel::First:
        // A kept connection now belongs to its session's role (or to another session).
        m_AsyncHeader = header;
        return HandleFirstMessage(pSocket, payload);
    case EFramedChannel::Async:
        m_AsyncHeader = header;
        bKeep = DispatchAsync(pSocket, payload);
        break;
    case EFramedChannel::ProtocolAsync:
        m_AsyncHeader = header;
        bKeep = DispatchProtocolAsync(pSocket, payload);
        break;
    case EFramedChannel::ProtocolSync: {
        bKeep = DispatchProtocolSync(header, payload);
        EDeferred waiting = EDeferred::Waiting;
        // Succeeds only if the handler called BeginDeferredReply and the reply is still open. If
        // EndDeferredReply came first, the state is None again, the exchange fails and the loop
        // reads on. So the channel is let go by one side, never by both.
        if (bKeep && m_eDeferred.compare_exchange_strong(waiting, EDeferred::Held)) {
            // The reply comes from another thread, which lets the channel go on.
            return EHandled::Held;
        }
        break;
    }
    }
    return bKeep ? EHandled::Keep : EHandled::Close;
}

// Must be called before the message handler returns. Later, HandleFramed would have seen no
// waiting reply and read the next message already.
void CHiSlipConnection::BeginDeferredReply()
{
    m_eDeferred = EDeferred::Waiting;
}

// Callable from any thread. Only a channel found Held has to be resumed.
void CHiSlipConnection::EndDeferredReply()
{
    // Ended before the callback saw it, the callback reads on by itself.
    if (m_eDeferred.exchange(EDeferred::None) == EDeferred::Held) {
        ResumeHeldSync(SyncSocket(), false);
    }
}

CHiSlipConnection::EHandled CHiSlipConnection::HandleFirstMessage(const std::shared_ptr<CClientSocket>& pSocket,
                                                                  const std::string& payload)
{
    switch (m_AsyncHeader.Type()) {
    case EHiSlipMessageType::Initialize: return HandleInitialize(pSocket, payload);
    case EHiSlipMessageType::AsyncInitialize: return HandleAsyncInitialize(pSocket);
    default:
        SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kInvalidMessageType);
        return EHandled::Close;
    }
}

CHiSlipConnection::EHandled CHiSlipConnection::HandleInitialize(const std::shared_ptr<CClientSocket>& pSocket,
                                                                const std::string& payload)
{
    const SHiSlipMessageHeader header = m_AsyncHeader;
    // The upper half is the client's version, major in the high byte: a parameter of 0x01000000
    // gives 0x0100, version 1.0.
    const uint16_t clientVersion = static_cast<uint16_t>(header.messageParameter >> 16);
    // A sub-address longer than any valid one came unread.
    if (header.payloadLength > kHiSlipMaximumSubaddressLength) {
        SendFatalError(Code(EHiSlipFatalError::Unidentified), HiSlipText::kInvalidSubaddress);
        return EHandled::Close;
    }
    m_sSubaddress = payload;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_pSyncSocket) {
            // SendFatalError fetches both sockets under this same lock, and sending should not
            // happen inside it.
            socketLocker.Unlock();
            SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence),
                           HiSlipText::kAsyncBeforeInitializeResponse);
            return EHandled::Close;
        }
        // The connection turns out to be the synchronous one. The move comes before EnterSession
        // gives it a session ID, since an AsyncInitialize for that ID is refused while this slot
        // is empty.
        m_pSyncSocket = std::move(m_pAsyncSocket);
        m_pAsyncSocket.reset();
    }
    CHiSlipServer* pServer = Server();
    if (pServer != nullptr) {
        // Only now a session: its ID is drawn and it counts against the table.
        const CHiSlipServer::EEntry entry = pServer->EnterSession(this);
        if (entry == CHiSlipServer::EEntry::Full) {
            SendFatalError(Code(EHiSlipFatalError::TooManyConnections), HiSlipText::kTooManyConnections);
            return EHandled::Close;
        }
        if (entry == CHiSlipServer::EEntry::Gone) {
            return EHandled::Close;  // shut down meanwhile
        }
    }
    if (pServer == nullptr || !pServer->ResolveSubaddress(m_sSubaddress, this)) {
        SendFatalError(Code(EHiSlipFatalError::Unidentified), HiSlipText::kInvalidSubaddress);
        return EHandled::Close;
    }
    uint8_t major = 0;
    uint8_t minor = 0;
    if (!NegotiateHiSlipVersion(clientVersion, major, minor)) {
        SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kVersionIncompatibility);
        return EHandled::Close;
    }
    m_iClientVendorId = static_cast<uint16_t>(header.messageParameter & 0xFFFF);
    m_iVersionMajor = major;
    m_iVersionMinor = minor;
    // Only an instrument session needs a place on the remote path; the others are answered at
    // once.
    if (m_eState == EState::Instrument) {
        SetConnectionIdentity(kComponentName, kProtocol,
                              BuildHiSlipInterfaceDescription(m_sSubaddress, pSocket->GetPeerName()).c_str());
        // True means either that the place is taken or that the session waits for one; the next
        // test tells them apart.
        if (!TakePlaceOrWait(*pSocket)) {
            SendFatalError(Code(EHiSlipFatalError::TooManyConnections), HiSlipText::kTooManyConnections);
            return EHandled::Close;
        }
        // Held keeps the channel unread and the client without an answer. RetryPlace sends the
        // response, or the refusal, later.
        if (IsAwaitingPlace()) {
            return EHandled::Held;
        }
    }
    return SendInitializeResponse(*pSocket) ? EHandled::Moved : EHandled::Close;
}

bool CHiSlipConnection::SendInitializeResponse(CClientSocket& socket)
{
    // Synchronized mode only: control code 0.
    return SendOn(
        &socket,
        SHiSlipMessageHeader::Make(EHiSlipMessageType::InitializeResponse, 0,
                                   HiSlipInitializeResponseParameter(m_iVersionMajor, m_iVersionMinor, m_iSessionId)),
        nullptr, 0);
}

// ---- waiting for a place ----------------------------------------------------

namespace {

// The sessions whose Initialize waits for a place, each with one reference;
// made on first use and never destroyed (sessions may close during the
// program's static destruction).
struct SPlaceWaiters {
    // Guards the list only. RetryPlace and Release run outside it, since both can lead back to the
    // list or delete a session.
    CMutex lock;
    std::vector<CHiSlipConnection*> sessions QV_GUARDED_BY(lock);
};

SPlaceWaiters& PlaceWaiters()
{
    static SPlaceWaiters* pWaiters = new SPlaceWaiters;
    return *pWaiters;
}

// Whoever removes the entry gives back the list's reference, so a second call finds nothing and
// releases nothing. The release comes after the lock, because it may delete the session.
void Unlist(CHiSlipConnection* pSession)
{
    SPlaceWaiters& waiters = PlaceWaiters();
    bool bListed = false;
    {
        CMutexLock guard(waiters.lock);
        const auto it = std::find(waiters.sessions.begin(), waiters.sessions.end(), pSession);
        if (it != waiters.sessions.end()) {
            waiters.sessions.erase(it);
            bListed = true;
        }
    }
    if (bListed) {
        pSession->Release();
    }
}

}  // namespace

// False only if there is no place and the socket is already closed. In the other cases the session
// has its place or is on the list until one comes free, the grace time ends or the session closes.
bool CHiSlipConnection::TakePlaceOrWait(CClientSocket& socket)
{
    if (RegisterForRemotePath()) {
        return true;
    }
    if (socket.GetSocket() == QvPlatform::InvalidSocketHandle) {
        return false;
    }
    {
        // Flag and deadline are set before the session is listed, because RetryPlace passes over a
        // session without the flag.
        CCritSectionLocker placeLocker(&m_PlaceLock);
        m_bAwaitingPlace = true;
        m_PlaceDeadline = std::chrono::steady_clock::now() + kPlaceGrace;
    }
    // This reference belongs to the list and is given back by Unlist. It is taken before the entry
    // is made, so the list never holds a session that may vanish.
    AddRef();
    {
        SPlaceWaiters& waiters = PlaceWaiters();
        CMutexLock guard(waiters.lock);
        waiters.sessions.push_back(this);
    }
    // A place freed before the session was listed woke nobody; taken here,
    // the caller answers at once.
    {
        CCritSectionLocker placeLocker(&m_PlaceLock);
        if (!m_bAwaitingPlace || !RegisterForRemotePath()) {
            return true;
        }
        m_bAwaitingPlace = false;
    }
    // Called without the place lock, as in RetryPlace and WithdrawPlaceWait: the list's lock is
    // not taken inside a session's place lock.
    Unlist(this);
    return true;
}

bool CHiSlipConnection::IsAwaitingPlace()
{
    CCritSectionLocker placeLocker(&m_PlaceLock);
    return m_bAwaitingPlace;
}

// Ends the wait when a place is taken, the socket is gone or the deadline has passed; otherwise
// the session goes on waiting. The flag is cleared under the place lock, so of several threads
// that try, one alone answers the client.
void CHiSlipConnection::RetryPlace(std::chrono::steady_clock::time_point now)
{
    const std::shared_ptr<CClientSocket> pSync = SyncSocket();
    bool bTaken = false;
    {
        CCritSectionLocker placeLocker(&m_PlaceLock);
        if (!m_bAwaitingPlace) {
            return;
        }
        bTaken = RegisterForRemotePath();
        const bool bGone = !pSync || pSync->GetSocket() == QvPlatform::InvalidSocketHandle;
        if (!bTaken && !bGone && now < m_PlaceDeadline) {
            return;
        }
        m_bAwaitingPlace = false;
    }
    // The caller holds a reference: the list's may go.
    Unlist(this);
    if (!bTaken) {
        SendFatalError(Code(EHiSlipFatalError::TooManyConnections), HiSlipText::kTooManyConnections);
    }
    // The second argument is false only if the place was taken and the response went out. A place
    // taken for a client that has left is thus not kept: the channel is resumed as failed.
    ResumeHeldSync(pSync, !bTaken || !pSync || !SendInitializeResponse(*pSync));
}

// Ends the wait without an answer to the client. The caller needs a reference of its own, since
// Unlist gives back the list's. Without a wait it does nothing.
void CHiSlipConnection::WithdrawPlaceWait()
{
    {
        CCritSectionLocker placeLocker(&m_PlaceLock);
        if (!std::exchange(m_bAwaitingPlace, false)) {
            return;
        }
    }
    Unlist(this);
}

void CHiSlipConnection::RetryWaitingPlaces(std::chrono::steady_clock::time_point now)
{
    std::vector<CHiSlipConnection*> sessions;
    {
        SPlaceWaiters& waiters = PlaceWaiters();
        CMutexLock guard(waiters.lock);
        // Works on a copy, with a reference for each session, because RetryPlace changes the list
        // through Unlist and takes the list's lock to do so.
        sessions = waiters.sessions;
        for (CHiSlipConnection* pSession : sessions) {
            pSession->AddRef();
        }
    }
    // Oldest first: a freed place goes to the connection that waited longest.
    for (CHiSlipConnection* pSession : sessions) {
        pSession->RetryPlace(now);
        pSession->Release();
    }
}

// Here this object is only the carrier of a second connection. It checks the request, moves its
// socket into the session with the given ID, opens that session according to its state and then
// leaves the server's table.
CHiSlipConnection::EHandled CHiSlipConnection::HandleAsyncInitialize(const std::shared_ptr<CClientSocket>& pSocket)
{
    const SHiSlipMessageHeader header = m_AsyncHeader;
    CHiSlipServer* pServer = Server();
    if (header.controlCode != 0) {
        SendFatalError(Code(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kInvalidControlCode);
        return EHandled::Close;
    }
    if (header.payloadLength != 0) {
        SendFatalError(Code(EHiSlipFatalError::PoorlyFormedHeader), HiSlipText::kPayloadNotExpected);
        return EHandled::Close;
    }
    // Session IDs have 16 bits. Without this test 0x10007 would be cut to 7 below and join the
    // session of another client.
    if (header.messageParameter >= 0x10000u) {
        SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kInvalidSessionId);
        return EHandled::Close;
    }
    // Pending no more: nothing pushes this connection out while it joins.
    if (pServer != nullptr && !pServer->LeavePending(this)) {
        return EHandled::Close;
    }
    // The reference keeps the found session alive until the join is complete, even if its other
    // socket closes meanwhile.
    CHiSlipRef<CHiSlipConnection> found;
    if (pServer != nullptr) {
        found = pServer->FindSession(static_cast<uint16_t>(header.messageParameter));
    }
    // A connection cannot be both channels of its own session, so its own ID counts as unknown.
    if (!found || found.Get() == this) {
        SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kUnknownSessionId);
        return EHandled::Close;
    }
    if (found->IsAwaitingPlace()) {
        // Its Initialize is not answered yet: no client can know the ID.
        SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kInitializeMissing);
        return EHandled::Close;
    }
    {
        CCritSectionLocker foundLocker(&found->m_SocketLock);
        // Another client's session is never ended by this connection's
        // mistake: only this connection is refused.
        if (!found->m_pSyncSocket) {
            foundLocker.Unlock();
            SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kInitializeMissing);
            return EHandled::Close;
        }
        if (found->m_pAsyncSocket) {
            foundLocker.Unlock();
            SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence),
                           HiSlipText::kSessionAlreadyEstablished);
            return EHandled::Close;
        }
        // Both socket locks are held for the move, the found session's first, so no thread sees
        // the socket in two sessions or in none.
        CCritSectionLocker ownLocker(&m_SocketLock);
        found->m_pAsyncSocket = std::move(m_pAsyncSocket);
        m_pAsyncSocket.reset();
        found->m_bAsyncEstablished = true;
        // Marks the emptied carrier as well, so that AbortInitialization leaves it alone.
        m_bAsyncEstablished = true;
    }
    // Later data and the close of this socket are reported to the found session; this object no
    // longer has it in a slot.
    pSocket->SetCallback(found.Get());

    bool bResult = false;
    bool bHandingOver = false;
    switch (found->GetState()) {
    // An instrument session opens only now that both channels stand. If Open fails, no response is
    // sent and the connection closes.
    case EState::Instrument: bResult = found->Open(); break;
    case EState::Protocol: {
        IHiSlipProtocol* pProtocol = nullptr;
        {
            CCritSectionLocker channelLocker(&found->m_ChannelLock);
            pProtocol = found->m_pProtocol;
        }
        if (pProtocol != nullptr) {
            pProtocol->SessionAttached(found.Get());
        }
        bResult = true;
        break;
    }
    case EState::HandOver: {
        // The child answers the client; this process keeps nothing of the session.
        // It leaves the table first: the child answers the client before
        // this process hears that the child took the session.
        CHiSlipServer::SInstrumentProcess child;
        const bool bChild = pServer->GetChildProcess(found->GetAssignedInstrumentNumber(), child);
        CHiSlipServer::RemoveSessionOf(pServer, found.Get());
        // The exchange with the child waits for its answer: not on this callback.
        if (!bChild) {
            // Errors from here on go out through the found session, as this object has no socket
            // left.
            found->SendFatalError(Code(EHiSlipFatalError::Unidentified), HiSlipText::kInvalidSubaddress);
        } else if (found->StartHandOverToChild(pServer, static_cast<uint16_t>(child.port), child.processId)) {
            bHandingOver = true;
        } else {
            found->SendFatalError(Code(EHiSlipFatalError::Unidentified), HiSlipText::kInitInternalServerError);
        }
        break;
    }
    default:
        found->SendFatalError(Code(EHiSlipFatalError::InvalidInitializationSequence), HiSlipText::kInternalServerError);
        break;
    }
    // This object's ID is free before the client learns that the session stands.
    CHiSlipServer::RemoveSessionOf(pServer, this);
    if (bHandingOver) {
        // The hand-over thread owns the socket now: it is neither read on nor closed here.
        return EHandled::Held;
    }
    // Sent last: once the client has the response it may use the session at once, which must be
    // open by then.
    if (bResult) {
        bResult = found->SendOn(
            pSocket.get(), SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncInitializeResponse, 0, kHiSlipVendorId),
            nullptr, 0);
    }
    return bResult ? EHandled::Moved : EHandled::Close;
}

bool CHiSlipConnection::IsAsyncReplyBacklogged(CClientSocket& async)
{
    // The bound is in bytes, and a queue exactly at the bound is still accepted.
    if (async.GetPendingOutput() <= kUnreadAsyncReplyBound) {
        return false;
    }
    // The asynchronous channel closes on the caller's false; the
    // synchronous one goes with it.
    if (const std::shared_ptr<CClientSocket> pSync = SyncSocket()) {
        pSync->ShutdownConnection();
    }
    return true;
}

bool CHiSlipConnection::DispatchAsync(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload)
{
    // A client that asks on and reads none of the answers would grow the
    // socket's queue without end: its session ends.
    if (IsAsyncReplyBacklogged(*pSocket)) {
        return false;
    }
    // Payloads the handlers do not take are dropped as they arrive.
    switch (m_AsyncHeader.Type()) {
    // A FatalError from the client ends the channel without an answer. An Error is ignored;
    // answering it could make both sides send errors in turn.
    case EHiSlipMessageType::FatalError: return false;
    case EHiSlipMessageType::Error: return true;
    case EHiSlipMessageType::AsyncMaximumMessageSize: return HandleAsyncMaximumMessageSize(pSocket, payload);
    case EHiSlipMessageType::AsyncDeviceClear: return HandleAsyncDeviceClear(pSocket);
    case EHiSlipMessageType::AsyncStatusQuery: return HandleAsyncStatusQuery(pSocket);
    case EHiSlipMessageType::AsyncLock: return HandleAsyncLock(pSocket, payload);
    case EHiSlipMessageType::AsyncLockInfo: return HandleAsyncLockInfo(pSocket);
    case EHiSlipMessageType::AsyncRemoteLocalControl: return HandleAsyncRemoteLocalControl(pSocket);
    default: return AnswerUnknownMessage(pSocket, m_AsyncHeader, m_nUnreadAsyncErrors);
    }
}

bool CHiSlipConnection::DispatchProtocolAsync(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload)
{
    if (IsAsyncReplyBacklogged(*pSocket)) {
        return false;
    }
    switch (m_AsyncHeader.Type()) {
    case EHiSlipMessageType::FatalError: return false;
    case EHiSlipMessageType::Error: return true;
    case EHiSlipMessageType::AsyncMaximumMessageSize: return HandleAsyncMaximumMessageSize(pSocket, payload);
    // A protocol session has no lock, status or device clear on this channel: such requests are
    // answered as unknown.
    default: return AnswerUnknownMessage(pSocket, m_AsyncHeader, m_nUnreadAsyncErrors);
    }
}

bool CHiSlipConnection::DispatchProtocolSync(const SHiSlipMessageHeader& header, const std::string& payload)
{
    {
        CCritSectionLocker inputLocker(&m_InputLock);
        m_SyncHeader = header;
    }
    IHiSlipProtocol* pProtocol = nullptr;
    {
        CCritSectionLocker channelLocker(&m_ChannelLock);
        pProtocol = m_pProtocol;
    }
    // The protocol may have been taken out by a close or by DetachFromServer; the channel then
    // ends.
    if (pProtocol == nullptr) {
        return false;
    }
    return header.Type() == EHiSlipMessageType::Trigger ? pProtocol->HandleTrigger(this, header)
                                                        : pProtocol->HandleMessage(this, header, payload);
}

bool CHiSlipConnection::AnswerUnknownMessage(const std::shared_ptr<CClientSocket>& pSocket,
                                             const SHiSlipMessageHeader& header, uint32_t& unread)
{
    // A client that sends unknown messages and reads none of the answers
    // would grow the queue without end: past the bound its channel closes.
    const bool bWaiting = pSocket == SyncSocket() ? IsReplyPending(*pSocket) : pSocket->GetPendingOutput() > 0;
    // Counts unknown messages in a row that find earlier answers still waiting. One that finds the
    // queue empty sets the count back to 0, so a client that reads its answers is never cut off. A
    // count equal to the limit is still answered, the next one is not.
    unread = bWaiting ? unread + 1 : 0;
    if (unread > kUnreadErrorReplyLimit) {
        return false;
    }
    const bool bVendor = header.messageType >= static_cast<uint8_t>(EHiSlipMessageType::FirstVendorSpecific);
    SendErrorOn(pSocket.get(),
                Code(bVendor ? EHiSlipError::UnrecognizedVendorMessage : EHiSlipError::UnrecognizedMessageType), "");
    return true;
}

// ---- sending ----------------------------------------------------------------

bool CHiSlipConnection::HandMessage(CClientSocket& socket, SHiSlipMessageHeader header, const char* pPayload,
                                    size_t length, bool& bFailed)
{
    // Has three outcomes. True: the socket took the message. False with bFailed false: there was
    // no memory, and the socket is unharmed. False with bFailed true: the socket refused it.
    bFailed = false;
    header.payloadLength = length;
    if (CPerformanceDiagnose::IsRpcEnabled()) {
        const std::string tag = GetChannelTag(&socket);
        TraceHiSlipHeader(true, tag, header);
        TraceHiSlipData(true, tag, pPayload, length);
    }
    uint8_t wire[kHiSlipHeaderSize];
    EncodeHiSlipHeader(header, wire);
    std::vector<std::string> chunks;
    try {
        // Header and payload are copied, so the caller's buffer is free again on return. Room for
        // both is reserved first, and nothing is handed to the socket until both copies exist, so
        // lack of memory cannot send a header without its payload.
        chunks.reserve(2);
        chunks.emplace_back(reinterpret_cast<const char*>(wire), sizeof wire);
        if (pPayload != nullptr && length > 0) {
            chunks.emplace_back(pPayload, length);
        }
    } catch (const std::bad_alloc&) {
        // No memory for it: the message is not sent (as at the bound).
        return false;
    }
    // One message: its chunks go out back to back, whole once begun.
    bFailed = socket.Hand(std::move(chunks)) != CClientSocket::EWriteResult::Done;
    return !bFailed;
}

bool CHiSlipConnection::QueueReply(CClientSocket* pSync, SHiSlipMessageHeader header, const char* pPayload,
                                   size_t length)
{
    // Unlike SendOn, a refused write sends no FatalError and still counts as true. False is left
    // for a missing socket or a lack of memory.
    if (pSync == nullptr) {
        return false;
    }
    {
        // Cleared before the message is handed over, so that the new reply counts as pending from
        // the moment it is queued.
        CCritSectionLocker replyLocker(&m_ReplyLock);
        m_bLeftoverOnly = false;
    }
    bool bFailed = false;
    // A closed socket takes nothing; its close ends the session.
    return HandMessage(*pSync, header, pPayload, length, bFailed) || bFailed;
}

bool CHiSlipConnection::SendOn(CClientSocket* pSocket, SHiSlipMessageHeader header, const char* pPayload, size_t length)
{
    if (pSocket == nullptr) {
        return false;
    }
    bool bSync = false;
    {
        // Only a message on the synchronous channel is a reply in the sense of m_bLeftoverOnly;
        // the asynchronous channel must not change the flag.
        CCritSectionLocker socketLocker(&m_SocketLock);
        bSync = pSocket == m_pSyncSocket.get();
    }
    if (bSync) {
        CCritSectionLocker replyLocker(&m_ReplyLock);
        m_bLeftoverOnly = false;
    }
    bool bFailed = false;
    if (HandMessage(*pSocket, header, pPayload, length, bFailed)) {
        return true;
    }
    // Lack of memory only gives false and leaves the session standing. A refused write is reported
    // to the client on whatever channel still works.
    if (bFailed) {
        SendFatalError(Code(EHiSlipFatalError::Unidentified), HiSlipText::kWritingFailed);
    }
    return false;
}

// Tells whether a current reply still waits for the client. After DropQueuedReplies, 300 remaining
// bytes of an old message give false; as soon as the next reply is queued, the answer is true.
bool CHiSlipConnection::IsReplyPending(CClientSocket& socket)
{
    CCritSectionLocker replyLocker(&m_ReplyLock);
    return !m_bLeftoverOnly && socket.GetPendingOutput() > 0;
}

void CHiSlipConnection::DropQueuedReplies()
{
    // The messages the loop has not begun to send go; the rest of one under
    // way still goes out, so the client never gets a cut message.
    if (const std::shared_ptr<CClientSocket> pSync = SyncSocket()) {
        pSync->DiscardPendingOutput();
    }
    CCritSectionLocker replyLocker(&m_ReplyLock);
    m_bLeftoverOnly = true;
}

// Counts all bytes that wait, including the rest of a dropped reply that IsReplyPending leaves
// out.
size_t CHiSlipConnection::GetQueuedReplyBytes(CClientSocket& socket)
{
    return socket.GetPendingOutput();
}

void CHiSlipConnection::OnOutputDrained(CClientSocket* pSocket)
{
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    // Only the synchronous channel holds input back for its replies; a drained asynchronous socket
    // changes nothing.
    if (pSync.get() != pSocket) {
        return;
    }
    if (IsReplyPending(*pSync)) {
        return;
    }
    bool bWhole = false;
    {
        // Looks for a waiting message under the input lock but posts it after the lock is
        // released.
        CCritSectionLocker inputLocker(&m_InputLock);
        bWhole = m_Input.HasWhole();
    }
    if (bWhole) {
        PostInputToManager();
    }
}

bool CHiSlipConnection::SendMessage(SHiSlipMessageHeader& header, const char* pPayload, size_t length)
{
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    header.payloadLength = length;
    return SendOn(pSync.get(), header, pPayload, length);
}

// A null text gives an Error without payload; a null socket makes SendOn give up at once.
void CHiSlipConnection::SendErrorOn(CClientSocket* pSocket, uint8_t code, const char* pText)
{
    const size_t length = pText != nullptr ? std::strlen(pText) : 0;
    SendOn(pSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::Error, code, 0), pText, length);
}

void CHiSlipConnection::SendError(uint8_t code, const char* pText)
{
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    SendErrorOn(pSync.get(), code, pText);
}

// Only sends: closing is left to the caller, mostly by returning false or Close. Later calls send
// nothing, so the client sees the first cause.
void CHiSlipConnection::SendFatalError(uint8_t code, const char* pText)
{
    // One FatalError per session; a failing send inside cannot recurse.
    if (++m_nFatalErrors != 1) {
        return;
    }
    std::shared_ptr<CClientSocket> pAsync = AsyncSocket();
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    const size_t length = pText != nullptr ? std::strlen(pText) : 0;
    const SHiSlipMessageHeader header = SHiSlipMessageHeader::Make(EHiSlipMessageType::FatalError, code, 0);
    // Goes out on both channels, since the client may be waiting on either one.
    if (pAsync) {
        SendOn(pAsync.get(), header, pText, length);
    }
    if (pSync) {
        SendOn(pSync.get(), header, pText, length);
    }
}

// ---- closing ----------------------------------------------------------------

void CHiSlipConnection::OnConnectionClosed(CClientSocket* pSocket)
{
    // As in OnDataAvailable: a session being destroyed closes its sockets itself.
    if (!TryAddRef()) {
        return;
    }
    const CHiSlipRef<CHiSlipConnection> self = CHiSlipRef<CHiSlipConnection>::Adopt(this);
    // Takes the socket out of its slot, so that it is released at the end of the callback and not
    // under the socket lock.
    std::shared_ptr<CClientSocket> pDropped;
    bool bRemaining = false;
    bool bSyncGone = false;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_pSyncSocket.get() == pSocket) {
            pDropped = std::move(m_pSyncSocket);
        } else if (m_pAsyncSocket.get() == pSocket) {
            pDropped = std::move(m_pAsyncSocket);
        }
        bRemaining = m_pSyncSocket || m_pAsyncSocket;
        bSyncGone = !m_pSyncSocket;
    }
    // Replies for a closed synchronous channel can go nowhere: none is kept.
    if (bSyncGone) {
        DropQueuedReplies();
    }
    // The session ends with its last socket. While one channel is open, channel, protocol and
    // table entry stay.
    if (bRemaining) {
        return;
    }
    // Under the close lock, so that a channel or server that closes this
    // session at the same time waits until the loop is done with both.
    CCritSectionLocker closeLocker(&m_CloseLock);
    CloseChannel();
    // The protocol (for a management session the server itself) hears of the
    // close while it is known to stand; the last release may come after it.
    IHiSlipProtocol* pProtocol = nullptr;
    {
        CCritSectionLocker channelLocker(&m_ChannelLock);
        // The exchange makes sure that the protocol hears of the end once, here or in the
        // destructor.
        pProtocol = std::exchange(m_pProtocol, nullptr);
    }
    if (pProtocol != nullptr) {
        pProtocol->SessionDetached(this);
    }
    if (CHiSlipServer* pServer = Server()) {
        CHiSlipServer::RemoveSessionOf(pServer, this);
    }
}

void CHiSlipConnection::DetachFromServer()
{
    // Waits for a close under way on the loop, which may still use the server. After the return
    // this session does not reach the server through m_pServer.
    CCritSectionLocker closeLocker(&m_CloseLock);
    if (m_pServer != nullptr) {
        // A management session's protocol is the server itself.
        CCritSectionLocker channelLocker(&m_ChannelLock);
        if (m_pProtocol == static_cast<IHiSlipProtocol*>(m_pServer)) {
            m_pProtocol = nullptr;
        }
    }
    m_pServer = nullptr;
}

void CHiSlipConnection::CloseConnection()
{
    // The sockets go first and without the close lock: closing a socket waits
    // for its callback on the loop, which may be waiting for the close lock.
    CloseSockets();
    CCritSectionLocker closeLocker(&m_CloseLock);
    CloseChannel();
}

// Both callers hold the close lock. The wait for a place is withdrawn first, so that the place
// given up below cannot go to this closing session.
void CHiSlipConnection::CloseChannel()
{
    WithdrawPlaceWait();
    Close();
    // A session with the path 0xFFFFFFFF disconnects nothing, so no waiting session is tried
    // either.
    if (GetRemotePath() != 0xFFFFFFFFu) {
        DisconnectFromRemotePath();
        // The place is free for a connection that waits for one.
        RetryWaitingPlaces(std::chrono::steady_clock::now());
    }
}

bool CHiSlipConnection::Start()
{
    std::string resource;
    GetVisaResource(resource);
    // Either copy may be null if its channel closed in the meantime.
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    std::shared_ptr<CClientSocket> pAsync = AsyncSocket();
    if (pSync) {
        pSync->SetConnectionName(resource.c_str());
    }
    if (pAsync) {
        pAsync->SetConnectionName(resource.c_str());
    }
    ProcessRemoteLocalEvent(RemoteLocalEvent_EnableRemote);
    return true;
}

bool CHiSlipConnection::Stop()
{
    // First, so that no retry answers the client while the sockets are closing.
    WithdrawPlaceWait();
    CloseSockets();
    StopLockWorker();
    DropPendingReleases();
    return true;
}

void CHiSlipConnection::DropPendingReleases()
{
    IQVInterfaceBase* pExclusive = nullptr;
    IQVInterfaceBase* pShared = nullptr;
    {
        // Both slots are emptied in one step under the input lock; the operations taken out are
        // dropped after it is released.
        CCritSectionLocker inputLocker(&m_InputLock);
        pExclusive = StorePendingRelease(m_PendingExclusiveRelease, kHiSlipNoPendingMessageId, nullptr);
        pShared = StorePendingRelease(m_PendingSharedRelease, kHiSlipNoPendingMessageId, nullptr);
    }
    DropOperation(pExclusive);
    DropOperation(pShared);
}

// Empties both slots in one step, so two threads that close at once cannot both get the same
// socket. bForgetAsync also takes back the mark that the second channel had joined; CloseSockets
// leaves it set.
void CHiSlipConnection::TakeSockets(std::shared_ptr<CClientSocket>& pSync, std::shared_ptr<CClientSocket>& pAsync,
                                    bool bForgetAsync)
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    pSync = std::move(m_pSyncSocket);
    pAsync = std::move(m_pAsyncSocket);
    m_pSyncSocket.reset();
    m_pAsyncSocket.reset();
    if (bForgetAsync) {
        m_bAsyncEstablished = false;
    }
}

void CHiSlipConnection::CloseSockets()
{
    std::shared_ptr<CClientSocket> pSync;
    std::shared_ptr<CClientSocket> pAsync;
    TakeSockets(pSync, pAsync, false);
    // Closed outside the socket lock: Close waits for the socket's callback, and OnDataAvailable
    // and OnConnectionClosed need that lock to finish.
    if (pAsync) {
        pAsync->Close();
    }
    if (pSync) {
        pSync->Close();
    }
}

// True for an object older than the time-out that still has a socket but no joined second channel.
// With a time-out of 5000 ms, one created 6000 ms ago that got only Initialize is overdue; one
// that was joined is not, nor is one without sockets.
bool CHiSlipConnection::IsInitializationOverdue(std::chrono::steady_clock::time_point now,
                                                std::chrono::milliseconds timeout)
{
    if (now - m_Created < timeout) {
        return false;
    }
    CCritSectionLocker socketLocker(&m_SocketLock);
    return !m_bAsyncEstablished && (m_pSyncSocket || m_pAsyncSocket);
}

void CHiSlipConnection::AbortInitialization()
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        // Tested again, because AsyncInitialize may have completed the session since
        // IsInitializationOverdue. The lock ends before CloseConnection, which takes it again.
        if (m_bAsyncEstablished) {
            return;
        }
    }
    CloseConnection();
}

bool CHiSlipConnection::IsAsyncEstablished()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_bAsyncEstablished;
}

// Gives out a shared copy: it stays usable if the slot is emptied right after, and it is null once
// the channel has closed.
std::shared_ptr<CClientSocket> CHiSlipConnection::SyncSocket()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_pSyncSocket;
}

std::shared_ptr<CClientSocket> CHiSlipConnection::AsyncSocket()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_pAsyncSocket;
}

// ---- descriptions -----------------------------------------------------------

void CHiSlipConnection::GetPeerAddress(std::string& text)
{
    // Before Initialize the only connection is in the asynchronous slot, hence the second try.
    // Without any socket the text stays as it was.
    std::shared_ptr<CClientSocket> pSocket = SyncSocket();
    if (!pSocket) {
        pSocket = AsyncSocket();
    }
    if (pSocket) {
        text = pSocket->GetPeerName();
    }
}

void CHiSlipConnection::GetSessionDescription(std::string& text)
{
    std::shared_ptr<CClientSocket> pSync = SyncSocket();
    std::shared_ptr<CClientSocket> pAsync = AsyncSocket();
    // Read once, so that a change of state on another thread cannot mix two forms in one text.
    const EState state = m_eState;
    if (state == EState::Initializing) {
        CClientSocket* pSocket = pSync ? pSync.get() : pAsync.get();
        text = "INIT " + (pSocket != nullptr ? pSocket->GetPeerName() : std::string("unknown")) + "\n";
        return;
    }
    if (state == EState::HandOver) {
        // A session on its way to a child process is no longer described here.
        text.clear();
        return;
    }
    std::string name;
    if (state == EState::Instrument) {
        name = std::to_string(GetAssignedInstrumentNumber());
    } else {
        CCritSectionLocker channelLocker(&m_ChannelLock);
        if (m_pProtocol != nullptr) {
            m_pProtocol->GetName(name);
        }
        for (char& c : name) {
            // tolower is undefined for negative values, which a plain char may have, so the
            // character goes through unsigned char.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // Instrument 0 with both channels gives two lines, "DATA(hislip0) " and "CTRL(hislip0) ", each
    // followed by the peer's name. A protocol session has its name in small letters in place of
    // the number.
    text = "DATA(hislip" + name + ") " + (pSync ? pSync->GetPeerName() : std::string("unknown"));
    if (pAsync) {
        text += "\nCTRL(hislip" + name + ") " + pAsync->GetPeerName();
    }
    text += "\n";
}

// The tags match the words of GetSessionDescription: DATA for the synchronous channel, CTRL for
// the asynchronous one. A socket that has already left its slot gives UNKNOWN.
std::string CHiSlipConnection::GetChannelTag(CClientSocket* pSocket)
{
    if (m_eState == EState::Initializing) {
        return "INIT";
    }
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (pSocket != nullptr && pSocket == m_pSyncSocket.get()) {
        return "DATA";
    }
    if (pSocket != nullptr && pSocket == m_pAsyncSocket.get()) {
        return "CTRL";
    }
    return "UNKNOWN";
}

}  // namespace QvOrvane
