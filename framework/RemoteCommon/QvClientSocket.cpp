#include "RemoteCommon/QvClientSocket.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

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
    bool Transfer(const QvPlatform::SPollEntry& entry) override;
    void Dispatch() override;

    bool Attach(std::shared_ptr<CSocketData> pSelf);
    bool Read(char* pBuffer, size_t size, size_t& read);
    EWriteResult WriteBlock(const char* pBuffer1, size_t size1, const char* pBuffer2, size_t size2, size_t& written);
    void ContinueReceiving();
    void RequestDrainNotice();
    void CloseWhenWritten();
    void ShutdownConnection();
    void StopThread();
    // The owner's close: no notice.
    void Close(bool bHandleOnly);
    // Queued bytes are dropped.
    void DropOutput();
    size_t GetBytesAvailable();
    bool IsPeerAtEnd();
    std::string GetPeerName();
    QvPlatform::SocketHandle GetHandle();
    std::string GetConnectionText();
    void SetConnectionText(const char* pText);
    void SetCallbacks(IClientSocketCallbacks* pCallbacks);

    std::atomic<size_t> m_nPendingOutput{0};  // written under the output lock, read anywhere

private:
    // Closes the descriptor (under the output and the socket lock).
    void CloseDescriptorLocked(bool bHandleOnly) QV_REQUIRES(m_OutputLock, m_SocketLock);
    // Sends what the socket takes of the queue; false when a send fails.
    // bDrained: the queue held bytes and is empty now.
    bool FlushOutputLocked(bool& bDrained) QV_REQUIRES(m_OutputLock);
    // The loop's close with a notice, at once (inside Dispatch).
    void CloseAndNotify();
    void Wake();

    CCritSection m_CallbackLock;
    CClientSocket* m_pOwner QV_GUARDED_BY(m_CallbackLock);               // null after close
    IClientSocketCallbacks* m_pCallbacks QV_GUARDED_BY(m_CallbackLock);  // null after close
    CCritSection m_OutputLock;
    std::string m_sOutput QV_GUARDED_BY(m_OutputLock);  // queued bytes from m_iOutputStart on
    size_t m_iOutputStart QV_GUARDED_BY(m_OutputLock) = 0;
    CCritSection m_SocketLock;
    QvPlatform::CSocket m_Socket QV_GUARDED_BY(m_SocketLock);  // invalid once closed
    // The current batch: [start, end) of the receive buffer not read yet.
    std::unique_ptr<char[]> m_pReceived QV_GUARDED_BY(m_SocketLock);
    size_t m_iReceivedStart QV_GUARDED_BY(m_SocketLock) = 0;
    size_t m_iReceivedEnd QV_GUARDED_BY(m_SocketLock) = 0;
    bool m_bAttached QV_GUARDED_BY(m_SocketLock) = false;      // the loop serves it
    bool m_bLetGoAsked QV_GUARDED_BY(m_SocketLock) = false;    // StopThread
    bool m_bReported QV_GUARDED_BY(m_SocketLock) = false;      // batch reported, not continued
    bool m_bReportDue QV_GUARDED_BY(m_SocketLock) = false;     // batch to report
    bool m_bAtEnd QV_GUARDED_BY(m_SocketLock) = false;         // the peer ended its sending side
    bool m_bFinishDue QV_GUARDED_BY(m_SocketLock) = false;     // OnPeerFinished to ask
    bool m_bReadPolled QV_GUARDED_BY(m_SocketLock) = false;    // the loop's last poll watched for input
    bool m_bPeerFinished QV_GUARDED_BY(m_SocketLock) = false;  // half-closed, kept for writing
    bool m_bCloseWhenWritten QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bDrainDue QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bFailed QV_GUARDED_BY(m_SocketLock) = false;      // to close with a notice
    bool m_bCloseAsked QV_GUARDED_BY(m_SocketLock) = false;  // the owner's close, for the loop
    bool m_bCloseHandleOnly QV_GUARDED_BY(m_SocketLock) = false;
    bool m_bNoticeDue QV_GUARDED_BY(m_SocketLock) = false;  // closed by the loop; OnConnectionClosed to send
    CQvEvent m_LetGo;  // manual reset; set while the loop does not serve the socket

    std::mutex m_TextLock;
    std::string m_sConnectionText;  // GUARDED_BY(m_TextLock); used in reports
};

