/*
 * Passes whole messages, with open descriptors attached, between processes of one host over
 * abstract Unix-domain sockets. ListenLocal makes the listener, AcceptLocal takes connections from
 * it and ConnectLocal reaches it from the other side; listener and client build the same address
 * through MakeAddress. The sockets are non-blocking, so a send or receive tries its call first and
 * sleeps in poll only when that call would block. Failure comes back as an invalid CSocket or as
 * false, and a failed receive leaves the caller no descriptor to close.
 */
#include "Platform/QvPlatformLocalSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace QvPlatform {

namespace {

// Binds both directions: a send with more is refused, and the receive buffer has room for just
// this many, so a longer list arrives marked MSG_CTRUNC and is rejected.
constexpr size_t kMaximumDescriptors = 16;

// The abstract address: a leading zero byte, then the name (no terminator).
bool MakeAddress(const std::string& name, sockaddr_un& address, socklen_t& length)
{
    address = {};
    address.sun_family = AF_UNIX;
    // On Linux sun_path has 108 bytes and the leading zero takes one, so a name may have 1 to 107
    // bytes.
    if (name.empty() || name.size() + 1 > sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // The length is part of an abstract name: passing sizeof address would add the trailing zeros
    // to it. For "abc" it is 2 + 1 + 3 = 6.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// Waits for the events with EINTR retried; true when they came in time.
bool WaitFor(SocketHandle handle, short events, int timeoutMs)
{
    pollfd fd{handle, events, 0};
    for (;;) {
        const int result = ::poll(&fd, 1, timeoutMs);
        // POLLERR and POLLHUP count as ready too; the caller's next sendmsg or recvmsg then
        // reports the real error.
        if (result > 0) {
            return true;
        }
        if (result == 0 || errno != EINTR) {
            return false;
        }
    }
}

void CloseAll(std::vector<int>& descriptors)
{
    for (int d : descriptors) {
        CloseDescriptor(d);
    }
    // The numbers must not be closed twice, since the kernel may give them to new descriptors at
    // once.
    descriptors.clear();
}

}  // namespace

CSocket ListenLocal(const std::string& name)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeAddress(name, address, length)) {
        return CSocket();
    }
    CSocket socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // On each failure path the local CSocket closes the descriptor, which also gives up a name
    // already bound.
    if (!socket.IsValid() || ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket.Get(), 8) != 0) {
        return CSocket();
    }
    return socket;
}

CSocket AcceptLocal(SocketHandle listener)
{
    for (;;) {
        const int handle = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle >= 0 || errno != EINTR) {
            // A failed accept4 returns -1, which is InvalidSocketHandle, so the result is an
            // invalid socket without a further test.
            return CSocket(handle);
        }
    }
}

CSocket ConnectLocal(const std::string& name)
{
    sockaddr_un address;
    socklen_t length = 0;
    if (!MakeAddress(name, address, length)) {
        return CSocket();
    }
    // Non-blocking: a full backlog fails at once instead of waiting.
    CSocket socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.IsValid()) {
        return socket;
    }
    for (;;) {
        if (::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
            return socket;
        }
        if (errno != EINTR) {
            return CSocket();
        }
    }
}

bool GetPeerCredentials(SocketHandle handle, SPeerCredentials& credentials)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // The output is written only after a complete answer; on false it keeps its old values.
    if (::getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
        return false;
    }
    credentials.pid = peer.pid;
    credentials.uid = peer.uid;
    return true;
}

uid_t CurrentUserId()
{
    // The effective id is what SO_PEERCRED reports for a peer, so the two can be compared.
    return ::geteuid();
}

bool SendWithDescriptors(SocketHandle handle, const std::string& bytes, const std::vector<int>& descriptors,
                         int timeoutMs)
{
    // An empty message is refused because the receiver takes zero bytes as the peer's end.
    if (descriptors.size() > kMaximumDescriptors || bytes.empty()) {
        return false;
    }
    iovec data{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaximumDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (!descriptors.empty()) {
        const size_t size = sizeof(int) * descriptors.size();
        message.msg_control = control;
        // CMSG_FIRSTHDR yields null unless the control length is set first. Three descriptors are
        // 12 bytes: with 64-bit alignment CMSG_SPACE is 32 and CMSG_LEN 28.
        message.msg_controllen = CMSG_SPACE(size);
        cmsghdr* pHeader = CMSG_FIRSTHDR(&message);
        pHeader->cmsg_level = SOL_SOCKET;
        pHeader->cmsg_type = SCM_RIGHTS;
        pHeader->cmsg_len = CMSG_LEN(size);
        std::memcpy(CMSG_DATA(pHeader), descriptors.data(), size);
    }
    for (;;) {
        const ssize_t sent = ::sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            // A SOCK_SEQPACKET message goes out whole or not at all, so no rest is sent. The
            // caller still owns its descriptors; the receiver gets duplicates.
            return static_cast<size_t>(sent) == bytes.size();
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(handle, POLLOUT, timeoutMs)) {
            return false;
        }
    }
}

bool ReceiveWithDescriptors(SocketHandle handle, size_t maximum, std::string& bytes, std::vector<int>& descriptors,
                            int timeoutMs)
{
    bytes.assign(maximum + 1, '\0');  // one byte more shows a message that is too long
    descriptors.clear();
    iovec data{bytes.data(), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaximumDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = -1;
    for (;;) {
        received = ::recvmsg(handle, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (received >= 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(handle, POLLIN, timeoutMs)) {
            bytes.clear();
            return false;
        }
    }
    // The descriptors are already open in this process, so they are collected before the message
    // is judged; otherwise a rejected message would leak them.
    for (cmsghdr* p = CMSG_FIRSTHDR(&message); p != nullptr; p = CMSG_NXTHDR(&message, p)) {
        if (p->cmsg_level == SOL_SOCKET && p->cmsg_type == SCM_RIGHTS) {
            // The payload length without the header gives the count: 28 - 16 = 12 bytes are 3
            // descriptors.
            const size_t count = (p->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int d = -1;
                std::memcpy(&d, CMSG_DATA(p) + i * sizeof(int), sizeof d);
                descriptors.push_back(d);
            }
        }
    }
    // With a maximum of 100 the buffer holds 101 bytes, so 101 received means too long. Zero is
    // the peer's end.
    if (received == 0 || static_cast<size_t>(received) > maximum ||
        (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        CloseAll(descriptors);
        bytes.clear();
        return false;
    }
    bytes.resize(static_cast<size_t>(received));
    return true;
}

void CloseDescriptor(int descriptor)
{
    if (descriptor >= 0) {
        // Linux releases the descriptor even when close reports EINTR: never retry.
        ::close(descriptor);
    }
}

bool IsStreamSocket(int descriptor)
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    int type = 0;
    int domain = 0;
    socklen_t length = sizeof type;
    socklen_t domainLength = sizeof domain;
    // A Unix-domain stream socket passes the type test and fails on the domain. Whether the socket
    // is connected plays no part.
    return ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == 0 &&
           (domain == AF_INET || domain == AF_INET6);
}

bool IsLoopbackHost(const std::string& host)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    // A scoped address ("fe80::1%eth0") is never loopback.
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
        return false;
    }
    if (IN6_IS_ADDR_LOOPBACK(&v6)) {
        return true;
    }
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace QvPlatform
