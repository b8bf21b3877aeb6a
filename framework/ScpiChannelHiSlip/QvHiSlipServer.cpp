#include "ScpiChannelHiSlip/QvHiSlipServer.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/QvPlatformSocket.h"
#include "Platform/QvPlatformThread.h"
#include "QvComponentServiceInterfaces.h"
#include "QvDebugTrace.h"
#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvSystemError.h"
#include "QvVariant.h"
#include "RemoteCommon/QvClientSocket.h"
#include "RemoteCommon/QvSocketLoop.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"
#include "ScpiChannelHiSlip/QvHiSlipConnection.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiChannelHiSlip/QvHiSlipScpiChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipSubaddress.h"

namespace QvOrvane {

namespace {

constexpr const char kRegisterFunction[] = "QvOrvane::CHiSlipServer::RegisterAndStartChannel";
constexpr const char kTakeFunction[] = "QvOrvane::CHiSlipServer::TakeConnection";
constexpr const char kOutOfMemory[] = "Out of memory while accepting new HiSLIP connection.";
constexpr const char kRegisteringFailed[] = "Registering at main HiSlip server failed.";

// Random IDs drawn before the search for a free one goes upwards.
constexpr int kRandomIdDraws = 64;

uint16_t RandomSessionId()
{
    uint16_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
        return value;
    }
    // Without the kernel's pool (early boot): a generator seeded once.
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint16_t>(engine());
}

CHiSlipServer* s_pServer QV_GUARDED_BY(CHiSlipServer::ServerLock()) = nullptr;
CHiSlipServer::SessionIdSource s_pSessionIdSource QV_GUARDED_BY(CHiSlipServer::ServerLock()) = &RandomSessionId;

void RegisterAtRoot(int32_t id, IQVInterfaceBase* pInterface)
{
    if (IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration()) {
        pRegistration->RegisterInterface(id, pInterface);
    }
}

void UnregisterAtRoot(int32_t id)
{
    if (IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration()) {
        pRegistration->UnregisterInterface(id);
    }
}

template <class T>
T* FindAtRoot(int32_t id)
{
    IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration();
    return pRegistration != nullptr ? QvQueryInterface<T>(pRegistration->GetRegisteredInterface(id)) : nullptr;
}

// The diagnostic sub-addresses switch tracing on only where the device
// manager allows remote diagnostics.
void ApplyDiagnosticAddress(EHiSlipDiagnosticAddress address)
{
    if (address == EHiSlipDiagnosticAddress::None) {
        return;
    }
    auto* pFunctionality = FindAtRoot<IQVScpiMultichannelFunctionality>(QvIID_IQVScpiMultichannelFunctionality);
    if (pFunctionality == nullptr || !pFunctionality->IsRemoteDiagnoseModeEnabled()) {
        return;
    }
    CPerformanceDiagnose::CRunControl& switches = *GetRunControl();
    if (address == EHiSlipDiagnosticAddress::First) {
        switches.m_bRpc = true;
    } else {
        switches.m_bTrac = true;
        switches.m_bRpc = true;
        switches.m_bTim = true;
    }
    SetDebugTraceEnabled(true);
}

}  // namespace

CCritSection& CHiSlipServer::ServerLock()
{
    static CCritSection lock;
    return lock;
}

CHiSlipServer::SessionIdSource CHiSlipServer::SetSessionIdSource(SessionIdSource source)
{
    CCritSectionLocker locker(&ServerLock());
    return std::exchange(s_pSessionIdSource, source != nullptr ? source : &RandomSessionId);
}

CHiSlipServer* CHiSlipServer::GetServer(CObjectDataReferenceBase* pRequester)
{
    CCritSectionLocker locker(&ServerLock());
    if (s_pServer == nullptr) {
        s_pServer = new (std::nothrow) CHiSlipServer();
        if (s_pServer == nullptr) {
            return nullptr;
        }
        if (pRequester != nullptr) {
            s_pServer->SetObjectData(pRequester->GetObjectData(), pRequester->GetClassData());
        }
    }
    s_pServer->AddRef();
    return s_pServer;
}

