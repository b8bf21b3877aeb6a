#include "RemoteCommon/QvClientSocket.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "Core/QvMutex.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvSystemError.h"
#include "QvThread.h"
#include "RemoteCommon/QvSocketLoop.h"

namespace QvOrvane {

namespace {

constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 3;
// What the loop receives of a socket a round, the size of one batch.
constexpr size_t kReceiveSize = 65536;
// How long StopThread waits for the loop before it reports it.
constexpr uint32_t kLoopLetGoMs = 10000;
// The largest sent chunk whose buffer is kept for the next writer.
constexpr size_t kSpareCapacity = 4096;

}  // namespace

class CClientSocket::CSocketData final : public ILoopMember {
public:
    CSocketData(CClientSocket* pOwner, QvPlatform::CSocket socket, IClientSocketCallbacks* pCallbacks,
                const char* pConnectionText)
        : m_pOwner(pOwner),
          m_pCallbacks(pCallbacks),
          m_Socket(std::move(socket)),
          m_LetGo(true, false),
          m_sConnectionText(pConnectionText != nullptr ? pConnectionText : "")
    {
    }

    // ILoopMember (the loop's thread).
    EPrepared Prepare(QvPlatform::SPollEntry& entry) override;
    void Queue(const QvPlatform::SPollEntry& entry, QvPlatform::CSocketBatch& batch) override;
    bool Transfer(const QvPlatform::SPollEntry& entry, const QvPlatform::CSocketBatch& batch) override;
    void Dispatch() override;

    bool Attach(std::shared_ptr<CSocketData> pSelf);
    bool Read(char* pBuffer, size_t size, size_t& read);
    EWriteResult Hand(std::string* pChunks, size_t count, bool bStream, std::string* pSpare);
    void ContinueReceiving();
    void RequestDrainNotice();
    void WantDrainNotice();
    void CloseWhenWritten();
    void CloseWhenWrittenAndLetGo(std::shared_ptr<CSocketData> pSelf);
    void ShutdownConnection();
    void StopThread();
    // The owner's close: no notice.
    void Close(bool bHandleOnly);
    // The outbox is dropped, but for a message begun.
    void DropOutput();
    size_t GetBytesAvailable();
    bool IsPeerAtEnd();
    std::string GetPeerName();
    QvPlatform::SocketHandle GetHandle();
    std::string GetConnectionText();
    void SetConnectionText(const char* pText);
    void SetCallbacks(IClientSocketCallbacks* pCallbacks);

    // Bytes handed and not written yet.
    size_t PendingBytes() const { return BytesOf(m_iPending.load()); }
    std::atomic<bool> m_bOutputBlocked{false};     // set by the loop's sends
    std::atomic<bool> m_bDrainsWhenWanted{false};  // OnOutputDrained only when asked for

private:
    // Where the connection is in its life; the socket lock guards it.
    enum class EPhase : uint8_t {
        Detached,    // the loop does not serve it (not attached, or let go)
        Served,      // the loop serves it
        LetGoAsked,  // StopThread: the loop lets go in its next round
        CloseAsked,  // the owner closed it: the loop closes the descriptor, no notice
        Failing,     // a send failed or a shutdown was asked: the loop closes it with a notice
        NoticeDue,   // closed by the loop; OnConnectionClosed to send
        Closed,      // the descriptor is closed, nothing is due
    };
    // The peer's sending side.
    enum class EPeerEnd : uint8_t {
        Open,  // still sending
        Due,   // ended after the bytes reported; OnPeerFinished to ask
        Told,  // asked (or dropped with the connection)
        Kept,  // the receiver keeps the connection for writing
    };
    struct SChunk {
        std::string bytes;
        bool bEndsMessage = true;
        bool bStream = false;  // no message: a discard drops its unsent rest too
    };
    // The loop's chunks being sent: a list and the place of its first unsent chunk, so that
    // an outbox taken while nothing is being sent is swapped in whole, its chunks not moved.
    struct SSending {
        std::vector<SChunk> chunks;
        size_t first = 0;
        bool empty() const { return first == chunks.size(); }
        size_t size() const { return chunks.size() - first; }
        SChunk& front() { return chunks[first]; }
        SChunk& operator[](size_t i) { return chunks[first + i]; }
        // The first chunk is sent: its bytes are let go at once.
        void pop_front()
        {
            chunks[first].bytes = std::string();
            if (++first == chunks.size()) {
                chunks.clear();
                first = 0;
            }
        }
        // Keeps the first kept chunks.
        void resize(size_t kept)
        {
            chunks.resize(first + kept);
            if (kept == 0) {
                chunks.clear();
                first = 0;
            }
        }
        // The outbox's chunks go behind these (the outbox keeps a list's memory for the next hands).
        void TakeFrom(std::vector<SChunk>& outbox)
        {
            if (empty()) {
                chunks.clear();
                first = 0;
                chunks.swap(outbox);
                return;
            }
            chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(first));
            first = 0;
            // Moving a chunk moves its pointer, never its bytes.
            for (SChunk& chunk : outbox) {
                chunks.push_back(std::move(chunk));
            }
            outbox.clear();
        }
    };
    // What the loop's Transfer took for its Dispatch (and SendHandedNow for the next round's).
    struct SDue {
        bool bNotice = false;  // OnConnectionClosed
        bool bFinish = false;  // OnPeerFinished
        bool bDrain = false;
        bool bBlocked = false;
        bool bReport = false;  // OnDataAvailable
        bool Any() const { return bNotice || bFinish || bDrain || bBlocked || bReport; }
    };
    // What a receive found.
    enum class EReceived : uint8_t {
        None,     // nothing was asked, or nothing waited
        Data,     // a batch
        PeerEnd,  // the peer ended its sending side
        Failed,   // the connection failed (or no buffer could be had)
    };
    // The look (m_iLook): the descriptor in the low 32 bits and these flags.
    static constexpr uint64_t kLookSteady = uint64_t{1} << 32;   // served, open, no close or let-go asked
    static constexpr uint64_t kLookMayRead = uint64_t{1} << 33;  // input is watched once the batch is taken
    static constexpr uint64_t kLookDue = uint64_t{1} << 34;      // a drain or a block waits
    static constexpr uint64_t kLookPeerEnd = uint64_t{1} << 35;  // the peer's end waits to be told
    static QvPlatform::SocketHandle HandleOf(uint64_t look)
    {
        return static_cast<QvPlatform::SocketHandle>(static_cast<int32_t>(static_cast<uint32_t>(look)));
    }
    // The pending count: bytes in the low bits, above them how often it was reset (a discard,
    // a close), so that the loop subtracts what it sent without the outbox lock unless a reset
    // came in between.
    static constexpr unsigned kPendingBits = 40;
    static constexpr uint64_t kPendingMask = (uint64_t{1} << kPendingBits) - 1;
    static size_t BytesOf(uint64_t word) { return static_cast<size_t>(word & kPendingMask); }
    static uint64_t ResetsOf(uint64_t word) { return word >> kPendingBits; }
    // Nothing counts as queued any more; the loop reckons its own part again.
    void ResetPending();

