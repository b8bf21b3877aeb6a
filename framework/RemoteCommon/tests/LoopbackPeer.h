#pragma once
// Plain POSIX helpers of the socket tests: the peer side of a loopback
// connection, open-descriptor counts and bounded waits.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "Platform/QvPlatformSocket.h"

namespace QvTest {

// A blocking connect to the loopback address of the family; -1 on failure.
inline int ConnectLoopback(int family, uint16_t port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int result = -1;
    if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(port);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool HasIPv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Both ends of one loopback TCP connection: the accepted side (owned) and
// the peer's descriptor (the test closes it).
struct LoopbackConnection {
    QvPlatform::CSocket accepted;
    int peer = -1;
};

inline LoopbackConnection MakeConnection(int family = AF_INET)
{
    LoopbackConnection c;
    const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::listen(listener, 1);
    port = QvPlatform::LocalPortOf(listener);
    c.peer = ConnectLoopback(family, port);
    c.accepted = QvPlatform::CSocket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    ::close(listener);
    return c;
}

inline size_t CountOpenDescriptors()
{
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// Polls the condition every millisecond for at most timeoutMs.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool SendAll(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads until count bytes came or the peer ended; bounded by a receive time-out.
inline std::string ReceiveCount(int fd, size_t count)
{
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    char buffer[65536];
    while (out.size() < count) {
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace QvTest
