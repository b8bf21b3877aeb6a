#pragma once
// CHiSlipServer: the one HiSLIP server of a process. It owns the listening
// socket of all HiSLIP channels, makes a session (CHiSlipConnection) for every
// accepted connection and resolves a session's sub-address to a registered
// channel (an instrument of this process), to a protocol handler of a named
// sub-address, or to an instrument that an attached child process serves.
// A main application listens on the "HislipPort" of its first channel (4880
// by default); a child on 48800 plus its child instance, and it registers
// each channel at the main application's server on port 4880.
//
//   CHiSlipServer* p = CHiSlipServer::GetServer(pRequester);   // one reference
//   p->RegisterAndStartChannel(pChannel);                       // listens
//   ...
//   p->UnregisterChannel(pChannel);
//   p->Release();
//
// Lifetime: intrusive reference count; the channels hold the references, the
// last Release destroys the server. The session table holds one reference per
// session, the table of connections that have not sent their first message
// one per connection.
//
// Sessions: a connection enters the session table (and gets its ID) when it
// sends Initialize; before that it is only pending and counts against no
// session. At most kMaximumPendingConnections are pending: the next connect
// shuts the oldest pending one down (the accept thread never waits; the
// socket loop sees the end and closes it).
// A pending connection, or a session without its asynchronous channel, is
// closed by the watchdog once kDefaultInitializationTimeout has passed since
// its connect. The watchdog also ends a session whose DeviceClearComplete the
// SCPI manager has not answered in time. Session IDs are drawn at random
// among the free ones, so that no client can tell another's from its own.

//
// Threading: one process-wide lock (ServerLock()) guards the singleton and
// every member. It is never held while a session is closed or released, nor
// across the network exchange with the main application (a silent main
// application delays only the registering channel, by the client's time-out).
// Threads that come here: the channels' lifecycle thread, the accept thread
// "YKT_HS_SVR", the socket loop (the sessions' callbacks), the watchdog "YKT_HS_WATCH", a
// child's hand-over listener "YKT_HS_TAKE" and the device manager's threads.
// A hand-over to a child, and a child's forwarding of the process listing to
// the main application, wait for the answer on one of the server's workers
// (StartHandOverOf, CHiSlipWorkers), never on a session's socket callback;
// the loop neither starts nor joins a thread.
// Sessions call the server without holding their own locks. A take-over
// runs under the server lock (so IDs are checked and entered at once); the
// listener thread is joined only outside it.
// Files: QvHiSlipServer.cpp (singleton, channels, sessions), and
// QvHiSlipServerManagement.cpp (the management sub-address "HISLIPSERVER").

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/QvMutex.h"
#include "QvCritSection.h"
#include "QvObjectData.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "RemoteCommon/QvTcpIpServer.h"
#include "ScpiChannelHiSlip/QvHiSlipHandOverChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipInterfaces.h"
#include "ScpiChannelHiSlip/QvHiSlipWorkers.h"