    // Closes the descriptor (under the socket lock); drops the outbox.
    void CloseDescriptorLocked(bool bHandleOnly) QV_REQUIRES(m_SocketLock);
    // The loop only: what the round's receive into the batch buffer (which held nothing
    // unread) returned.
    EReceived Received(ssize_t received, bool bBroken);
    // The loop's Transfer under the socket lock: closes asked or found, what the receive found.
    bool TransferLocked(bool bEnded, bool bDrained, bool bBlocked, EReceived received) QV_REQUIRES(m_SocketLock);
    // The loop only: a batch not reported yet is reported, unless the receiver has not
    // continued after the last report.
    void TakeReport();
    // The loop only: moves what its Dispatch is to tell from the state into m_Due.
    void TakeDueLocked() QV_REQUIRES(m_SocketLock);
    // After every change under the socket lock that the loop prepares from,
    // on any thread: m_iLook from the state.
    void LookLocked() QV_REQUIRES(m_SocketLock);
    // The loop only: the entry and the answer from the look and the counts read now.
    EPrepared PrepareFromLook(uint64_t look, QvPlatform::SPollEntry& entry);
    // The loop only: sends what the socket takes of the outbox; false when a
    // send fails. bDrained: bytes went out and the outbox is empty now;
    // bBlocked: the socket took less than was there.
    bool SendOutbox(QvPlatform::SocketHandle handle, bool& bDrained, bool& bBlocked);
    // SendOutbox in its steps, so that a round's first sends run in the loop's batch.
    struct SSends {
        size_t share = CSocketLoop::kSendShareBytes;
        size_t sentTotal = 0;
        bool bBlocked = false;
        bool bFailed = false;
    };
    struct SSendParts {
        const char* pFirst = nullptr;
        size_t firstSize = 0;
        const char* pSecond = nullptr;
        size_t secondSize = 0;
    };
    // The handed output joins what is being sent (under the outbox lock).
    void TakeHanded();
    // The next send's bytes within the share; false when nothing is left to send.
    bool NextSend(const SSends& sends, SSendParts& parts);
    // What a send returned: the bytes sent leave m_Sending; false when the sends stop.
    bool AfterSend(ssize_t result, SSends& sends);
    // The sends after those made, one call each, until the socket takes no more.
    void SendRest(QvPlatform::SocketHandle handle, SSends& sends);
    // The count of what waits, and what the sends found; false when one failed.
    bool FinishSends(const SSends& sends, bool& bDrained, bool& bBlocked);
    // The loop only: drops the chunks not begun when a discard was asked.
    void ApplyDiscardLocked() QV_REQUIRES(m_OutboxLock);
    void DropOutboxLocked() QV_REQUIRES(m_OutboxLock);
    // The loop's close with a notice, at once (inside Dispatch).
    void CloseAndNotify();
    // The loop: the receiver's calls for what is due; false when the receiver has gone.
    bool CallReceiver(const SDue& due);
    // No callback starts after this returns; off the loop, one under way has ended.
    void LetGoOfReceiver();
    // The loop only, before it closes: what the socket takes of the outbox
    // at once still goes out (as a write before the close would have).
    void SendWhatGoesBeforeClose() QV_REQUIRES(m_SocketLock);
    // The loop's sending inside Dispatch: what callbacks handed goes out in
    // the same round.
    void SendHandedNow();
    bool IsServedLocked() const QV_REQUIRES(m_SocketLock)
    {
        return m_ePhase != EPhase::Detached && m_ePhase != EPhase::Closed;
    }

    // The receiver: set by the owner, nulled by a close (or by the loop with the closed notice).
    std::atomic<CClientSocket*> m_pOwner;
    std::atomic<IClientSocketCallbacks*> m_pCallbacks;
    // Set by the loop while it calls the receiver, before it reads m_pCallbacks; a close
    // nulls m_pCallbacks and then, off the loop, waits while this is set (both sequentially
    // consistent: either the loop sees the null or the close sees the call under way).
    std::atomic<bool> m_bInCallback{false};
    CCritSection m_SocketLock;
    QvPlatform::CSocket m_Socket QV_GUARDED_BY(m_SocketLock);  // invalid once closed
    EPhase m_ePhase QV_GUARDED_BY(m_SocketLock) = EPhase::Detached;
    EPeerEnd m_ePeerEnd QV_GUARDED_BY(m_SocketLock) = EPeerEnd::Open;
    // The current batch, the loop's: the buffer (allocated at the first receive and kept
    // while the socket data lives, so that a reader never meets it freed) and the batch's
    // end in it. The loop writes them only while nothing of the batch is left unread.
    std::unique_ptr<char[]> m_pReceived;
    size_t m_iReceivedEnd = 0;
    // The batch's bytes not read yet, its last ones in the buffer: set by the loop after it
    // filled the buffer, lowered by the one reader after its copy, reset by a close. No lock:
    // the loop fills the buffer only once this is 0, and the reader copies only what this
    // counts.
    std::atomic<size_t> m_nReceivedLeft{0};
    // The batch was reported and the receiver has not continued: set by the loop alone,
    // cleared by ContinueReceiving (any thread) or by the loop for a batch read before its
    // report. A batch with bytes left and no report held is to be reported.
    std::atomic<bool> m_bReported{false};
    // The loop's last poll watched for input; set by the loop, read by ContinueReceiving.
    std::atomic<bool> m_bReadPolled{false};
    bool m_bCloseWhenWritten QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bLetGoWhenWritten QV_GUARDED_BY(m_SocketLock) = false;  // the owner let go: close quietly once written
    bool m_bDrainDue QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bBlockedDue QV_GUARDED_BY(m_SocketLock) = false;       // OnOutputBlocked to send
    bool m_bCloseHandleOnly QV_GUARDED_BY(m_SocketLock) = false;  // with CloseAsked
    CQvEvent m_LetGo;  // manual reset; set while the loop does not serve the socket
    // Set while the socket takes no output (failing, closing or closed); read by writers.
    std::atomic<bool> m_bRefusesOutput{false};
    // What the loop prepares a steady socket from without the lock: written
    // under it (LookLocked), read by the loop.
    std::atomic<uint64_t> m_iLook{0};
    SDue m_Due;  // the loop's: what its Dispatch is to tell