namespace {

// The servers not being destroyed, with the removals under way on each, for
// RemoveSessionOf. The lock is never held while another lock is taken. Never
// destroyed: the socket loop may still end sessions after the program's exit began.
struct SLiveServers {
    CMutex lock;
    std::condition_variable removalsDone;
    std::map<const CHiSlipServer*, size_t> removals QV_GUARDED_BY(lock);
};

SLiveServers& LiveServers()
{
    static SLiveServers* pLive = new SLiveServers;
    return *pLive;
}

}  // namespace

CHiSlipServer::CHiSlipServer() : m_TcpServer(this, "HISLIP", this)
{
    {
        SLiveServers& servers = LiveServers();
        CMutexLock live(servers.lock);
        servers.removals[this] = 0;
    }
    m_sServerResource = BuildServerResource(kDefaultPort);
    auto* pBase = static_cast<IQVInterfaceBase*>(static_cast<IQVHiSlipServerInternal*>(this));
    RegisterAtRoot(QvIID_IQVHiSlipServer, pBase);
    RegisterAtRoot(QvIID_IQVHiSlipServerInternal, pBase);
    m_Protocols.insert(static_cast<IHiSlipProtocol*>(this));
}

CHiSlipServer::~CHiSlipServer()
{
    {
        // No removal begins from now on; those under way end first.
        SLiveServers& servers = LiveServers();
        CMutexLock live(servers.lock);
        live.Wait(servers.removalsDone, [&]() QV_REQUIRES(servers.lock) { return servers.removals[this] == 0; });
        servers.removals.erase(this);
    }
    // No hand-over starts from now on; those waiting are dropped.
    m_Workers.Stop();
    {
        CCritSectionLocker locker(&ServerLock());
        UnregisterAtRoot(QvIID_IQVHiSlipServerInternal);
        UnregisterAtRoot(QvIID_IQVHiSlipServer);
        if (s_pServer == this) {
            s_pServer = nullptr;
        }
    }
    m_HandOver.Stop();
    StopWatchdog();
    m_TcpServer.StopTcpIpServer();
    ClosePendingConnections();
    std::map<uint16_t, CHiSlipRef<CHiSlipConnection>> sessions;
    {
        CCritSectionLocker locker(&ServerLock());
        sessions.swap(m_Sessions);
    }
    // No session's callback may reach this server once it is gone.
    for (auto& entry : sessions) {
        entry.second->DetachFromServer();
        entry.second->Stop();
    }
    sessions.clear();
    SetObjectData(nullptr, nullptr);
}

void* CHiSlipServer::GetInterface(int32_t id)
{
    if (id == QvIID_IQVInterfaceBase || id == QvIID_IQVHiSlipServer || id == QvIID_IQVHiSlipServerInternal) {
        return static_cast<IQVInterfaceBase*>(static_cast<IQVHiSlipServerInternal*>(this));
    }
    return nullptr;
}

uint32_t CHiSlipServer::AddRef()
{
    return ++m_nRefs;
}

uint32_t CHiSlipServer::Release()
{
    const uint32_t left = --m_nRefs;
    if (left == 0) {
        delete this;
    }
    return left;
}

void CHiSlipServer::ObjectFactoryDelete()
{
    if (Release() != 0) {
        QV_REPORT_ERROR("0 == iRefs", "QvOrvane::CHiSlipServer::ObjectFactoryDelete", this,
                        "Object still has references.", 1);
        delete this;
    }
}

// ---- IQVHiSlipServerInternal ------------------------------------------------

uint16_t CHiSlipServer::GetPort()
{
    CCritSectionLocker locker(&ServerLock());
    return m_iPort;
}

