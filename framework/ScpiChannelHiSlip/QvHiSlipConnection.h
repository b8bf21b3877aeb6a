#pragma once
// CHiSlipConnection: one HiSLIP session, the synchronous and the asynchronous
// TCP connection of one client bound by a 16-bit session ID. The server makes
// one for every accepted connection; the first message decides the role:
// Initialize makes the connection the synchronous channel of this new
// session, AsyncInitialize hands the connection to the existing session that
// the ID names (this object then only lived for that message). A session of
// an instrument is a remote connection of the device manager (IQVScpiChannel
// through CBScpiChannel); a session of a named sub-address is served by its
// IHiSlipProtocol.
//
// Lifetime: intrusive reference count (0 after construction). The server's
// session table holds one reference; every handler holds one on the session
// it works on, so a session is never freed under a running call.
//
// Threading: both sockets are owned by the socket loop (CSocketLoop), which
// runs their callbacks (IClientSocketCallbacks) one at a time; none of them
// waits. The SCPI manager's input thread reads and writes through
// IQVScpiChannel at the same time; a hand-over to a child process runs on
// one of the server's workers; lock requests wait on the session's lock worker.
// Input: no socket is ever read with a wait. OnDataAvailable reads only the
//   bytes its socket has counted and feeds them to the channel's reader; a
//   message is handled once it is whole (header and the payload the session
//   takes), so no handler waits for a peer and no lock is held while bytes
//   are missing; the next bytes come with the next OnDataAvailable.
//   Asynchronous channel (and the first message of a new connection):
//   m_AsyncReader, the loop only. A protocol session's synchronous
//   channel: m_ProtocolReader, the loop only; the protocol gets each
//   message with its whole payload.
//   Synchronous channel of an instrument session: read in OnDataAvailable
//   on the loop. Data and DataEnd payloads collect in m_Input;
//   the manager reads only whole messages. Invariants under the input lock:
//   m_bReceivePaused is set only while m_Input holds whole messages up to the
//   read-ahead, or a posted Trigger waits for the manager (TriggerTaken ends
//   it), and the socket was not told to ContinueReceiving; whoever
//   clears it (a read that leaves room again, a device clear) calls
//   ContinueReceiving once after leaving the lock; a read that leaves another
//   whole message posts input. A read that the manager tried while replies
//   were pending is posted again by the loop's drain notice once they are
//   out. m_SocketLock
//   guards the two socket holders and m_bAsyncEstablished; users
//     take a reference to a socket and leave the lock before I/O.
//   m_InputLock guards the synchronous header, the message IDs, the
//     payload flags and the pending lock releases; m_OutputLock guards the
//     response flags (and is held while the client's maximum message size
//     changes); m_StatusLock
//     guards the status byte, the enable mask and message available.
//   m_ReplyLock guards m_bLeftoverOnly; only GetPendingOutput is asked
//     under it.
// Output: only the socket loop writes. Every thread (the loop's callbacks,
//   the SCPI input thread, the lock worker, the server's workers) hands each
//   whole message to its socket's outbox (CClientSocket::Hand), which sends
//   it back to back with nothing else and whole once begun, so that a device
//   clear or a deadlock drops whole messages only. A response piece is
//   copied before the locks and handed under the input and output locks:
//   an AsyncDeviceClear (which marks the response cleared under the input
//   lock, then drops the queued replies) finds it queued or refuses it, so
//   that no reply to a message read before a clear follows the clear's
//   acknowledgements. While replies wait, the
//   manager gets no next message; at the drain a waiting one is posted.
//   The queued reply bytes are bounded: a response piece that would pass
//   kConnectionOutputBound while more input waits, or
//   kConnectionOutputCeiling whatever waits, or that finds no memory, drops
//   the queued replies and gives QvScpiInput_OutputDeadlocked (-430).
//   Error replies to unknown messages are bounded per channel: past
//   kUnreadErrorReplyLimit while the client reads none, the channel closes.
//   So does an asynchronous channel whose client asks on while it leaves
//   kUnreadAsyncReplyBound of replies unread.
//   m_LockQueueLock guards the lock worker's one request.
//   m_ChannelLock guards m_pChannel and m_pProtocol.
//   m_CloseLock serialises closing the channel and leaving the server; no
//   socket is closed under it (a socket's close waits for its callback).
//   Order: a socket's callback under way (a close waits for it), then the close lock, then the others;
//   input lock, then output lock, then status lock, then the reply lock; a
//   socket's own locks (handing a message) last. The server lock is never held while a session hands a
//   socket to the loop or closes one.
// Lock requests wait on the session's lock worker, so that the loop answers
// device clear, status and lock information meanwhile; one
// request at most waits there (kLockRequestLimit), a further one is answered
// AsyncLockResponse 3 (error) at once. During AsyncInitialize the found
// session's socket lock is taken before this one's. Only the close lock is
// ever held while the server is called.
// Files: QvHiSlipConnection.cpp (initialization, dispatch, errors, closing),
// QvHiSlipConnectionData.cpp (SCPI data, interruption, maximum message size),
// QvHiSlipConnectionControl.cpp (device clear, status byte, service request,
// trigger, remote/local control), QvHiSlipConnectionLocks.cpp (locks),
// QvHiSlipConnectionHandOver.cpp (hand-over to and from another process).
// Headers and payloads are framed by CHiSlipMessageReader, fed with at most
// the bytes it lacks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Common/Remote/QvBScpiChannel.h"
#include "Core/QvMutex.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiTriggerTaken.h"
#include "RemoteCommon/QvClientSocket.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipInputAssembler.h"
#include "ScpiChannelHiSlip/QvHiSlipInterfaces.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageReader.h"