    CMutex m_OutboxLock;
    std::vector<SChunk> m_Outbox QV_GUARDED_BY(m_OutboxLock);  // handed, not taken by the loop
    // A sent chunk's buffer, back from the loop for the next writer that asks (see Hand).
    std::string m_sSpare QV_GUARDED_BY(m_OutboxLock);
    size_t m_nOutboxBytes QV_GUARDED_BY(m_OutboxLock) = 0;
    uint64_t m_iDiscards QV_GUARDED_BY(m_OutboxLock) = 0;  // DiscardPendingOutput calls so far
    std::atomic<bool> m_bHanded{false};                    // the outbox holds chunks
    // Bytes and resets (see kPendingBits): added to under the outbox lock, reset under it or
    // the socket lock, subtracted from by the loop.
    std::atomic<uint64_t> m_iPending{0};
    std::atomic<bool> m_bDrainWanted{false};  // with m_bDrainsWhenWanted: the next drain is told
    // The loop's side (and the closing owner's once the loop has let go):
    // what it took from the outbox, the first chunk sent up to m_iSentOfFirst.
    SSending m_Sending;
    // The round's operations in the loop's batch (Queue), or kNoOp.
    static constexpr size_t kNoOp = ~size_t{0};
    size_t m_iSendOp = kNoOp;
    size_t m_iReceiveOp = kNoOp;
    bool m_bSendDue = false;     // the round sends (its first send may be in the batch)
    bool m_bReceiveDue = false;  // the round receives (into the batch buffer, in the batch)
    size_t m_iSentOfFirst = 0;
    size_t m_nSendingBytes = 0;
    bool m_bMessageBegun = false;  // bytes of the first message have gone
    uint64_t m_iDiscardsSeen = 0;
    uint64_t m_iResetsSeen = 0;  // of m_iPending when the loop last reckoned it
    std::string m_sSentSpare;    // the loop's: a sent chunk's buffer, for m_sSpare at the next take

    CMutex m_TextLock;
    std::string m_sConnectionText QV_GUARDED_BY(m_TextLock);  // used in reports
};

// ---------------------------------------------------------------------------
// CSocketData: the loop's side

ILoopMember::EPrepared CClientSocket::CSocketData::Prepare(QvPlatform::SPollEntry& entry)
{
    // A steady socket is prepared from its look; the others under the lock each round.
    if ((m_iLook.load(std::memory_order_acquire) & kLookSteady) == 0) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_ePhase == EPhase::LetGoAsked || (!m_Socket.IsValid() && m_ePhase != EPhase::NoticeDue)) {
            m_ePhase = m_Socket.IsValid() ? EPhase::Detached : EPhase::Closed;
            m_LetGo.Set();
            return EPrepared::Leave;
        }
        LookLocked();
        const bool bWritten = PendingBytes() == 0;
        if (m_ePhase != EPhase::Served || ((m_bCloseWhenWritten || m_bLetGoWhenWritten) && bWritten)) {
            return EPrepared::Ready;
        }
    }
    return PrepareFromLook(m_iLook.load(std::memory_order_acquire), entry);
}

ILoopMember::EPrepared CClientSocket::CSocketData::PrepareFromLook(uint64_t look, QvPlatform::SPollEntry& entry)
{
    const bool bMayRead = (look & kLookMayRead) != 0;
    entry.handle = HandleOf(look);
    // Read on while a report is held, once its batch has been taken: the
    // next batch waits unreported, and continuing then needs no wake when
    // none has come. A socket let go by its owner is only written.
    bool bWantRead = bMayRead && m_nReceivedLeft.load() == 0;
    m_bReadPolled.store(bWantRead);
    if (!bWantRead && bMayRead && m_nReceivedLeft.load() == 0) {
        // Taken meanwhile by a reader whose ContinueReceiving may have seen the poll unwatched
        // before this store, or this one: it is watched after all.
        bWantRead = true;
        m_bReadPolled.store(true);
    }
    entry.bWantRead = bWantRead;
    entry.bWantWrite = PendingBytes() != 0;
    // Bytes not reported, or the peer's end behind them, while no report is held.
    const bool bToTell = !m_bReported.load() && (m_nReceivedLeft.load() != 0 || (look & kLookPeerEnd) != 0);
    return (look & kLookDue) != 0 || bToTell || m_Due.Any() || m_bHanded.load() ? EPrepared::Ready : EPrepared::Wait;
}

void CClientSocket::CSocketData::LookLocked()
{
    const bool bSteady =
        m_ePhase == EPhase::Served && m_Socket.IsValid() && !m_bCloseWhenWritten && !m_bLetGoWhenWritten;
    const bool bMayRead = m_ePeerEnd == EPeerEnd::Open && !m_bLetGoWhenWritten;
    const bool bDue = m_bDrainDue || m_bBlockedDue;
    const bool bPeerEnd = m_ePeerEnd == EPeerEnd::Due;
    m_iLook.store(static_cast<uint32_t>(m_Socket.Get()) | (bSteady ? kLookSteady : 0) | (bMayRead ? kLookMayRead : 0) |
                      (bDue ? kLookDue : 0) | (bPeerEnd ? kLookPeerEnd : 0),
                  std::memory_order_release);
}

void CClientSocket::CSocketData::Queue(const QvPlatform::SPollEntry& entry, QvPlatform::CSocketBatch& batch)
{
    // See Transfer: the handle stays this socket's while the loop serves it.
    const QvPlatform::SocketHandle handle = entry.handle;
    const bool bServed = handle != QvPlatform::InvalidSocketHandle;
    m_iSendOp = m_iReceiveOp = kNoOp;
    // A broken socket that was only written tells of its end by a send that fails.
    m_bSendDue = bServed && (entry.bWritable || m_bHanded.load() || (entry.bBroken && !entry.bWantRead));
    if (m_bSendDue) {
        TakeHanded();
        SSendParts parts;
        if (NextSend(SSends{}, parts)) {
            m_iSendOp = batch.AddSend(handle, parts.pFirst, parts.firstSize, parts.pSecond, parts.secondSize);
        }
    }
    // Only this thread receives, and only into a batch buffer with nothing left unread (see
    // PrepareFromLook): no lock. A close asked meanwhile drops the batch in Transfer.
    m_bReceiveDue = bServed && entry.bWantRead && (entry.bReadable || entry.bBroken);
    if (m_bReceiveDue) {
        if (!m_pReceived) {
            m_pReceived.reset(new (std::nothrow) char[kReceiveSize]);
        }
        if (m_pReceived) {
            m_iReceiveOp = batch.AddReceive(handle, m_pReceived.get(), kReceiveSize);
        }
    }
}

