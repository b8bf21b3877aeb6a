/*
 * Wraps the Linux socket calls so that callers see an owned descriptor, a byte count or a flag,
 * with interrupted calls repeated here. CSocket holds one descriptor and passes it on by move; the
 * free functions do the same work on a descriptor whose owner is elsewhere. Servers create, bind,
 * listen and accept, with PollSockets telling which descriptors are ready. Clients resolve a host,
 * try an address with ConnectWithin and then exchange bytes, with a time limit if they use
 * ReceiveWithin and SendWithin. The reason for a failed system call stays in errno, so it has to
 * be read before another call changes it.
 */
#include "Platform/QvPlatformSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace QvPlatform {

namespace {

bool SetIntOption(SocketHandle handle, int level, int name, int value)
{
    return ::setsockopt(handle, level, name, &value, sizeof value) == 0;
}

// One sendmsg of the two parts (the second left out when empty), again after
// a signal.
ssize_t SendGatherWithFlags(SocketHandle handle, const void* pFirst, size_t firstSize, const void* pSecond,
                            size_t secondSize, int flags)
{
    iovec parts[2];
    parts[0].iov_base = const_cast<void*>(pFirst);
    parts[0].iov_len = firstSize;
    parts[1].iov_base = const_cast<void*>(pSecond);
    parts[1].iov_len = secondSize;
    msghdr message{};
    message.msg_iov = parts;
    // With secondSize 0 the second part is never looked at, so pSecond may be null.
    message.msg_iovlen = secondSize > 0 ? 2 : 1;
    for (;;) {
        const ssize_t result = ::sendmsg(handle, &message, flags);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

}  // namespace

// Destruction shuts the connection down for every process that shares it. An owner who has passed
// the descriptor on calls CloseWithoutShutdown or Release first.
CSocket::~CSocket()
{
    Close();
}

// The source is left invalid, so exactly one object closes the descriptor.
CSocket::CSocket(CSocket&& other) noexcept : m_handle(other.Release()) {}

CSocket& CSocket::operator=(CSocket&& other) noexcept
{
    // Without this test a self-move would close the object's own descriptor.
    if (this != &other) {
        Close();
        m_handle = other.Release();
    }
    return *this;
}

CSocket CSocket::CreateTcp(int family, bool bNonBlocking)
{
    // The flags are set in the creating call, so a fork and exec on another thread cannot inherit
    // the descriptor in between.
    const int type = SOCK_STREAM | SOCK_CLOEXEC | (bNonBlocking ? SOCK_NONBLOCK : 0);
    return CSocket(::socket(family, type, IPPROTO_TCP));
}

bool CSocket::CreateUnixPair(CSocket& first, CSocket& second)
{
    int handles[2] = {InvalidSocketHandle, InvalidSocketHandle};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles) != 0) {
        return false;
    }
    // The assignments close whatever the two objects held before; on failure above both stay as
    // they were.
    first = CSocket(handles[0]);
    second = CSocket(handles[1]);
    return true;
}

SocketHandle CSocket::Release()
{
    return std::exchange(m_handle, InvalidSocketHandle);
}

void CSocket::Close()
{
    if (IsValid()) {
        // The shutdown needs the handle, so it comes before the close. It also wakes a thread
        // blocked in recv on this socket, which close alone does not do on Linux.
        Shutdown();
        CloseWithoutShutdown();
    }
}

void CSocket::CloseWithoutShutdown()
{
    // The member is cleared before the close, so the object does not name a descriptor number that
    // may already be in use again.
    const SocketHandle handle = Release();
    if (handle != InvalidSocketHandle) {
        // Linux releases the descriptor even when close reports EINTR: never retry.
        ::close(handle);
    }
}

void CSocket::Shutdown()
{
    if (IsValid()) {
        ::shutdown(m_handle, SHUT_RDWR);
    }
}

