#include "RemoteCommon/QvClientSocket.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "Platform/QvPlatformEvent.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvSystemError.h"
#include "QvThread.h"
#include "QvThreadPool.h"
#include "RemoteCommon/QvSocketPair.h"

namespace QvOrvane {

namespace {

constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 3;
constexpr int32_t kWorkerPriority = 15;
// Slice of the waits that can only be ended by another thread, so that each
// one re-checks whether the connection still stands.
constexpr int kWaitSliceMs = 500;
// How long Close waits for the worker before it reports it as a straggler.
constexpr uint32_t kWorkerEndMs = 10000;
// What a reader's own wait receives at once (the worker counts, and the
// reader then receives, everything that waits).
constexpr size_t kReaderReceiveSize = 16384;
// How many of them the acceptance check of EndReaderWait is shown.
constexpr size_t kReaderAcceptSize = 16;
// The byte that wakes a worker's wait; read by whoever sees it first.
constexpr char kWakeByte = 'W';

}  // namespace

class CClientSocket::CSocketData {
public:
    CSocketData(CClientSocket* pOwner, QvPlatform::CSocket socket, IClientSocketCallbacks* pCallbacks,
                const char* pName, const char* pConnectionText)
        : m_pOwner(pOwner),
          m_pCallbacks(pCallbacks),
          m_Socket(std::move(socket)),
          m_bControlPairMade(m_ControlPair.Create()),
          m_Finished(true, false),
          m_sName(pName != nullptr ? pName : ""),
          m_sConnectionText(pConnectionText != nullptr ? pConnectionText : "")
    {
    }

    // Waits until bytes are counted (true), writing queued output meanwhile.
    bool WaitForBytes(bool bWorker);
    // A reader's wait for data (WaitForData): true when bytes are counted.
    bool WaitForData() { return WaitForBytes(false); }
    // The worker's: also publishes the count as a new report ("consumed" cleared).
    bool WaitForReport() { return WaitForBytes(true); }
    bool Read(char* pBuffer, size_t size, size_t& read);
    EWriteResult WriteBlock(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written);
    // Writes what the socket takes of the queue; false when a send fails.
    // bDrained: this call emptied a queue that held bytes.
    bool FlushOutput(bool& bDrained);
    // A wake-up for the worker's wait, unless one is pending.
    void WakeLocked() QV_REQUIRES(m_SocketLock);
    void CloseWhenWritten();
    // True when this call closed the socket.
    bool Close(bool bHandleOnly);
    void CloseAndNotify();
    // Queued bytes of a closed connection are dropped (not under the socket lock).
    void DropOutput();
    // A failed read: closes with a notice, on the worker's thread when one runs.
    void FailRead();
    bool IsOpen();
    // Waits until the reader is done with the reported data, the socket
    // closes or a stop is asked for; or, with reader waits, until the data is
    // read and the reader has not come to wait within a slice.
    // False when the connection failed (and was closed).
    bool WaitUntilConsumed();
    // True when the watch went to the reader: the caller then defers the worker's wake-up.
    bool HandToReader();
    // The deferred wake-up: the worker watches again unless a reader waits.
    void WakeWorker();
    uint32_t BeginReaderWait(QvPlatform::SocketHandle* pHandles, uint32_t capacity);
    // True when the watch stays with the reader (nothing turned readable).
    bool EndReaderWait(bool bReadable, const std::function<bool(const char*, size_t)>& accept);
    bool NotifyDataAvailable() QV_REQUIRES(m_CallbackLock);
    // Runs a callback other than the data report (under the callback lock).
    void NotifyOutputDrained();
    bool AskKeepAfterPeerFinished();
    // A drain that a reader's wait wrote is still to be reported (cleared).
    bool TakeDrainUnreported()
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        return std::exchange(m_bDrainUnreported, false);
    }
    void NotifyClosed(IClientSocketCallbacks* pCallbacks, CClientSocket* pOwner);
    // The calling thread is inside a callback of this socket.
    bool IsInCallback() const { return m_iCallbackThread.load() == CThread::GetCurrentThreadId(); }
    std::string GetConnectionText();
    void SetConnectionText(const char* pText);