bool CClientSocket::CSocketData::Transfer(const QvPlatform::SPollEntry& entry, const QvPlatform::CSocketBatch& batch)
{
    // Prepare set the handle only while the loop served the socket: only this
    // thread closes the descriptor then, so it stays this socket's for the
    // sends without the lock (a close or a failure asked meanwhile is carried
    // out below, after them).
    const QvPlatform::SocketHandle handle = entry.handle;
    const bool bServed = handle != QvPlatform::InvalidSocketHandle;
    bool bEnded = false;
    bool bDrained = false;
    bool bBlocked = false;
    if (m_bSendDue) {
        SSends sends;
        if (m_iSendOp == kNoOp || AfterSend(batch.Result(m_iSendOp), sends)) {
            SendRest(handle, sends);
        }
        bEnded = !FinishSends(sends, bDrained, bBlocked);
    } else if (bServed && entry.bWantWrite && !entry.bWritable && PendingBytes() > 0) {
        // The poll found no room for the output that waits.
        bBlocked = !m_bOutputBlocked.exchange(true);
    }
    // (A receive in the batch beside a send that failed is let go: the connection ends.)
    EReceived received = EReceived::None;
    if (m_bReceiveDue && !bEnded) {
        received = m_iReceiveOp == kNoOp ? EReceived::Failed : Received(batch.Result(m_iReceiveOp), entry.bBroken);
    }
    const uint64_t look = m_iLook.load(std::memory_order_acquire);
    if (bServed && !bEnded && (received == EReceived::None || received == EReceived::Data) &&
        (look & (kLookSteady | kLookDue | kLookPeerEnd)) == kLookSteady) {
        // Nothing was asked and the connection goes on: what came and what the sends found is to tell.
        m_Due.bDrain = m_Due.bDrain || bDrained;
        m_Due.bBlocked = m_Due.bBlocked || bBlocked;
        TakeReport();
        return false;
    }
    CCritSectionLocker socketLocker(&m_SocketLock);
    const bool bResult = TransferLocked(bEnded, bDrained, bBlocked, received);
    TakeDueLocked();
    LookLocked();
    return bResult;
}

inline CClientSocket::CSocketData::EReceived CClientSocket::CSocketData::Received(ssize_t received, bool bBroken)
{
    if (received > 0) {
        m_iReceivedEnd = static_cast<size_t>(received);
        // Published after the bytes: the reader copies only what this counts.
        m_nReceivedLeft.store(m_iReceivedEnd);
        return EReceived::Data;
    }
    if (received == 0 && !bBroken) {
        return EReceived::PeerEnd;
    }
    return received == 0 || !QvPlatform::WouldBlock() ? EReceived::Failed : EReceived::None;
}

void CClientSocket::CSocketData::TakeReport()
{
    // Only this thread sets the flag, so nothing sets it between the look and the store.
    if (m_nReceivedLeft.load() != 0 && !m_bReported.load()) {
        m_bReported.store(true);
        m_Due.bReport = true;
    }
}

bool CClientSocket::CSocketData::TransferLocked(bool bEnded, bool bDrained, bool bBlocked, EReceived received)
{
    if (m_ePhase == EPhase::CloseAsked) {
        SendWhatGoesBeforeClose();
        CloseDescriptorLocked(m_bCloseHandleOnly);
        m_ePhase = EPhase::Closed;
        return true;
    }
    if (!m_Socket.IsValid() || m_ePhase == EPhase::NoticeDue) {
        return false;
    }
    bEnded = bEnded || m_ePhase == EPhase::Failing || received == EReceived::Failed;
    m_bDrainDue = m_bDrainDue || bDrained;
    m_bBlockedDue = m_bBlockedDue || bBlocked;
    if (!bEnded && received == EReceived::PeerEnd) {
        m_ePeerEnd = EPeerEnd::Due;
    }
    const bool bWritten = PendingBytes() == 0;
    if (!bEnded && m_bLetGoWhenWritten && bWritten) {
        // The owner has gone: closed quietly.
        CloseDescriptorLocked(false);
        m_ePhase = EPhase::Closed;
        return true;
    }
    if (!bEnded && m_bCloseWhenWritten && bWritten) {
        bEnded = true;
    }
    if (bEnded) {
        SendWhatGoesBeforeClose();
        CloseDescriptorLocked(false);
        m_ePhase = m_bLetGoWhenWritten ? EPhase::Closed : EPhase::NoticeDue;
    }
    return bEnded;
}

void CClientSocket::CSocketData::TakeDueLocked()
{
    if (m_ePhase == EPhase::NoticeDue) {
        m_ePhase = EPhase::Closed;
        m_Due.bNotice = true;
        return;
    }
    // The end comes behind the bytes before it: after the held report (the end is
    // received only once the batch before it has all been read).
    if (!m_bReported.load() && m_ePeerEnd == EPeerEnd::Due) {
        m_ePeerEnd = EPeerEnd::Told;
        m_Due.bFinish = true;
    }
    m_Due.bDrain = m_Due.bDrain || std::exchange(m_bDrainDue, false);
    m_Due.bBlocked = m_Due.bBlocked || std::exchange(m_bBlockedDue, false);
    if (m_Socket.IsValid()) {
        TakeReport();
    }
}

void CClientSocket::CSocketData::Dispatch()
{
    SDue due = std::exchange(m_Due, SDue{});
    if (due.bReport && m_nReceivedLeft.load() == 0) {
        // A batch read before its report (by a reader on another thread) needs none.
        m_bReported.store(false);
        due.bReport = false;
    }
    if (!due.Any()) {
        SendHandedNow();
        return;
    }
    if (CallReceiver(due)) {
        SendHandedNow();
    }
}

bool CClientSocket::CSocketData::CallReceiver(const SDue& due)
{
    // Said before the receiver is read: a close off the loop that nulled it first waits
    // for this call, one that nulls it later is seen here.
    m_bInCallback.store(true);
    struct SCallEnd {
        std::atomic<bool>& bInCallback;
        ~SCallEnd()
        {
            bInCallback.store(false);
            bInCallback.notify_all();
        }
    } callEnd{m_bInCallback};
    IClientSocketCallbacks* pCallbacks = m_pCallbacks.load();
    if (pCallbacks == nullptr) {
        return false;
    }
    if (due.bNotice) {
        pCallbacks = m_pCallbacks.exchange(nullptr);
        CClientSocket* pOwner = m_pOwner.exchange(nullptr);
        if (pCallbacks != nullptr) {
            pCallbacks->OnConnectionClosed(pOwner);
        }
        return false;
    }
    if (due.bBlocked) {
        pCallbacks->OnOutputBlocked(m_pOwner.load());
        if ((pCallbacks = m_pCallbacks.load()) == nullptr) {
            return false;
        }
    }
    if (due.bDrain) {
        pCallbacks->OnOutputDrained(m_pOwner.load());
        if ((pCallbacks = m_pCallbacks.load()) == nullptr) {
            return false;
        }
    }
    if (due.bReport && !pCallbacks->OnDataAvailable(m_pOwner.load())) {
        CloseAndNotify();
        return false;
    }
    if (due.bFinish && (pCallbacks = m_pCallbacks.load()) != nullptr) {
        if (pCallbacks->OnPeerFinished(m_pOwner.load())) {
            CCritSectionLocker socketLocker(&m_SocketLock);
            m_ePeerEnd = EPeerEnd::Kept;
            LookLocked();
        } else {
            CloseAndNotify();
            return false;
        }
    }
    return m_pCallbacks.load() != nullptr;
}