bool CHiSlipServer::ChangePort(uint16_t port)
{
    if (port == 0) {
        port = kDefaultPort;
    }
    if (!QueryProcessRole().m_bIsMainApplication) {
        return false;
    }
    std::vector<CHiSlipScpiChannel*> channels;
    {
        CCritSectionLocker locker(&ServerLock());
        const std::string resource = BuildServerResource(port);
        if (m_TcpServer.IsRunning() && !m_TcpServer.ChangePort(port, resource.c_str())) {
            return false;
        }
        m_iPort = port;
        m_sServerResource = resource;
        for (const auto& entry : m_Channels) {
            channels.push_back(entry.second);
        }
    }
    for (CHiSlipScpiChannel* pChannel : channels) {
        IQVInterfaceBase* pBase = pChannel->GetObjectData() != nullptr ? pChannel->GetObjectData()->m_pIBase : nullptr;
        if (auto* pAccess = QvQueryInterface<IQVScalarPropertyAccess>(pBase)) {
            pAccess->SetScalarValue(7, CQvVariant(port));
        }
    }
    return true;
}

bool CHiSlipServer::EnableIPv6(bool bOn)
{
    if (bOn) {
        return m_TcpServer.EnableIPv6();
    }
    m_TcpServer.DisableIPv6();
    return true;
}

bool CHiSlipServer::IsIPv6Active()
{
    return m_TcpServer.IsIPv6Active();
}

bool CHiSlipServer::ClearText(std::string& text)
{
    CCritSectionLocker locker(&ServerLock());
    text.clear();
    return true;
}

void CHiSlipServer::RegisterProtocol(IHiSlipProtocol* pProtocol)
{
    CCritSectionLocker locker(&ServerLock());
    m_Protocols.insert(pProtocol);
}

void CHiSlipServer::UnregisterProtocol(IHiSlipProtocol* pProtocol)
{
    CCritSectionLocker locker(&ServerLock());
    m_Protocols.erase(pProtocol);
}

// ---- channels ---------------------------------------------------------------

SProcessRole CHiSlipServer::QueryProcessRole()
{
    SProcessRole role;
    auto* pAdmin = FindAtRoot<IQVScpiMultichannelAdministration>(QvIID_IQVScpiMultichannelAdministration);
    if (pAdmin != nullptr) {
        pAdmin->GetChildInstanceSettings(role);
    }
    return role;
}

std::string CHiSlipServer::BuildServerResource(uint16_t port)
{
    std::string host;
    std::string text = QvPlatform::GetLocalHostName(host) ? "TCPIP::" + host : std::string("TCPIP::<unknown>");
    if (port != kDefaultPort) {
        text += "," + std::to_string(port);
    }
    return text + "::HISLIPSERVER::INSTR";
}

bool CHiSlipServer::RegisterAndStartChannel(CHiSlipScpiChannel* pChannel)
{
    uint16_t port = 0;
    {
        CCritSectionLocker locker(&ServerLock());
        for (const auto& entry : m_Channels) {
            if (entry.second == pChannel) {
                QV_REPORT_ERROR("it->second != pChannel", kRegisterFunction, this,
                                "HiSlip channel already registered at server.", 1);
                return true;
            }
        }
        if (!m_Channels.insert(std::make_pair(pChannel->GetInstanceNumber(), pChannel)).second) {
            QV_REPORT_ERROR("m_Channels.insert(make_pair(pChannel->GetInstanceNumber(), pChannel)).second",
                            kRegisterFunction, this,
                            "There's already an other HiSLIP channel with the same instrument number registered.", 1);
            return false;
        }
    }
    const SProcessRole role = QueryProcessRole();
    {
        CCritSectionLocker locker(&ServerLock());
        if (m_Channels.size() == 1 && m_Channels.begin()->second == pChannel) {
            m_iPort =
                role.m_bIsMainApplication
                    ? pChannel->GetHislipPort()
                    : static_cast<uint16_t>((kChildPortBase + static_cast<uint32_t>(role.m_iChildInstance)) % 65536u);
            m_sServerResource = BuildServerResource(m_iPort);
            if (!m_TcpServer.StartTcpIpServer(m_iPort, m_sServerResource.c_str(), "YKT_HS_SVR")) {
                return false;
            }
            m_iPort = m_TcpServer.GetPort();
            m_sServerResource = BuildServerResource(m_iPort);
            StartWatchdog();
        }
        port = m_iPort;
    }
    // Off the loop: the threads of the work that waits for another process.
    m_Workers.Start();
    // The resource names the port the channel is served on.
    pChannel->BuildVisaResource();
    if (role.m_bIsMainApplication) {
        return true;
    }
    StartHandOverListener(port);
    // Outside the server lock: a silent main application delays only this
    // channel (by the client's time-out) and no other session of the process.
    // A failed attach is reported; the channel goes on serving its
    // instrument on this server's own port.
    AttachAtMainApplication(pChannel, port);
    return true;
}

