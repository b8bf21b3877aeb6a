#pragma once
// CClientSocket: one connected TCP socket of a remote client, owned for its
// whole life by the process's socket loop (CSocketLoop), which reports waiting
// data and the end of the connection to an IClientSocketCallbacks receiver.
//
// Contract: the loop calls OnDataAvailable once per batch of received bytes;
// it calls again only after the receiver called ContinueReceiving (or the
// connection ended); Read takes the batch's bytes, from any thread. Once the
// reported batch has been taken, the loop receives the next one meanwhile
// but holds it (and the peer's end behind it) unreported until
// ContinueReceiving, which then needs no wake of the loop if none came.
// OnConnectionClosed comes exactly once per connection, from the loop,
// whoever found the end (the loop, a failed write, ShutdownConnection); Close
// and destruction by the owner send none. The client socket may be destroyed
// from inside any callback. Every callback runs on the loop's one thread
// under this socket's callback lock and must not wait.
//
// Writes never wait for the peer: WriteBlock sends what the socket takes at
// once and queues the rest in order behind anything queued before; the loop
// writes the queue as the socket turns writable and calls OnOutputDrained when
// a queue that was not empty has all gone out. Close drops the queue and never
// waits for it. A peer that ends its sending side (a half-close) is reported
// to OnPeerFinished: the receiver may keep the connection to answer what it
// has, then CloseWhenWritten closes it once the queue is out.
//
// Ownership of the descriptor: only the loop receives from it, polls it and
// closes it (a socket never attached, or let go by StopThread, is closed by
// Close itself). A writer sends on it what it takes at once while holding the
// output lock, and the loop closes it only under that lock, so a send never
// meets a descriptor that was closed and reused. IsPeerAtEnd peeks without
// taking bytes.
//
// Threading: the state lives in CSocketData, shared by the client socket and
// the loop, so that it outlives whichever lets go first. Per socket data:
//   callback lock: owner and callbacks; held while a callback runs, so that
//     no callback starts once Close has returned.
//   output lock: the queue of unsent bytes; held across a send that never
//     waits, so that writers and the loop keep the byte order.
//   socket lock: the descriptor, the received bytes and the state flags.
//   Order: callback lock, output lock, socket lock.
// No lock is held across a wait on the peer; the owner waits only in
// StopThread, for the loop to let go of the socket.

#include <cstddef>
#include <memory>
#include <string>

#include "Platform/QvPlatformSocket.h"

namespace QvOrvane {

class CClientSocket;

class IClientSocketCallbacks {
public:
    // Data is waiting; false makes the loop close the connection.
    virtual bool OnDataAvailable(CClientSocket* pSocket) = 0;
    // The connection ended: peer closed, read error, or OnDataAvailable said false.
    virtual void OnConnectionClosed(CClientSocket* pSocket) = 0;
    // Queued output has all been written (or a drain notice was asked for).
    virtual void OnOutputDrained(CClientSocket*) {}
    // The peer ended its sending side after all bytes were reported. False
    // closes the connection as
    // a peer's close does; true keeps it for writing until the receiver calls
    // CloseWhenWritten (or closes it).
    virtual bool OnPeerFinished(CClientSocket*) { return false; }

protected:
    ~IClientSocketCallbacks() = default;
};

class CClientSocket {
public:
    class CSocketData;

    // Takes ownership of the connected socket (every call on it is one that
    // does not wait) and switches Nagle's algorithm off and keep-alive on (30 s idle, 3 s probes).
    // When an option fails, the failure is reported, the socket closed, and the
    // object stays without socket data (IsUsable false): reads and writes then
    // fail and the rest does nothing.
    CClientSocket(QvPlatform::CSocket socket, const char* pConnectionText, const char* pName,
                  IClientSocketCallbacks* pCallbacks);
    // Closes the socket (see Close).
    virtual ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // False after a failed constructor: the connection is already closed.
    bool IsUsable() const { return m_pSocketData != nullptr; }
    // Hands the socket to the loop once (again after StopThread); the name is
    // the connection's label in reports. True while the loop serves it.
    bool StartThread(const char* pThreadName);
    // A null receiver is a fatal report.
    void SetCallback(IClientSocketCallbacks* pCallback);
    void SetConnectionName(const char* pConnectionText);

    // Received bytes of the current batch not read yet.
    size_t GetBytesAvailable();
    // Takes at most size of them; true with 0 bytes when none wait. False when
    // the socket is not usable.
    bool Read(char* pBuffer, size_t size, size_t& read);
    // Both buffers, in order behind anything queued: what the socket takes now
    // is sent, the rest queued for the loop; never waits for the peer.
    // written: the bytes taken (sent or queued). False when the socket is
    // closed or a send fails, when the rest finds no memory to be queued, and
    // (reported) when size1 + size2 overflows.
    bool WriteBlock(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written);
    enum class EWriteResult {
        Done,      // all taken
        NoMemory,  // the rest could not be queued: nothing of it is; the connection stays
        Failed,    // closed, or a send failed
    };
    // As WriteBlock, telling a queue without memory from a failed connection.
    // The queue is bounded by its callers (they know whether the peer reads).
    EWriteResult Write(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written);
    // Queued bytes not written yet.
    size_t GetPendingOutput();
    // The peer has ended its sending side and no byte of it waits unread.
    bool IsPeerAtEnd();
    // Drops the queued bytes (a device clear of the connection); what the
    // socket has taken already still goes out.
    void DiscardPendingOutput();
    // The loop calls OnOutputDrained soon, also with nothing queued, so that
    // the receiver goes on on the loop's thread (not under a caller's locks).
    void RequestDrainNotice();
    // Closes the connection (with OnConnectionClosed, from the loop) once the
    // queued output is written.
    void CloseWhenWritten();
    // The receiver is done with the reported data.
    void ContinueReceiving();
    // "host:port" of the peer, IPv4 or IPv6; "unknown" when it cannot be had.
    std::string GetPeerName();
    QvPlatform::SocketHandle GetSocket();

    // The loop lets go of the socket, which stays open (to be handed to
    // another process); waits for that unless called on the loop's thread.
    void StopThread();
    // Ends the connection: the loop shuts it down and reports
    // OnConnectionClosed.
    void ShutdownConnection();
    // Closes the socket, dropping queued output; no callback starts after it
    // returns. Never waits for the peer.
    void Close();
    // As Close, without shutting the connection down (the socket was handed to
    // another process).
    void CloseWithoutShutdown();

private:
    void CloseSocketData(bool bHandleOnly);

    std::shared_ptr<CSocketData> m_pSocketData;  // null after a failed constructor
};

}  // namespace QvOrvane