void CClientSocket::CSocketData::LetGoOfReceiver()
{
    m_pOwner.store(nullptr);
    m_pCallbacks.store(nullptr);
    // A callback under way on the loop ends first (callbacks never wait); on the loop
    // itself the one under way is the caller's own.
    if (!CSocketLoop::Shared().IsLoopThread()) {
        while (m_bInCallback.load()) {
            m_bInCallback.wait(true);
        }
    }
}

void CClientSocket::CSocketData::SendHandedNow()
{
    if (!m_bHanded.load()) {
        return;
    }
    const uint64_t look = m_iLook.load(std::memory_order_acquire);
    QvPlatform::SocketHandle handle = HandleOf(look);
    if ((look & kLookSteady) == 0) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_ePhase != EPhase::Served || !m_Socket.IsValid()) {
            return;
        }
        handle = m_Socket.Get();
    }
    bool bDrained = false;
    bool bBlocked = false;
    const bool bSent = SendOutbox(handle, bDrained, bBlocked);
    // What is due (a drain, a failure) comes in the next round.
    m_Due.bDrain = m_Due.bDrain || bDrained;
    m_Due.bBlocked = m_Due.bBlocked || bBlocked;
    if (!bSent) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_ePhase == EPhase::Served) {
            m_ePhase = EPhase::Failing;
            m_bRefusesOutput = true;
        }
        LookLocked();
    }
}

void CClientSocket::CSocketData::CloseAndNotify()
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_Socket.IsValid()) {
            return;
        }
        SendWhatGoesBeforeClose();
        CloseDescriptorLocked(false);
        m_ePhase = EPhase::Closed;
        LookLocked();
    }
    IClientSocketCallbacks* pCallbacks = m_pCallbacks.exchange(nullptr);
    CClientSocket* pOwner = m_pOwner.exchange(nullptr);
    if (pCallbacks != nullptr) {
        pCallbacks->OnConnectionClosed(pOwner);
    }
}

void CClientSocket::CSocketData::CloseDescriptorLocked(bool bHandleOnly)
{
    m_bRefusesOutput = true;
    if (bHandleOnly) {
        m_Socket.CloseWithoutShutdown();
    } else {
        m_Socket.Close();
    }
    // The batch is dropped; its buffer stays for a reader that is still copying.
    m_nReceivedLeft.store(0);
    m_bDrainDue = m_bBlockedDue = false;
    if (m_ePeerEnd == EPeerEnd::Due) {
        m_ePeerEnd = EPeerEnd::Told;
    }
    std::vector<SChunk> dropped;
    SSending droppedSending;
    {
        CMutexLock outboxLocker(m_OutboxLock);
        dropped.swap(m_Outbox);
        std::swap(droppedSending, m_Sending);
        DropOutboxLocked();
        m_iSentOfFirst = 0;
        m_nSendingBytes = 0;
        m_bMessageBegun = false;
        ResetPending();
    }
    m_bOutputBlocked = false;
    LookLocked();
}

void CClientSocket::CSocketData::ResetPending()
{
    uint64_t word = m_iPending.load();
    while (!m_iPending.compare_exchange_weak(word, (ResetsOf(word) + 1) << kPendingBits)) {
    }
}

void CClientSocket::CSocketData::SendWhatGoesBeforeClose()
{
    if (!m_Socket.IsValid() || (m_nSendingBytes == 0 && !m_bHanded.load())) {
        return;
    }
    bool bDrained = false;
    bool bBlocked = false;
    SendOutbox(m_Socket.Get(), bDrained, bBlocked);
}

void CClientSocket::CSocketData::DropOutboxLocked()
{
    m_Outbox.clear();
    m_nOutboxBytes = 0;
    m_bHanded = false;
}

void CClientSocket::CSocketData::ApplyDiscardLocked()
{
    if (m_iDiscardsSeen == m_iDiscards) {
        return;
    }
    m_iDiscardsSeen = m_iDiscards;
    // The rest of the message begun goes out whole; the others go.
    size_t kept = 0;
    if (m_bMessageBegun && !m_Sending.empty() && !m_Sending.front().bStream) {
        while (kept < m_Sending.size() && !m_Sending[kept].bEndsMessage) {
            ++kept;
        }
        kept = std::min(kept + 1, m_Sending.size());
    }
    m_Sending.resize(kept);
    if (kept == 0) {
        m_iSentOfFirst = 0;
        m_bMessageBegun = false;
    }
    m_nSendingBytes = 0;
    for (size_t i = 0; i < m_Sending.size(); ++i) {
        m_nSendingBytes += m_Sending[i].bytes.size();
    }
    m_nSendingBytes -= m_iSentOfFirst;
}

bool CClientSocket::CSocketData::SendOutbox(QvPlatform::SocketHandle handle, bool& bDrained, bool& bBlocked)
{
    TakeHanded();
    SSends sends;
    SendRest(handle, sends);
    return FinishSends(sends, bDrained, bBlocked);
}

inline void CClientSocket::CSocketData::TakeHanded()
{
    if (m_bHanded.load() || ResetsOf(m_iPending.load()) != m_iResetsSeen) {
        CMutexLock outboxLocker(m_OutboxLock);
        ApplyDiscardLocked();
        m_Sending.TakeFrom(m_Outbox);
        m_nSendingBytes += m_nOutboxBytes;
        m_nOutboxBytes = 0;
        m_bHanded = false;
        if (m_sSentSpare.capacity() > m_sSpare.capacity()) {
            m_sSpare = std::move(m_sSentSpare);
        }
        // Reckoned again after a reset (a close's may have come without this lock).
        const uint64_t word = m_iPending.load();
        m_iResetsSeen = ResetsOf(word);
        m_iPending.store((word & ~kPendingMask) | m_nSendingBytes);
    }
}

