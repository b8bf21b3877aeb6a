// The local hand-over channel: a listener named after a port, descriptors
// passed with a command, the sender's process checked on both sides.
#include <gtest/gtest.h>
#include <unistd.h>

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
        EXPECT_EQ(sockets.Take(1, static_cast<uint32_t>(::getpid())), -1);      // taken already
        return std::string("1");
    }));
    // A second listener cannot take the same name.
    CHiSlipHandOverListener second;
    EXPECT_FALSE(second.Start(port, [](const std::string&, CHiSlipPassedSockets&) { return std::string("0"); }));

    std::string reply;
    ASSERT_EQ(SendHiSlipHandOver(port, static_cast<uint32_t>(::getpid()), "take me", {pair.syncFd, pair.asyncFd},
                                 reply),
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
