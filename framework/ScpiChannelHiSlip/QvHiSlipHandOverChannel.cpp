#include "ScpiChannelHiSlip/QvHiSlipHandOverChannel.h"

#include <utility>

#include "Platform/QvPlatformLocalSocket.h"
#include "Platform/QvPlatformThread.h"

namespace QvOrvane {

namespace {

constexpr int kPollSliceMs = 1000;
constexpr const char kRefused[] = "0";

}  // namespace

CHiSlipPassedSockets::~CHiSlipPassedSockets()
{
    for (int d : m_Descriptors) {
        QvPlatform::CloseDescriptor(d);
    }
}

int CHiSlipPassedSockets::Take(uint64_t index, uint32_t processId)
{
    if (static_cast<pid_t>(processId) != m_iSenderPid || index >= m_Descriptors.size()) {
        return -1;
    }
    const int d = m_Descriptors[static_cast<size_t>(index)];
    if (!QvPlatform::IsStreamSocket(d)) {
        return -1;
    }
    m_Descriptors[static_cast<size_t>(index)] = -1;
    return d;
}

std::string HiSlipHandOverSocketName(uint16_t port)
{
    return "QvOrvane.HiSLIP." + std::to_string(port);
}

bool CHiSlipHandOverListener::Start(uint16_t port, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Thread.joinable()) {
        return true;
    }
    QvPlatform::CSocket listener = QvPlatform::ListenLocal(HiSlipHandOverSocketName(port));
    if (!listener.IsValid() || !QvPlatform::CSocket::CreateUnixPair(m_WakeSend, m_WakeReceive)) {
        return false;
    }
    m_Listener = std::move(listener);
    m_Handler = std::move(handler);
    m_Thread = std::thread([this, l = m_Listener.Get(), w = m_WakeReceive.Get()] { Run(l, w); });
    return true;
}

void CHiSlipHandOverListener::Stop()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Thread.joinable()) {
        return;
    }
    m_WakeSend.SendWakeByte('A');
    m_Thread.join();
    m_Listener.CloseWithoutShutdown();
    m_WakeSend.Close();
    m_WakeReceive.Close();
    m_Handler = nullptr;
}

bool CHiSlipHandOverListener::IsRunning()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Thread.joinable();
}

void CHiSlipHandOverListener::Run(QvPlatform::SocketHandle listener, QvPlatform::SocketHandle wake)
{
    QvPlatform::CPlatformThread::SetCurrentThreadName("YKT_HS_TAKE");
    for (;;) {
        QvPlatform::SPollEntry entries[2];
        entries[0].handle = listener;
        entries[1].handle = wake;
        const int result = QvPlatform::PollReadable(entries, 2, kPollSliceMs);
        if (result < 0 || entries[1].bReadable) {
            return;
        }
        if (entries[0].bReadable) {
            QvPlatform::CSocket connection = QvPlatform::AcceptLocal(listener);
            if (connection.IsValid()) {
                Serve(std::move(connection));
            }
        }
    }
}

void CHiSlipHandOverListener::Serve(QvPlatform::CSocket connection)
{
    std::string command;
    std::vector<int> descriptors;
    const bool bReceived = QvPlatform::ReceiveWithDescriptors(connection.Get(), kMaximumCommand, command,
                                                              descriptors, kReceiveTimeoutMs);
    // Only a process of this user may hand sessions over.
    QvPlatform::SPeerCredentials peer;
    const bool bSameUser =
        QvPlatform::GetPeerCredentials(connection.Get(), peer) && peer.uid == QvPlatform::CurrentUserId();
    CHiSlipPassedSockets sockets(std::move(descriptors), bSameUser ? peer.pid : 0);
    if (!bReceived) {
        return;
    }
    const std::string reply = bSameUser ? m_Handler(command, sockets) : std::string(kRefused);
    QvPlatform::SendWithDescriptors(connection.Get(), reply, {}, kReceiveTimeoutMs);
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
        return EHiSlipHandOverResult::NotAccessible;
    }
    std::vector<int> none;
    if (!QvPlatform::SendWithDescriptors(connection.Get(), command, descriptors, kHiSlipHandOverReplyTimeoutMs) ||
        !QvPlatform::ReceiveWithDescriptors(connection.Get(), 64, reply, none, kHiSlipHandOverReplyTimeoutMs)) {
        return EHiSlipHandOverResult::NotAccessible;
    }
    for (int d : none) {
        QvPlatform::CloseDescriptor(d);
    }
    return EHiSlipHandOverResult::Replied;
}

}  // namespace QvOrvane