inline bool CClientSocket::CSocketData::NextSend(const SSends& sends, SSendParts& parts)
{
    // m_Sending is this thread's alone: no lock is held across the sends, and
    // its chunks stay where they are until the sends' results are taken.
    if (m_Sending.empty() || sends.share == 0) {
        return false;
    }
    const SChunk& first = m_Sending.front();
    parts.pSecond = m_Sending.size() > 1 ? m_Sending[1].bytes.data() : nullptr;
    const size_t secondSize = m_Sending.size() > 1 ? m_Sending[1].bytes.size() : 0;
    parts.pFirst = first.bytes.data() + m_iSentOfFirst;
    parts.firstSize = std::min(first.bytes.size() - m_iSentOfFirst, sends.share);
    parts.secondSize = parts.firstSize < sends.share ? std::min(secondSize, sends.share - parts.firstSize) : 0;
    return true;
}

inline bool CClientSocket::CSocketData::AfterSend(ssize_t result, SSends& sends)
{
    if (result < 0) {
        if (QvPlatform::WouldBlock()) {
            sends.bBlocked = true;
        } else {
            sends.bFailed = true;
        }
        return false;
    }
    size_t sent = static_cast<size_t>(result);
    sends.sentTotal += sent;
    m_nSendingBytes -= sent;
    sends.share -= std::min(sends.share, sent);
    while (sent > 0) {
        const size_t rest = m_Sending.front().bytes.size() - m_iSentOfFirst;
        if (sent < rest) {
            m_iSentOfFirst += sent;
            m_bMessageBegun = true;
            break;
        }
        sent -= rest;
        m_bMessageBegun = !m_Sending.front().bEndsMessage;
        std::string& bytes = m_Sending.front().bytes;
        if (bytes.capacity() > m_sSentSpare.capacity() && bytes.capacity() <= kSpareCapacity) {
            // Kept for a writer (see Hand): a reply of this size needs no new buffer.
            m_sSentSpare = std::move(bytes);
            m_sSentSpare.clear();
        }
        m_Sending.pop_front();
        m_iSentOfFirst = 0;
    }
    if (!m_Sending.empty() && result == 0) {
        sends.bBlocked = true;
        return false;
    }
    return true;
}

inline void CClientSocket::CSocketData::SendRest(QvPlatform::SocketHandle handle, SSends& sends)
{
    SSendParts parts;
    while (NextSend(sends, parts)) {
        const ssize_t result =
            QvPlatform::SendGatherNoWaitOn(handle, parts.pFirst, parts.firstSize, parts.pSecond, parts.secondSize);
        if (!AfterSend(result, sends)) {
            return;
        }
    }
}

inline bool CClientSocket::CSocketData::FinishSends(const SSends& sends, bool& bDrained, bool& bBlocked)
{
    const size_t sentTotal = sends.sentTotal;
    const bool bFailed = sends.bFailed;
    bBlocked = sends.bBlocked;
    // What went out leaves the count; a reset since the take (a discard, a close) has it
    // reckoned again under the outbox lock.
    size_t pending = 0;
    uint64_t word = m_iPending.load();
    for (;;) {
        if (ResetsOf(word) != m_iResetsSeen) {
            CMutexLock outboxLocker(m_OutboxLock);
            ApplyDiscardLocked();
            pending = m_nOutboxBytes + m_nSendingBytes;
            word = m_iPending.load();
            m_iResetsSeen = ResetsOf(word);
            m_iPending.store((word & ~kPendingMask) | pending);
            break;
        }
        if (m_iPending.compare_exchange_weak(word, word - sentTotal)) {
            pending = BytesOf(word - sentTotal);
            break;
        }
    }
    // Blocked: the socket took less than waited (a send that made room
    // unblocks; a poll that finds none blocks again, see Transfer).
    bBlocked = bBlocked && pending > 0;
    const bool bWasBlocked = m_bOutputBlocked.exchange(bBlocked);
    // OnOutputBlocked once each time the flow stops.
    bBlocked = bBlocked && !bWasBlocked;
    // Told when the receiver wants it (see WantDrainNotice, which reads the count after its wish).
    bDrained = sentTotal > 0 && pending == 0 &&
               (!m_bDrainsWhenWanted.load(std::memory_order_relaxed) || m_bDrainWanted.exchange(false));
    return !bFailed;
}

// ---------------------------------------------------------------------------
// CSocketData: the owner's and the writers' side

bool CClientSocket::CSocketData::Attach(std::shared_ptr<CSocketData> pSelf)
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_ePhase == EPhase::LetGoAsked) {
            // The loop has not let go yet: it serves the socket on.
            m_ePhase = EPhase::Served;
            LookLocked();
            return true;
        }
        if (m_ePhase != EPhase::Detached) {
            return m_ePhase == EPhase::Served;
        }
        if (!m_Socket.IsValid()) {
            return false;
        }
        m_ePhase = EPhase::Served;
        m_LetGo.Reset();
        LookLocked();
    }
    if (!CSocketLoop::Shared().Attach(std::move(pSelf))) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        m_ePhase = EPhase::Detached;
        m_LetGo.Set();
        LookLocked();
        const std::string message = "Handing the " + GetConnectionText() + " connection to the socket loop failed.";
        QV_REPORT_ERROR("CSocketLoop::Attach", "QvOrvane::CClientSocket::StartThread", nullptr, message.c_str(), -3);
        return false;
    }
    return true;
}

bool CClientSocket::CSocketData::Read(char* pBuffer, size_t size, size_t& read)
{
    read = 0;
    // The count published the bytes and the batch's end with it; the loop fills the buffer
    // again only once the count is 0, after this copy.
    size_t left = m_nReceivedLeft.load();
    if (size == 0 || left == 0) {
        return true;
    }
    read = std::min(size, left);
    std::memcpy(pBuffer, m_pReceived.get() + (m_iReceivedEnd - left), read);
    // Only a close changes the count meanwhile (to 0, where it stays): the read came before it.
    m_nReceivedLeft.compare_exchange_strong(left, left - read);
    return true;
}