    CCritSection m_CallbackLock;
    CClientSocket* m_pOwner QV_GUARDED_BY(m_CallbackLock);               // null after close
    IClientSocketCallbacks* m_pCallbacks QV_GUARDED_BY(m_CallbackLock);  // null after close
    std::atomic<uint32_t> m_iCallbackThread{0};                          // thread running a callback, 0 for none
    CCritSection m_SocketLock;
    QvPlatform::CSocket m_Socket QV_GUARDED_BY(m_SocketLock);    // invalid after close
    uint32_t m_iBytesAvailable QV_GUARDED_BY(m_SocketLock) = 0;  // counted, not read yet
    // Bytes a reader's wait received, the front of the counted ones: [start, end).
    std::unique_ptr<char[]> m_pReceived QV_GUARDED_BY(m_SocketLock);
    size_t m_iReceivedStart QV_GUARDED_BY(m_SocketLock) = 0;
    size_t m_iReceivedEnd QV_GUARDED_BY(m_SocketLock) = 0;
    uint32_t m_nSendsInFlight QV_GUARDED_BY(m_SocketLock) = 0;             // sends and reader waits
    QvPlatform::CSocket m_ClosedWhileSending QV_GUARDED_BY(m_SocketLock);  // freed by the last of them
    bool m_bReaderWaitEnabled QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bWorkerParked QV_GUARDED_BY(m_SocketLock) = false;  // in WaitUntilConsumed
    // All reported bytes are read: the parked worker leaves the watch to the reader.
    bool m_bHandedToReader QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bReaderWaiting QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bConsumed QV_GUARDED_BY(m_SocketLock) = true;       // the reader is done with the last report
    bool m_bWakePending QV_GUARDED_BY(m_SocketLock) = false;   // a wake byte is in the pair
    bool m_bPeerFinished QV_GUARDED_BY(m_SocketLock) = false;  // half-closed, kept for writing
    bool m_bCloseWhenWritten QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bDrainUnreported QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bReadFailed QV_GUARDED_BY(m_SocketLock) = false;    // the worker closes and notifies
    bool m_bShutDownHere QV_GUARDED_BY(m_SocketLock) = false;  // its end is no half-close of the peer
    CCritSection m_OutputLock;
    std::string m_sOutput QV_GUARDED_BY(m_OutputLock);  // queued bytes from m_iOutputStart on
    size_t m_iOutputStart QV_GUARDED_BY(m_OutputLock) = 0;
    std::atomic<size_t> m_nPendingOutput{0};  // written under the output lock, read anywhere
    CSocketPair m_ControlPair;                // wakes the worker
    const bool m_bControlPairMade;            // without the pair no wait could be woken
    CCritSection m_ThreadLock;
    CThread* m_pThread QV_GUARDED_BY(m_ThreadLock) = nullptr;  // the running worker
    std::atomic<bool> m_bStopRequested{false};                 // StopThread was called
    CQvEvent m_Finished;                                       // manual reset; set when the worker ends
    const std::string m_sName;                                 // short owner name ("TcpIp" for raw sockets)

private:
    std::mutex m_TextLock;
    std::string m_sConnectionText;  // GUARDED_BY(m_TextLock); used in reports
};

class CClientSocket::CWaitForDataObject : public CThreadRunObject {
public:
    explicit CWaitForDataObject(std::shared_ptr<CSocketData> pData) : m_pData(std::move(pData)) {}
    void Run() override;

private:
    std::shared_ptr<CSocketData> m_pData;  // keeps the state alive while the worker runs
};

// ---------------------------------------------------------------------------
// Deferred wake-ups of parked workers

namespace {

// The sockets whose reader (this thread) read all reported bytes: their
// workers are woken before this thread blocks, unless it waits on one of
// them itself first. A thread that ends wakes them too.
class CDeferredWakes {
public:
    ~CDeferredWakes() { WakeAll(); }
    void Add(std::shared_ptr<CClientSocket::CSocketData> pData)
    {
        if (std::find(m_aSockets.begin(), m_aSockets.end(), pData) == m_aSockets.end()) {
            m_aSockets.push_back(std::move(pData));
        }
        QvPlatform::CPlatformEvent::SetThreadWaitHook(&CDeferredWakes::WakeAllOfThisThread);
    }
    void Remove(const CClientSocket::CSocketData* pData)
    {
        m_aSockets.erase(std::remove_if(m_aSockets.begin(), m_aSockets.end(),
                                        [pData](const auto& pEntry) { return pEntry.get() == pData; }),
                         m_aSockets.end());
    }
    void WakeAll();
    static void WakeAllOfThisThread();

private:
    std::vector<std::shared_ptr<CClientSocket::CSocketData>> m_aSockets;
};

thread_local CDeferredWakes t_DeferredWakes;

}  // namespace

// ---------------------------------------------------------------------------
// CSocketData

