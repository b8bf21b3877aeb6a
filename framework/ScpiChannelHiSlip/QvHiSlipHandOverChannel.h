#pragma once
// The local channel over which a main application hands HiSLIP sessions to a
// child process on the same host: a Unix-domain message socket in the
// abstract namespace, named after the child's HiSLIP port. The main
// application sends the take-session command with both sockets of the
// session as SCM_RIGHTS; the child answers "1" (taken) or "0" (refused).
// Each side checks the other with SO_PEERCRED: the child accepts commands
// only from processes of its own user, and the main application sends only
// to the process that attached itself for the instrument.
//
//   CHiSlipHandOverListener listener;                        // in the child
//   listener.Start(48810, [](const std::string& command, CHiSlipPassedSockets& s) { ...; return "1"; });
//   ...
//   std::string reply;                                        // in the main application
//   SendHiSlipHandOver(48810, childPid, command, {syncFd, asyncFd}, reply);
//
// The listener checks each connection's peer right after accept: one of
// another user is closed at once, unread. Connections of this user wait
// side by side for their command (each at most kReceiveTimeoutMs, at most
// kMaximumWaiting at a time, the oldest going first), so an idle one never
// holds up the next.
//
// Threading: the listener runs one thread ("YKT_HS_TAKE") that polls the
// listener and every waiting connection and runs the handler for one
// command at a time, so its handler never runs twice at once; Start and
// Stop come from one owner thread, and Stop wakes and joins the thread
// (never call it from the handler). Every wait has a bound.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/QvMutex.h"
#include "Platform/QvPlatformSocket.h"

namespace QvOrvane {

// The descriptors that came with one command and the process that sent them.
// Owns every descriptor not taken; frees them without shutdown.
class CHiSlipPassedSockets {
public:
    CHiSlipPassedSockets() = default;
    CHiSlipPassedSockets(std::vector<int> descriptors, pid_t senderPid)
        : m_Descriptors(std::move(descriptors)), m_iSenderPid(senderPid)
    {
    }
    ~CHiSlipPassedSockets();
    CHiSlipPassedSockets(const CHiSlipPassedSockets&) = delete;
    CHiSlipPassedSockets& operator=(const CHiSlipPassedSockets&) = delete;

    // The descriptor at the index, now the caller's; -1 when the sender is
    // not the process, the index is out of range or already taken, or the
    // descriptor is no stream socket.
    int Take(uint64_t index, uint32_t processId);
    pid_t SenderPid() const { return m_iSenderPid; }
    size_t Count() const { return m_Descriptors.size(); }

private:
    std::vector<int> m_Descriptors;  // -1 once taken
    pid_t m_iSenderPid = 0;
};

// "QvOrvane.HiSLIP.<port>"
std::string HiSlipHandOverSocketName(uint16_t port);

class CHiSlipHandOverListener {
public:
    using Handler = std::function<std::string(const std::string& command, CHiSlipPassedSockets& sockets)>;
    static constexpr int kReceiveTimeoutMs = 2000;
    static constexpr size_t kMaximumCommand = 10000;
    static constexpr size_t kMaximumWaiting = 16;

    CHiSlipHandOverListener() = default;
    ~CHiSlipHandOverListener() { Stop(); }
    CHiSlipHandOverListener(const CHiSlipHandOverListener&) = delete;
    CHiSlipHandOverListener& operator=(const CHiSlipHandOverListener&) = delete;

    // Listens under the name of the port; false when the name is taken.
    bool Start(uint16_t port, Handler handler);
    void Stop();
    bool IsRunning();

private:
    // A connection of this user that has not sent its command yet.
    struct SWaiting {
        QvPlatform::CSocket connection;
        pid_t senderPid = 0;
        std::chrono::steady_clock::time_point deadline;
    };

    void Run(QvPlatform::SocketHandle listener, QvPlatform::SocketHandle wake);
    // Takes every pending connection; keeps those of this user in waiting.
    void AcceptAll(QvPlatform::SocketHandle listener, std::vector<SWaiting>& waiting);
    // Reads the command that arrived, runs the handler and replies.
    void Serve(SWaiting& waiting);

    CMutex m_Lock;  // the owner's calls; the thread reads m_Handler only while it runs
    QvPlatform::CSocket m_Listener QV_GUARDED_BY(m_Lock);
    QvPlatform::CSocket m_WakeSend QV_GUARDED_BY(m_Lock);  // one byte ends the thread
    QvPlatform::CSocket m_WakeReceive QV_GUARDED_BY(m_Lock);
    Handler m_Handler;  // written under m_Lock while no thread runs
    std::thread m_Thread QV_GUARDED_BY(m_Lock);
};

enum class EHiSlipHandOverResult {
    Replied,        // the child answered; see reply
    NotAccessible,  // nobody listens, the listener is not the child, or the exchange failed
};

// Sends the command with the descriptors to the child of the port, whose
// process id must be childPid and whose user must be ours; waits at most
// kHiSlipHandOverReplyTimeoutMs for the reply.
inline constexpr int kHiSlipHandOverReplyTimeoutMs = 5000;
EHiSlipHandOverResult SendHiSlipHandOver(uint16_t port, uint32_t childPid, const std::string& command,
                                         const std::vector<int>& descriptors, std::string& reply);

}  // namespace QvOrvane