CClientSocket::EWriteResult CClientSocket::CSocketData::Hand(std::string* pChunks, size_t count, bool bStream,
                                                             std::string* pSpare)
{
    if (m_bRefusesOutput.load()) {
        return EWriteResult::Failed;
    }
    size_t total = 0;
    bool bWasEmpty = false;
    {
        CMutexLock outboxLocker(m_OutboxLock);
        bWasEmpty = m_Outbox.empty();
        size_t last = count;
        for (size_t i = 0; i < count; ++i) {
            if (!pChunks[i].empty()) {
                last = i;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            if (pChunks[i].empty()) {
                continue;
            }
            total += pChunks[i].size();
            m_Outbox.push_back(SChunk{std::move(pChunks[i]), bStream || i == last, bStream});
        }
        if (total == 0) {
            return EWriteResult::Done;
        }
        m_nOutboxBytes += total;
        m_iPending.fetch_add(total);
        m_bHanded = true;
        if (pSpare != nullptr && m_sSpare.capacity() > pSpare->capacity()) {
            *pSpare = std::move(m_sSpare);
        }
    }
    // The loop's own callbacks need no wake: the loop looks at the outbox
    // after them and in its next round.
    if (bWasEmpty && !CSocketLoop::Shared().IsLoopThread()) {
        CSocketLoop::Shared().Wake();
    }
    return EWriteResult::Done;
}

void CClientSocket::CSocketData::ContinueReceiving()
{
    if (!m_bReported.exchange(false)) {
        return;
    }
    // Bytes of the batch left unread (or of a batch received meanwhile) are reported again,
    // and a peer's end held behind the report is told, in the loop's next round. A batch
    // taken off the loop's thread since the loop last looked may have left the socket
    // unwatched (the loop writes that flag before it reads the count; this reads it after
    // the count was lowered).
    if (m_nReceivedLeft.load() != 0 || (m_iLook.load() & kLookPeerEnd) != 0 || !m_bReadPolled.load()) {
        CSocketLoop::Shared().Wake();
    }
}

void CClientSocket::CSocketData::RequestDrainNotice()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    m_bDrainDue = true;
    LookLocked();
    CSocketLoop::Shared().Wake();
}

void CClientSocket::CSocketData::WantDrainNotice()
{
    m_bDrainWanted.store(true);
    // The loop reads the wish after the count it leaves: one of the two sees the other.
    if (PendingBytes() == 0 && m_bDrainWanted.exchange(false)) {
        RequestDrainNotice();
    }
}

void CClientSocket::CSocketData::CloseWhenWritten()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    m_bCloseWhenWritten = true;
    LookLocked();
    CSocketLoop::Shared().Wake();
}

void CClientSocket::CSocketData::CloseWhenWrittenAndLetGo(std::shared_ptr<CSocketData> pSelf)
{
    LetGoOfReceiver();
    bool bAttach = false;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        const bool bWriting =
            m_ePhase == EPhase::Served || m_ePhase == EPhase::Detached || m_ePhase == EPhase::LetGoAsked;
        if (!m_Socket.IsValid() || m_bLetGoWhenWritten || !bWriting) {
            return;  // closed, or closing already
        }
        if (PendingBytes() <= kLetGoOutputBound) {
            m_bLetGoWhenWritten = true;
            bAttach = m_ePhase != EPhase::Served;
            LookLocked();
        }
    }
    if (!bAttach) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_bLetGoWhenWritten) {
            socketLocker.Unlock();
            Close(false);
            return;
        }
        CSocketLoop::Shared().Wake();
        return;
    }
    if (!Attach(std::move(pSelf))) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        CloseDescriptorLocked(false);
        m_ePhase = EPhase::Closed;
    }
}

void CClientSocket::CSocketData::ShutdownConnection()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (m_Socket.IsValid() && m_ePhase == EPhase::Served) {
        m_ePhase = EPhase::Failing;
        m_bRefusesOutput = true;
        LookLocked();
        CSocketLoop::Shared().Wake();
    }
}

void CClientSocket::CSocketData::StopThread()
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_ePhase != EPhase::Served) {
            return;
        }
        m_ePhase = EPhase::LetGoAsked;
        LookLocked();
    }
    CSocketLoop::Shared().Wake();
    if (CSocketLoop::Shared().IsLoopThread()) {
        return;
    }
    if (m_LetGo.Wait(kLoopLetGoMs) != CQvEvent::WaitResult_Signaled) {
        const std::string message = "The socket loop did not let go of the " + GetConnectionText() + " connection.";
        QV_REPORT_ERROR("m_LetGo.Wait() == WaitResult_Signaled", "QvOrvane::CClientSocket::StopThread", nullptr,
                        message.c_str(), 1);
    }
}

void CClientSocket::CSocketData::Close(bool bHandleOnly)
{
    // Waits for a callback under way (callbacks never wait); none starts after this.
    LetGoOfReceiver();
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (!m_Socket.IsValid() || m_bLetGoWhenWritten) {
        return;
    }
    m_bRefusesOutput = true;
    if (!IsServedLocked() || CSocketLoop::Shared().IsLoopThread()) {
        // The loop, or the one thread that holds a socket no loop serves (a
        // failed hand-over's FatalError), sends what the socket takes at once;
        // a descriptor that lives on in another process sends nothing more.
        if (IsServedLocked() || !bHandleOnly) {
            SendWhatGoesBeforeClose();
        }
        CloseDescriptorLocked(bHandleOnly);
        if (!IsServedLocked()) {
            m_ePhase = EPhase::Closed;
        }
        LookLocked();
        return;
    }
    // The loop closes it (it may be polling the descriptor now), after
    // sending what the socket takes at once; nothing counts as queued.
    m_ePhase = EPhase::CloseAsked;
    m_bCloseHandleOnly = bHandleOnly;
    ResetPending();
    LookLocked();
    CSocketLoop::Shared().Wake();
}

void CClientSocket::CSocketData::DropOutput()
{
    std::vector<SChunk> dropped;
    CMutexLock outboxLocker(m_OutboxLock);
    dropped.swap(m_Outbox);
    DropOutboxLocked();
    ++m_iDiscards;
    // The loop reckons again what its message begun leaves.
    ResetPending();
    outboxLocker.Unlock();
    // The chunks are freed outside the lock.
}

size_t CClientSocket::CSocketData::GetBytesAvailable()
{
    return m_nReceivedLeft.load();
}

bool CClientSocket::CSocketData::IsPeerAtEnd()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (!m_Socket.IsValid() || m_ePhase == EPhase::CloseAsked || m_ePeerEnd == EPeerEnd::Kept) {
        return true;
    }
    if (m_nReceivedLeft.load() != 0) {
        return false;
    }
    // A peek: the end may not have been seen by the loop yet.
    return m_ePeerEnd != EPeerEnd::Open || m_Socket.IsAtEnd();
}

std::string CClientSocket::CSocketData::GetPeerName()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_Socket.IsValid() ? m_Socket.GetPeerName() : std::string();
}

QvPlatform::SocketHandle CClientSocket::CSocketData::GetHandle()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_ePhase == EPhase::CloseAsked ? QvPlatform::InvalidSocketHandle : m_Socket.Get();
}

std::string CClientSocket::CSocketData::GetConnectionText()
{
    CMutexLock textLocker(m_TextLock);
    return m_sConnectionText;
}

void CClientSocket::CSocketData::SetConnectionText(const char* pText)
{
    CMutexLock textLocker(m_TextLock);
    m_sConnectionText = pText != nullptr ? pText : "";
}

void CClientSocket::CSocketData::SetCallbacks(IClientSocketCallbacks* pCallbacks)
{
    m_pCallbacks.store(pCallbacks);
}