bool CClientSocket::CSocketData::WaitForBytes(bool bWorker)
{
    for (;;) {
        if (bWorker && TakeDrainUnreported()) {
            NotifyOutputDrained();
        }
        QvPlatform::SPollEntry entries[2];
        {
            CCritSectionLocker socketLocker(&m_SocketLock);
            if (!m_Socket.IsValid() || m_ControlPair.GetReceiveSocket() == QvPlatform::InvalidSocketHandle ||
                (bWorker && m_bStopRequested.load())) {
                return false;
            }
            if (m_iBytesAvailable > 0) {
                if (bWorker) {
                    m_bConsumed = false;
                }
                return true;
            }
            if (bWorker && (m_bReadFailed || (m_bCloseWhenWritten && m_nPendingOutput.load() == 0))) {
                socketLocker.Unlock();
                CloseAndNotify();
                return false;
            }
            entries[0].handle = m_Socket.Get();
            entries[0].bWantRead = !(bWorker && m_bPeerFinished);
            entries[0].bWantWrite = m_nPendingOutput.load() > 0;
            entries[1].handle = m_ControlPair.GetReceiveSocket();
        }
        const int result = QvPlatform::PollSockets(entries, 2, kWaitSliceMs);
        if (result < 0) {
            CloseAndNotify();
            return false;
        }
        if (result == 0) {
            continue;
        }
        if (entries[1].bReadable) {
            CCritSectionLocker socketLocker(&m_SocketLock);
            // An abort byte stays unread, so that every later wait ends too.
            if (!m_Socket.IsValid() || m_bStopRequested.load()) {
                return false;
            }
            char byte = 0;
            if (QvPlatform::ReceiveByteWaitingOn(m_ControlPair.GetReceiveSocket(), byte) && byte != kWakeByte) {
                m_ControlPair.SendControl(byte);
                return false;
            }
            m_bWakePending = false;
        }
        if (entries[0].bWritable) {
            bool bDrained = false;
            if (!FlushOutput(bDrained)) {
                CloseAndNotify();
                return false;
            }
            if (bDrained && bWorker) {
                NotifyOutputDrained();
            } else if (bDrained) {
                // Left to the worker: a reader may hold its receiver's locks.
                CCritSectionLocker socketLocker(&m_SocketLock);
                m_bDrainUnreported = true;
                WakeLocked();
            }
        }
        bool bAsk = false;
        if (!entries[0].bReadable) {
            if (entries[0].bBroken) {
                CloseAndNotify();
                return false;
            }
            continue;
        }
        {
            CCritSectionLocker socketLocker(&m_SocketLock);
            if (!m_Socket.IsValid()) {
                return false;
            }
            uint32_t count = 0;
            if (m_Socket.GetBytesAvailable(count) && count > 0) {
                m_iBytesAvailable = count;
                if (bWorker) {
                    m_bConsumed = false;
                }
                return true;
            }
            if (!m_Socket.IsAtEnd()) {
                continue;  // a reader's own wait took the bytes meanwhile
            }
            bAsk = bWorker && !m_bShutDownHere && !entries[0].bBroken;
        }
        // Readable without bytes: the peer ended its side (or the connection failed).
        if (bAsk && AskKeepAfterPeerFinished()) {
            CCritSectionLocker socketLocker(&m_SocketLock);
            m_bPeerFinished = true;
            continue;
        }
        CloseAndNotify();
        return false;
    }
}

bool CClientSocket::CSocketData::Read(char* pBuffer, size_t size, size_t& read)
{
    read = 0;
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (m_iBytesAvailable == 0 || size == 0) {
        return true;
    }
    if (m_iReceivedStart < m_iReceivedEnd) {
        read = std::min(size, m_iReceivedEnd - m_iReceivedStart);
        std::memcpy(pBuffer, m_pReceived.get() + m_iReceivedStart, read);
        m_iReceivedStart += read;
        m_iBytesAvailable -= static_cast<uint32_t>(std::min<size_t>(read, m_iBytesAvailable));
        return true;
    }
    const size_t wanted = std::min<size_t>({m_iBytesAvailable, size, 0x7fffffffu});
    const ssize_t result = m_Socket.Receive(pBuffer, wanted);
    if (result < 1) {
        socketLocker.Unlock();
        FailRead();
        return false;
    }
    read = static_cast<size_t>(result);
    m_iBytesAvailable -= static_cast<uint32_t>(std::min<size_t>(read, m_iBytesAvailable));
    return true;
}

