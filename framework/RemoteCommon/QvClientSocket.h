#pragma once
// CClientSocket: one connected TCP socket of a remote client with a worker
// thread that reports waiting data and the end of the connection to an
// IClientSocketCallbacks receiver, and the reads and writes of that receiver.
//
// Contract: the worker calls OnDataAvailable once per batch of data; it calls
// again only after the receiver called ContinueReceiving (or the connection
// ended). OnConnectionClosed comes exactly once per connection, from whichever
// thread closed it (worker, reader, writer); Close and destruction by the
// owner send none. The client socket may be destroyed from inside either
// callback: that destruction returns at once and the worker ends on its own.
//
// Writes never wait for the peer: WriteBlock sends what the socket takes at
// once and queues the rest in order behind anything queued before; the worker
// writes the queue as the socket turns writable and calls OnOutputDrained when
// a queue that was not empty has all gone out. Close drops the queue and never
// waits for it. A peer that ends its sending side (a half-close) is reported
// to OnPeerFinished: the receiver may keep the connection to answer what it
// has, then CloseWhenWritten closes it once the queue is out.
//
// Threading: the state lives in CSocketData, shared by the client socket and
// its worker, so that it outlives whichever goes first. Per socket data:
//   callback lock: owner and callbacks; held while a callback runs.
//   output lock: the queue of unsent bytes; held across a send that never
//     waits, so that concurrent writers and the worker keep the byte order.
//   socket lock: the descriptor, the count of bytes available and the
//     hand-off flags below.
//   thread lock (taken alone): the worker pointer.
//   Order: callback lock, output lock, socket lock.
// A close while a send (or a reader's wait) is in flight shuts the connection
// down at once and frees the descriptor when that send (or wait) returns.
//
// Hand-off between the worker and the reader (all under the socket lock):
//   - The worker publishes a non-zero count of available bytes and clears
//     "consumed" in one step; nothing else clears it. A reader can read only
//     published bytes, so its hand-back (ContinueReceiving, a deferred wake,
//     a reader's wait that ends without bytes) always comes after the step
//     that published them, sets "consumed" and is never wiped.
//   - The worker, once it reported, is parked until "consumed" is set, the
//     socket closes or a stop is asked for. Every change it waits for is a
//     flag under the socket lock and one wake-up byte at most ("wake pending")
//     in its wake-up pair: whoever reads the byte re-checks the flags, so a
//     byte read by another waiter costs the worker at most one wait slice.
//   - An abort byte (Close, StopThread) stays unread, so every later wait on
//     the pair ends too.
//
// Reader waits (EnableReaderWait): once the receiver has read all reported
// bytes, the worker stays parked and the thread that reads may wait for the
// next bytes itself (BeginReaderWait, EndReaderWait), so that a request is
// answered on the thread the kernel wakes. One thread may so watch many
// sockets at once. The worker takes the watch back when the reader has not
// come to wait within one wait slice (half a second), when the reader blocks
// in any other wait (the deferred wake-up), and when a reader's wait ends
// with one of the socket's descriptors readable but no new bytes (a wake-up
// byte, the end of the connection). A reader's wait that something else
// ended leaves the watch with the reader.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Platform/QvPlatformSocket.h"

namespace QvOrvane {

class CClientSocket;

class IClientSocketCallbacks {
public:
    // Data is waiting; false makes the worker close the connection and end.
    virtual bool OnDataAvailable(CClientSocket* pSocket) = 0;
    // The connection ended: peer closed, read error, or OnDataAvailable said false.
    virtual void OnConnectionClosed(CClientSocket* pSocket) = 0;
    // Called by the worker, under the callback lock only, when queued output
    // has all been written.
    virtual void OnOutputDrained(CClientSocket*) {}
    // The peer ended its sending side after all bytes were reported (called by
    // the worker under the callback lock only). False closes the connection as
    // a peer's close does; true keeps it for writing until the receiver calls
    // CloseWhenWritten (or closes it).
    virtual bool OnPeerFinished(CClientSocket*) { return false; }

protected:
    ~IClientSocketCallbacks() = default;
};

class CClientSocket {
public:
    class CSocketData;
    class CWaitForDataObject;