namespace QvOrvane {

class CHiSlipServer;
class CHiSlipScpiChannel;
class CHiSlipPassedSockets;

class CHiSlipConnection : public CObjectDataReference,
                          public CBScpiChannel,
                          public IHiSlipSession,
                          public IQVScpiTriggerTaken,
                          private IClientSocketCallbacks {
public:
    enum class EState : int { Initializing = 0, Instrument = 1, Protocol = 2, HandOver = 3 };

    CHiSlipConnection();
    ~CHiSlipConnection() override;

    // IQVInterfaceBase: -10 and -904; counted.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // Adds a reference unless the count already reached 0 (the session is
    // being destroyed); for holders that found the session in a table.
    bool TryAddRef();
    bool IsReferenceCounted() override { return true; }
    void ObjectFactoryDelete() override;

    // IQVScpiChannel (the SCPI data of a session of an instrument).
    int32_t ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage) override;
    size_t GetInputSize() override;
    // Program data after the message being read, in the session's assembler.
    bool HoldsNextMessage() override;
    int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    void ClearMessageAvailable() override;
    bool SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bSuppress) override;
    void DeviceClearAcknowledge() override;
    void ReleaseLocks() override;
    bool Start() override;
    // IQVScpiTriggerTaken: the manager's turn took the session's trigger;
    // the synchronous channel, held since that Trigger, reads on.
    void TriggerTaken() override;
    bool Stop() override;

    // IHiSlipSession
    void GetPeerAddress(std::string& text) override;
    bool SendMessage(SHiSlipMessageHeader& header, const char* pPayload, size_t length) override;
    void SendError(uint8_t code, const char* pText) override;
    void SendFatalError(uint8_t code, const char* pText) override;

    // For the server.
    void AttachToServer(CHiSlipServer* pServer, const std::shared_ptr<CClientSocket>& pSocket, uint16_t sessionId);
    void AttachToChannel(CHiSlipScpiChannel* pChannel);
    void AttachToProtocol(IHiSlipProtocol* pProtocol);
    void SetHandOverPending();
    void DetachFromChannel();
    // The server is going: the session no longer calls it (waits for a
    // callback that is closing the session).
    void DetachFromServer();
    // Closes the SCPI channel and the registration at the device manager;
    // waits for a callback that is doing the same.
    void CloseConnection();
    uint16_t GetSessionId() const { return m_iSessionId.load(); }
    // The server, as the session enters its table at Initialize.
    void AssignSessionId(uint16_t id) { m_iSessionId = id; }
    EState GetState() const { return m_eState.load(); }
    // True while the session has no asynchronous channel and was made more
    // than timeout ago.
    bool IsInitializationOverdue(std::chrono::steady_clock::time_point now, std::chrono::milliseconds timeout);
    // Ends a session whose initialization did not complete: closes its
    // sockets and its registration at the device manager.
    void AbortInitialization();
    void GetSessionDescription(std::string& text);
    std::string GetChannelTag(CClientSocket* pSocket);
    bool IsAsyncEstablished();

    // Main application, on the asynchronous channel's callback at
    // AsyncInitialize of a session marked for hand-over (out of the session
    // table by then): the loop is asked to let go of both sockets (no byte of
    // the client is read here after this round) and the exchange with the
    // child runs on one of the server's workers (HandOverToChild), which
    // holds a reference on the session. False when no worker took it: the
    // caller ends the session as after a failed exchange.
    bool StartHandOverToChild(CHiSlipServer* pServer, uint16_t port, uint32_t childProcessId);
    // A server worker: takes both sockets out of the session (no other
    // thread closes them, so their descriptor numbers stay theirs), then
    // SendSessionToChild; when it fails, the session's FatalError (the first
    // one it sends) and both connections closed.
    void HandOverToChild(uint16_t port, uint32_t childProcessId);
    // Why a hand-over failed: the FatalError the client gets.
    struct SHandOverFailure {
        uint8_t code = static_cast<uint8_t>(EHiSlipFatalError::Unidentified);
        const char* pText = HiSlipText::kInitInternalServerError;
    };
    // Waits until the loop has let go of both sockets, then sends the
    // session's record and both sockets to the child listening for the port,
    // which must be the process childProcessId, and waits for its answer. True
    // when the child took it (this process's descriptors are then closed
    // without shutdown). Never on the loop's thread; holds no lock across
    // the exchange.
    bool SendSessionToChild(CClientSocket& sync, CClientSocket& async, uint16_t port, uint32_t childProcessId,
                            SHandOverFailure& failure);
    // Child, on a new session object under the server lock, in two steps.
    // TakeSessionFromMasterProcess reads the record, checks that its ID is
    // free, takes the sockets that came with it and binds the session to the
    // instrument's channel; no socket goes to the loop. False leaves the passed sockets
    // open for their sender (nothing is shut down).
    bool TakeSessionFromMasterProcess(CHiSlipServer* pServer, const std::string& record, CHiSlipPassedSockets& sockets);
    // Then, once the server has entered the session and left its lock:
    // registers and opens the session, hands both sockets to the loop and answers the
    // client's AsyncInitialize. False: the sockets went without shutdown and
    // the channel is closed; the server drops the session.
    bool StartTakenSession();
    // The socket of the other process as a descriptor of this one: here the
    // handle is its index among the passed sockets; -1 when the sender is not
    // that process or the handle names no socket.
    static QvPlatform::SocketHandle DuplicateSocketFromProcess(uint64_t handle, uint32_t processId,
                                                               CHiSlipPassedSockets& sockets);

    // How long a DeviceClearComplete is held for the SCPI manager's device
    // clear; past it the server's watchdog ends the session (ExpireDeviceClear).
    static constexpr uint32_t kDeviceClearAcknowledgeWaitMs = 10000;
    // Tests shorten the wait; 0 keeps the constant.
    void SetDeviceClearAcknowledgeWait(uint32_t milliseconds) { m_nDeviceClearWaitMs = milliseconds; }
    // True while a held DeviceClearComplete has passed its time (no lock).
    bool IsDeviceClearOverdue(std::chrono::steady_clock::time_point now) const;
    // Every session whose Initialize waits for a place at the device manager
    // tries again; the server's watchdog and every close that frees a place
    // call it. Any thread, no lock held.
    static void RetryWaitingPlaces(std::chrono::steady_clock::time_point now);
    // The server's watchdog: a DeviceClearComplete held past its time ends
    // the session with FatalError; anything else is left alone.
    void ExpireDeviceClear(std::chrono::steady_clock::time_point now);
    // The state of the locks this session holds (0 none, 1 shared, 2 exclusive, 3 both).
    uint32_t GetLockState() const { return m_iLockState.load(); }
    // A protocol's reply that another thread sends later (a forwarded
    // management query). BeginDeferredReply, on the loop inside the protocol's
    // HandleMessage: the synchronous channel reads no further message until
    // EndDeferredReply, called once the reply went out (or was given up), so
    // the session has one such reply under way and its replies keep the
    // order of its messages. Any thread; no lock.
    void BeginDeferredReply();
    void EndDeferredReply();
    // Messages one callback of a channel handles; the rest of the batch is
    // reported again in the loop's next round, after the other clients.
    static constexpr size_t kMessagesPerRound = 64;
    // Both message IDs (tests of the device clear).
    void GetMessageIds(uint32_t& lastReceived, uint32_t& response);
    static constexpr int32_t kLockSourceKind = 1;
    // AsyncLock requests and releases a session has with its lock worker at
    // once; a further one is answered AsyncLockResponse 3 (error) at once.
    static constexpr size_t kLockRequestLimit = 1;
    // Error replies to unknown messages a channel queues while the client
    // reads no replies; one more closes the channel.
    static constexpr uint32_t kUnreadErrorReplyLimit = 256;
    // Reply bytes an asynchronous channel leaves unread; a message that
    // finds more queued closes the channel.
    static constexpr uint64_t kUnreadAsyncReplyBound = 65536;