// ---------------------------------------------------------------------------
// CClientSocket

CClientSocket::CClientSocket(QvPlatform::CSocket socket, const char* pConnectionText,
                             IClientSocketCallbacks* pCallbacks)
{
    const char* pFailure = nullptr;
    if (!socket.SetNoDelay()) {
        pFailure = "Error setting iSocket option to disable nagle algorithm.";
    } else if (!socket.SetKeepAlive(kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds)) {
        pFailure = "Error setting iSocket keep alive option.";
    }
    if (pFailure != nullptr) {
        QV_REPORT_ERROR("(-1) != result", "QvOrvane::CClientSocket::CClientSocket", nullptr, pFailure, 1);
        return;  // the socket closes here
    }
    m_pSocketData = std::make_shared<CSocketData>(this, std::move(socket), pCallbacks, pConnectionText);
}

CClientSocket::~CClientSocket()
{
    try {
        Close();
    } catch (...) {
    }
    m_pSocketData.reset();
}

bool CClientSocket::StartThread()
{
    return m_pSocketData && m_pSocketData->Attach(m_pSocketData);
}

void CClientSocket::SetCallback(IClientSocketCallbacks* pCallback)
{
    if (pCallback == nullptr) {
        QV_SYSTEM_ERROR("pCallback != NULL", nullptr, "", -3);
    }
    if (m_pSocketData) {
        m_pSocketData->SetCallbacks(pCallback);
    }
}

void CClientSocket::SetConnectionName(const char* pConnectionText)
{
    if (m_pSocketData) {
        m_pSocketData->SetConnectionText(pConnectionText);
    }
}

size_t CClientSocket::GetBytesAvailable()
{
    return m_pSocketData ? m_pSocketData->GetBytesAvailable() : 0;
}

bool CClientSocket::Read(char* pBuffer, size_t size, size_t& read)
{
    read = 0;
    return m_pSocketData && m_pSocketData->Read(pBuffer, size, read);
}

bool CClientSocket::WriteBlock(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written)
{
    return Write(pBuffer1, size1, pBuffer2, size2, written) == EWriteResult::Done;
}

CClientSocket::EWriteResult CClientSocket::Write(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2,
                                                 size_t& written)
{
    written = 0;
    if (!m_pSocketData) {
        return EWriteResult::Failed;
    }
    if (size1 > SIZE_MAX - size2) {
        QV_REPORT_ERROR("iBufferSize1 <= SIZE_MAX - iBufferSize2", "QvOrvane::CClientSocket::WriteBlock", nullptr,
                        "data exceeds maximum possible size", 1);
        return EWriteResult::Failed;
    }
    written = 0;
    if (size1 + size2 == 0) {
        return EWriteResult::Done;
    }
    std::string chunk;
    try {
        chunk.reserve(size1 + size2);
        chunk.append(pBuffer1 != nullptr ? pBuffer1 : "", pBuffer1 != nullptr ? size1 : 0);
        chunk.append(pBuffer2 != nullptr ? pBuffer2 : "", pBuffer2 != nullptr ? size2 : 0);
    } catch (const std::bad_alloc&) {
        return EWriteResult::NoMemory;
    }
    const EWriteResult result = Hand(std::move(chunk));
    written = result == EWriteResult::Done ? size1 + size2 : 0;
    return result;
}

CClientSocket::EWriteResult CClientSocket::Hand(std::vector<std::string> chunks, bool bStream)
{
    return m_pSocketData ? m_pSocketData->Hand(chunks.data(), chunks.size(), bStream, nullptr) : EWriteResult::Failed;
}

CClientSocket::EWriteResult CClientSocket::Hand(std::string chunk, bool bStream)
{
    return m_pSocketData ? m_pSocketData->Hand(&chunk, 1, bStream, nullptr) : EWriteResult::Failed;
}

CClientSocket::EWriteResult CClientSocket::Hand(std::string* pChunks, size_t count, bool bStream, std::string* pSpare)
{
    return m_pSocketData ? m_pSocketData->Hand(pChunks, count, bStream, pSpare) : EWriteResult::Failed;
}

bool CClientSocket::IsOutputBlocked()
{
    return m_pSocketData && m_pSocketData->m_bOutputBlocked.load() && m_pSocketData->PendingBytes() > 0;
}

size_t CClientSocket::GetPendingOutput()
{
    return m_pSocketData ? m_pSocketData->PendingBytes() : 0;
}

bool CClientSocket::IsPeerAtEnd()
{
    return !m_pSocketData || m_pSocketData->IsPeerAtEnd();
}

void CClientSocket::DiscardPendingOutput()
{
    if (m_pSocketData) {
        m_pSocketData->DropOutput();
    }
}

void CClientSocket::RequestDrainNotice()
{
    if (m_pSocketData) {
        m_pSocketData->RequestDrainNotice();
    }
}

void CClientSocket::ReportDrainsOnlyWhenWanted()
{
    if (m_pSocketData) {
        m_pSocketData->m_bDrainsWhenWanted.store(true);
    }
}

void CClientSocket::WantDrainNotice()
{
    if (m_pSocketData) {
        m_pSocketData->WantDrainNotice();
    }
}

void CClientSocket::CloseWhenWritten()
{
    if (m_pSocketData) {
        m_pSocketData->CloseWhenWritten();
    }
}

void CClientSocket::CloseWhenWrittenAndLetGo()
{
    if (m_pSocketData) {
        m_pSocketData->CloseWhenWrittenAndLetGo(m_pSocketData);
    }
}

void CClientSocket::ContinueReceiving()
{
    if (m_pSocketData) {
        m_pSocketData->ContinueReceiving();
    }
}

std::string CClientSocket::GetPeerName()
{
    const std::string name = m_pSocketData ? m_pSocketData->GetPeerName() : std::string();
    return name.empty() ? "unknown" : name;
}

QvPlatform::SocketHandle CClientSocket::GetSocket()
{
    return m_pSocketData ? m_pSocketData->GetHandle() : QvPlatform::InvalidSocketHandle;
}

void CClientSocket::ShutdownConnection()
{
    if (m_pSocketData) {
        m_pSocketData->ShutdownConnection();
    }
}

void CClientSocket::StopThread()
{
    if (m_pSocketData) {
        m_pSocketData->StopThread();
    }
}

void CClientSocket::Close()
{
    CloseSocketData(false);
}

void CClientSocket::CloseWithoutShutdown()
{
    CloseSocketData(true);
}

void CClientSocket::CloseSocketData(bool bHandleOnly)
{
    if (m_pSocketData) {
        m_pSocketData->Close(bHandleOnly);
    }
}

}  // namespace QvOrvane