// ---------------------------------------------------------------------------
// CSocketData: the loop's side

ILoopMember::EPrepared CClientSocket::CSocketData::Prepare(QvPlatform::SPollEntry& entry)
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (m_bLetGoAsked || (!m_Socket.IsValid() && !m_bNoticeDue && !m_bCloseAsked)) {
        m_bAttached = false;
        m_bLetGoAsked = false;
        m_LetGo.Set();
        return EPrepared::Leave;
    }
    if (m_bCloseAsked || m_bFailed || m_bNoticeDue || (m_bCloseWhenWritten && m_nPendingOutput.load() == 0)) {
        return EPrepared::Ready;
    }
    entry.handle = m_Socket.Get();
    // Read on while a report is held, once its batch has been taken: the
    // next batch waits unreported, and continuing then needs no wake when
    // none has come.
    entry.bWantRead = !m_bReportDue && !m_bAtEnd && m_iReceivedStart == m_iReceivedEnd;
    m_bReadPolled = entry.bWantRead;
    entry.bWantWrite = m_nPendingOutput.load() > 0;
    const bool bDue = !m_bReported && (m_bReportDue || m_bFinishDue);
    return bDue || m_bDrainDue ? EPrepared::Ready : EPrepared::Wait;
}

bool CClientSocket::CSocketData::Transfer(const QvPlatform::SPollEntry& entry)
{
    CCritSectionLocker outputLocker(&m_OutputLock);
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (m_bCloseAsked) {
        m_bCloseAsked = false;
        CloseDescriptorLocked(m_bCloseHandleOnly);
        return true;
    }
    if (!m_Socket.IsValid()) {
        return false;
    }
    bool bEnded = m_bFailed;
    if (!bEnded && entry.bWritable) {
        bool bDrained = false;
        if (!FlushOutputLocked(bDrained)) {
            bEnded = true;
        } else if (bDrained) {
            m_bDrainDue = true;
        }
    }
    if (!bEnded && entry.bWantRead && (entry.bReadable || entry.bBroken)) {
        if (!m_pReceived) {
            m_pReceived.reset(new (std::nothrow) char[kReceiveSize]);
        }
        const ssize_t received =
            m_pReceived ? m_Socket.ReceiveWaiting(m_pReceived.get(), kReceiveSize) : static_cast<ssize_t>(-1);
        if (received > 0) {
            m_iReceivedStart = 0;
            m_iReceivedEnd = static_cast<size_t>(received);
            m_bReportDue = true;
        } else if (received == 0 && !entry.bBroken) {
            m_bAtEnd = true;
            m_bFinishDue = true;
        } else if (received == 0 || !QvPlatform::WouldBlock()) {
            bEnded = true;
        }
    } else if (!bEnded && entry.bBroken && !entry.bWantRead) {
        // Only writing was asked: a send that fails tells of the end.
        bool bDrained = false;
        bEnded = !FlushOutputLocked(bDrained);
    }
    if (!bEnded && m_bCloseWhenWritten && m_nPendingOutput.load() == 0) {
        bEnded = true;
    }
    if (bEnded) {
        CloseDescriptorLocked(false);
        m_bNoticeDue = true;
    }
    return bEnded;
}

void CClientSocket::CSocketData::Dispatch()
{
    bool bNotice = false;
    bool bFinish = false;
    bool bDrain = false;
    bool bReport = false;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        bNotice = std::exchange(m_bNoticeDue, false);
        if (!bNotice) {
            // The end comes behind the bytes before it: after the held report.
            bFinish = !m_bReported && std::exchange(m_bFinishDue, false);
            bDrain = std::exchange(m_bDrainDue, false);
            if (m_bReportDue && !m_bReported && m_Socket.IsValid()) {
                m_bReportDue = false;
                // A batch read before its report (by a reader on another thread) needs none.
                bReport = m_iReceivedStart < m_iReceivedEnd;
                m_bReported = bReport;
            }
        }
    }
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    if (m_pCallbacks == nullptr) {
        return;
    }
    if (bNotice) {
        IClientSocketCallbacks* pCallbacks = std::exchange(m_pCallbacks, nullptr);
        CClientSocket* pOwner = std::exchange(m_pOwner, nullptr);
        pCallbacks->OnConnectionClosed(pOwner);
        return;
    }
    if (bDrain) {
        m_pCallbacks->OnOutputDrained(m_pOwner);
        if (m_pCallbacks == nullptr) {
            return;
        }
    }
    if (bReport && !m_pCallbacks->OnDataAvailable(m_pOwner)) {
        CloseAndNotify();
        return;
    }
    if (bFinish && m_pCallbacks != nullptr) {
        if (m_pCallbacks->OnPeerFinished(m_pOwner)) {
            CCritSectionLocker socketLocker(&m_SocketLock);
            m_bPeerFinished = true;
        } else {
            CloseAndNotify();
        }
    }
}