CClientSocket::EWriteResult CClientSocket::CSocketData::WriteBlock(const char* pBuffer1, size_t size1,
                                                                   const char* pBuffer2, size_t size2, size_t& written)
{
    if (size1 == 0) {
        pBuffer1 = pBuffer2;
        size1 = size2;
        pBuffer2 = nullptr;
        size2 = 0;
    }
    const size_t total = size1 + size2;
    CCritSectionLocker outputLocker(&m_OutputLock);
    QvPlatform::SocketHandle handle = QvPlatform::InvalidSocketHandle;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_Socket.IsValid()) {
            return EWriteResult::Failed;
        }
        ++m_nSendsInFlight;
        handle = m_Socket.Get();
    }
    // The descriptor stays allocated while the send is in flight (Close
    // defers freeing it), so a concurrent close cannot redirect this send.
    size_t sent = 0;
    bool bFailed = false;
    while (m_iOutputStart == m_sOutput.size() && sent < total) {
        const char* pFirst = sent < size1 ? pBuffer1 + sent : pBuffer2 + (sent - size1);
        const size_t firstSize = sent < size1 ? size1 - sent : total - sent;
        const char* pSecond = sent < size1 ? pBuffer2 : nullptr;
        const size_t secondSize = sent < size1 ? size2 : 0;
        const ssize_t result = QvPlatform::SendGatherWaitingOn(handle, pFirst, firstSize, pSecond, secondSize);
        if (result < 0) {
            bFailed = !QvPlatform::WouldBlock();
            break;
        }
        sent += static_cast<size_t>(result);
    }
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (--m_nSendsInFlight == 0) {
        m_ClosedWhileSending.CloseWithoutShutdown();
    }
    if (bFailed || !m_Socket.IsValid()) {
        written = sent;
        return EWriteResult::Failed;
    }
    if (sent < total) {
        if (m_iOutputStart > 0) {
            m_sOutput.erase(0, m_iOutputStart);
            m_iOutputStart = 0;
        }
        const size_t queued = m_sOutput.size();
        try {
            if (sent < size1) {
                m_sOutput.append(pBuffer1 + sent, size1 - sent);
                m_sOutput.append(pBuffer2 != nullptr ? pBuffer2 : "", size2);
            } else {
                m_sOutput.append(pBuffer2 + (sent - size1), total - sent);
            }
        } catch (const std::bad_alloc&) {
            // Nothing of the rest is queued; the caller decides what the
            // connection's output becomes.
            m_sOutput.resize(queued);
            written = sent;
            return EWriteResult::NoMemory;
        }
        m_nPendingOutput.store(m_sOutput.size());
        WakeLocked();
    }
    written = total;
    return EWriteResult::Done;
}

bool CClientSocket::CSocketData::FlushOutput(bool& bDrained)
{
    bDrained = false;
    CCritSectionLocker outputLocker(&m_OutputLock);
    if (m_iOutputStart == m_sOutput.size()) {
        return true;
    }
    QvPlatform::SocketHandle handle = QvPlatform::InvalidSocketHandle;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_Socket.IsValid()) {
            return false;
        }
        ++m_nSendsInFlight;
        handle = m_Socket.Get();
    }
    bool bFailed = false;
    while (m_iOutputStart < m_sOutput.size()) {
        const ssize_t result = QvPlatform::SendGatherWaitingOn(handle, m_sOutput.data() + m_iOutputStart,
                                                               m_sOutput.size() - m_iOutputStart, nullptr, 0);
        if (result < 0) {
            bFailed = !QvPlatform::WouldBlock();
            break;
        }
        m_iOutputStart += static_cast<size_t>(result);
    }
    if (m_iOutputStart == m_sOutput.size()) {
        std::string().swap(m_sOutput);
        m_iOutputStart = 0;
        bDrained = true;
    }
    m_nPendingOutput.store(m_sOutput.size() - m_iOutputStart);
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (--m_nSendsInFlight == 0) {
        m_ClosedWhileSending.CloseWithoutShutdown();
    }
    return !bFailed && m_Socket.IsValid();
}

void CClientSocket::CSocketData::WakeLocked()
{
    if (!m_bWakePending) {
        m_bWakePending = m_ControlPair.SendControl(kWakeByte);
    }
}

void CClientSocket::CSocketData::CloseWhenWritten()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    m_bCloseWhenWritten = true;
    WakeLocked();
}

bool CClientSocket::CSocketData::Close(bool bHandleOnly)
{
    {
        CCritSectionLocker callbackLocker(&m_CallbackLock);
        m_pOwner = nullptr;
        m_pCallbacks = nullptr;
    }
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (!m_Socket.IsValid()) {
        return false;
    }
    m_ControlPair.SendControl(ControlByte_Abort);
    m_bConsumed = true;
    m_iBytesAvailable = 0;
    m_iReceivedStart = m_iReceivedEnd = 0;
    if (m_nSendsInFlight > 0) {
        if (!bHandleOnly) {
            m_Socket.Shutdown();  // ends a reader's wait
        }
        m_ClosedWhileSending = std::move(m_Socket);
    } else if (bHandleOnly) {
        m_Socket.CloseWithoutShutdown();
    } else {
        m_Socket.Close();
    }
    return true;
}

void CClientSocket::CSocketData::FailRead()
{
    bool bWorker = false;
    {
        CCritSectionLocker threadLocker(&m_ThreadLock);
        bWorker = m_pThread != nullptr;
    }
    // A reader outside the callbacks may hold locks of its receiver that a
    // callback takes: the worker closes and notifies on its own thread.
    if (!bWorker || IsInCallback()) {
        CloseAndNotify();
        return;
    }
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (m_Socket.IsValid()) {
        m_bReadFailed = true;
        m_bShutDownHere = true;
        m_Socket.Shutdown();
        WakeLocked();
    }
}