namespace QvOrvane {

class CClientSocket;
class CHiSlipConnection;
class CHiSlipScpiChannel;

class CHiSlipServer : public IQVHiSlipServerInternal,
                      public IHiSlipServer,
                      public IHiSlipProtocol,
                      public CObjectDataReference,
                      private ITcpIpServerCallbacks {
public:
    static constexpr uint16_t kDefaultPort = 4880;
    static constexpr uint16_t kChildPortBase = 48800;
    static constexpr size_t kDefaultMaximumSessions = 512;
    static constexpr std::chrono::milliseconds kDefaultInitializationTimeout{5000};
    static constexpr size_t kMaximumPendingConnections = 64;

    struct SInstrumentProcess {
        uint32_t processId = 0;
        uint32_t port = 0;
        std::string visaResource;
    };

    // The server with one added reference, made on first use and bound to the
    // requesting object's identity; null when it cannot be made.
    static CHiSlipServer* GetServer(CObjectDataReferenceBase* pRequester);
    // The process-wide server lock.
    static CCritSection& ServerLock();
    // Where session IDs come from (0 and IDs in use are drawn again, then
    // searched upwards); null restores the random source. Returns the previous.
    using SessionIdSource = uint16_t (*)();
    static SessionIdSource SetSessionIdSource(SessionIdSource source);

    // IQVInterfaceBase: -10, -900, -20900.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool IsReferenceCounted() override { return true; }
    void ObjectFactoryDelete() override;

    // IQVHiSlipServerInternal
    uint16_t GetPort() override;
    bool ChangePort(uint16_t port) override;
    bool EnableIPv6(bool bOn) override;
    bool IsIPv6Active() override;
    bool ClearText(std::string& text) override;

    // IHiSlipServer
    void RegisterProtocol(IHiSlipProtocol* pProtocol) override;
    void UnregisterProtocol(IHiSlipProtocol* pProtocol) override;

    // IHiSlipProtocol: the management sub-address "HISLIPSERVER", one text
    // command per message of at most 10000 bytes (QvHiSlipServerManagement.cpp).
    void GetName(std::string& name) override { name = "SERVER"; }
    void SessionAttached(IHiSlipSession*) override {}
    void SessionDetached(IHiSlipSession*) override {}
    bool HandleMessage(IHiSlipSession* pSession, const SHiSlipMessageHeader& header,
                       const std::string& payload) override;
    bool HandleTrigger(IHiSlipSession*, const SHiSlipMessageHeader&) override { return true; }
    uint64_t GetPayloadLimit() override { return kDiagnosticLimit; }
    // The longest management command.
    static constexpr uint64_t kDiagnosticLimit = 10000;

    // For the HiSLIP channels.
    bool RegisterAndStartChannel(CHiSlipScpiChannel* pChannel);
    void UnregisterChannel(CHiSlipScpiChannel* pChannel);
    void CloseSession(CHiSlipConnection* pSession);
    void ReleaseAllSessions();
    std::string GetServerResource();
    bool IsListening();

    // For the sessions.
    // At Initialize: the pending connection becomes a session with a new ID.
    enum class EEntry { Entered, Full, Gone };
    EEntry EnterSession(CHiSlipConnection* pSession);
    // At AsyncInitialize: the connection is pending no more; false when it was
    // shut down meanwhile (too old, or pushed out by newer connects).
    bool LeavePending(CHiSlipConnection* pSession);
    size_t GetPendingCount();
    bool ResolveSubaddress(const std::string& subaddress, CHiSlipConnection* pSession);
    // The session with one added reference, or empty.
    CHiSlipRef<CHiSlipConnection> FindSession(uint16_t sessionId);
    // Out of the session table or the pending connections.
    void RemoveSession(CHiSlipConnection* pSession);
    // RemoveSession on pServer unless that server's destruction has begun,
    // for a session's callback that read its server pointer outside the close
    // lock; the destructor waits for the removals under way. Takes no lock of
    // its own while RemoveSession runs. The caller holds a reference on pSession.
    static void RemoveSessionOf(CHiSlipServer* pServer, CHiSlipConnection* pSession);
    // Queues the hand-over of a session at its AsyncInitialize (or a child's
    // forwarded process listing) for the server's workers, so that no socket
    // callback waits for the other process's answer; the work holds its own
    // reference on the session and never calls the server. The destructor
    // drops what waits and joins the workers (outside every lock). False when
    // pServer is being destroyed or the workers refuse it: nothing runs.
    static bool StartHandOverOf(CHiSlipServer* pServer, std::function<void()> work);
    // As StartHandOverOf, for other work that must not run on a socket
    // callback (starting a session's lock worker), without a report.
    static bool PostWorkOf(CHiSlipServer* pServer, std::function<void()> work);
    uint32_t GetChildPort(uint32_t instrument);
    // The attached child of the instance; false when there is none.
    bool GetChildProcess(uint32_t instrument, SInstrumentProcess& child);
    // The take-session command that came over the hand-over channel with its
    // sockets: "1" when the session was taken over and entered, else "0".
    std::string TakeSessionCommand(const std::string& command, CHiSlipPassedSockets& sockets);
    CHiSlipScpiChannel* GetChannel(uint32_t instrument);
    size_t GetSessionCount();

    // Limits: the largest number of sessions (beyond it an Initialize gets
    // FatalError 4), and how long a connection may go without its
    // asynchronous channel after its connect before it is closed.
    void SetMaximumSessions(size_t count);
    void SetInitializationTimeout(std::chrono::milliseconds timeout);

    // "TCPIP::<host>[,<port>]::HISLIPSERVER::INSTR"; <unknown> without a host name.
    static std::string BuildServerResource(uint16_t port);
    // The process role from the device manager (a main application without one).
    static SProcessRole QueryProcessRole();

private:
    CHiSlipServer();
    ~CHiSlipServer() override;

    bool TakeConnection(CTcpIpServer* pServer, QvPlatform::CSocket& socket) override;
    // Registers the channel's instrument at the main application; reports a failure.
    bool AttachAtMainApplication(CHiSlipScpiChannel* pChannel, uint16_t port);
    void DetachFromMainApplication();
    // The reply of one management command text (empty: no reply) from a
    // peer on the loopback interface or not; switches diagnostics as asked.
    // A child's process listing is not asked here (HandleMessage forwards it).
    std::string ExecuteManagementCommand(const std::string& payload, bool bLoopbackPeer);
    // SYST:COMM:HISL:INFO? of the main application (empty when it gives
    // none); waits for its answers, so never on a socket callback.
    static std::string AskMainForProcessListing();
    // The listing of what this process serves and its attached children.
    std::string OwnProcessListing();
    void StartHandOverListener(uint16_t port);
    void StartWatchdog();
    void StopWatchdog();
    void WatchdogLoop();
    // An ID not 0 and not in the table.
    uint16_t DrawSessionIdLocked() QV_REQUIRES(ServerLock());
    // Takes every pending connection out, closes and detaches them.
    void ClosePendingConnections();

    struct SPending {
        CHiSlipRef<CHiSlipConnection> session;
        std::shared_ptr<CClientSocket> socket;  // shut down to push the connection out
        std::chrono::steady_clock::time_point connected;
        bool bShutDown = false;  // pushed out or too old: the loop's close removes it
        bool bJoining = false;   // sent AsyncInitialize: counted no more, removed by RemoveSession
    };

    std::atomic<uint32_t> m_nRefs{0};
    std::string m_sServerResource QV_GUARDED_BY(ServerLock()) = "TCPIP::<unknown>::HISLIPSERVER";
    uint16_t m_iPort QV_GUARDED_BY(ServerLock()) = kDefaultPort;
    std::map<uint32_t, CHiSlipScpiChannel*> m_Channels QV_GUARDED_BY(ServerLock());  // no reference
    std::set<IHiSlipProtocol*> m_Protocols QV_GUARDED_BY(ServerLock());
    std::map<uint32_t, SInstrumentProcess> m_Children QV_GUARDED_BY(ServerLock());
    std::map<uint16_t, CHiSlipRef<CHiSlipConnection>> m_Sessions QV_GUARDED_BY(ServerLock());
    std::deque<SPending> m_Pending QV_GUARDED_BY(ServerLock());  // oldest first
    size_t m_nMaximumSessions QV_GUARDED_BY(ServerLock()) = kDefaultMaximumSessions;
    CTcpIpServer m_TcpServer;  // the listener and accept thread

    CMutex m_WatchdogLock;
    std::condition_variable m_WatchdogWake;
    bool m_bWatchdogStop QV_GUARDED_BY(m_WatchdogLock) = false;
    std::chrono::milliseconds m_InitializationTimeout QV_GUARDED_BY(m_WatchdogLock) = kDefaultInitializationTimeout;
    std::thread m_Watchdog QV_GUARDED_BY(m_WatchdogLock);  // runs while the server listens
    CHiSlipHandOverListener m_HandOver;                    // a child's, while it listens

    // Hand-overs to children and forwarded listings; started with the listener.
    CHiSlipWorkers m_Workers;
};

}  // namespace QvOrvane