bool CHiSlipServer::AttachAtMainApplication(CHiSlipScpiChannel* pChannel, uint16_t port)
{
    CHiSlipClient client;
    if (!client.OpenSubaddress(nullptr, CHiSlipClient::kMainServerPort, CHiSlipClient::kServerSubaddress)) {
        QV_REPORT_ERROR("hc.OpenSubaddress(0 , \"HISLIPSERVER\")", kRegisterFunction, this, kRegisteringFailed, 1);
        return false;
    }
    SConnectionInfo info;
    pChannel->GetConnectionInfo(info);
    const std::string command = "SYST:COMM:HISL:PROC:ATT? " + std::to_string(static_cast<int32_t>(::getpid())) + "," +
                                std::to_string(pChannel->GetInstanceNumber()) + "," + std::to_string(port) + "," +
                                info.m_sVisaResource + "\n";
    std::string response;
    const bool bRes = client.Query(command, response);
    client.Close();
    if (!(bRes && response == "1")) {
        QV_REPORT_ERROR("bRes && (sResponse == \"1\")", kRegisterFunction, this, kRegisteringFailed, 1);
        return false;
    }
    return true;
}

void CHiSlipServer::DetachFromMainApplication()
{
    CHiSlipClient client;
    if (client.OpenSubaddress(nullptr, CHiSlipClient::kMainServerPort, CHiSlipClient::kServerSubaddress)) {
        std::string response;
        client.Query("SYST:COMM:HISL:PROC:DET? " + std::to_string(static_cast<int32_t>(::getpid())) + "\n", response);
        client.Close();
    }
}

void CHiSlipServer::UnregisterChannel(CHiSlipScpiChannel* pChannel)
{
    {
        CCritSectionLocker locker(&ServerLock());
        for (auto it = m_Channels.begin(); it != m_Channels.end(); ++it) {
            if (it->second == pChannel) {
                m_Channels.erase(it);
                break;
            }
        }
        if (!m_Channels.empty()) {
            return;
        }
    }
    if (!QueryProcessRole().m_bIsMainApplication) {
        DetachFromMainApplication();
    }
    m_HandOver.Stop();
    StopWatchdog();
    m_TcpServer.StopTcpIpServer();
}

void CHiSlipServer::CloseSession(CHiSlipConnection* pSession)
{
    CHiSlipRef<CHiSlipConnection> taken;
    {
        CCritSectionLocker locker(&ServerLock());
        for (auto it = m_Sessions.begin(); it != m_Sessions.end(); ++it) {
            if (it->second.Get() == pSession) {
                taken = std::move(it->second);
                m_Sessions.erase(it);
                break;
            }
        }
    }
    if (taken) {
        taken->CloseConnection();
    }
}

void CHiSlipServer::ReleaseAllSessions()
{
    std::map<uint16_t, CHiSlipRef<CHiSlipConnection>> sessions;
    {
        CCritSectionLocker locker(&ServerLock());
        if (!m_Channels.empty()) {
            return;
        }
        sessions.swap(m_Sessions);
    }
    ClosePendingConnections();
    // A session's callback may be closing it now: detaching waits for its close
    // to end, and no callback reaches this server after it.
    for (auto& entry : sessions) {
        entry.second->DetachFromServer();
        entry.second->Stop();
    }
    sessions.clear();
}

std::string CHiSlipServer::GetServerResource()
{
    CCritSectionLocker locker(&ServerLock());
    return m_sServerResource;
}

bool CHiSlipServer::IsListening()
{
    return m_TcpServer.IsRunning();
}

// ---- sessions ---------------------------------------------------------------

