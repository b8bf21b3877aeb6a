#include "RawSocketPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace QvEthTest {

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

bool RawSocketPeer::Connect(uint16_t port)
{
    return Connect(port, 0);
}

bool RawSocketPeer::Connect(uint16_t port, int receiveBufferBytes)
{
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return false;
    }
    if (receiveBufferBytes > 0 &&
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes) != 0) {
        Close();
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        Close();
        return false;
    }
    return true;
}

bool RawSocketPeer::Send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawSocketPeer::ShutdownWrite()
{
    return m_fd >= 0 && ::shutdown(m_fd, SHUT_WR) == 0;
}

bool RawSocketPeer::ReceiveSome(int timeoutMs, bool& closed)
{
    closed = false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        closed = true;
        return false;
    }
    m_buffer.append(buffer, static_cast<size_t>(n));
    return true;
}

std::string RawSocketPeer::ReadUntil(const std::string& terminator, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Bytes already searched are not searched again (long answers).
    size_t from = 0;
    for (;;) {
        const size_t at = m_buffer.find(terminator, from);
        from = m_buffer.size() >= terminator.size() ? m_buffer.size() - terminator.size() + 1 : 0;
        if (at != std::string::npos) {
            std::string out = m_buffer.substr(0, at + terminator.size());
            m_buffer.erase(0, at + terminator.size());
            return out;
        }
        bool closed = false;
        if (m_fd < 0 || (!ReceiveSome(RemainingMs(deadline), closed) && (closed || RemainingMs(deadline) == 0))) {
            std::string out;
            out.swap(m_buffer);
            return out;
        }
    }
}

std::string RawSocketPeer::ReadFor(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool closed = false;
    while (m_fd >= 0 && RemainingMs(deadline) > 0 && !closed) {
        ReceiveSome(RemainingMs(deadline), closed);
    }
    std::string out;
    out.swap(m_buffer);
    return out;
}

bool RawSocketPeer::WaitForClose(int timeoutMs, std::string* pReceived)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool closed = false;
    while (m_fd >= 0 && !closed && RemainingMs(deadline) > 0) {
        ReceiveSome(RemainingMs(deadline), closed);
    }
    if (pReceived != nullptr) {
        pReceived->append(m_buffer);
    }
    m_buffer.clear();
    return closed;
}

void RawSocketPeer::Abort()
{
    if (m_fd >= 0) {
        const linger reset{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Close();
}

void RawSocketPeer::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_buffer.clear();
}

}  // namespace QvEthTest
