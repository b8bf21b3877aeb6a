#pragma once
// CTcpIpServer: a TCP listener on one port, on IPv4 and, while the device
// manager's "EnableIPv6" is on, on IPv6 at the same port, with one accept
// thread that hands every accepted socket to ITcpIpServerCallbacks.
//
// The accept thread waits in poll on the listening sockets and on the
// receiving end of a socket pair. Other threads steer it with one control
// byte: 'A' ends it, 'S' makes it read the listening sockets again. A port
// change or an IPv6 switch exchanges the new sockets in, sends 'S' and closes
// the old sockets only once the thread has taken the 'S' (or ended), so the
// thread never polls a descriptor that was closed and perhaps reused.
//
// Threading: Start, Stop, ChangePort and the IPv6 switches are serialised by
// m_Lock; IsRunning, GetPort and IsIPv6Active may be called from any thread,
// also from TakeConnection. The accept thread never takes m_Lock: it reads
// the listening sockets from atomics. Stop holds m_Lock while it waits for the
// thread, so TakeConnection must not call Start, Stop, ChangePort or the IPv6
// switches of its own server. The destructor stops a running server.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Core/QvMutex.h"
#include "Platform/QvPlatformSocket.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvThread.h"
#include "RemoteCommon/QvSocketPair.h"

namespace QvOrvane {

class CTcpIpServer;

class ITcpIpServerCallbacks {
public:
    // Runs on the accept thread. Move the socket out to take it and return
    // true; with false the server shuts down and closes what is left.
    virtual bool TakeConnection(CTcpIpServer* pServer, QvPlatform::CSocket& socket) = 0;

protected:
    ~ITcpIpServerCallbacks() = default;
};

// A start whose IPv4 listener could not be made: the port asked for, the
// socket error (errno) of the step that failed and the start's description.
struct SListenFailure {
    uint16_t port = 0;
    int error = 0;
    std::string description;
};
// Process-wide receiver of failed starts, called on the starting thread under
// that server's lock (it must not call back into the server). An empty
// function removes it. Returns the previous receiver.
using ListenFailureHandler = std::function<void(const SListenFailure&)>;
ListenFailureHandler SetListenFailureHandler(ListenFailureHandler handler);

class CTcpIpServer : public virtual CObjectDataReferenceBase {
public:
    // The server reports with the owner's identity. pName: short owner name
    // for trace lines ("TcpIp"). A null callbacks pointer is fatal.
    CTcpIpServer(CObjectDataReferenceBase* pOwner, const char* pName, ITcpIpServerCallbacks* pCallbacks);
    virtual ~CTcpIpServer();
    CTcpIpServer(const CTcpIpServer&) = delete;
    CTcpIpServer& operator=(const CTcpIpServer&) = delete;

    // Port 0 asks for any free port. A running server on another port is
    // reported and moved there.
    bool StartTcpIpServer(uint16_t port, const char* pDescription, const char* pThreadName);
    void StopTcpIpServer();
    bool ChangePort(uint16_t port, const char* pDescription);
    bool IsRunning() const;
    // The port in use; 0 while stopped.
    uint16_t GetPort();
    bool EnableIPv6();
    void DisableIPv6();
    bool IsIPv6Active() const;

    // The device manager's "EnableIPv6"; false without its interface.
    static bool IsIPv6Enabled();
    // One listening socket each; invalid (and reported) on failure.
    QvPlatform::CSocket CreateIPv4Socket(uint16_t port, const char* pDescription);
    QvPlatform::CSocket CreateIPv6Socket(uint16_t port, const char* pDescription);
    // Both of them: pFunction and pInvalidCondition go into the report of a
    // socket that cannot be made.
    QvPlatform::CSocket CreateListenSocket(int family, uint16_t port, const char* pDescription, const char* pFunction,
                                           const char* pInvalidCondition);
    static uint16_t GetSocketPort(QvPlatform::SocketHandle socket);
    // "WSAGetLastError() returned <n> : <text>" to the debugger output.
    static void TraceLastSocketError();

    // The accept thread's body.
    void WaitForConnectionThread();

private:
    class CInnerRunObject : public CThreadRunObject {
    public:
        explicit CInnerRunObject(CTcpIpServer* pServer) : m_pServer(pServer) {}
        void Run() override { m_pServer->WaitForConnectionThread(); }

    private:
        CTcpIpServer* m_pServer;
    };

    // The port in use, read from the IPv4 socket after a start on port 0.
    uint16_t ResolvePort();
    bool IsCurrentPortLocked(uint16_t port) QV_REQUIRES(m_Lock);
    // The IPv6 socket for a new IPv4 one: on its port when asked for 0.
    QvPlatform::CSocket CreateMatchingIPv6Socket(uint16_t& port, const QvPlatform::CSocket& ipv4,
                                                 const char* pDescription, const char* pFunction);
    // Sends 'S' and waits until the accept thread took it or has ended.
    void AnnounceNewSockets();
    void CloseAllLocked() QV_REQUIRES(m_Lock);
    std::string GetDescription();
    void SetDescription(const char* pDescription);
    void Trace(const char* pFormat, ...);
    bool HandleControlByte(const std::string& description);
    void AcceptOn(QvPlatform::SocketHandle listener);

    std::atomic<uint16_t> m_iTcpIpPort{0};     // port in use; 0 while stopped or not yet read
    ITcpIpServerCallbacks* m_pCallback;        // receiver of accepted sockets; not owned
    CCritSection m_Lock;                       // serialises start, stop, port change, IPv6
    int m_iSocketError = 0;                    // errno of the last failed listener creation; read under m_Lock
    std::atomic<CThread*> m_pThread{nullptr};  // accept thread; non-null while running
    CSocketPair m_ControlSockets;              // wake-up channel of the accept thread
    std::atomic<QvPlatform::SocketHandle> m_ServerSocketIPv4{QvPlatform::InvalidSocketHandle};  // owned
    std::atomic<QvPlatform::SocketHandle> m_ServerSocketIPv6{QvPlatform::InvalidSocketHandle};  // owned
    CMutex m_DescriptionLock;
    std::string m_sDescription QV_GUARDED_BY(m_DescriptionLock);  // used in messages
    const std::string m_sName;                                    // owner's short name for trace lines
    CInnerRunObject m_RunObject;                                  // the accept loop; owned by the server
    std::atomic<bool> m_bRunning{false};                          // the accept loop goes on while set
    std::atomic<bool> m_bLoopActive{false};                       // the accept loop has not left yet
    CQvEvent m_ControlTaken;                                      // automatic reset; set when 'S' was read
};

}  // namespace QvOrvane