void CClientSocket::CSocketData::CloseAndNotify()
{
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    {
        CCritSectionLocker outputLocker(&m_OutputLock);
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_Socket.IsValid()) {
            return;
        }
        CloseDescriptorLocked(false);
    }
    IClientSocketCallbacks* pCallbacks = std::exchange(m_pCallbacks, nullptr);
    CClientSocket* pOwner = std::exchange(m_pOwner, nullptr);
    if (pCallbacks != nullptr) {
        pCallbacks->OnConnectionClosed(pOwner);
    }
}

void CClientSocket::CSocketData::CloseDescriptorLocked(bool bHandleOnly)
{
    if (bHandleOnly) {
        m_Socket.CloseWithoutShutdown();
    } else {
        m_Socket.Close();
    }
    m_iReceivedStart = m_iReceivedEnd = 0;
    m_pReceived.reset();
    m_bReportDue = m_bFinishDue = m_bDrainDue = m_bFailed = false;
    std::string().swap(m_sOutput);
    m_iOutputStart = 0;
    m_nPendingOutput.store(0);
}

bool CClientSocket::CSocketData::FlushOutputLocked(bool& bDrained)
{
    bDrained = false;
    if (m_iOutputStart == m_sOutput.size()) {
        return true;
    }
    QvPlatform::SocketHandle handle = QvPlatform::InvalidSocketHandle;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        handle = m_Socket.Get();
    }
    bool bFailed = handle == QvPlatform::InvalidSocketHandle;
    while (!bFailed && m_iOutputStart < m_sOutput.size()) {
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
    return !bFailed;
}

// ---------------------------------------------------------------------------
// CSocketData: the owner's and the writers' side

void CClientSocket::CSocketData::Wake()
{
    CSocketLoop::Shared().Wake();
}

bool CClientSocket::CSocketData::Attach(std::shared_ptr<CSocketData> pSelf)
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (m_bAttached) {
            return true;
        }
        if (!m_Socket.IsValid()) {
            return false;
        }
        m_bAttached = true;
        m_LetGo.Reset();
    }
    if (!CSocketLoop::Shared().Attach(std::move(pSelf))) {
        CCritSectionLocker socketLocker(&m_SocketLock);
        m_bAttached = false;
        m_LetGo.Set();
        const std::string message = "Handing the " + GetConnectionText() + " connection to the socket loop failed.";
        QV_REPORT_ERROR("CSocketLoop::Attach", "QvOrvane::CClientSocket::StartThread", nullptr, message.c_str(), -3);
        return false;
    }
    return true;
}

bool CClientSocket::CSocketData::Read(char* pBuffer, size_t size, size_t& read)
{
    read = 0;
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (size == 0 || m_iReceivedStart == m_iReceivedEnd) {
        return true;
    }
    read = std::min(size, m_iReceivedEnd - m_iReceivedStart);
    std::memcpy(pBuffer, m_pReceived.get() + m_iReceivedStart, read);
    m_iReceivedStart += read;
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
    // The loop closes the descriptor only under the output lock: it stays
    // this socket's for the whole send.
    CCritSectionLocker outputLocker(&m_OutputLock);
    QvPlatform::SocketHandle handle = QvPlatform::InvalidSocketHandle;
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_Socket.IsValid() || m_bFailed || m_bCloseAsked) {
            return EWriteResult::Failed;
        }
        handle = m_Socket.Get();
    }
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
    if (bFailed) {
        // The loop closes the connection and tells the receiver.
        CCritSectionLocker socketLocker(&m_SocketLock);
        m_bFailed = true;
        written = sent;
        Wake();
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
        const bool bWasEmpty = m_nPendingOutput.exchange(m_sOutput.size()) == 0;
        if (bWasEmpty) {
            Wake();
        }
    }
    written = total;
    return EWriteResult::Done;
}