bool CHiSlipServer::TakeConnection(CTcpIpServer*, QvPlatform::CSocket& socket)
{
    std::string resource;
    {
        CCritSectionLocker locker(&ServerLock());
        resource = m_sServerResource;
    }
    CHiSlipRef<CHiSlipConnection> session(new (std::nothrow) CHiSlipConnection());
    if (!session) {
        QV_REPORT_ERROR("pConnection != NULL", kTakeFunction, this, kOutOfMemory, -3);
        return false;
    }
    auto pSocket = std::make_shared<CClientSocket>(std::move(socket), resource.c_str(), nullptr);
    if (!pSocket->IsUsable()) {
        return true;  // reported by the client socket, which has closed the connection
    }
    session->AttachToServer(this, pSocket, 0);
    std::shared_ptr<CClientSocket> pPushedOut;
    {
        CCritSectionLocker locker(&ServerLock());
        // Entries shut down stay until the loop reports their close (the
        // entry keeps the connection alive for it), but count no more.
        size_t live = 0;
        SPending* pOldest = nullptr;
        for (SPending& entry : m_Pending) {
            if (!entry.bShutDown && !entry.bJoining) {
                pOldest = pOldest != nullptr ? pOldest : &entry;
                ++live;
            }
        }
        if (live >= kMaximumPendingConnections && pOldest != nullptr) {
            pOldest->bShutDown = true;
            pPushedOut = pOldest->socket;
        }
        m_Pending.push_back({session, pSocket, std::chrono::steady_clock::now(), false, false});
    }
    // The loop sees the end and closes it; nothing here waits for it.
    if (pPushedOut) {
        pPushedOut->ShutdownConnection();
    }
    if (!pSocket->StartThread()) {
        QV_REPORT_ERROR("pCtrlSocket->StartThread(\"YKT_HS_INIT\")", kTakeFunction, this,
                        "Starting worker thread for HiSLIP connection failed.", 1);
        RemoveSession(session.Get());
    }
    return true;
}

CHiSlipServer::EEntry CHiSlipServer::EnterSession(CHiSlipConnection* pSession)
{
    CCritSectionLocker locker(&ServerLock());
    const auto it = std::find_if(m_Pending.begin(), m_Pending.end(),
                                 [&](const SPending& pending) { return pending.session.Get() == pSession; });
    if (it == m_Pending.end() || it->bShutDown || it->bJoining) {
        return EEntry::Gone;
    }
    CHiSlipRef<CHiSlipConnection> session = std::move(it->session);
    m_Pending.erase(it);
    // The table is bounded well below 65535 entries, so an ID is free.
    if (m_Sessions.size() >= m_nMaximumSessions) {
        return EEntry::Full;
    }
    const uint16_t id = DrawSessionIdLocked();
    pSession->AssignSessionId(id);
    m_Sessions[id] = std::move(session);
    return EEntry::Entered;
}

bool CHiSlipServer::LeavePending(CHiSlipConnection* pSession)
{
    CCritSectionLocker locker(&ServerLock());
    const auto it = std::find_if(m_Pending.begin(), m_Pending.end(),
                                 [&](const SPending& pending) { return pending.session.Get() == pSession; });
    if (it == m_Pending.end() || it->bShutDown) {
        return false;
    }
    // The entry keeps the connection alive until RemoveSession.
    it->bJoining = true;
    return true;
}

size_t CHiSlipServer::GetPendingCount()
{
    CCritSectionLocker locker(&ServerLock());
    return static_cast<size_t>(std::count_if(
        m_Pending.begin(), m_Pending.end(), [](const SPending& entry) { return !entry.bShutDown && !entry.bJoining; }));
}

uint16_t CHiSlipServer::DrawSessionIdLocked()
{
    uint16_t id = 0;
    for (int draw = 0; draw < kRandomIdDraws; ++draw) {
        id = s_pSessionIdSource();
        if (id != 0 && m_Sessions.count(id) == 0) {
            return id;
        }
    }
    do {
        ++id;
    } while (id == 0 || m_Sessions.count(id) != 0);
    return id;
}

void CHiSlipServer::ClosePendingConnections()
{
    std::deque<SPending> pending;
    {
        CCritSectionLocker locker(&ServerLock());
        pending.swap(m_Pending);
    }
    for (SPending& entry : pending) {
        entry.session->DetachFromServer();
        entry.session->CloseConnection();
    }
}

