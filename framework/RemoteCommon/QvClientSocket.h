#pragma once
// CClientSocket: one connected TCP socket of a remote client, owned for its
// whole life by the process's socket loop (CSocketLoop), which reports waiting
// data and the end of the connection to an IClientSocketCallbacks receiver.
//
// Contract: the loop calls OnDataAvailable once per batch of received bytes;
// it calls again only after the receiver called ContinueReceiving (or the
// connection ended); Read takes the batch's bytes, on any thread, one reader at
// a time (the receiver serialises its reads). Once the
// reported batch has been taken, the loop receives the next one meanwhile
// but holds it (and the peer's end behind it) unreported until
// ContinueReceiving, which then needs no wake of the loop if none came.
// OnConnectionClosed comes exactly once per connection, from the loop,
// whoever found the end (the loop, a failed write, ShutdownConnection); Close
// and destruction by the owner send none. The client socket may be destroyed
// from inside any callback. Every callback runs on the loop's one thread and
// must not wait; no callback starts once Close has returned, and one under way
// on the loop has ended by then.
//
// Only the loop writes: every other thread (and the loop's own callbacks)
// hands whole replies to the socket's outbox, a list of chunks moved in and
// never copied under a lock the loop takes, and wakes the loop, which sends
// them in the same round or when the socket turns writable. Hand and Write
// never wait for the peer; the chunks of one call go out back to back, in
// order behind everything handed before, and once the loop has begun to send
// them they go out whole (DiscardPendingOutput drops only what has not
// begun). The loop calls OnOutputDrained when an outbox that was not empty
// has all gone out, and OnOutputBlocked when a send left bytes the socket did
// not take. A close (the owner's, the loop's, a shutdown) sends what the socket
// takes of the outbox at once and drops the rest; it never waits for it. A socket the loop
// does not serve (not yet attached, or let go) keeps its outbox until it is
// attached. A peer that ends its sending side (a half-close) is reported to
// OnPeerFinished: the receiver may keep the connection to answer what it has,
// then CloseWhenWritten closes it once the outbox is out.
//
// Ownership of the descriptor: only the loop receives from it, sends on it,
// polls it and closes it (a socket never attached, or let go by StopThread,
// is closed by Close itself). IsPeerAtEnd peeks without taking bytes.
//
// Threading: the state lives in CSocketData, shared by the client socket and
// the loop, so that it outlives whichever lets go first. Per socket data:
//   receiver (no lock): owner and callbacks are atomic pointers; the loop says
//     that it calls the receiver before it reads them, and a close nulls them
//     and then, off the loop, waits until no call is under way.
//   received batch (no lock): the loop receives into the batch buffer only
//     while nothing of the last batch is left unread, and publishes the new
//     batch in its count of unread bytes (an atomic); the one reader copies
//     what the count says and lowers it. Whether a report is held is an
//     atomic flag the loop alone sets and ContinueReceiving clears.
//   socket lock: the descriptor, the phase and the flags. Each change of what
//     the loop prepares from, on any thread, is published under it as the
//     socket's look (one atomic word: descriptor, steady, may read, a drain or
//     block due, the peer's end due); the loop takes the lock in Prepare only
//     for a socket that is not steady (closing, failing, let go), in Transfer
//     only when the connection ends or something is due, and in Dispatch not
//     (Transfer took what is due). A request-answer round takes none of it.
//   outbox lock: the handed chunks; held only to move chunks in or out, never
//     across a system call or a copy. The loop takes it once a send, to take
//     the chunks; what it sent leaves the pending count (an atomic) without it.
//   Loop only: the chunks being sent, its last look at the flags, what its
//     Dispatch is to tell.
//   Order: socket lock, outbox lock (a close lets go of the receiver first).
// No lock is held across a wait on the peer; the owner waits only in
// StopThread, for the loop to let go of the socket.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Platform/QvPlatformSocket.h"