    // Takes ownership of the connected socket, makes the wake-up pair of its
    // worker and switches Nagle's algorithm off and keep-alive on (30 s idle,
    // 3 s probes). When the pair cannot be made (no descriptors left) or an
    // option fails, the failure is reported, the socket closed, and the object
    // stays without socket data (IsUsable false): reads and writes then fail
    // and the rest does nothing.
    CClientSocket(QvPlatform::CSocket socket, const char* pConnectionText, const char* pName,
                  IClientSocketCallbacks* pCallbacks);
    // Closes the socket (see Close).
    virtual ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // False after a failed constructor: the connection is already closed.
    bool IsUsable() const { return m_pSocketData != nullptr; }
    // Starts the worker once at thread priority 15; true while one runs.
    bool StartThread(const char* pThreadName);
    void SetThreadName(const char* pThreadName);
    // A null receiver is a fatal report.
    void SetCallback(IClientSocketCallbacks* pCallback);
    void SetConnectionName(const char* pConnectionText);

    // Bytes counted by the last wait and not read yet.
    size_t GetBytesAvailable();
    // Reads at most the counted bytes; true with 0 bytes when none are counted.
    // False (and the connection closed) when the read fails.
    bool Read(char* pBuffer, size_t size, size_t& read);
    // Both buffers, in order behind anything queued: what the socket takes now
    // is sent, the rest queued for the worker; never waits for the peer.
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
    // The worker calls OnOutputDrained soon, also with nothing queued, so that
    // the receiver goes on on the worker's thread (not under a caller's locks).
    void RequestDrainNotice();
    // Closes the connection (with OnConnectionClosed, from the worker) once
    // the queued output is written.
    void CloseWhenWritten();
    // The receiver is done with the reported data.
    void ContinueReceiving();
    // Lets the reader wait for new bytes itself (see the head of this file).
    // OnDataAvailable then runs also on the reader's thread: it must not block.
    void EnableReaderWait();
    // When the reader may wait itself now, gives the descriptors to poll for
    // reading (at most two) and returns their count; else returns 0.
    uint32_t BeginReaderWait(QvPlatform::SocketHandle* pHandles, uint32_t capacity);
    // Ends a wait that BeginReaderWait began; bReadable: a descriptor turned
    // readable. New bytes are then received and reported to OnDataAvailable on
    // this thread, as the worker would, unless accept (given the first bytes,
    // up to 16, and called without the socket's locks) refuses them: then the
    // worker reports them. An end of the connection is left to the worker.
    // Without bReadable the watch stays with this thread, whose next wait
    // elsewhere wakes the worker (as after a read of all reported bytes).
    void EndReaderWait(bool bReadable, const std::function<bool(const char*, size_t)>& accept = {});
    // Waits until data is counted (true) or the connection ends or a wake-up
    // comes (false).
    bool WaitForData();
    // "host:port" of the peer, IPv4 or IPv6; "unknown" when it cannot be had.
    std::string GetPeerName();
    QvPlatform::SocketHandle GetSocket();

    // Ends the worker; the socket stays open (a later worker ends at once).
    void StopThread();
    // Shuts the connection down without closing the descriptor: the worker
    // then sees the end and reports OnConnectionClosed on its own thread.
    void ShutdownConnection();
    // Closes the socket, dropping queued output, and waits for the worker,
    // unless called by the worker or from inside a callback.
    void Close();
    // As Close, without shutting the connection down (the socket was handed to
    // another process).
    void CloseWithoutShutdown();

private:
    void CloseSocketData(bool bHandleOnly);

    std::shared_ptr<CSocketData> m_pSocketData;  // null after a failed constructor
};

}  // namespace QvOrvane