void CClientSocket::CSocketData::DropOutput()
{
    // The lock is held at most for a send that does not wait.
    CCritSectionLocker outputLocker(&m_OutputLock);
    std::string().swap(m_sOutput);
    m_iOutputStart = 0;
    m_nPendingOutput.store(0);
}

void CClientSocket::CSocketData::CloseAndNotify()
{
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    CCritSectionLocker socketLocker(&m_SocketLock);
    CClientSocket* pOwner = m_pOwner;
    IClientSocketCallbacks* pCallbacks = m_pCallbacks;
    const bool bClosed = Close(false);
    socketLocker.Unlock();
    DropOutput();
    if (bClosed && pCallbacks != nullptr) {
        NotifyClosed(pCallbacks, pOwner);
    }
}

bool CClientSocket::CSocketData::IsOpen()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_Socket.IsValid();
}

bool CClientSocket::CSocketData::WaitUntilConsumed()
{
    bool bResult = true;
    for (bool bFirst = true;; bFirst = false) {
        if (TakeDrainUnreported()) {
            NotifyOutputDrained();
        }
        // The wake-up pair first; the socket only while output is queued.
        QvPlatform::SPollEntry entries[2];
        size_t count = 1;
        {
            CCritSectionLocker socketLocker(&m_SocketLock);
            if (bFirst) {
                m_bWorkerParked = true;
            }
            if (m_bConsumed || m_bStopRequested.load() || !m_Socket.IsValid() || m_bReadFailed ||
                (m_bCloseWhenWritten && m_nPendingOutput.load() == 0)) {
                break;
            }
            entries[0].handle = m_ControlPair.GetReceiveSocket();
            if (m_nPendingOutput.load() > 0) {
                entries[1].handle = m_Socket.Get();
                entries[1].bWantRead = false;
                entries[1].bWantWrite = true;
                count = 2;
            }
        }
        const int result = QvPlatform::PollSockets(entries, count, kWaitSliceMs);
        if (result < 0) {
            bResult = false;
            break;
        }
        if (result == 0) {
            CCritSectionLocker socketLocker(&m_SocketLock);
            // With the watch handed over, the reader is busy elsewhere unless it waits.
            if (m_bHandedToReader && !m_bReaderWaiting) {
                break;
            }
            continue;
        }
        if (entries[0].bReadable) {
            CCritSectionLocker socketLocker(&m_SocketLock);
            // An abort byte stays unread, so that every later wait ends too.
            if (!m_Socket.IsValid() || m_bStopRequested.load()) {
                break;
            }
            char byte = 0;
            if (QvPlatform::ReceiveByteWaitingOn(m_ControlPair.GetReceiveSocket(), byte) && byte != kWakeByte) {
                m_ControlPair.SendControl(byte);
                break;
            }
            m_bWakePending = false;
        }
        if (count == 2 && (entries[1].bWritable || entries[1].bBroken)) {
            bool bDrained = false;
            if (entries[1].bBroken || !FlushOutput(bDrained)) {
                bResult = false;
                break;
            }
            if (bDrained) {
                NotifyOutputDrained();
            }
        }
    }
    // From here the worker watches: a reader's wait that is still on ends as one without new bytes.
    CCritSectionLocker socketLocker(&m_SocketLock);
    m_bWorkerParked = false;
    m_bHandedToReader = false;
    return bResult;
}

bool CClientSocket::CSocketData::HandToReader()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    // Only a worker parked after its report can leave the watch: one that
    // watches already would see the reader's bytes gone and take it for the end.
    if (m_bReaderWaitEnabled && m_bWorkerParked && m_Socket.IsValid() && !m_bStopRequested.load() &&
        m_iBytesAvailable == 0) {
        m_bHandedToReader = true;
        return true;
    }
    return false;
}

void CClientSocket::CSocketData::WakeWorker()
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_bReaderWaiting || !m_bHandedToReader) {
            return;
        }
        m_bHandedToReader = false;
        m_bConsumed = true;
        WakeLocked();
    }
}

uint32_t CClientSocket::CSocketData::BeginReaderWait(QvPlatform::SocketHandle* pHandles, uint32_t capacity)
{
    t_DeferredWakes.Remove(this);
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (capacity < 2 || !m_bHandedToReader || m_bReaderWaiting || !m_Socket.IsValid() || m_iBytesAvailable > 0 ||
        m_bPeerFinished || m_bStopRequested.load() ||
        m_ControlPair.GetReceiveSocket() == QvPlatform::InvalidSocketHandle) {
        return 0;
    }
    m_bReaderWaiting = true;
    // Counted as a send in flight: a close meanwhile keeps the descriptor
    // allocated (and shuts it down, which ends the wait) until the wait ends.
    ++m_nSendsInFlight;
    pHandles[0] = m_Socket.Get();
    pHandles[1] = m_ControlPair.GetReceiveSocket();
    return 2;
}