bool CHiSlipServer::ResolveSubaddress(const std::string& subaddress, CHiSlipConnection* pSession)
{
    const SHiSlipSubaddress resolved = ClassifyHiSlipSubaddress(subaddress);
    ApplyDiagnosticAddress(resolved.diagnostic);
    CCritSectionLocker locker(&ServerLock());
    if (resolved.kind == SHiSlipSubaddress::EKind::Protocol) {
        for (IHiSlipProtocol* pProtocol : m_Protocols) {
            std::string name;
            pProtocol->GetName(name);
            for (char& c : name) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (name == resolved.protocolName) {
                pSession->AttachToProtocol(pProtocol);
                return true;
            }
        }
        return false;
    }
    if (resolved.kind != SHiSlipSubaddress::EKind::Instrument) {
        return false;
    }
    const auto channel = m_Channels.find(resolved.instrument);
    if (channel != m_Channels.end()) {
        pSession->AttachToChannel(channel->second);
        return true;
    }
    if (m_Children.count(resolved.instrument) != 0) {
        pSession->SetHandOverPending();
        pSession->SetAssignedInstrument(resolved.instrument);
        return true;
    }
    return false;
}

CHiSlipRef<CHiSlipConnection> CHiSlipServer::FindSession(uint16_t sessionId)
{
    CCritSectionLocker locker(&ServerLock());
    const auto it = m_Sessions.find(sessionId);
    return it != m_Sessions.end() ? it->second : CHiSlipRef<CHiSlipConnection>();
}

void CHiSlipServer::RemoveSessionOf(CHiSlipServer* pServer, CHiSlipConnection* pSession)
{
    SLiveServers& servers = LiveServers();
    {
        CMutexLock live(servers.lock);
        const auto it = servers.removals.find(pServer);
        if (it == servers.removals.end()) {
            return;
        }
        ++it->second;
    }
    pServer->RemoveSession(pSession);
    CMutexLock live(servers.lock);
    --servers.removals[pServer];
    servers.removalsDone.notify_all();
}

bool CHiSlipServer::StartHandOverOf(CHiSlipServer* pServer, std::function<void()> work)
{
    const bool bStarted = PostWorkOf(pServer, std::move(work));
    if (!bStarted) {
        QV_REPORT_ERROR("m_Workers.Post(work)", "QvOrvane::CHiSlipServer::StartHandOverOf", pServer,
                        "No HiSLIP worker took a session hand-over.", 1);
    }
    return bStarted;
}

bool CHiSlipServer::PostWorkOf(CHiSlipServer* pServer, std::function<void()> work)
{
    SLiveServers& servers = LiveServers();
    {
        CMutexLock live(servers.lock);
        const auto it = servers.removals.find(pServer);
        if (it == servers.removals.end()) {
            return false;
        }
        ++it->second;
    }
    // What the work holds goes here when it is refused: never the last reference of a session under a lock.
    const bool bPosted = pServer->m_Workers.Post(std::move(work));
    CMutexLock live(servers.lock);
    --servers.removals[pServer];
    servers.removalsDone.notify_all();
    return bPosted;
}

void CHiSlipServer::RemoveSession(CHiSlipConnection* pSession)
{
    CHiSlipRef<CHiSlipConnection> dropped;
    {
        CCritSectionLocker locker(&ServerLock());
        for (auto it = m_Sessions.begin(); it != m_Sessions.end(); ++it) {
            if (it->second.Get() == pSession) {
                dropped = std::move(it->second);
                m_Sessions.erase(it);
                break;
            }
        }
        const auto pending = std::find_if(m_Pending.begin(), m_Pending.end(),
                                          [&](const SPending& entry) { return entry.session.Get() == pSession; });
        if (pending != m_Pending.end()) {
            dropped = std::move(pending->session);
            m_Pending.erase(pending);
        }
    }
    // A dropped session may outlive this server (its callback on the loop still holds it):
    // from now on it calls the server no more, not even as its protocol.
    if (dropped) {
        dropped->DetachFromServer();
    }
}

