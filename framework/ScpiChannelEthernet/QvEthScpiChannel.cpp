#include "ScpiChannelEthernet/QvEthScpiChannel.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "QvComponentServiceInterfaces.h"
#include "QvInterfaceIds.h"
#include "QvSystemError.h"
#include "QvVariant.h"
#include "RemoteCommon/QvClientSocket.h"
#include "ScpiChannelEthernet/QvTcpClientChannel.h"

namespace QvOrvane {

namespace {

constexpr int32_t kPropertyId_VisaResource = 6;
constexpr const char* kThreadData = "YKT_ETH_SVR_DATA";
constexpr const char* kThreadControl = "YKT_ETH_SVR_CTRL";
// Refused control connects are reported at most this often.
constexpr std::chrono::seconds kRefusalReportInterval{1};

bool SystemHostName(std::string& name)
{
    char buffer[255];
    if (::gethostname(buffer, sizeof buffer) != 0) {
        return false;
    }
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return true;
}

std::atomic<HostNameFunction> g_hostName{&SystemHostName};

[[noreturn]] void NotImplemented(CObjectDataReferenceBase* pOwner)
{
    QV_SYSTEM_ERROR("stop on error", pOwner, "Method not implemented.", -1);
}

std::string SocketResource(const std::string& host, uint16_t port)
{
    return "TCPIP::" + host + "::" + std::to_string(port) + "::SOCKET";
}

}  // namespace

HostNameFunction SetHostNameFunction(HostNameFunction function)
{
    return g_hostName.exchange(function != nullptr ? function : &SystemHostName);
}

CEthScpiChannel::CEthScpiChannel()
    : CBScpiChannel(this), m_DataServer(this, "TcpIp", this), m_ControlServer(this, "TcpIp", this)
{
    SetConnectionIdentity("ScpiChannelEthernet", "SOCKET", "(\"SOCKET\",\"UNKNOWN\")");
}

CEthScpiChannel::~CEthScpiChannel()
{
    try {
        m_ControlServer.StopTcpIpServer();
        m_DataServer.StopTcpIpServer();
        CloseControlConnections();
        CloseDataConnections();
    } catch (...) {
        QV_REPORT_ERROR(nullptr, "QvOrvane::CEthScpiChannel::~CEthScpiChannel", this,
                        "exception occured during destructor", 1);
    }
}

int32_t CEthScpiChannel::ReadInput(size_t, uint8_t*, size_t*, bool*)
{
    NotImplemented(this);
}

size_t CEthScpiChannel::GetInputSize()
{
    NotImplemented(this);
}

int32_t CEthScpiChannel::WriteOutputEnd(size_t, const uint8_t*, size_t*)
{
    NotImplemented(this);
}

int32_t CEthScpiChannel::WriteOutput(size_t, const uint8_t*, size_t*)
{
    NotImplemented(this);
}

bool CEthScpiChannel::SetStatusByte(uint8_t, uint8_t, bool)
{
    NotImplemented(this);
}

bool CEthScpiChannel::GetNetworkInfo(bool& bTcpIpListener, bool& bIPv6Active, std::string& resource)
{
    bTcpIpListener = true;
    bIPv6Active = m_DataServer.IsIPv6Active() && m_ControlServer.IsIPv6Active();
    GetVisaResource(resource);
    return true;
}

bool CEthScpiChannel::EnableIPv6(bool bEnable)
{
    CCritSectionLocker settingsLocker(&m_SettingsLock);
    if (bEnable) {
        m_DataServer.EnableIPv6();
        m_ControlServer.EnableIPv6();
    } else {
        m_DataServer.DisableIPv6();
        m_ControlServer.DisableIPv6();
    }
    return true;
}

bool CEthScpiChannel::Start()
{
    CCritSectionLocker settingsLocker(&m_SettingsLock);
    PublishActiveSettings();
    UpdateVisaResource();
    std::string resource;
    GetVisaResource(resource);
    if (m_DataServer.StartTcpIpServer(m_nDataPort, resource.c_str(), kThreadData)) {
        m_bStarted = true;
        if (m_nDataPort == 0) {
            UpdateVisaResource();
        }
        if (m_nProtocolMode == EthProtocolMode_Raw) {
            return true;
        }
        if (m_ControlServer.StartTcpIpServer(m_nControlPort, GetControlResource().c_str(), kThreadControl)) {
            UpdateVisaResource();
            return true;
        }
    }
    m_ControlServer.StopTcpIpServer();
    m_DataServer.StopTcpIpServer();
    m_bStarted = false;
    UpdateVisaResource();
    return false;
}

bool CEthScpiChannel::Stop()
{
    CCritSectionLocker settingsLocker(&m_SettingsLock);
    // The servers stop first and outside the list lock: their accept threads
    // may be adding connections, and no new one comes once they have ended.
    m_ControlServer.StopTcpIpServer();
    m_DataServer.StopTcpIpServer();
    m_bStarted = false;
    CloseControlConnections();
    CloseDataConnections();
    return true;
}

bool CEthScpiChannel::TakeConnection(CTcpIpServer* pServer, QvPlatform::CSocket& socket)
{
    // Control connections are added on this accept thread before the next
    // one is taken, so the list's count is exact here.
    // Gone control connections are closed first, as the data port does: the
    // loop may not have seen their ends yet.
    if (pServer == &m_ControlServer && GetControlConnectionCount() >= kMaxControlConnections &&
        (!CloseGoneControlConnections() || GetControlConnectionCount() >= kMaxControlConnections)) {
        // At most one report a second, with the count of the refusals since the last one.
        ++m_nRefusalsUnreported;
        const auto now = std::chrono::steady_clock::now();
        // The first refusal ever finds the last report at the clock's epoch.
        if (now - m_LastRefusalReport >= kRefusalReportInterval) {
            std::string message = "Control connection from " + socket.GetPeerName() +
                                  " refused: " + std::to_string(kMaxControlConnections) +
                                  " control connections are open.";
            if (m_nRefusalsUnreported > 1) {
                message +=
                    " " + std::to_string(m_nRefusalsUnreported) + " control connections refused since the last report.";
            }
            m_LastRefusalReport = now;
            m_nRefusalsUnreported = 0;
            QV_REPORT_ERROR("GetControlConnectionCount() < kMaxControlConnections",
                            "QvOrvane::CEthScpiChannel::TakeConnection", this, message.c_str(), 1);
        }
        socket.Close();
        return false;
    }
    auto* pTcpClientChannel = new (std::nothrow) CTcpClientChannel();
    if (pTcpClientChannel == nullptr) {
        QV_SYSTEM_ERROR("pTcpClientChannel != NULL", this, "Out of memory", -3);
    }
    pTcpClientChannel->AddRef();
    const bool bControl = pServer == &m_ControlServer;
    std::string otherResource;
    if (bControl) {
        GetVisaResource(otherResource);
    } else {
        otherResource = GetControlResource();
    }
    auto* pNewConnection =
        new (std::nothrow) CClientSocket(std::move(socket), otherResource.c_str(), pTcpClientChannel);
    if (pNewConnection == nullptr) {
        QV_REPORT_ERROR("pNewConnection != NULL", "QvOrvane::CEthScpiChannel::TakeConnection", this,
                        "Null pointer detected (pNewConnection)", -3);
        pTcpClientChannel->Release();
        return false;
    }
    if (!pNewConnection->IsUsable()) {
        // Reported by the client socket, which has closed the connection.
        delete pNewConnection;
        pTcpClientChannel->Release();
        return false;
    }
    pTcpClientChannel->AttachSocket(bControl, pNewConnection, this);
    // A connection that cannot start closes itself.
    pTcpClientChannel->Open();
    pTcpClientChannel->Release();
    return true;
}

SEthPortSettings CEthScpiChannel::GetPortSettings()
{
    SEthPortSettings settings;
    if (m_bStarted.load()) {
        settings.m_nDataPort = m_DataServer.GetPort();
        settings.m_nControlPort = m_ControlServer.GetPort();
    } else {
        // Closed: no connection asks; the configuring thread reads its own writes.
        settings.m_nDataPort = m_nDataPort;
        settings.m_nControlPort = m_nControlPort;
    }
    settings.m_nProtocolMode = m_nActiveMode.load();
    return settings;
}

bool CEthScpiChannel::ApplyPortSettings()
{
    CCritSectionLocker settingsLocker(&m_SettingsLock);
    PublishActiveSettings();
    if (!m_bStarted.load()) {
        m_ControlServer.StopTcpIpServer();
        m_DataServer.StopTcpIpServer();
        return true;
    }
    UpdateVisaResource();
    std::string resource;
    GetVisaResource(resource);
    const bool bData = m_DataServer.ChangePort(m_nDataPort, resource.c_str());
    if (!bData || m_nDataPort == 0) {
        UpdateVisaResource();
    }
    bool bControl = true;
    if (m_nProtocolMode == EthProtocolMode_Raw) {
        m_ControlServer.StopTcpIpServer();
    } else if (m_ControlServer.IsRunning()) {
        bControl = m_ControlServer.ChangePort(m_nControlPort, GetControlResource().c_str());
    } else {
        bControl = m_ControlServer.StartTcpIpServer(m_nControlPort, GetControlResource().c_str(), kThreadControl);
    }
    UpdateVisaResource();
    return bData && bControl;
}

void CEthScpiChannel::PublishActiveSettings()
{
    m_nActiveMode = m_nProtocolMode;
}

// These pass a list by reference to a helper that takes m_ListLock itself;
// the analysis cannot see the lock inside the callee.
QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::AddControlConnection(CTcpClientChannel* pConnection)
{
    AddConnection(m_ControlConnections, pConnection);
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::AddDataConnection(CTcpClientChannel* pConnection)
{
    AddConnection(m_DataConnections, pConnection);
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::RemoveControlConnection(CTcpClientChannel* pConnection)
{
    RemoveConnection(m_ControlConnections, pConnection);
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::RemoveDataConnection(CTcpClientChannel* pConnection)
{
    RemoveConnection(m_DataConnections, pConnection);
    // The removed connection has left the device manager: its place is free
    // for the first connect waiting.
    WakeFirstWaitingConnection();
}

void CEthScpiChannel::WakeFirstWaitingConnection()
{
    CTcpClientChannel* pWaiting = nullptr;
    {
        CCritSectionLocker listLocker(&m_ListLock);
        if (!m_WaitingConnections.empty()) {
            pWaiting = m_WaitingConnections.front();
            pWaiting->AddRef();
        }
    }
    if (pWaiting != nullptr) {
        pWaiting->NotifyPlaceFreed();
        pWaiting->Release();
    }
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::CloseControlConnections()
{
    CloseConnections(m_ControlConnections);
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::CloseDataConnections()
{
    CloseConnections(m_WaitingConnections);
    CloseConnections(m_DataConnections);
}

void CEthScpiChannel::AddConnection(ConnectionList& list, CTcpClientChannel* pConnection)
{
    if (pConnection == nullptr) {
        return;
    }
    CCritSectionLocker listLocker(&m_ListLock);
    if (std::find(list.begin(), list.end(), pConnection) != list.end()) {
        return;
    }
    pConnection->AddRef();
    list.push_back(pConnection);
}

void CEthScpiChannel::RemoveConnection(ConnectionList& list, CTcpClientChannel* pConnection)
{
    {
        CCritSectionLocker listLocker(&m_ListLock);
        auto it = std::find(list.begin(), list.end(), pConnection);
        if (it == list.end()) {
            return;
        }
        list.erase(it);
    }
    // Possibly the last reference: released outside the lock.
    pConnection->Release();
}

void CEthScpiChannel::CloseConnections(ConnectionList& list)
{
    ConnectionList taken;
    {
        CCritSectionLocker listLocker(&m_ListLock);
        taken.swap(list);
    }
    // A connection's own Stop finds nothing to remove any more. Each close
    // waits for a callback under way, also one closing the connection on
    // the loop: none of them uses this channel afterwards.
    for (CTcpClientChannel* pConnection : taken) {
        pConnection->CloseAndWait();
    }
    ReleaseAll(taken);
}

CEthScpiChannel::ConnectionList CEthScpiChannel::Snapshot(const ConnectionList& list)
{
    CCritSectionLocker listLocker(&m_ListLock);
    for (CTcpClientChannel* pConnection : list) {
        pConnection->AddRef();
    }
    return list;
}

void CEthScpiChannel::ReleaseAll(ConnectionList& list)
{
    for (CTcpClientChannel* pConnection : list) {
        pConnection->Release();
    }
    list.clear();
}

// Snapshot takes m_ListLock itself, as the helpers above do.
QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::NotifyServiceRequest(uint8_t statusByte, uint64_t raisedAt)
{
    ConnectionList connections = Snapshot(m_ControlConnections);
    for (CTcpClientChannel* pConnection : connections) {
        bool bKeep = false;
        try {
            bKeep = pConnection->SendServiceRequest(statusByte, raisedAt);
        } catch (...) {
            bKeep = false;
        }
        if (!bKeep) {
            RemoveControlConnection(pConnection);
        }
    }
    ReleaseAll(connections);
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::SendPendingReplies()
{
    ConnectionList connections = Snapshot(m_ControlConnections);
    for (CTcpClientChannel* pConnection : connections) {
        try {
            pConnection->SendPendingReply();
        } catch (...) {
            RemoveControlConnection(pConnection);
        }
    }
    ReleaseAll(connections);
}

QV_NO_THREAD_SAFETY_ANALYSIS bool CEthScpiChannel::RequestDeviceClear()
{
    ConnectionList connections = Snapshot(m_DataConnections);
    bool bPosted = false;
    for (CTcpClientChannel* pConnection : connections) {
        try {
            bPosted = pConnection->RequestDeviceClear() || bPosted;
        } catch (...) {
            RemoveDataConnection(pConnection);
        }
    }
    ReleaseAll(connections);
    return bPosted;
}

QV_NO_THREAD_SAFETY_ANALYSIS bool CEthScpiChannel::CloseGoneControlConnections()
{
    ConnectionList connections = Snapshot(m_ControlConnections);
    bool bClosed = false;
    for (CTcpClientChannel* pConnection : connections) {
        bClosed = pConnection->CloseIfControlPeerGone() || bClosed;
    }
    ReleaseAll(connections);
    return bClosed;
}

QV_NO_THREAD_SAFETY_ANALYSIS bool CEthScpiChannel::CloseGoneDataConnections(size_t& going)
{
    going = 0;
    ConnectionList connections = Snapshot(m_DataConnections);
    bool bClosed = false;
    for (CTcpClientChannel* pConnection : connections) {
        bool bGoing = false;
        bClosed = pConnection->CloseIfPeerGone(bGoing) || bClosed;
        going += bGoing ? 1 : 0;
    }
    ReleaseAll(connections);
    return bClosed;
}

bool CEthScpiChannel::AddWaitingConnection(CTcpClientChannel* pConnection, size_t going)
{
    CCritSectionLocker listLocker(&m_ListLock);
    if (!m_bStarted.load() || m_WaitingConnections.size() >= going) {
        return false;
    }
    pConnection->AddRef();
    m_WaitingConnections.push_back(pConnection);
    return true;
}

QV_NO_THREAD_SAFETY_ANALYSIS void CEthScpiChannel::RemoveWaitingConnection(CTcpClientChannel* pConnection)
{
    RemoveConnection(m_WaitingConnections, pConnection);
}

bool CEthScpiChannel::KeepWaiting(CTcpClientChannel* pConnection, size_t going)
{
    CCritSectionLocker listLocker(&m_ListLock);
    const auto it = std::find(m_WaitingConnections.begin(), m_WaitingConnections.end(), pConnection);
    return it != m_WaitingConnections.end() && static_cast<size_t>(it - m_WaitingConnections.begin()) < going;
}

uint8_t CEthScpiChannel::GetStatusByte()
{
    CCritSectionLocker listLocker(&m_ListLock);
    return m_DataConnections.empty() ? 0 : m_DataConnections.front()->GetStatusByte();
}

uint8_t CEthScpiChannel::PollStatusByte()
{
    CTcpClientChannel* pFirst = nullptr;
    {
        CCritSectionLocker listLocker(&m_ListLock);
        if (m_DataConnections.empty()) {
            return 0;
        }
        pFirst = m_DataConnections.front();
        pFirst->AddRef();
    }
    const uint8_t value = pFirst->PollStatusByte();
    pFirst->Release();
    return value;
}

void CEthScpiChannel::UpdateVisaResource()
{
    std::string host;
    std::string dataResource;
    std::string controlResource;
    if (g_hostName.load()(host)) {
        const uint16_t dataPort = m_nDataPort != 0 ? m_nDataPort : m_DataServer.GetPort();
        const uint16_t controlPort = m_nControlPort != 0 ? m_nControlPort : m_ControlServer.GetPort();
        dataResource = SocketResource(host, dataPort);
        controlResource = SocketResource(host, controlPort);
    }
    PublishVisaResource(dataResource);
    CMutexLock resourceLocker(m_ResourceLock);
    m_sControlResource = controlResource;
}

void CEthScpiChannel::PublishVisaResource(const std::string& resource)
{
    auto* pAccess = static_cast<IQVScalarPropertyAccess*>(GetInterface(QvIID_IQVScalarPropertyAccess));
    if (pAccess == nullptr || !pAccess->SetScalarValue(kPropertyId_VisaResource, CQvVariant(resource.c_str()))) {
        SetVisaResource(resource.c_str());
    }
}

std::string CEthScpiChannel::GetControlResource()
{
    CMutexLock resourceLocker(m_ResourceLock);
    return m_sControlResource;
}

size_t CEthScpiChannel::GetDataConnectionCount()
{
    CCritSectionLocker listLocker(&m_ListLock);
    return m_DataConnections.size();
}

size_t CEthScpiChannel::GetControlConnectionCount()
{
    CCritSectionLocker listLocker(&m_ListLock);
    return m_ControlConnections.size();
}

}  // namespace QvOrvane