private:
    // IClientSocketCallbacks
    bool OnDataAvailable(CClientSocket* pSocket) override;
    void OnConnectionClosed(CClientSocket* pSocket) override;
    void OnOutputDrained(CClientSocket* pSocket) override;

    // The channels read message by message with a CHiSlipMessageReader.
    enum class EFramedChannel { First, Async, ProtocolSync, ProtocolAsync };
    // What a handler of a whole message leaves: the connection goes on, is
    // to close, has a new owner or role (its next bytes go there), or waits
    // with its next bytes unread until whoever ends the wait lets it go on.
    enum class EHandled { Keep, Close, Moved, Held };
    // Feeds the bytes the socket has counted into the reader and handles
    // each message once whole; never waits. False ends the connection.
    bool ReceiveFramed(const std::shared_ptr<CClientSocket>& pSocket, CHiSlipMessageReader& reader,
                       EFramedChannel channel);
    // The most payload collected for the header; a longer one is handed over
    // uncollected and dropped as it arrives when the handler keeps the channel.
    uint64_t PayloadLimit(EFramedChannel channel, const SHiSlipMessageHeader& header);
    EHandled HandleFramed(const std::shared_ptr<CClientSocket>& pSocket, EFramedChannel channel,
                          const SHiSlipMessageHeader& header, const std::string& payload);
    // Error for an unknown message on the socket, unless the client has let
    // kUnreadErrorReplyLimit of them wait unread: then false (the channel closes).
    bool AnswerUnknownMessage(const std::shared_ptr<CClientSocket>& pSocket, const SHiSlipMessageHeader& header,
                              uint32_t& unread);
    // The synchronous socket's bytes of an instrument session, taken without
    // waiting: headers framed, Data and DataEnd payloads assembled into whole
    // messages (posted to the SCPI manager), other payloads dropped. On the
    // input thread's own wait only the one message it accepted is taken.
    // Reception pauses while a whole message waits; ResumeReceiving ends it.
    bool ReceiveSync(const std::shared_ptr<CClientSocket>& pSocket);
    // One step of it under the input lock; false ends the session.
    enum class EReceiveStep { Continue, Wait, Pause, MessageDone, Close };
    EReceiveStep ReceiveSyncStep(const std::shared_ptr<CClientSocket>& pSocket, bool& bWhole) QV_REQUIRES(m_InputLock);
    // Under the input lock: true when the paused reception is to go on (the
    // caller then calls ContinueReceiving once the lock is left).
    bool TakePause() QV_REQUIRES(m_InputLock);
    void PostInputToManager();
    EHandled HandleFirstMessage(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload);
    EHandled HandleInitialize(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload);
    // Held while the session goes to a child: the socket is read no more.
    EHandled HandleAsyncInitialize(const std::shared_ptr<CClientSocket>& pSocket);
    bool SendInitializeResponse(CClientSocket& socket);
    // Registers at the device manager. While it is full the Initialize waits
    // unanswered, its socket paused, for at most kPlaceGrace: a client that
    // closed one connection and opens the next at once finds the place still
    // held until the closed one's close is seen. Nothing blocks meanwhile:
    // the close that frees a place and the server's watchdog retry
    // (RetryWaitingPlaces); the retry that takes a place, or the first one
    // past kPlaceGrace (FatalError 4), answers the client. False: refused now.
    bool TakePlaceOrWait(CClientSocket& socket);
    // The waiting session's retry; the one that ends the wait answers it.
    void RetryPlace(std::chrono::steady_clock::time_point now);
    // The session closes: it waits for a place no more.
    void WithdrawPlaceWait();
    bool IsAwaitingPlace();
    static constexpr std::chrono::milliseconds kPlaceGrace{600};
    // The asynchronous channel's client has left kUnreadAsyncReplyBound of
    // replies unread: the session is to end (the synchronous channel is shut
    // down here, the caller's false closes this one).
    bool IsAsyncReplyBacklogged(CClientSocket& async);
    bool DispatchAsync(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload);
    bool DispatchProtocolAsync(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload);
    bool DispatchProtocolSync(const SHiSlipMessageHeader& header, const std::string& payload);
    bool HandleData(bool bEnd) QV_REQUIRES(m_InputLock);
    // What a step under the input lock leaves for after it: reports to the
    // device manager, the asynchronous Interrupted and the pump of replies
    // queued under the lock. Taken under the input lock, carried out with no
    // lock of the session held: GetServiceProvider may register the channel
    // in the manager's list, whose holders take a session's output lock.
    struct SAfterLock {
        bool bInterrupted = false;       // -410
        bool bDeadlocked = false;        // -430 for a reply that was complete
        bool bAsyncInterrupted = false;  // AsyncInterrupted with interruptedId
        uint32_t interruptedId = 0;
        bool bMessageReceived = false;  // the remote/local event of a received message
        int64_t receivedLength = 0;     // payload bytes for the I/O trace
        bool bTrigger = false;
        bool bCallback = false;  // a held-back lock release is due
        bool bInput = false;     // a whole message waits for the manager
    };
    SAfterLock TakeAfterLock() QV_REQUIRES(m_InputLock);
    void RunAfterLock(const SAfterLock& after);
    static bool HasProgramData(const uint8_t* pBytes, size_t size);
    // IEEE 488.2's deadlock: the input reached its read-ahead while reply
    // bytes wait for a client that takes none. The queued replies go, -430 is
    // queued (by the manager when the reply is still being written) and the
    // next message is read though the rest of a message under way still waits.
    void BreakDeadlock(CClientSocket& socket) QV_REQUIRES(m_InputLock);
    // One piece of a response, under both locks: 1 to hand the piece with the
    // header, else Write's result.
    int32_t DecideWrite(CClientSocket& socket, uint32_t messageId, size_t piece, size_t left, bool bEnd,
                        SHiSlipMessageHeader& header) QV_REQUIRES(m_InputLock, m_OutputLock);
    bool HandleAsyncMaximumMessageSize(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload);
    bool HandleTrigger() QV_REQUIRES(m_InputLock);
    bool HandleDeviceClearComplete(const std::shared_ptr<CClientSocket>& pSocket) QV_REQUIRES(m_InputLock);
    // The device clear's end once both the client's DeviceClearComplete and
    // the SCPI manager's acknowledgement are in: the session's state reset,
    // the held-back lock releases carried out, DeviceClearAcknowledge sent. False
    // ends the synchronous channel (FatalError sent).
    bool CompleteDeviceClear(CClientSocket& socket) QV_REQUIRES(m_InputLock);
    // After a held message (DeviceClearComplete, Initialize) was answered or
    // ended: the synchronous channel reads on, or (bEnd) the loop closes it.
    static void ResumeHeldSync(const std::shared_ptr<CClientSocket>& pSync, bool bEnd);
    // The sync header just read, dispatched; false ends the session.
    bool DispatchSyncHeader(const std::shared_ptr<CClientSocket>& pSocket) QV_REQUIRES(m_InputLock);
    bool HandleAsyncDeviceClear(const std::shared_ptr<CClientSocket>& pSocket);
    bool HandleAsyncStatusQuery(const std::shared_ptr<CClientSocket>& pSocket);
    bool HandleAsyncLock(const std::shared_ptr<CClientSocket>& pSocket, const std::string& payload);
    bool HandleAsyncLockInfo(const std::shared_ptr<CClientSocket>& pSocket);
    bool HandleAsyncRemoteLocalControl(const std::shared_ptr<CClientSocket>& pSocket);
    // Under the input and output locks: sets the response flags as the RMT-delivered
    // flag of a Data, DataEnd or Trigger says; false for a bad control code.
    // A complete response not delivered is interrupted now (bInterruptNow),
    // or once the message brings program data.
    bool ApplyDeliveredFlag(uint8_t controlCode, bool bInterruptNow) QV_REQUIRES(m_InputLock, m_OutputLock);
    // Under the input and output locks.
    void Interrupt(bool bSend) QV_REQUIRES(m_InputLock, m_OutputLock);
    void SetMessageAvailable(bool bAvailable);
    // Under the status lock.
    void UpdateServiceRequest(uint8_t previousEnabled, bool bSuppress) QV_REQUIRES(m_StatusLock);
    // Under the input lock.
    void CheckPendingLockRelease() QV_REQUIRES(m_InputLock);
    // Sends one message on the asynchronous socket, if there is one.
    bool SendAsync(const SHiSlipMessageHeader& header, const char* pPayload = nullptr, size_t length = 0);

    // One AsyncLock request or release, decided on the lock worker.
    struct SLockRequest {
        uint8_t controlCode = 0;
        uint32_t parameter = 0;
        std::string lockString;
    };
    // False when kLockRequestLimit requests are with the lock worker already.
    bool QueueLockRequest(SLockRequest request);
    // On a server's worker: starts the lock worker unless the session stopped.
    void StartLockWorker();
    void RunLockWorker();
    // The response code of the request; false ends the session (FatalError sent).
    bool DecideLockRequest(const SLockRequest& request, uint8_t& response);
    void StopLockWorker();
    SQvLockSource LockSource();
    // The instrument the session's lock requests, releases and lock
    // information are about.
    uint32_t LockInstrument();

    // A lock release held back until the input has read the request before it.
    struct SPendingRelease {
        uint32_t messageId = 0xFFFFFFFFu;
        IQVInterfaceBase* pOperation = nullptr;  // one reference; dropping it releases
        bool bDue = false;
    };
    // Under the input lock; the operation to drop once the lock is left.
    IQVInterfaceBase* StorePendingRelease(SPendingRelease& release, uint32_t messageId, IQVInterfaceBase* pOperation)
        QV_REQUIRES(m_InputLock);
    static void DropOperation(IQVInterfaceBase* pOperation);
    // Carries out both held-back releases at once.
    void DropPendingReleases();
    bool SendOn(CClientSocket* pSocket, SHiSlipMessageHeader header, const char* pPayload, size_t length);
    // Hands one message (header and payload, copied) to the socket's outbox.
    // False when it finds no memory, or (bFailed) the socket is closed.
    bool HandMessage(CClientSocket& socket, SHiSlipMessageHeader header, const char* pPayload, size_t length,
                     bool& bFailed);
    // A message for the synchronous socket, under any of the session's
    // locks; false only without memory.
    bool QueueReply(CClientSocket* pSync, SHiSlipMessageHeader header, const char* pPayload, size_t length);
    // True while reply bytes wait in the socket's outbox, but not the rest of
    // a message under way after the replies were dropped: the manager then
    // gets no next message.
    bool IsReplyPending(CClientSocket& socket);
    // Drops the replies the loop has not begun to send.
    void DropQueuedReplies();
    // Reply bytes not written yet.
    size_t GetQueuedReplyBytes(CClientSocket& socket);
    void SendErrorOn(CClientSocket* pSocket, uint8_t code, const char* pText);
    int32_t Write(size_t count, const uint8_t* pBytes, bool bEnd, size_t* pWritten);
    // Both sockets out of the session, closed without callbacks.
    void CloseSockets();
    // Takes both socket holders out under the socket lock; with bForgetAsync the
    // session also counts its async channel as not established.
    void TakeSockets(std::shared_ptr<CClientSocket>& pSync, std::shared_ptr<CClientSocket>& pAsync, bool bForgetAsync);
    // Disconnects from the device manager, also when the channel never opened.
    void CloseChannel();
    // A failed take-over: the sockets go without shutdown (the main
    // application still answers the client on them), then the channel.
    void AbandonTakeOver();
    std::shared_ptr<CClientSocket> SyncSocket();
    std::shared_ptr<CClientSocket> AsyncSocket();
    CHiSlipServer* Server() const { return m_pServer.load(); }

    std::atomic<uint32_t> m_nRefs{0};                // intrusive reference count
    std::atomic<CHiSlipServer*> m_pServer{nullptr};  // set by AttachToServer; no reference
    std::atomic<EState> m_eState{EState::Initializing};
    std::atomic<int> m_nFatalErrors{0};  // FatalError is sent when this becomes 1
    // A deferred reply: asked for (Waiting), and the channel left unread
    // (Held) once its callback has seen it; whoever ends it last goes on.
    enum class EDeferred : uint8_t { None, Waiting, Held };
    std::atomic<EDeferred> m_eDeferred{EDeferred::None};
    std::atomic<uint16_t> m_iSessionId{0};  // set at Initialize or by the take-over
    uint16_t m_iClientVendorId = 0;         // set at Initialize or the take-over
    uint8_t m_iVersionMajor = 0;            // negotiated at Initialize, or taken over
    uint8_t m_iVersionMinor = 0;
    const std::chrono::steady_clock::time_point m_Created = std::chrono::steady_clock::now();

    CCritSection m_SocketLock;
    std::shared_ptr<CClientSocket> m_pSyncSocket QV_GUARDED_BY(m_SocketLock);   // sent Initialize
    std::shared_ptr<CClientSocket> m_pAsyncSocket QV_GUARDED_BY(m_SocketLock);  // sent AsyncInitialize, or new
    bool m_bAsyncEstablished QV_GUARDED_BY(m_SocketLock) = false;

    CCritSection m_InputLock;
    // What the synchronous socket delivers next: a header, the payload of
    // m_SyncHeader for the input, or payload bytes to drop.
    enum class ESyncStage { Header, Data, Discard };
    ESyncStage m_eSyncStage QV_GUARDED_BY(m_InputLock) = ESyncStage::Header;
    CHiSlipMessageReader m_SyncReader QV_GUARDED_BY(m_InputLock);  // the header being framed
    SHiSlipMessageHeader m_SyncHeader QV_GUARDED_BY(m_InputLock);  // length counts down while received
    CHiSlipInputAssembler m_Input QV_GUARDED_BY(m_InputLock);      // the client's messages, whole and partial
    bool m_bReceivePaused QV_GUARDED_BY(m_InputLock) = false;      // a whole message waits: no ContinueReceiving
    uint32_t m_iLastReceivedMessageId QV_GUARDED_BY(m_InputLock) = kHiSlipNoMessageId;
    uint32_t m_iResponseMessageId QV_GUARDED_BY(m_InputLock) = kHiSlipNoMessageId;
    // A device clear came after the message being answered was read: none of
    // its response goes out (the next read ends it).
    bool m_bResponseCleared QV_GUARDED_BY(m_InputLock) = false;
    bool m_bEndReceived QV_GUARDED_BY(m_InputLock) = false;       // the last Data or DataEnd was a DataEnd
    bool m_bTriggerWaiting QV_GUARDED_BY(m_InputLock) = false;    // posted, not taken by the manager: read no further
    uint32_t m_nUnreadSyncErrors QV_GUARDED_BY(m_InputLock) = 0;  // error replies queued while replies wait
    SAfterLock m_AfterLock QV_GUARDED_BY(m_InputLock);            // left for after the input lock
    // A response the message being received interrupts once it brings
    // program data: sent partly (Send) or whole and not delivered (Quiet).
    enum class EInterruptDue { None, Send, Quiet };
    EInterruptDue m_eInterruptDue QV_GUARDED_BY(m_InputLock) = EInterruptDue::None;
    SHiSlipMessageHeader m_AsyncHeader;     // the loop only
    CHiSlipMessageReader m_AsyncReader;     // the loop only
    uint32_t m_nUnreadAsyncErrors = 0;      // the loop only
    CHiSlipMessageReader m_ProtocolReader;  // the loop only (a protocol session)

    SPendingRelease m_PendingExclusiveRelease QV_GUARDED_BY(m_InputLock);
    SPendingRelease m_PendingSharedRelease QV_GUARDED_BY(m_InputLock);

    CCritSection m_OutputLock;
    // Set under the output lock; read by a writer before it takes the locks.
    std::atomic<uint64_t> m_nClientMaximumMessageSize{kHiSlipMaximumMessageSize};
    bool m_bPartialResponseSent QV_GUARDED_BY(m_OutputLock) = false;
    bool m_bResponseComplete QV_GUARDED_BY(m_OutputLock) = false;     // DataEnd sent, not confirmed
    bool m_bResponseInterrupted QV_GUARDED_BY(m_OutputLock) = false;  // rest is dropped
    bool m_bClearOutput QV_GUARDED_BY(m_OutputLock) = false;          // deadlock broken mid-response

    CCritSection m_StatusLock;
    uint8_t m_iStatusByte QV_GUARDED_BY(m_StatusLock) = 0;
    uint8_t m_iServiceRequestEnable QV_GUARDED_BY(m_StatusLock) = 0;  // bit 6 always 0
    bool m_bMessageAvailable QV_GUARDED_BY(m_StatusLock) = false;

    CCritSection m_ReplyLock;
    // The replies were dropped and none queued since: what the socket still
    // holds (the rest of a message under way) keeps no message waiting.
    bool m_bLeftoverOnly QV_GUARDED_BY(m_ReplyLock) = false;

    CQvEvent m_DcasEvent{true, false};        // manual reset; set during a device clear
    CQvEvent m_DisconnectEvent{true, false};  // manual reset; set when the session stops
    std::atomic<uint32_t> m_nDeviceClearWaitMs{kDeviceClearAcknowledgeWaitMs};
    // The end of a device clear, under the input lock: whichever of the
    // manager's acknowledgement and the client's DeviceClearComplete comes
    // second sends DeviceClearAcknowledge, on its own thread. While the
    // DeviceClearComplete is held, the synchronous socket is not told to
    // ContinueReceiving (its next bytes wait there); the watchdog ends a hold
    // past its deadline.
    bool m_bManagerClearDone QV_GUARDED_BY(m_InputLock) = false;   // the manager acknowledged the clear under way
    bool m_bClearCompleteHeld QV_GUARDED_BY(m_InputLock) = false;  // DeviceClearComplete waits for that
    bool m_bSyncEnding QV_GUARDED_BY(m_InputLock) = false;         // the synchronous channel closes on its next report
    std::atomic<int64_t> m_iClearDeadline{0};  // steady-clock ticks while held, else 0; read without a lock

    IQVScpiInstrumentLocking* m_pIScpiInstrumentLocking = nullptr;  // from the root; not owned
    std::atomic<uint32_t> m_iLockState{0};                          // lock worker writes, anyone reads
    std::atomic<uint32_t> m_iLockInstrument{0};                     // of the held locks; written before m_iLockState

    CMutex m_LockQueueLock;
    std::condition_variable m_LockQueueChanged;
    std::deque<SLockRequest> m_LockQueue QV_GUARDED_BY(m_LockQueueLock);  // the request to decide
    size_t m_nLockRequests QV_GUARDED_BY(m_LockQueueLock) = 0;            // queued or being decided
    bool m_bLockWorkerStopped QV_GUARDED_BY(m_LockQueueLock) = false;
    // Started at the first AsyncLock by one of the server's workers, never on the socket loop.
    std::thread m_LockWorker QV_GUARDED_BY(m_LockQueueLock);
    bool m_bLockWorkerAsked QV_GUARDED_BY(m_LockQueueLock) = false;  // its start was posted

    CCritSection m_CloseLock;  // held while the session closes its channel

    // Taken alone, or after the socket lock; held across a registration try.
    CCritSection m_PlaceLock;
    bool m_bAwaitingPlace QV_GUARDED_BY(m_PlaceLock) = false;  // listed among the place waiters
    std::chrono::steady_clock::time_point m_PlaceDeadline QV_GUARDED_BY(m_PlaceLock);

    CCritSection m_ChannelLock;
    CHiSlipScpiChannel* m_pChannel QV_GUARDED_BY(m_ChannelLock) = nullptr;  // not owned
    IHiSlipProtocol* m_pProtocol QV_GUARDED_BY(m_ChannelLock) = nullptr;    // not owned
    std::string m_sSubaddress;                                              // set at Initialize, the loop only
};

}  // namespace QvOrvane