bool CClientSocket::CSocketData::EndReaderWait(bool bReadable, const std::function<bool(const char*, size_t)>& accept)
{
    char first[kReaderAcceptSize];
    size_t firstCount = 0;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_bReaderWaiting) {
            return false;
        }
        m_bReaderWaiting = false;
        if (--m_nSendsInFlight == 0) {
            m_ClosedWhileSending.CloseWithoutShutdown();
        }
        if (!m_bHandedToReader) {
            return false;
        }
        // Nothing of this socket's: the reader keeps the watch, as after a
        // read of all reported bytes, until it blocks elsewhere.
        if (!bReadable && m_Socket.IsValid() && !m_bStopRequested.load()) {
            return true;
        }
        if (bReadable && m_Socket.IsValid()) {
            // Received at once: the reads that follow need no system call.
            if (!m_pReceived) {
                m_pReceived = std::make_unique<char[]>(kReaderReceiveSize);
            }
            const ssize_t received = m_Socket.ReceiveWaiting(m_pReceived.get(), kReaderReceiveSize);
            if (received > 0) {
                m_iReceivedStart = 0;
                m_iReceivedEnd = static_cast<size_t>(received);
                m_iBytesAvailable = static_cast<uint32_t>(received);
                firstCount = std::min(m_iReceivedEnd, sizeof first);
                std::memcpy(first, m_pReceived.get(), firstCount);
            }
        }
        // New bytes are reported here; a readable descriptor with nothing new
        // (a wake-up byte, the end of the connection) goes back to the
        // worker, and so do refused bytes: they stay counted, so the worker
        // reports them at once.
        m_bHandedToReader = false;
    }
    // Asked without the socket lock: the receiver's locks come first.
    if (firstCount == 0 || (accept && !accept(first, firstCount))) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        m_bConsumed = true;
        WakeLocked();
        return false;
    }
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    if (m_pCallbacks == nullptr) {
        return false;
    }
    if (!NotifyDataAvailable()) {
        callbackLocker.Unlock();
        CloseAndNotify();
    }
    return false;
}

namespace {

// Marks the calling thread as the one running a callback, for as long as it
// runs (also when it throws), and restores the mark it found.
class CCallbackMark {
public:
    explicit CCallbackMark(std::atomic<uint32_t>& thread)
        : m_Thread(thread), m_iPrevious(thread.exchange(CThread::GetCurrentThreadId()))
    {
    }
    ~CCallbackMark() { m_Thread.store(m_iPrevious); }
    CCallbackMark(const CCallbackMark&) = delete;
    CCallbackMark& operator=(const CCallbackMark&) = delete;

private:
    std::atomic<uint32_t>& m_Thread;
    const uint32_t m_iPrevious;
};

}  // namespace

bool CClientSocket::CSocketData::NotifyDataAvailable()
{
    // Called under the callback lock with callbacks set.
    const CCallbackMark mark(m_iCallbackThread);
    return m_pCallbacks->OnDataAvailable(m_pOwner);
}

void CClientSocket::CSocketData::NotifyOutputDrained()
{
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    if (m_pCallbacks == nullptr) {
        return;
    }
    const CCallbackMark mark(m_iCallbackThread);
    m_pCallbacks->OnOutputDrained(m_pOwner);
}

bool CClientSocket::CSocketData::AskKeepAfterPeerFinished()
{
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    if (m_pCallbacks == nullptr) {
        return false;
    }
    const CCallbackMark mark(m_iCallbackThread);
    return m_pCallbacks->OnPeerFinished(m_pOwner);
}

void CClientSocket::CSocketData::NotifyClosed(IClientSocketCallbacks* pCallbacks, CClientSocket* pOwner)
{
    const CCallbackMark mark(m_iCallbackThread);
    pCallbacks->OnConnectionClosed(pOwner);
}

std::string CClientSocket::CSocketData::GetConnectionText()
{
    std::lock_guard<std::mutex> guard(m_TextLock);
    return m_sConnectionText;
}

void CClientSocket::CSocketData::SetConnectionText(const char* pText)
{
    std::lock_guard<std::mutex> guard(m_TextLock);
    m_sConnectionText = pText != nullptr ? pText : "";
}

// ---------------------------------------------------------------------------
// The worker

