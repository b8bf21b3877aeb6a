/*
 * Carries a session's open sockets between two processes of one user over a local socket named
 * after the port. The sending side connects, checks who listens, sends one command with the
 * descriptors and waits for a short reply. The listening side runs one thread that polls the
 * listener, a wake socket and the accepted connections, and passes each received command to the
 * handler. Descriptors the handler does not take are closed once the command is done.
 */
#include "ScpiChannelHiSlip/QvHiSlipHandOverChannel.h"

#include <algorithm>
#include <utility>

#include "Platform/QvPlatformLocalSocket.h"
#include "Platform/QvPlatformThread.h"

namespace QvOrvane {

namespace {

// Upper bound of one poll; a nearer deadline of a waiting connection shortens it.
constexpr int kPollSliceMs = 1000;

}  // namespace

// Slots given out by Take hold -1 by now, so a socket the handler took over stays open.
CHiSlipPassedSockets::~CHiSlipPassedSockets()
{
    for (int d : m_Descriptors) {
        QvPlatform::CloseDescriptor(d);
    }
}

int CHiSlipPassedSockets::Take(uint64_t index, uint32_t processId)
{
    // The process ID claimed in the command must match the one read from the connection's peer
    // credentials, and the index must lie within what arrived: with two descriptors, index 2 gives
    // -1.
    if (static_cast<pid_t>(processId) != m_iSenderPid || index >= m_Descriptors.size()) {
        return -1;
    }
    const int d = m_Descriptors[static_cast<size_t>(index)];
    // A descriptor refused here stays in its slot and is still closed by the destructor.
    if (!QvPlatform::IsStreamSocket(d)) {
        return -1;
    }
    // Ownership passes to the caller, who must close the descriptor if it can't be used.
    m_Descriptors[static_cast<size_t>(index)] = -1;
    return d;
}

std::string HiSlipHandOverSocketName(uint16_t port)
{
    // Both sides must build the same name, or the sender finds no listener: port 4880 gives
    // "QvOrvane.HiSLIP.4880".
    return "QvOrvane.HiSLIP." + std::to_string(port);
}

bool CHiSlipHandOverListener::Start(uint16_t port, Handler handler)
{
    CMutexLock guard(m_Lock);
    // A second start keeps the running thread with its first port and handler; the new arguments
    // are ignored.
    if (m_Thread.joinable()) {
        return true;
    }
    QvPlatform::CSocket listener = QvPlatform::ListenLocal(HiSlipHandOverSocketName(port));
    if (!listener.IsValid() || !QvPlatform::CSocket::CreateUnixPair(m_WakeSend, m_WakeReceive)) {
        return false;
    }
    m_Listener = std::move(listener);
    // Set before the thread exists and cleared only after the join, so the thread reads it without
    // the lock.
    m_Handler = std::move(handler);
    m_Thread = std::thread([this, l = m_Listener.Get(), w = m_WakeReceive.Get()] { Run(l, w); });
    return true;
}

void CHiSlipHandOverListener::Stop()
{
    CMutexLock guard(m_Lock);
    if (!m_Thread.joinable()) {
        return;
    }
    // Only the arrival counts, as Run ends on a readable wake socket without reading the byte. The
    // join happens under the lock, so the handler must not call Start, Stop or IsRunning. The
    // sockets are closed after it because Run polls their raw handles until it ends.
    m_WakeSend.SendWakeByte('A');
    m_Thread.join();
    m_Listener.CloseWithoutShutdown();
    m_WakeSend.Close();
    m_WakeReceive.Close();
    m_Handler = nullptr;
}

bool CHiSlipHandOverListener::IsRunning()
{
    CMutexLock guard(m_Lock);
    return m_Thread.joinable();
}

void CHiSlipHandOverListener::Run(QvPlatform::SocketHandle listener, QvPlatform::SocketHandle wake)
{
    QvPlatform::CPlatformThread::SetCurrentThreadName("YKT_HS_TAKE");
    std::vector<SWaiting> waiting;
    std::vector<QvPlatform::SPollEntry> entries;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        waiting.erase(
            std::remove_if(waiting.begin(), waiting.end(), [now](const SWaiting& w) { return w.deadline <= now; }),
            waiting.end());
        int sliceMs = kPollSliceMs;
        for (const SWaiting& w : waiting) {
            // The cast cuts off fractions, so 1 is added: 0.4 ms left becomes 1 rather than 0,
            // which would make the loop spin until the deadline passes.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count() + 1;
            sliceMs = std::min<int>(sliceMs, static_cast<int>(left));
        }
        // Entry 2 + i belongs to waiting[i], so the list must not change between here and the loop
        // that reads the results.
        entries.assign(2 + waiting.size(), QvPlatform::SPollEntry{});
        entries[0].handle = listener;
        entries[1].handle = wake;
        for (size_t i = 0; i < waiting.size(); ++i) {
            entries[2 + i].handle = waiting[i].connection.Get();
        }
        const int result = QvPlatform::PollReadable(entries.data(), entries.size(), sliceMs);
        // The wake socket is looked at before the others: a stop wins over commands that are ready
        // in the same round.
        if (result < 0 || entries[1].bReadable) {
            return;
        }
        // Served first, before new connections are added behind them.
        std::vector<SWaiting> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            // An invalid entry is passed on as well, so it leaves the list now instead of staying
            // until its deadline.
            if (entries[2 + i].bReadable || entries[2 + i].bInvalid) {
                Serve(waiting[i]);
            } else {
                still.push_back(std::move(waiting[i]));
            }
        }
        waiting = std::move(still);
        if (entries[0].bReadable) {
            AcceptAll(listener, waiting);
        }
    }
}