namespace QvOrvane {

class CClientSocket;

class IClientSocketCallbacks {
public:
    // Data is waiting; false makes the loop close the connection.
    virtual bool OnDataAvailable(CClientSocket* pSocket) = 0;
    // The connection ended: peer closed, read error, or OnDataAvailable said false.
    virtual void OnConnectionClosed(CClientSocket* pSocket) = 0;
    // The outbox has all been written (or a drain notice was asked for).
    virtual void OnOutputDrained(CClientSocket*) {}
    // A send left bytes the socket did not take: the peer reads no more for now.
    virtual void OnOutputBlocked(CClientSocket*) {}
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
    CClientSocket(QvPlatform::CSocket socket, const char* pConnectionText, IClientSocketCallbacks* pCallbacks);
    // Closes the socket (see Close).
    virtual ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // False after a failed constructor: the connection is already closed.
    bool IsUsable() const { return m_pSocketData != nullptr; }
    // Hands the socket to the loop once (again after StopThread). True while
    // the loop serves it.
    bool StartThread();
    // A null receiver is a fatal report.
    void SetCallback(IClientSocketCallbacks* pCallback);
    void SetConnectionName(const char* pConnectionText);

    // Received bytes of the current batch not read yet.
    size_t GetBytesAvailable();
    // Takes at most size of them; true with 0 bytes when none wait. False when
    // the socket is not usable. Takes no lock: one reader at a time.
    bool Read(char* pBuffer, size_t size, size_t& read);
    // Both buffers, copied (outside every lock) into one chunk and handed as
    // Hand does. written: the bytes taken. False when the socket is closed or
    // failed, when the copy finds no memory, and (reported) when size1 + size2
    // overflows.
    bool WriteBlock(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written);
    enum class EWriteResult {
        Done,      // all taken
        NoMemory,  // no memory for the copy: nothing of it is taken; the connection stays
        Failed,    // closed, or a send failed
    };
    // As WriteBlock, telling a copy without memory from a failed connection.
    // The outbox is bounded by its callers (they know whether the peer reads).
    EWriteResult Write(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written);
    // Moves the chunks into the outbox, behind everything handed before, and
    // wakes the loop; the chunks of one call are one message, sent whole once
    // begun. bStream: plain bytes of a stream without messages, of which a
    // discard drops all the loop has not sent. Empty chunks are skipped.
    // Done or Failed (closed, or a send failed).
    EWriteResult Hand(std::vector<std::string> chunks, bool bStream = false);
    EWriteResult Hand(std::string chunk, bool bStream = false);
    // As Hand, moving count chunks out of pChunks (no list of its own to allocate).
    // pSpare (when not null): a buffer of a chunk sent before, if one larger than
    // *pSpare is kept, is swapped into it, so that a writer that copies its next
    // reply into it allocates nothing.
    EWriteResult Hand(std::string* pChunks, size_t count, bool bStream, std::string* pSpare = nullptr);
    // Bytes in the outbox not written yet.
    size_t GetPendingOutput();
    // The loop's last send left bytes the socket did not take, and they still wait.
    bool IsOutputBlocked();
    // The peer has ended its sending side and no byte of it waits unread.
    bool IsPeerAtEnd();
    // Drops the outbox (a device clear of the connection): what the socket
    // has taken, and the rest of a message the loop has begun to send, still
    // go out.
    void DiscardPendingOutput();
    // The loop calls OnOutputDrained soon, also with nothing queued, so that
    // the receiver goes on on the loop's thread (not under a caller's locks).
    void RequestDrainNotice();
    // From now on an outbox that has all gone out is told only when the
    // receiver asked for it (WantDrainNotice); RequestDrainNotice is told as
    // before. Set before StartThread.
    void ReportDrainsOnlyWhenWanted();
    // The next time the outbox has all gone out (soon, when it is empty now)
    // OnOutputDrained comes. Takes no lock unless the outbox is empty.
    void WantDrainNotice();
    // Closes the connection (with OnConnectionClosed, from the loop) once the
    // outbox is written.
    void CloseWhenWritten();
    // The owner lets go of the connection: no callback starts after it
    // returns; the loop (serving the socket now if it did not) writes the
    // outbox and then closes it, without a notice. An outbox of more than
    // kLetGoOutputBound is dropped and the socket closed at once. Close and
    // the destructor then leave it to the loop.
    void CloseWhenWrittenAndLetGo();
    static constexpr size_t kLetGoOutputBound = 65536;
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
    // Closes the socket: what the socket takes of the outbox at once goes
    // out, the rest is dropped; no callback starts after it returns. Never
    // waits for the peer.
    void Close();
    // As Close, without shutting the connection down (the socket was handed to
    // another process).
    void CloseWithoutShutdown();

private:
    void CloseSocketData(bool bHandleOnly);

    std::shared_ptr<CSocketData> m_pSocketData;  // null after a failed constructor
};

}  // namespace QvOrvane