void CClientSocket::CWaitForDataObject::Run()
{
    CSocketData& data = *m_pData;
    try {
        for (;;) {
            // Publishing the count clears "consumed" in the same step (see the header).
            if (!data.WaitForReport()) {
                break;
            }
            CCritSectionLocker callbackLocker(&data.m_CallbackLock);
            if (data.m_pCallbacks == nullptr) {
                break;
            }
            if (!data.NotifyDataAvailable()) {
                callbackLocker.Unlock();
                data.CloseAndNotify();
                break;
            }
            callbackLocker.Unlock();
            if (!data.WaitUntilConsumed()) {
                data.CloseAndNotify();
                break;
            }
        }
    } catch (...) {
        try {
            const std::string message =
                "TCP/IP thread for " + data.GetConnectionText() + " connection failed with unhandled exception.";
            QV_REPORT_ERROR(nullptr, "QvOrvane::CClientSocket::CWaitForDataObject::Run", nullptr, message.c_str(), 1);
            data.CloseAndNotify();
        } catch (...) {
        }
    }
    data.m_Finished.Set();
    CCritSectionLocker threadLocker(&data.m_ThreadLock);
    data.m_pThread = nullptr;
}

void CDeferredWakes::WakeAll()
{
    // Taken out first: a wake-up may end a socket's last reference.
    std::vector<std::shared_ptr<CClientSocket::CSocketData>> sockets;
    sockets.swap(m_aSockets);
    for (const auto& pData : sockets) {
        pData->WakeWorker();
    }
}

void CDeferredWakes::WakeAllOfThisThread()
{
    t_DeferredWakes.WakeAll();
}

// ---------------------------------------------------------------------------
// CClientSocket

CClientSocket::CClientSocket(QvPlatform::CSocket socket, const char* pConnectionText, const char* pName,
                             IClientSocketCallbacks* pCallbacks)
    : m_pSocketData(std::make_shared<CSocketData>(this, std::move(socket), pCallbacks, pName, pConnectionText))
{
    const char* pCondition = "(-1) != result";
    const char* pFailure = nullptr;
    if (!m_pSocketData->m_bControlPairMade) {
        pCondition = "m_ControlPair.Create()";
        pFailure = "Error creating the wake-up socket pair of the connection.";
    } else if (!m_pSocketData->m_Socket.SetNoDelay()) {
        pFailure = "Error setting iSocket option to disable nagle algorithm.";
    } else if (!m_pSocketData->m_Socket.SetKeepAlive(kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds)) {
        pFailure = "Error setting iSocket keep alive option.";
    }
    if (pFailure != nullptr) {
        QV_REPORT_ERROR(pCondition, "QvOrvane::CClientSocket::CClientSocket", nullptr, pFailure, 1);
        m_pSocketData.reset();  // closes the socket
    }
}

CClientSocket::~CClientSocket()
{
    try {
        Close();
    } catch (...) {
    }
    m_pSocketData.reset();
}

bool CClientSocket::StartThread(const char* pThreadName)
{
    if (!m_pSocketData) {
        return false;
    }
    CSocketData& data = *m_pSocketData;
    CCritSectionLocker threadLocker(&data.m_ThreadLock);
    if (data.m_pThread != nullptr) {
        return true;
    }
    data.m_Finished.Reset();
    data.m_pThread = CComponentShellThreadPool::AllocateAndStartThread(
        pThreadName, new CWaitForDataObject(m_pSocketData), nullptr, true, kWorkerPriority);
    if (data.m_pThread == nullptr) {
        data.m_Finished.Set();
        const std::string message = "Starting worker thread for " + data.GetConnectionText() + " connection failed.";
        QV_REPORT_ERROR("m_pSocketData->m_pThread != NULL", "QvOrvane::CClientSocket::StartThread", nullptr,
                        message.c_str(), -3);
        return false;
    }
    return true;
}

void CClientSocket::SetThreadName(const char* pThreadName)
{
    if (!m_pSocketData) {
        return;
    }
    CCritSectionLocker threadLocker(&m_pSocketData->m_ThreadLock);
    if (m_pSocketData->m_pThread != nullptr) {
        m_pSocketData->m_pThread->SetName(pThreadName);
    }
}

void CClientSocket::SetCallback(IClientSocketCallbacks* pCallback)
{
    if (pCallback == nullptr) {
        QV_SYSTEM_ERROR("pCallback != NULL", nullptr, "", -3);
    }
    if (!m_pSocketData) {
        return;
    }
    CCritSectionLocker callbackLocker(&m_pSocketData->m_CallbackLock);
    m_pSocketData->m_pCallbacks = pCallback;
}

void CClientSocket::SetConnectionName(const char* pConnectionText)
{
    if (m_pSocketData) {
        m_pSocketData->SetConnectionText(pConnectionText);
    }
}

size_t CClientSocket::GetBytesAvailable()
{
    if (!m_pSocketData) {
        return 0;
    }
    CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
    return m_pSocketData->m_iBytesAvailable;
}

// The operations that may run OnConnectionClosed hold their own reference to
// the socket data: the receiver may destroy this client socket in it.

bool CClientSocket::Read(char* pBuffer, size_t size, size_t& read)
{
    read = 0;
    const std::shared_ptr<CSocketData> pData = m_pSocketData;
    return pData && pData->Read(pBuffer, size, read);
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
    if (size1 + size2 == 0) {
        return EWriteResult::Done;
    }
    return m_pSocketData->WriteBlock(pBuffer1, size1, pBuffer2, size2, written);
}

