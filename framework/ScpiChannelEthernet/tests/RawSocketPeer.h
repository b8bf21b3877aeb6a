#pragma once
// RawSocketPeer: the client side of a raw-socket connection in the tests,
// a plain POSIX socket on 127.0.0.1 with bounded reads.

#include <cstdint>
#include <string>

namespace QvEthTest {

class RawSocketPeer {
public:
    RawSocketPeer() = default;
    explicit RawSocketPeer(uint16_t port) { Connect(port); }
    ~RawSocketPeer() { Close(); }
    RawSocketPeer(const RawSocketPeer&) = delete;
    RawSocketPeer& operator=(const RawSocketPeer&) = delete;

    bool Connect(uint16_t port);
    // With the socket's receive buffer made small first (a peer whose kernel
    // holds little of what it does not read).
    bool Connect(uint16_t port, int receiveBufferBytes);
    bool IsConnected() const { return m_fd >= 0; }
    bool Send(const std::string& bytes);
    // Ends the sending side (a half-close); reading goes on.
    bool ShutdownWrite();
    // Reads until the received bytes end with the terminator (or contain it
    // once at least), at most timeoutMs; returns what was read up to and
    // including the first terminator. The rest stays for the next read.
    std::string ReadUntil(const std::string& terminator, int timeoutMs = 5000);
    // Whatever arrives within the time (to show that nothing does).
    std::string ReadFor(int timeoutMs);
    // True when the server closed the connection within the time; the bytes
    // received before the end are appended to *pReceived.
    bool WaitForClose(int timeoutMs = 5000, std::string* pReceived = nullptr);
    void Close();
    // Closes with a reset: the server sees the client gone, not a half-close.
    void Abort();

private:
    bool ReceiveSome(int timeoutMs, bool& closed);

    int m_fd = -1;
    std::string m_buffer;  // received, not yet returned
};

}  // namespace QvEthTest