void CHiSlipHandOverListener::AcceptAll(QvPlatform::SocketHandle listener, std::vector<SWaiting>& waiting)
{
    for (;;) {
        QvPlatform::CSocket connection = QvPlatform::AcceptLocal(listener);
        if (!connection.IsValid()) {
            return;
        }
        // Only a process of this user may hand sessions over; another's
        // connection goes at once, unread.
        QvPlatform::SPeerCredentials peer;
        if (!QvPlatform::GetPeerCredentials(connection.Get(), peer) || peer.uid != QvPlatform::CurrentUserId()) {
            connection.CloseWithoutShutdown();
            continue;
        }
        if (waiting.size() >= kMaximumWaiting) {
            // The list keeps arrival order, so the front is the oldest connection and the one
            // nearest its deadline. Dropping it keeps silent peers from blocking new ones.
            waiting.erase(waiting.begin());
        }
        waiting.push_back(SWaiting{std::move(connection), peer.pid,
                                   std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveTimeoutMs)});
    }
}

void CHiSlipHandOverListener::Serve(SWaiting& waiting)
{
    std::string command;
    std::vector<int> descriptors;
    // The command is there (or the peer is gone): no wait.
    const bool bReceived =
        QvPlatform::ReceiveWithDescriptors(waiting.connection.Get(), kMaximumCommand, command, descriptors, 0);
    // Wrapped before the result is checked, so descriptors that came with a failed receive are
    // closed too.
    CHiSlipPassedSockets sockets(std::move(descriptors), waiting.senderPid);
    if (!bReceived) {
        return;
    }
    const std::string reply = m_Handler(command, sockets);
    QvPlatform::SendWithDescriptors(waiting.connection.Get(), reply, {}, kReceiveTimeoutMs);
}

EHiSlipHandOverResult SendHiSlipHandOver(uint16_t port, uint32_t childPid, const std::string& command,
                                         const std::vector<int>& descriptors, std::string& reply)
{
    reply.clear();
    QvPlatform::CSocket connection = QvPlatform::ConnectLocal(HiSlipHandOverSocketName(port));
    QvPlatform::SPeerCredentials peer;
    // The client's connection goes only to the process that attached as child.
    if (!connection.IsValid() || !QvPlatform::GetPeerCredentials(connection.Get(), peer) ||
        peer.uid != QvPlatform::CurrentUserId() || peer.pid != static_cast<pid_t>(childPid)) {
        // Nothing has been sent at this point, so the session's descriptors have not left this
        // process.
        return EHiSlipHandOverResult::NotAccessible;
    }
    std::vector<int> none;
    // The passed descriptors stay open here whatever the outcome; the caller closes its own
    // copies. A timeout while waiting for the reply also counts as not accessible, even though the
    // command has gone out.
    if (!QvPlatform::SendWithDescriptors(connection.Get(), command, descriptors, kHiSlipHandOverReplyTimeoutMs) ||
        !QvPlatform::ReceiveWithDescriptors(connection.Get(), 64, reply, none, kHiSlipHandOverReplyTimeoutMs)) {
        return EHiSlipHandOverResult::NotAccessible;
    }
    // No descriptors are expected with a reply; those that come are closed so they do not pile up.
    for (int d : none) {
        QvPlatform::CloseDescriptor(d);
    }
    // Says only that an answer came. Whether the child accepted the session is for the caller to
    // read from the reply.
    return EHiSlipHandOverResult::Replied;
}

}  // namespace QvOrvane
