#pragma once
// TCP and Unix-domain sockets for the remote transports: the one place where
// socket calls, errno and EINTR are handled. CSocket owns one descriptor and
// closes it when it goes; every descriptor is made with close-on-exec.
// Threading: a CSocket is not locked; its owner serialises calls that replace
// or close the descriptor. Reads and writes on one descriptor from different
// threads are as safe as the kernel makes them.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QvPlatform {

using SocketHandle = int;
inline constexpr SocketHandle InvalidSocketHandle = -1;

class CSocket {
public:
    CSocket() = default;
    // Takes ownership of the descriptor (InvalidSocketHandle for none).
    explicit CSocket(SocketHandle handle) : m_handle(handle) {}
    ~CSocket();
    CSocket(CSocket&& other) noexcept;
    CSocket& operator=(CSocket&& other) noexcept;
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // A new TCP socket of the family (AF_INET, AF_INET6); invalid on failure.
    // Listeners are made non-blocking so that an accept never hangs.
    static CSocket CreateTcp(int family, bool bNonBlocking);
    // Two connected Unix-domain stream sockets; false when none could be made.
    static bool CreateUnixPair(CSocket& first, CSocket& second);

    bool IsValid() const { return m_handle != InvalidSocketHandle; }
    SocketHandle Get() const { return m_handle; }
    // Gives the descriptor up without closing it.
    SocketHandle Release();

    // Shuts both directions down and closes; nothing on an invalid socket.
    void Close();
    // Closes the descriptor alone (the connection may live on in another process).
    void CloseWithoutShutdown();
    // Both directions down, the descriptor stays open.
    void Shutdown();

    bool SetNoDelay();
    // SO_KEEPALIVE with the idle time and probe interval in seconds.
    bool SetKeepAlive(int idleSeconds, int intervalSeconds);
    bool SetReuseAddress();
    bool SetV6Only();
    // Binds to the wildcard address of the family at the port.
    bool BindAny(int family, uint16_t port);
    bool Listen();
    // The next pending connection (blocking, close-on-exec); invalid when none
    // is waiting on a non-blocking listener or on failure.
    CSocket Accept();

    // The bound port, 0 on failure.
    uint16_t GetLocalPort() const;
    // "host:port" of the peer with numeric host and service; empty on failure.
    std::string GetPeerName() const;
    // FIONREAD: false on failure.
    bool GetBytesAvailable(uint32_t& count) const;
    // True when the peer has ended the connection or it failed; false while it
    // stands, with or without bytes waiting (a peek that never blocks).
    bool IsAtEnd() const;

    // recv with EINTR retried; the byte count, 0 at the peer's end, -1 on failure.
    ssize_t Receive(void* pBuffer, size_t size);
    // The same without blocking: -1 also when nothing waits (errno EAGAIN).
    ssize_t ReceiveNoWait(void* pBuffer, size_t size);
    // One gathered sendmsg of up to two buffers without SIGPIPE, EINTR retried;
    // the byte count or -1.
    ssize_t SendGather(const void* pFirst, size_t firstSize, const void* pSecond, size_t secondSize);
    // A single byte that never blocks (a full buffer already wakes the reader).
    bool SendWakeByte(char byte);

private:
    SocketHandle m_handle = InvalidSocketHandle;
};

// The same calls on a descriptor that someone else owns.
CSocket AcceptOn(SocketHandle listener);
ssize_t SendGatherOn(SocketHandle handle, const void* pFirst, size_t firstSize, const void* pSecond, size_t secondSize);
// The same without blocking: what the socket takes now, -1 also when it takes
// nothing (errno EAGAIN, see WouldBlock).
ssize_t SendGatherNoWaitOn(SocketHandle handle, const void* pFirst, size_t firstSize, const void* pSecond,
                           size_t secondSize);
// The last failed call would have had to wait (EAGAIN).
bool WouldBlock();
uint16_t LocalPortOf(SocketHandle handle);
// One byte; false unless exactly one byte came.
bool ReceiveByteOn(SocketHandle handle, char& byte);
// The same without blocking: false also when no byte waits.
bool ReceiveByteNoWaitOn(SocketHandle handle, char& byte);
// CSocket::ReceiveNoWait on a descriptor that someone else owns.
ssize_t ReceiveNoWaitOn(SocketHandle handle, void* pBuffer, size_t size);

// Which of up to count descriptors are readable. Waits at most timeoutMs
// (EINTR restarts the wait with the time left). Returns the poll result: the
// number of ready descriptors, 0 on time-out, -1 on failure. A descriptor with
// an error or hang-up counts as readable; bInvalid marks one that is not open.
struct SPollEntry {
    SocketHandle handle = InvalidSocketHandle;
    bool bReadable = false;
    bool bInvalid = false;
    // PollSockets only: what to wait for, and what came besides bReadable.
    bool bWantRead = true;
    bool bWantWrite = false;
    bool bWritable = false;
    bool bBroken = false;  // an error or hang-up
};
int PollReadable(SPollEntry* pEntries, size_t count, int timeoutMs);
// As PollReadable, waiting for what each entry wants: bReadable and bWritable
// tell what came; an error or hang-up sets bBroken (and bReadable, when the
// entry wants to read).
int PollSockets(SPollEntry* pEntries, size_t count, int timeoutMs);

// Client side: the stream addresses of a host (null or empty: the local host)
// for a numeric port, of any family, in the resolver's order.
struct SSocketAddress {
    int family = 0;
    unsigned char bytes[128] = {};  // a sockaddr_storage's worth
    unsigned int length = 0;
};
std::vector<SSocketAddress> ResolveStreamAddresses(const char* pHost, uint16_t port);
// A connected blocking TCP socket, or an invalid one when the connection is
// refused or not made within timeoutMs.
CSocket ConnectWithin(const SSocketAddress& address, int timeoutMs);
// recv and send that give up after timeoutMs without progress: the byte
// count, 0 at the peer's end (receive), -1 on failure or time-out.
ssize_t ReceiveWithin(SocketHandle handle, void* pBuffer, size_t size, int timeoutMs);
ssize_t SendWithin(SocketHandle handle, const void* pBuffer, size_t size, int timeoutMs);
// The host name of this computer; false when it cannot be had.
bool GetLocalHostName(std::string& name);

// The errno of the calling thread's last failed call and its system text.
int LastSocketError();
std::string SocketErrorText(int error);
// The error means the process or system ran out of descriptors or buffers.
bool IsOutOfResourcesError(int error);

}  // namespace QvPlatform
