#include "RemoteCommon/QvTcpIpServer.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "Platform/QvDebugOutput.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvSystemError.h"
#include "QvThreadPool.h"

namespace QvOrvane {

namespace {

constexpr int32_t kAcceptThreadPriority = 2;
// Slice of the accept thread's wait; each slice re-reads the sockets.
constexpr int kAcceptSliceMs = 1000;
// How long a socket change waits for the accept thread to take its 'S'.
constexpr uint32_t kControlTakenMs = 5000;
// How long Stop waits for the accept thread between two reports.
constexpr uint32_t kThreadEndMs = 5000;

constexpr const char* kStartFunction = "QvOrvane::CTcpIpServer::StartTcpIpServer";
constexpr const char* kChangePortFunction = "QvOrvane::CTcpIpServer::ChangePort";
constexpr const char* kThreadFunction = "QvOrvane::CTcpIpServer::WaitForConnectionThread";

void TraceSocketError(int error)
{
    QvPlatform::OutputDebugLineAlways("WSAGetLastError() returned " + std::to_string(error) + " : " +
                                      QvPlatform::SocketErrorText(error) + "\n");
}

struct SListenFailureState {
    CMutex lock;
    ListenFailureHandler handler QV_GUARDED_BY(lock);
};

SListenFailureState& ListenFailureState()
{
    static SListenFailureState* state = new SListenFailureState;  // outlives every server thread
    return *state;
}

void NotifyListenFailure(const SListenFailure& failure)
{
    SListenFailureState& state = ListenFailureState();
    CMutexLock guard(state.lock);
    if (state.handler) {
        state.handler(failure);
    }
}

// Takes the descriptor out of the atomic and closes it (shutdown, close).
void CloseExchanged(std::atomic<QvPlatform::SocketHandle>& socket)
{
    QvPlatform::CSocket(socket.exchange(QvPlatform::InvalidSocketHandle)).Close();
}

}  // namespace

ListenFailureHandler SetListenFailureHandler(ListenFailureHandler handler)
{
    SListenFailureState& state = ListenFailureState();
    CMutexLock guard(state.lock);
    ListenFailureHandler previous = std::move(state.handler);
    state.handler = std::move(handler);
    return previous;
}

CTcpIpServer::CTcpIpServer(CObjectDataReferenceBase* pOwner, const char* pName, ITcpIpServerCallbacks* pCallbacks)
    : m_pCallback(pCallbacks), m_sName(pName != nullptr ? pName : ""), m_RunObject(this), m_ControlTaken(true, true)
{
    if (pOwner != nullptr) {
        SetObjectData(pOwner->GetObjectData(), pOwner->GetClassData());
    }
    if (m_pCallback == nullptr) {
        QV_SYSTEM_ERROR("m_pCallback != NULL", this, "", -3);
    }
}

CTcpIpServer::~CTcpIpServer()
{
    try {
        StopTcpIpServer();
    } catch (...) {
    }
}

bool CTcpIpServer::IsIPv6Enabled()
{
    auto* pFunctionality = QvQueryInterface<IQVScpiMultichannelFunctionality>(
        QvGetRegisteredInterface(nullptr, QvIID_IQVScpiMultichannelFunctionality));
    return pFunctionality != nullptr && pFunctionality->IsIPv6Enabled();
}

QvPlatform::CSocket CTcpIpServer::CreateIPv4Socket(uint16_t port, const char* pDescription)
{
    return CreateListenSocket(AF_INET, port, pDescription, "QvOrvane::CTcpIpServer::CreateIPv4Socket",
                              "iServerSocketIPv4 != (SOCKET)(~0)");
}

QvPlatform::CSocket CTcpIpServer::CreateIPv6Socket(uint16_t port, const char* pDescription)
{
    return CreateListenSocket(AF_INET6, port, pDescription, "QvOrvane::CTcpIpServer::CreateIPv6Socket",
                              "iServerSocketIPv6 != (SOCKET)(~0)");
}

QvPlatform::CSocket CTcpIpServer::CreateListenSocket(int family, uint16_t port, const char* pDescription,
                                                     const char* pFunction, const char* pInvalidCondition)
{
    const std::string description = pDescription != nullptr ? pDescription : "";
    const std::string what = std::string(family == AF_INET6 ? "IPv6" : "IPv4") + " server socket for " + description;
    QvPlatform::CSocket socket = QvPlatform::CSocket::CreateTcp(family, true);
    const char* pCondition = "iResult != (-1)";
    std::string message;
    if (!socket.IsValid()) {
        pCondition = pInvalidCondition;
        message = "Creating " + what + " failed.";
    } else {
        if (family == AF_INET6) {
            socket.SetV6Only();
        }
        socket.SetReuseAddress();
        if (!socket.BindAny(family, port)) {
            message = "Binding port to " + what + " failed.";
        } else if (!socket.Listen()) {
            message = "Listening on " + what + " failed.";
        } else {
            return socket;
        }
    }
    const int error = QvPlatform::LastSocketError();
    socket.Close();
    m_iSocketError = error;
    QV_REPORT_ERROR(pCondition, pFunction, this, message.c_str(), 1);
    TraceSocketError(error);
    return {};
}

uint16_t CTcpIpServer::GetSocketPort(QvPlatform::SocketHandle socket)
{
    return socket != QvPlatform::InvalidSocketHandle ? QvPlatform::LocalPortOf(socket) : 0;
}

void CTcpIpServer::TraceLastSocketError()
{
    TraceSocketError(QvPlatform::LastSocketError());
}

QvPlatform::CSocket CTcpIpServer::CreateMatchingIPv6Socket(uint16_t& port, const QvPlatform::CSocket& ipv4,
                                                           const char* pDescription, const char* pFunction)
{
    if (!IsIPv6Enabled()) {
        return {};
    }
    if (port == 0) {
        port = ipv4.GetLocalPort();
        if (port == 0) {
            const std::string message = std::string("Missing port number of TCP/IP server for ") +
                                        (pDescription != nullptr ? pDescription : "") + ". IPv6 disabled.";
            QV_REPORT_ERROR(nullptr, pFunction, this, message.c_str(), 1);
            return {};
        }
    }
    return CreateIPv6Socket(port, pDescription);
}

bool CTcpIpServer::StartTcpIpServer(uint16_t port, const char* pDescription, const char* pThreadName)
{
    CCritSectionLocker locker(&m_Lock);
    const std::string description = pDescription != nullptr ? pDescription : "";
    if (IsRunning()) {
        if (IsCurrentPortLocked(port)) {
            return true;
        }
        const std::string message = "Starting TCP/IP server for " + GetDescription() + " / " + description +
                                    " twice. Use ChangePort() instead.";
        QV_REPORT_ERROR("m_iTcpIpPort == iTcpIpPort", kStartFunction, this, message.c_str(), 1);
        return ChangePort(port, pDescription);
    }
    if (!m_ControlSockets.Create()) {
        const std::string message = "Creating control sockets for TCP/IP server for " + description + " failed.";
        QV_REPORT_ERROR("m_ControlSockets.Create()", kStartFunction, this, message.c_str(), 1);
        return false;
    }
    QvPlatform::CSocket ipv4 = CreateIPv4Socket(port, pDescription);
    if (!ipv4.IsValid()) {
        m_ControlSockets.Close();
        NotifyListenFailure(SListenFailure{port, m_iSocketError, description});
        return false;
    }
    uint16_t boundPort = port;
    QvPlatform::CSocket ipv6 = CreateMatchingIPv6Socket(boundPort, ipv4, pDescription, kStartFunction);
    m_ServerSocketIPv4.exchange(ipv4.Release());
    m_ServerSocketIPv6.exchange(ipv6.Release());
    SetDescription(pDescription);
    m_bRunning.store(true);
    m_bLoopActive.store(true);
    // Written here rather than by the thread, so that it names the start's
    // port and description even when a port change follows at once.
    Trace("[%s] IPv4%s server running on port %u (%s)\n", m_sName.c_str(), IsIPv6Active() ? "/IPv6" : "",
          static_cast<unsigned>(GetSocketPort(m_ServerSocketIPv4.load())), description.c_str());
    CThread* pThread = nullptr;
    try {
        pThread = CComponentShellThreadPool::AllocateAndStartThread(pThreadName, &m_RunObject, this, false,
                                                                    kAcceptThreadPriority);
    } catch (...) {
        CloseAllLocked();
        throw;
    }
    if (pThread == nullptr) {
        const std::string message = "Starting server thread for " + description + " failed.";
        QV_REPORT_ERROR("m_pThread != NULL", kStartFunction, this, message.c_str(), -3);
        CloseAllLocked();
        return false;
    }
    m_pThread.store(pThread);
    // The port IPv6 was matched to, else the argument (0 until first asked for).
    m_iTcpIpPort.store(boundPort);
    return true;
}

void CTcpIpServer::StopTcpIpServer()
{
    CCritSectionLocker locker(&m_Lock);
    if (!IsRunning()) {
        return;
    }
    m_bRunning.store(false);
    m_ControlSockets.SendControl(ControlByte_Abort);
    if (CQvEvent* pFinished = m_RunObject.GetFinishedEvent()) {
        while (pFinished->Wait(kThreadEndMs) == CQvEvent::WaitResult_Timeout) {
            const std::string message = "TCP/IP server thread for " + GetDescription() + " does not end.";
            QV_REPORT_ERROR("WaitUntilFinished()", "QvOrvane::CTcpIpServer::StopTcpIpServer", this, message.c_str(), 1);
        }
    }
    m_RunObject.WaitUntilFinished();
    m_pThread.store(nullptr);
    CloseAllLocked();
}

void CTcpIpServer::CloseAllLocked()
{
    CloseExchanged(m_ServerSocketIPv6);
    CloseExchanged(m_ServerSocketIPv4);
    m_ControlSockets.Close();
    m_iTcpIpPort.store(0);
    SetDescription("");
    m_bRunning.store(false);
}

bool CTcpIpServer::ChangePort(uint16_t port, const char* pDescription)
{
    CCritSectionLocker locker(&m_Lock);
    if (!IsRunning()) {
        QV_REPORT_ERROR("m_pThread != 0", kChangePortFunction, this,
                        "Can't change port if TCP/IP server isn't running. Use StartTcpIpServer() instead!", 1);
        return false;
    }
    if (IsCurrentPortLocked(port)) {
        return true;
    }
    QvPlatform::CSocket ipv4 = CreateIPv4Socket(port, pDescription);
    if (!ipv4.IsValid()) {
        return false;
    }
    uint16_t boundPort = port;
    QvPlatform::CSocket ipv6 = CreateMatchingIPv6Socket(boundPort, ipv4, pDescription, kChangePortFunction);
    QvPlatform::CSocket oldIPv4(m_ServerSocketIPv4.exchange(ipv4.Release()));
    QvPlatform::CSocket oldIPv6(m_ServerSocketIPv6.exchange(ipv6.Release()));
    AnnounceNewSockets();
    oldIPv4.Close();
    oldIPv6.Close();
    const std::string oldDescription = GetDescription();
    const uint16_t newPort = boundPort;
    Trace("[%s] port number changed for %s / %s to %u\n", m_sName.c_str(), oldDescription.c_str(),
          pDescription != nullptr ? pDescription : "", static_cast<unsigned>(newPort));
    SetDescription(pDescription);
    m_iTcpIpPort.store(newPort);
    return true;
}

bool CTcpIpServer::IsRunning() const
{
    return m_pThread.load() != nullptr;
}

uint16_t CTcpIpServer::GetPort()
{
    if (!IsRunning()) {
        return 0;
    }
    return ResolvePort();
}

uint16_t CTcpIpServer::ResolvePort()
{
    uint16_t port = m_iTcpIpPort.load();
    if (port == 0) {
        port = GetSocketPort(m_ServerSocketIPv4.load());
        uint16_t expected = 0;
        m_iTcpIpPort.compare_exchange_strong(expected, port);
    }
    return port;
}

bool CTcpIpServer::IsCurrentPortLocked(uint16_t port)
{
    // A start on port 0 stays "the same port" for port 0 and for the number it got.
    return port == m_iTcpIpPort.load() || port == ResolvePort();
}

bool CTcpIpServer::EnableIPv6()
{
    CCritSectionLocker locker(&m_Lock);
    if (!IsRunning() || IsIPv6Active()) {
        return true;
    }
    const std::string description = GetDescription();
    QvPlatform::CSocket ipv6 = CreateIPv6Socket(ResolvePort(), description.c_str());
    if (!ipv6.IsValid()) {
        return false;
    }
    m_ServerSocketIPv6.exchange(ipv6.Release());
    AnnounceNewSockets();
    Trace("[%s] IPv6 support enabled for %s\n", m_sName.c_str(), description.c_str());
    return true;
}

void CTcpIpServer::DisableIPv6()
{
    CCritSectionLocker locker(&m_Lock);
    if (!IsRunning() || !IsIPv6Active()) {
        return;
    }
    QvPlatform::CSocket oldIPv6(m_ServerSocketIPv6.exchange(QvPlatform::InvalidSocketHandle));
    AnnounceNewSockets();
    oldIPv6.Close();
    Trace("[%s] IPv6 support disabled for %s\n", m_sName.c_str(), GetDescription().c_str());
}

bool CTcpIpServer::IsIPv6Active() const
{
    return m_ServerSocketIPv6.load() != QvPlatform::InvalidSocketHandle;
}

void CTcpIpServer::AnnounceNewSockets()
{
    m_ControlTaken.Reset();
    if (!m_ControlSockets.SendControl(ControlByte_Sockets) || !m_bLoopActive.load()) {
        return;
    }
    // The loop sets the event when it takes the 'S' and when it leaves.
    m_ControlTaken.Wait(kControlTakenMs);
}

std::string CTcpIpServer::GetDescription()
{
    CMutexLock guard(m_DescriptionLock);
    return m_sDescription;
}

void CTcpIpServer::SetDescription(const char* pDescription)
{
    CMutexLock guard(m_DescriptionLock);
    m_sDescription = pDescription != nullptr ? pDescription : "";
}

void CTcpIpServer::Trace(const char* pFormat, ...)
{
    if (!CPerformanceDiagnose::IsRpcEnabled()) {
        return;
    }
    char buffer[1024];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(buffer, sizeof buffer, pFormat, args);
    va_end(args);
    buffer[sizeof buffer - 1] = '\0';
    QvPlatform::OutputDebugLine(buffer);
}

bool CTcpIpServer::HandleControlByte(const std::string& description)
{
    const std::string invalid =
        "TCP/IP server for " + description + " received invalid control message. Exiting server loop.";
    char byte = 0;
    if (!m_ControlSockets.ReceiveControl(byte)) {
        QV_REPORT_ERROR("recv(ctrl_sock, &buf, 1, 0) == 1", kThreadFunction, this, invalid.c_str(), 1);
        return false;
    }
    if (byte == ControlByte_Abort) {
        m_bRunning.store(false);
    } else if (byte == ControlByte_Sockets) {
        m_ControlTaken.Set();
    } else {
        QV_REPORT_ERROR(nullptr, kThreadFunction, this, invalid.c_str(), 1);
        m_bRunning.store(false);
    }
    return true;
}

void CTcpIpServer::AcceptOn(QvPlatform::SocketHandle listener)
{
    QvPlatform::CSocket socket = QvPlatform::AcceptOn(listener);
    if (!socket.IsValid()) {
        if (QvPlatform::IsOutOfResourcesError(QvPlatform::LastSocketError())) {
            // Out of descriptors: the connection stays queued; try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return;
    }
    if (!m_pCallback->TakeConnection(this, socket)) {
        socket.Close();
    }
}

void CTcpIpServer::WaitForConnectionThread()
{
    try {
        while (m_bRunning.load()) {
            const QvPlatform::SocketHandle ipv4 = m_ServerSocketIPv4.load();
            const QvPlatform::SocketHandle ipv6 = m_ServerSocketIPv6.load();
            const QvPlatform::SocketHandle control = m_ControlSockets.GetReceiveSocket();
            if (ipv4 == QvPlatform::InvalidSocketHandle || control == QvPlatform::InvalidSocketHandle) {
                const std::string message =
                    "TCP/IP server for " + GetDescription() + " lost mandatory sockets. Exiting server loop.";
                QV_REPORT_ERROR("((SOCKET)(~0) != ipv4_sock) && ((SOCKET)(~0) != ctrl_sock)", kThreadFunction, this,
                                message.c_str(), 1);
                break;
            }
            QvPlatform::SPollEntry entries[3];
            size_t count = 0;
            entries[count++].handle = ipv4;
            const size_t ipv6Index = count;
            if (ipv6 != QvPlatform::InvalidSocketHandle) {
                entries[count++].handle = ipv6;
            }
            const size_t controlIndex = count;
            entries[count++].handle = control;
            const int result = QvPlatform::PollReadable(entries, count, kAcceptSliceMs);
            if (result == 0) {
                continue;
            }
            const std::string unexpected = "TCP/IP server for " + GetDescription() +
                                           " received unexpected result from select() function. Exiting server loop.";
            if (result < 0) {
                QV_REPORT_ERROR(nullptr, kThreadFunction, this, unexpected.c_str(), 1);
                break;
            }
            // A control byte first; no accept in the same pass.
            if (entries[controlIndex].bReadable) {
                if (!HandleControlByte(GetDescription())) {
                    break;
                }
                continue;
            }
            if (entries[0].bReadable) {
                AcceptOn(ipv4);
            } else if (ipv6Index < controlIndex && entries[ipv6Index].bReadable) {
                AcceptOn(ipv6);
            } else if (!entries[0].bInvalid && !(ipv6Index < controlIndex && entries[ipv6Index].bInvalid)) {
                QV_REPORT_ERROR(nullptr, kThreadFunction, this, unexpected.c_str(), 1);
                break;
            }
            // A listener closed under the wait: the next pass reads the sockets again.
        }
        Trace("[%s] IPv4%s server stopped for %s\n", m_sName.c_str(), IsIPv6Active() ? "/IPv6" : "",
              GetDescription().c_str());
    } catch (...) {
        try {
            const std::string message =
                "TCP/IP server thread for " + GetDescription() + " failed with unhandled exception.";
            QV_REPORT_ERROR(nullptr, kThreadFunction, this, message.c_str(), 1);
        } catch (...) {
        }
    }
    m_bLoopActive.store(false);
    m_ControlTaken.Set();
}

}  // namespace QvOrvane
