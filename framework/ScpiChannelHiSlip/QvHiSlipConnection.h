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
// Threading: each socket has its own worker (IClientSocketCallbacks); a worker
// handles one message at a time. The SCPI manager's input thread reads and
// writes through IQVScpiChannel at the same time.
//   m_SocketLock guards the two socket holders and m_bAsyncEstablished; users
//     take a reference to a socket and leave the lock before I/O.
//   m_InputLock guards the synchronous header, the message IDs and the
//     payload flags; m_OutputLock guards the client's maximum message size.
//   m_ChannelLock guards m_pChannel and m_pProtocol.
//   m_CloseLock serialises closing the channel and leaving the server; no
//   socket is closed under it (a socket's close waits for its callback).
//   Order: a socket's callback lock, then the close lock, then the others;
//   input lock, then output lock. During AsyncInitialize the found
//   session's socket lock is taken before this one's. Only the close lock is
//   ever held while the server is called.
// Files: QvHiSlipConnection.cpp (initialization, dispatch, errors, closing),
// QvHiSlipConnectionData.cpp (SCPI data and the maximum message size),
// QvHiSlipConnectionHandOver.cpp (hand-over to and from another process).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Remote/QvBScpiChannel.h"
#include "QvCritSection.h"
#include "QvObjectData.h"
#include "RemoteCommon/QvClientSocket.h"
#include "ScpiChannelHiSlip/QvHiSlipInterfaces.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

namespace QvOrvane {

class CHiSlipServer;
class CHiSlipScpiChannel;
class CHiSlipPassedSockets;

class CHiSlipConnection : public CObjectDataReference,
                          public CBScpiChannel,
                          public IHiSlipSession,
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
    int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    bool SetStatusByte(uint8_t, uint8_t, bool) override { return true; }
    bool Start() override;
    bool Stop() override;

    // IHiSlipSession
    void GetPeerAddress(std::string& text) override;
    bool ReadPayload(char* pBuffer, size_t length) override;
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
    // worker that is closing the session).
    void DetachFromServer();
    // Closes the SCPI channel and the registration at the device manager;
    // waits for a worker that is doing the same.
    void CloseConnection();
    uint16_t GetSessionId() const { return m_iSessionId; }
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

    // Main application, on the asynchronous worker at AsyncInitialize of a
    // session marked for hand-over: sends the session's record and both
    // sockets to the child listening for the port, which must be the
    // process childProcessId. True when the child took it (this process's
    // descriptors are then closed without shutdown); otherwise the session
    // has sent its FatalError. Holds the socket lock for the exchange.
    bool SendSessionToChild(uint16_t port, uint32_t childProcessId);
    // Child, on a new session object under the server lock: takes over the
    // session the record describes with the sockets that came with it,
    // binds it to the instrument's channel, starts both workers and answers
    // the client's AsyncInitialize. False leaves the passed sockets open
    // for their sender (nothing is shut down).
    bool TakeSessionFromMasterProcess(CHiSlipServer* pServer, const std::string& record,
                                      CHiSlipPassedSockets& sockets);
    // The socket of the other process as a descriptor of this one: here the
    // handle is its index among the passed sockets; -1 when the sender is not
    // that process or the handle names no socket.
    static QvPlatform::SocketHandle DuplicateSocketFromProcess(uint64_t handle, uint32_t processId,
                                                               CHiSlipPassedSockets& sockets);

private:
    // IClientSocketCallbacks
    bool OnDataAvailable(CClientSocket* pSocket) override;
    void OnConnectionClosed(CClientSocket* pSocket) override;

    bool ReadHeader(CClientSocket& socket, SHiSlipMessageHeader& header);
    bool HandleFirstMessage(const std::shared_ptr<CClientSocket>& pSocket);
    bool HandleInitialize(const std::shared_ptr<CClientSocket>& pSocket);
    bool HandleAsyncInitialize(const std::shared_ptr<CClientSocket>& pSocket);
    bool DispatchSync(const std::shared_ptr<CClientSocket>& pSocket);
    bool DispatchAsync(const std::shared_ptr<CClientSocket>& pSocket);
    bool DispatchProtocol(const std::shared_ptr<CClientSocket>& pSocket);
    bool HandleUnknownMessage(const std::shared_ptr<CClientSocket>& pSocket, const SHiSlipMessageHeader& header);
    bool HandleData(const std::shared_ptr<CClientSocket>& pSocket, bool bEnd);
    bool HandleAsyncMaximumMessageSize(const std::shared_ptr<CClientSocket>& pSocket);
    bool ReadPayloadText(CClientSocket& socket, uint64_t length, std::string& text);
    bool DiscardPayload(CClientSocket& socket, uint64_t& remaining, bool bAll);
    bool SendOn(CClientSocket* pSocket, SHiSlipMessageHeader header, const char* pPayload, size_t length);
    void SendErrorOn(CClientSocket* pSocket, uint8_t code, const char* pText);
    int32_t Write(size_t count, const uint8_t* pBytes, bool bEnd, size_t* pWritten);
    // Both sockets out of the session, closed without callbacks.
    void CloseSockets();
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
    std::atomic<int> m_nFatalErrors{0};              // FatalError is sent when this becomes 1
    uint16_t m_iSessionId = 0;                       // set by AttachToServer or the take-over
    uint16_t m_iClientVendorId = 0;                  // set at Initialize or the take-over
    uint8_t m_iVersionMajor = 0;                     // negotiated at Initialize, or taken over
    uint8_t m_iVersionMinor = 0;
    const std::chrono::steady_clock::time_point m_Created = std::chrono::steady_clock::now();

    CCritSection m_SocketLock;
    std::shared_ptr<CClientSocket> m_pSyncSocket;    // GUARDED_BY(m_SocketLock); sent Initialize
    std::shared_ptr<CClientSocket> m_pAsyncSocket;   // GUARDED_BY(m_SocketLock); sent AsyncInitialize, or new
    bool m_bAsyncEstablished = false;                // GUARDED_BY(m_SocketLock)

    CCritSection m_InputLock;
    SHiSlipMessageHeader m_SyncHeader;               // GUARDED_BY(m_InputLock); length counts down while read
    uint32_t m_iLastReceivedMessageId = kHiSlipNoMessageId;  // GUARDED_BY(m_InputLock)
    uint32_t m_iResponseMessageId = kHiSlipNoMessageId;      // GUARDED_BY(m_InputLock)
    bool m_bPayloadPending = false;                  // GUARDED_BY(m_InputLock)
    bool m_bEndReceived = false;                     // GUARDED_BY(m_InputLock)
    SHiSlipMessageHeader m_AsyncHeader;              // asynchronous worker only

    CCritSection m_OutputLock;
    uint64_t m_nClientMaximumMessageSize = kHiSlipMaximumMessageSize;  // GUARDED_BY(m_OutputLock)

    CCritSection m_CloseLock;                        // held while the session closes its channel

    CCritSection m_ChannelLock;
    CHiSlipScpiChannel* m_pChannel = nullptr;        // GUARDED_BY(m_ChannelLock); not owned
    IHiSlipProtocol* m_pProtocol = nullptr;          // GUARDED_BY(m_ChannelLock); not owned
    std::string m_sSubaddress;                       // set at Initialize, synchronous worker only
};

}  // namespace QvOrvane