bool CSocket::SetNoDelay()
{
    return SetIntOption(m_handle, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool CSocket::SetKeepAlive(int idleSeconds, int intervalSeconds)
{
    // Stops at the first option that fails, so false can leave keep-alive on with the system's own
    // times.
    return SetIntOption(m_handle, SOL_SOCKET, SO_KEEPALIVE, 1) &&
           SetIntOption(m_handle, IPPROTO_TCP, TCP_KEEPIDLE, idleSeconds) &&
           SetIntOption(m_handle, IPPROTO_TCP, TCP_KEEPINTVL, intervalSeconds);
}

bool CSocket::SetReuseAddress()
{
    // Works for a later bind only: it lets a restarted listener take its port while old
    // connections are still in TIME_WAIT.
    return SetIntOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool CSocket::SetV6Only()
{
    // Has to come before the bind. It keeps IPv4 off the IPv6 socket, so that an IPv4 listener can
    // use the same port.
    return SetIntOption(m_handle, IPPROTO_IPV6, IPV6_V6ONLY, 1);
}

bool CSocket::BindAny(int family, uint16_t port)
{
    // Any family other than AF_INET6 is bound as IPv4. With port 0 the kernel picks a free port,
    // which GetLocalPort then tells.
    if (family == AF_INET6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        return ::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    return ::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool CSocket::Listen()
{
    return ::listen(m_handle, SOMAXCONN) == 0;
}

CSocket CSocket::Accept()
{
    return AcceptOn(m_handle);
}

CSocket AcceptOn(SocketHandle listener)
{
    for (;;) {
        // On Linux the new socket does not inherit O_NONBLOCK from the listener, so it blocks even
        // when the listener does not.
        const SocketHandle handle = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (handle >= 0 || errno != EINTR) {
            return CSocket(handle < 0 ? InvalidSocketHandle : handle);
        }
    }
}

uint16_t CSocket::GetLocalPort() const
{
    return LocalPortOf(m_handle);
}

uint16_t LocalPortOf(SocketHandle handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    // A family without ports, such as a Unix-domain socket, gives the same 0 as a failure.
    return 0;
}

std::string CSocket::GetPeerName() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(m_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    char host[1025];
    char service[32];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return {};
    }
    // An IPv6 host gets no brackets: ::1 at port 8080 reads "::1:8080", so the port follows the
    // last colon.
    return std::string(host) + ":" + service;
}

bool CSocket::GetBytesAvailable(uint32_t& count) const
{
    int available = 0;
    if (::ioctl(m_handle, FIONREAD, &available) != 0 || available < 0) {
        return false;
    }
    count = static_cast<uint32_t>(available);
    return true;
}

ssize_t CSocket::ReceiveNoWait(void* pBuffer, size_t size)
{
    for (;;) {
        // MSG_DONTWAIT covers this one call, so the socket itself can stay blocking for Receive.
        const ssize_t result = ::recv(m_handle, pBuffer, size, MSG_DONTWAIT);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

bool CSocket::IsAtEnd() const
{
    for (;;) {
        char byte = 0;
        const ssize_t result = ::recv(m_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // The peeked byte stays queued for the next receive. While unread bytes remain the answer
        // is false, even if the peer has already closed.
        if (result >= 0) {
            return result == 0;
        }
        if (errno != EINTR) {
            // Would-block means an open, idle connection; another error means it has failed.
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }
}

ssize_t CSocket::Receive(void* pBuffer, size_t size)
{
    for (;;) {
        // Returns as soon as some bytes are there, often fewer than size; a caller that needs an
        // exact amount has to loop.
        const ssize_t result = ::recv(m_handle, pBuffer, size, 0);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

ssize_t CSocket::SendGather(const void* pFirst, size_t firstSize, const void* pSecond, size_t secondSize)
{
    return SendGatherOn(m_handle, pFirst, firstSize, pSecond, secondSize);
}

ssize_t SendGatherOn(SocketHandle handle, const void* pFirst, size_t firstSize, const void* pSecond, size_t secondSize)
{
    // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE that would end the
    // process. The count runs over both parts: with 8 and 100 bytes, a result of 50 means that 42
    // bytes of the second went out.
    return SendGatherWithFlags(handle, pFirst, firstSize, pSecond, secondSize, MSG_NOSIGNAL);
}

ssize_t SendGatherNoWaitOn(SocketHandle handle, const void* pFirst, size_t firstSize, const void* pSecond,
                           size_t secondSize)
{
    return SendGatherWithFlags(handle, pFirst, firstSize, pSecond, secondSize, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool WouldBlock()
{
    // Valid only straight after the failed call, since any later call may change errno.
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

bool CSocket::SendWakeByte(char byte)
{
    for (;;) {
        const ssize_t result = ::send(m_handle, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result == 1) {
            return true;
        }
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // A full buffer holds wake-up bytes the reader has not taken yet.
        return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool ReceiveByteOn(SocketHandle handle, char& byte)
{
    for (;;) {
        const ssize_t result = ::recv(handle, &byte, 1, 0);
        if (result >= 0 || errno != EINTR) {
            // The peer's end and an error both give false; errno tells something only about the
            // error.
            return result == 1;
        }
    }
}

ssize_t ReceiveNoWaitOn(SocketHandle handle, void* pBuffer, size_t size)
{
    for (;;) {
        const ssize_t result = ::recv(handle, pBuffer, size, MSG_DONTWAIT);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

bool ReceiveByteNoWaitOn(SocketHandle handle, char& byte)
{
    for (;;) {
        const ssize_t result = ::recv(handle, &byte, 1, MSG_DONTWAIT);
        if (result >= 0 || errno != EINTR) {
            return result == 1;
        }
    }
}

int PollSockets(SPollEntry* pEntries, size_t count, int timeoutMs)
{
    // A loop's few descriptors are polled from the stack: a poll allocates nothing.
    constexpr size_t kOnStack = 64;
    pollfd onStack[kOnStack];
    std::vector<pollfd> onHeap;
    pollfd* fds = onStack;
    // Up to 64 entries use the stack array; the 65th moves the whole list to the heap.
    if (count > kOnStack) {
        onHeap.resize(count);
        fds = onHeap.data();
    }
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = pEntries[i].handle;
        // An entry that wants neither still gets errors, hang-ups and invalid descriptors, which
        // poll reports unasked.
        fds[i].events =
            static_cast<short>((pEntries[i].bWantRead ? POLLIN : 0) | (pEntries[i].bWantWrite ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    // A deadline only for a bounded wait (the loop's are 0 or endless).
    const auto deadline = timeoutMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)
                                        : std::chrono::steady_clock::time_point{};
    int result = 0;
    for (;;) {
        result = ::poll(fds, count, timeoutMs);
        if (result >= 0 || errno != EINTR) {
            break;
        }
        // A signal must not lengthen a bounded wait: of 1000 ms, interrupted after 300, about 700
        // are left. Time-outs of 0 and below are used again unchanged.
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Clamped at 0 because a negative value would make poll wait without end.
            timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // After a time-out or failure every result flag is cleared, so nothing from an earlier
        // round remains.
        const short events = result > 0 ? fds[i].revents : 0;
        pEntries[i].bInvalid = (events & POLLNVAL) != 0;
        pEntries[i].bBroken = (events & (POLLERR | POLLHUP)) != 0;
        // An error or hang-up makes a reading entry readable, so its owner calls recv and learns
        // of the end there. An entry that only writes sees it in bBroken.
        pEntries[i].bReadable = pEntries[i].bWantRead && (events & (POLLIN | POLLERR | POLLHUP)) != 0;
        pEntries[i].bWritable = (events & POLLOUT) != 0;
    }
    return result;
}

int PollReadable(SPollEntry* pEntries, size_t count, int timeoutMs)
{
    // Overwrites the wishes in the caller's entries, and they stay that way after the call.
    for (size_t i = 0; i < count; ++i) {
        pEntries[i].bWantRead = true;
        pEntries[i].bWantWrite = false;
    }
    return PollSockets(pEntries, count, timeoutMs);
}

int LastSocketError()
{
    return errno;
}

bool IsOutOfResourcesError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

std::string SocketErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r: the text may be static or in the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    // Building the string copies the text before the local buffer goes away.
    return text != nullptr ? text : "";
}

}  // namespace QvPlatform

namespace QvPlatform {

namespace {

// Waits until the descriptor is ready for the events; false on time-out or failure.
bool WaitReady(SocketHandle handle, short events, int timeoutMs)
{
    pollfd fd{handle, events, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int result = ::poll(&fd, 1, timeoutMs);
        if (result > 0) {
            // An error or hang-up counts as ready, and the caller's next call brings out the
            // cause; only a descriptor that is not open fails here.
            return (fd.revents & POLLNVAL) == 0;
        }
        if (result == 0 || errno != EINTR) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // After a signal only the rest of the time is waited, never a negative value, which poll
        // would take as endless.
        timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
}

}  // namespace

std::vector<SSocketAddress> ResolveStreamAddresses(const char* pHost, uint16_t port)
{
    std::vector<SSocketAddress> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    const char* host = (pHost != nullptr && *pHost != '\0') ? pHost : nullptr;
    addrinfo* pList = nullptr;
    if (::getaddrinfo(host, service.c_str(), &hints, &pList) != 0) {
        return addresses;
    }
    for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
        // An address larger than the fixed array is left out rather than cut.
        if (p->ai_addrlen > sizeof(SSocketAddress::bytes)) {
            continue;
        }
        SSocketAddress a;
        a.family = p->ai_family;
        a.length = static_cast<unsigned int>(p->ai_addrlen);
        // The bytes are copied because the resolver's list is freed before the return.
        std::memcpy(a.bytes, p->ai_addr, p->ai_addrlen);
        addresses.push_back(a);
    }
    ::freeaddrinfo(pList);
    return addresses;
}

CSocket ConnectWithin(const SSocketAddress& address, int timeoutMs)
{
    // Made non-blocking so that the time limit holds; a blocking connect would wait as long as the
    // system likes.
    CSocket socket = CSocket::CreateTcp(address.family, true);
    if (!socket.IsValid()) {
        return socket;
    }
    const auto* pAddress = reinterpret_cast<const sockaddr*>(address.bytes);
    int result = ::connect(socket.Get(), pAddress, address.length);
    // EINPROGRESS means the attempt is still running. An immediate success skips the wait, and
    // other errors end below.
    if (result != 0 && errno == EINPROGRESS) {
        if (!WaitReady(socket.Get(), POLLOUT, timeoutMs)) {
            return CSocket();
        }
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection also wakes the poll, so readiness alone proves nothing; SO_ERROR
        // holds the outcome of the attempt.
        result = (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) ? 0 : -1;
    }
    if (result != 0) {
        return CSocket();
    }
    const int flags = ::fcntl(socket.Get(), F_GETFL);
    // Only O_NONBLOCK is removed and other flags are kept. If this fails the connection is
    // dropped, since the caller is promised a blocking socket.
    if (flags < 0 || ::fcntl(socket.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return CSocket();
    }
    return socket;
}

ssize_t ReceiveWithin(SocketHandle handle, void* pBuffer, size_t size, int timeoutMs)
{
    if (!WaitReady(handle, POLLIN, timeoutMs)) {
        // A time-out gives the same -1 as a failure but does not set errno, which may still hold
        // an older error.
        return -1;
    }
    for (;;) {
        // Readiness can be gone by now, so the call must not block: it returns -1 with EAGAIN
        // instead of overrunning the limit.
        const ssize_t result = ::recv(handle, pBuffer, size, MSG_DONTWAIT);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

ssize_t SendWithin(SocketHandle handle, const void* pBuffer, size_t size, int timeoutMs)
{
    if (!WaitReady(handle, POLLOUT, timeoutMs)) {
        return -1;
    }
    for (;;) {
        // May take only part of the bytes. The caller sends the rest with another call, which gets
        // the full time-out again.
        const ssize_t result = ::send(handle, pBuffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

bool GetLocalHostName(std::string& name)
{
    char buffer[256] = {};
    // One byte less than the buffer is offered, so the last zero stays and the text is terminated
    // even when the name fills the space.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        return false;
    }
    name = buffer;
    // An empty host name counts as failure, though name has been overwritten by then.
    return !name.empty();
}

}  // namespace QvPlatform