size_t CClientSocket::GetPendingOutput()
{
    return m_pSocketData ? m_pSocketData->m_nPendingOutput.load() : 0;
}

bool CClientSocket::IsPeerAtEnd()
{
    if (!m_pSocketData) {
        return true;
    }
    CSocketData& data = *m_pSocketData;
    CCritSectionLocker socketLocker(&data.m_SocketLock);
    return !data.m_Socket.IsValid() || data.m_bPeerFinished || (data.m_iBytesAvailable == 0 && data.m_Socket.IsAtEnd());
}

void CClientSocket::DiscardPendingOutput()
{
    if (!m_pSocketData) {
        return;
    }
    m_pSocketData->DropOutput();
}

void CClientSocket::RequestDrainNotice()
{
    if (m_pSocketData) {
        CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
        m_pSocketData->m_bDrainUnreported = true;
        m_pSocketData->WakeLocked();
    }
}

void CClientSocket::CloseWhenWritten()
{
    if (m_pSocketData) {
        m_pSocketData->CloseWhenWritten();
    }
}

void CClientSocket::ContinueReceiving()
{
    if (!m_pSocketData) {
        return;
    }
    if (m_pSocketData->HandToReader()) {
        t_DeferredWakes.Add(m_pSocketData);
    } else {
        CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
        m_pSocketData->m_bConsumed = true;
        m_pSocketData->WakeLocked();
    }
}

void CClientSocket::EnableReaderWait()
{
    if (m_pSocketData) {
        CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
        m_pSocketData->m_bReaderWaitEnabled = true;
    }
}

uint32_t CClientSocket::BeginReaderWait(QvPlatform::SocketHandle* pHandles, uint32_t capacity)
{
    return m_pSocketData && pHandles != nullptr ? m_pSocketData->BeginReaderWait(pHandles, capacity) : 0;
}

void CClientSocket::EndReaderWait(bool bReadable, const std::function<bool(const char*, size_t)>& accept)
{
    const std::shared_ptr<CSocketData> pData = m_pSocketData;
    if (pData && pData->EndReaderWait(bReadable, accept)) {
        t_DeferredWakes.Add(pData);
    }
}

bool CClientSocket::WaitForData()
{
    const std::shared_ptr<CSocketData> pData = m_pSocketData;
    return pData && pData->WaitForData();
}

std::string CClientSocket::GetPeerName()
{
    std::string name;
    if (m_pSocketData) {
        CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
        if (m_pSocketData->m_Socket.IsValid()) {
            name = m_pSocketData->m_Socket.GetPeerName();
        }
    }
    return name.empty() ? "unknown" : name;
}

QvPlatform::SocketHandle CClientSocket::GetSocket()
{
    if (!m_pSocketData) {
        return QvPlatform::InvalidSocketHandle;
    }
    CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
    return m_pSocketData->m_Socket.Get();
}

void CClientSocket::ShutdownConnection()
{
    if (!m_pSocketData) {
        return;
    }
    CCritSectionLocker socketLocker(&m_pSocketData->m_SocketLock);
    if (m_pSocketData->m_Socket.IsValid()) {
        m_pSocketData->m_bShutDownHere = true;
        m_pSocketData->m_Socket.Shutdown();
    }
}

void CClientSocket::StopThread()
{
    if (!m_pSocketData) {
        return;
    }
    CSocketData& data = *m_pSocketData;
    CCritSectionLocker threadLocker(&data.m_ThreadLock);
    if (data.m_pThread != nullptr) {
        data.m_bStopRequested.store(true);
        CCritSectionLocker socketLocker(&data.m_SocketLock);
        data.m_ControlPair.SendControl(ControlByte_Abort);
        data.m_bConsumed = true;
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
    if (!m_pSocketData) {
        return;
    }
    CSocketData& data = *m_pSocketData;
    data.Close(bHandleOnly);
    data.DropOutput();
    CThread* pThread = nullptr;
    {
        CCritSectionLocker threadLocker(&data.m_ThreadLock);
        pThread = data.m_pThread;
    }
    // The worker and a callback (which may hold the callback lock the worker
    // needs next) never wait for the worker: it keeps the data alive itself.
    if (pThread == nullptr || CThread::GetCurrentPoolThread() == pThread || data.IsInCallback()) {
        return;
    }
    if (data.m_Finished.Wait(kWorkerEndMs) != CQvEvent::WaitResult_Signaled) {
        const std::string message = "TCP/IP thread for " + data.GetConnectionText() + " connection did not end.";
        QV_REPORT_ERROR("m_Finished.Wait() == WaitResult_Signaled", "QvOrvane::CClientSocket::Close", nullptr,
                        message.c_str(), 1);
    }
}

}  // namespace QvOrvane