void CClientSocket::CSocketData::ContinueReceiving()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (!m_bReported) {
        return;
    }
    m_bReported = false;
    // Bytes of the batch left unread are reported again.
    m_bReportDue = m_iReceivedStart < m_iReceivedEnd;
    // A batch taken off the loop's thread since the loop last looked may
    // have left the socket unwatched.
    if (m_bReportDue || m_bFinishDue || !m_bReadPolled) {
        Wake();
    }
}

void CClientSocket::CSocketData::RequestDrainNotice()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    m_bDrainDue = true;
    Wake();
}

void CClientSocket::CSocketData::CloseWhenWritten()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    m_bCloseWhenWritten = true;
    Wake();
}

void CClientSocket::CSocketData::ShutdownConnection()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (m_Socket.IsValid()) {
        m_bFailed = true;
        Wake();
    }
}

void CClientSocket::CSocketData::StopThread()
{
    {
        CCritSectionLocker socketLocker(&m_SocketLock);
        if (!m_bAttached) {
            return;
        }
        m_bLetGoAsked = true;
    }
    Wake();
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
    {
        // Waits for a callback under way (callbacks never wait); none starts after this.
        CCritSectionLocker callbackLocker(&m_CallbackLock);
        m_pOwner = nullptr;
        m_pCallbacks = nullptr;
    }
    CCritSectionLocker outputLocker(&m_OutputLock);
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (!m_Socket.IsValid()) {
        return;
    }
    if (!m_bAttached || CSocketLoop::Shared().IsLoopThread()) {
        CloseDescriptorLocked(bHandleOnly);
        return;
    }
    // The loop closes it: it may be polling the descriptor now.
    m_bCloseAsked = true;
    m_bCloseHandleOnly = bHandleOnly;
    std::string().swap(m_sOutput);
    m_iOutputStart = 0;
    m_nPendingOutput.store(0);
    Wake();
}

void CClientSocket::CSocketData::DropOutput()
{
    // The lock is held at most for a send that does not wait.
    CCritSectionLocker outputLocker(&m_OutputLock);
    std::string().swap(m_sOutput);
    m_iOutputStart = 0;
    m_nPendingOutput.store(0);
}

size_t CClientSocket::CSocketData::GetBytesAvailable()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_iReceivedEnd - m_iReceivedStart;
}

bool CClientSocket::CSocketData::IsPeerAtEnd()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    if (!m_Socket.IsValid() || m_bCloseAsked || m_bPeerFinished) {
        return true;
    }
    if (m_iReceivedStart < m_iReceivedEnd || m_bReportDue) {
        return false;
    }
    // A peek: the end may not have been seen by the loop yet.
    return m_bAtEnd || m_Socket.IsAtEnd();
}

std::string CClientSocket::CSocketData::GetPeerName()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_Socket.IsValid() ? m_Socket.GetPeerName() : std::string();
}

QvPlatform::SocketHandle CClientSocket::CSocketData::GetHandle()
{
    CCritSectionLocker socketLocker(&m_SocketLock);
    return m_bCloseAsked ? QvPlatform::InvalidSocketHandle : m_Socket.Get();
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

void CClientSocket::CSocketData::SetCallbacks(IClientSocketCallbacks* pCallbacks)
{
    CCritSectionLocker callbackLocker(&m_CallbackLock);
    m_pCallbacks = pCallbacks;
}

// ---------------------------------------------------------------------------
// CClientSocket

CClientSocket::CClientSocket(QvPlatform::CSocket socket, const char* pConnectionText, const char* /*pName*/,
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

bool CClientSocket::StartThread(const char* /*pThreadName*/)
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

void CClientSocket::CloseWhenWritten()
{
    if (m_pSocketData) {
        m_pSocketData->CloseWhenWritten();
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