uint32_t CHiSlipServer::GetChildPort(uint32_t instrument)
{
    CCritSectionLocker locker(&ServerLock());
    const auto it = m_Children.find(instrument);
    return it != m_Children.end() ? it->second.port : 0;
}

bool CHiSlipServer::GetChildProcess(uint32_t instrument, SInstrumentProcess& child)
{
    CCritSectionLocker locker(&ServerLock());
    const auto it = m_Children.find(instrument);
    if (it == m_Children.end()) {
        return false;
    }
    child = it->second;
    return true;
}

CHiSlipScpiChannel* CHiSlipServer::GetChannel(uint32_t instrument)
{
    CCritSectionLocker locker(&ServerLock());
    const auto it = m_Channels.find(instrument);
    return it != m_Channels.end() ? it->second : nullptr;
}

size_t CHiSlipServer::GetSessionCount()
{
    CCritSectionLocker locker(&ServerLock());
    return m_Sessions.size();
}

void CHiSlipServer::SetMaximumSessions(size_t count)
{
    CCritSectionLocker locker(&ServerLock());
    m_nMaximumSessions = std::min<size_t>(count, 65535);
}

void CHiSlipServer::SetInitializationTimeout(std::chrono::milliseconds timeout)
{
    CMutexLock guard(m_WatchdogLock);
    m_InitializationTimeout = timeout;
    m_WatchdogWake.notify_all();
}

// ---- watchdog ---------------------------------------------------------------

void CHiSlipServer::StartWatchdog()
{
    CMutexLock guard(m_WatchdogLock);
    if (m_Watchdog.joinable()) {
        return;
    }
    m_bWatchdogStop = false;
    m_Watchdog = std::thread([this] { WatchdogLoop(); });
}

void CHiSlipServer::StopWatchdog()
{
    std::thread thread;
    {
        CMutexLock guard(m_WatchdogLock);
        m_bWatchdogStop = true;
        m_WatchdogWake.notify_all();
        thread = std::move(m_Watchdog);
    }
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

void CHiSlipServer::WatchdogLoop()
{
    QvPlatform::CPlatformThread::SetCurrentThreadName("YKT_HS_WATCH");
    CMutexLock guard(m_WatchdogLock);
    while (!m_bWatchdogStop) {
        const std::chrono::milliseconds timeout = m_InitializationTimeout;
        const auto slice =
            std::max(std::chrono::milliseconds(10), std::min(timeout / 4, std::chrono::milliseconds(250)));
        guard.WaitFor(m_WatchdogWake, slice, [this]() QV_REQUIRES(m_WatchdogLock) { return m_bWatchdogStop; });
        if (m_bWatchdogStop) {
            break;
        }
        guard.Unlock();
        std::vector<CHiSlipRef<CHiSlipConnection>> overdue;
        std::vector<CHiSlipRef<CHiSlipConnection>> clearing;
        std::vector<std::shared_ptr<CClientSocket>> silent;
        const auto now = std::chrono::steady_clock::now();
        {
            CCritSectionLocker locker(&ServerLock());
            for (auto& entry : m_Sessions) {
                if (entry.second->IsInitializationOverdue(now, timeout)) {
                    overdue.push_back(entry.second);
                }
                if (entry.second->IsDeviceClearOverdue(now)) {
                    clearing.push_back(entry.second);
                }
            }
            for (SPending& entry : m_Pending) {
                if (!entry.bShutDown && !entry.bJoining && now - entry.connected >= timeout) {
                    entry.bShutDown = true;
                    silent.push_back(entry.socket);
                }
            }
        }
        // The loop sees the end and closes them.
        for (auto& pSocket : silent) {
            pSocket->ShutdownConnection();
        }
        silent.clear();
        for (auto& session : overdue) {
            session->AbortInitialization();
            RemoveSession(session.Get());
        }
        overdue.clear();
        // A DeviceClearComplete that the manager did not answer in time.
        for (auto& session : clearing) {
            session->ExpireDeviceClear(now);
        }
        clearing.clear();
        // Initializes that wait for a place: taken, or refused once too old.
        CHiSlipConnection::RetryWaitingPlaces(now);
        guard.Relock();
    }
}

}  // namespace QvOrvane
