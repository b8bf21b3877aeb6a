// The local hand-over channel: a listener named after a port, descriptors
// passed with a command, the sender's process checked on both sides.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "HiSlipManagementSupport.h"
#include "Platform/QvPlatformLocalSocket.h"
#include "ScpiChannelHiSlip/QvHiSlipHandOverChannel.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

// A TCP port held for the test, so that its hand-over name is ours alone.
uint16_t HoldPort(QvPlatform::CSocket& socket)
{
    socket = QvPlatform::CSocket::CreateTcp(AF_INET, false);
    EXPECT_TRUE(socket.BindAny(AF_INET, 0));
    return socket.GetLocalPort();
}

// A listener that answers every command with "1".
bool StartAnswering(CHiSlipHandOverListener& listener, uint16_t port)
{
    return listener.Start(port, [](const std::string&, CHiSlipPassedSockets&) { return std::string("1"); });
}

// Reads one byte from the descriptor within the bound; -1 when none came.
int ReadByteWithin(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    unsigned char c = 0;
    if (::poll(&p, 1, timeoutMs) != 1 || ::read(fd, &c, 1) != 1) {
        return -1;
    }
    return c;
}

}  // namespace

TEST(HiSlipHandOverChannel, CommandAndSocketsReachTheListenerAndTheReplyComesBack)
{
    QvPlatform::CSocket held;
    const uint16_t port = HoldPort(held);
    ClientPair pair;
    ASSERT_TRUE(pair.Open());
    std::mutex lock;
    std::string seen;
    int taken = -1;
    pid_t sender = 0;
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(listener.Start(port, [&](const std::string& command, CHiSlipPassedSockets& sockets) {
        std::lock_guard<std::mutex> guard(lock);
        seen = command;
        sender = sockets.SenderPid();
        EXPECT_EQ(sockets.Take(1, static_cast<uint32_t>(::getpid()) + 1), -1);  // not the sender
        EXPECT_EQ(sockets.Take(2, static_cast<uint32_t>(::getpid())), -1);      // no such index
        taken = sockets.Take(1, static_cast<uint32_t>(::getpid()));
        EXPECT_EQ(sockets.Take(1, static_cast<uint32_t>(::getpid())), -1);  // taken already
        return std::string("1");
    }));
    // A second listener cannot take the same name.
    CHiSlipHandOverListener second;
    EXPECT_FALSE(second.Start(port, [](const std::string&, CHiSlipPassedSockets&) { return std::string("0"); }));

    std::string reply;
    ASSERT_EQ(
        SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()), "take me", {pair.syncFd, pair.asyncFd}, reply),
        EHiSlipHandOverResult::Replied);
    EXPECT_EQ(reply, "1");
    listener.Stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seen, "take me");
    EXPECT_EQ(sender, ::getpid());
    ASSERT_GE(taken, 0);
    // The taken descriptor is the asynchronous connection: it reaches the client.
    const std::string data = RawPeer::Encode(EHiSlipMessageType::AsyncStatusResponse, 0, 0);
    EXPECT_EQ(QvPlatform::SendGatherOn(taken, data.data(), data.size(), nullptr, 0), 16);
    Message m;
    ASSERT_TRUE(pair.async.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::AsyncStatusResponse);
    QvPlatform::CloseDescriptor(taken);
}

TEST(HiSlipHandOverChannel, OnlyTheAttachedProcessAndTcpSocketsAreAccepted)
{
    QvPlatform::CSocket held;
    const uint16_t port = HoldPort(held);
    std::atomic<int> calls{0};
    std::atomic<int> notSocket{0};
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(listener.Start(port, [&](const std::string&, CHiSlipPassedSockets& sockets) {
        ++calls;
        notSocket = sockets.Take(0, static_cast<uint32_t>(::getpid()));
        return std::string("0");
    }));
    std::string reply;
    // The main application sends only to the process that attached.
    EXPECT_EQ(SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()) + 1, "x", {}, reply),
              EHiSlipHandOverResult::NotAccessible);
    EXPECT_EQ(calls.load(), 0);
    // A pipe is no socket of a session.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()), "x", {fds[0]}, reply),
              EHiSlipHandOverResult::Replied);
    EXPECT_EQ(reply, "0");
    listener.Stop();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(notSocket.load(), -1);
    ::close(fds[0]);
    ::close(fds[1]);
    // Nobody listens any more.
    EXPECT_EQ(SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()), "x", {}, reply),
              EHiSlipHandOverResult::NotAccessible);
}

TEST(HiSlipHandOverChannel, LoopbackHosts)
{
    for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(QvPlatform::IsLoopbackHost(host)) << host;
    }
    for (const char* host : {"10.0.0.7", "::", "fe80::1", "::ffff:10.0.0.1", "localhost", "", "unknown"}) {
        EXPECT_FALSE(QvPlatform::IsLoopbackHost(host)) << host;
    }
}

// Idle connections of this user wait beside each other: a hand-over behind
// them is answered while they still say nothing.
TEST(HiSlipHandOverChannel, IdleConnectionsOfThisUserHoldUpNoHandOver)
{
    QvPlatform::CSocket held;
    const uint16_t port = HoldPort(held);
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(StartAnswering(listener, port));
    std::vector<QvPlatform::CSocket> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(QvPlatform::ConnectLocal(HiSlipHandOverSocketName(port)));
        ASSERT_TRUE(idle.back().IsValid());
    }
    std::string reply;
    EXPECT_EQ(SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()), "x", {}, reply),
              EHiSlipHandOverResult::Replied);
    EXPECT_EQ(reply, "1");
    listener.Stop();
}

// Connections of another user (nobody) are closed at once, unread, and a
// hand-over of this user behind them is answered. Needs root to become nobody.
TEST(HiSlipHandOverChannel, ConnectionsOfAnotherUserAreClosedAtOnce)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    constexpr int kForeign = 8;
    QvPlatform::CSocket held;
    const uint16_t port = HoldPort(held);
    CHiSlipHandOverListener listener;
    ASSERT_TRUE(StartAnswering(listener, port));
    // The address is made before the fork: the child makes only system calls.
    const std::string name = HiSlipHandOverSocketName(port);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reports how many connections it made, then how many the listener closed.
        ::close(toParent[0]);
        ::close(toChild[1]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        int fds[kForeign];
        unsigned char made = 0;
        for (int& fd : fds) {
            fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                ++made;
            }
        }
        (void)!::write(toParent[1], &made, 1);
        unsigned char closed = 0;
        for (int fd : fds) {
            pollfd p{fd, POLLIN, 0};
            char c = 0;
            if (::poll(&p, 1, 10000) == 1 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
                ++closed;
            }
        }
        (void)!::write(toParent[1], &closed, 1);
        char done = 0;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    EXPECT_EQ(ReadByteWithin(toParent[0], 10000), kForeign);
    std::string reply;
    EXPECT_EQ(SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()), "x", {}, reply),
              EHiSlipHandOverResult::Replied);
    EXPECT_EQ(reply, "1");
    EXPECT_EQ(ReadByteWithin(toParent[0], 30000), kForeign) << "closed unread, each at once";
    ::close(toChild[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(toParent[0]);
    listener.Stop();
}
