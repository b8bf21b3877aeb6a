// Misbehaving raw-socket and control-port clients over real sockets on one
// shared SCPI manager, each beside a well-behaved raw client and HiSLIP
// session that are answered throughout: a client that leaves a long reply
// unread and sends on gets its output cleared with -430 and its messages
// taken (the IEEE 488.2 deadlock is broken); control connections that come
// and go leave a well-behaved control client never refused.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BystanderEndToEnd.h"
#include "RawSocketPeer.h"
#include "ScpiChannelEthernet/QvEthScpiChannel.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class RawMisbehaviour : public BystanderEndToEnd {};

constexpr int kSmallBuffer = 65536;

}  // namespace

// The reply is left unread, whole or still being written, and the client
// sends 4 MB more (more than the sockets hold both ways): the output is
// cleared once, -430 queued, and every message after it is taken; the
// last one's reply comes whole.
TEST_F(RawMisbehaviour, ALongUnreadReplyThenMoreMessagesIsClearedWith430AndTheMessagesTaken)
{
    ASSERT_NO_FATAL_FAILURE(DefineMacro());
    // No reply: only the long one waits in the output.
    const std::string pad = "*DMC \"p\",#6250000" + std::string(250000, 'y') + "\n";
    const std::string more = Repeat(pad, 16, "") + "*ESE 77;*ESE?\n";
    for (const int units : {6, 13}) {
        SCOPED_TRACE(std::to_string(units) + " MB unread");
        // Small buffers both ways, set before the connection is made: the
        // reply is then more than the sockets hold on any kernel's tuning.
        RawPeer writer;
        ASSERT_TRUE(writer.ConnectWithReceiveBuffer(world->DataPort(), kSmallBuffer));
        ASSERT_EQ(::setsockopt(writer.Socket().Get(), SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer), 0);
        ASSERT_TRUE(writer.SendBytes(Repeat("*GMC? \"m\"", units, ";") + "\n"));
        ASSERT_TRUE(WaitReadable(writer));
        std::atomic<bool> sent{false};
        std::atomic<bool> sendFailed{false};
        std::thread sender([&] {
            sendFailed = !SendAll(writer, more, kLongWaitMs);
            sent = true;
        });
        for (int round = 0; !sent.load(); ++round) {
            ExpectBystandersServed(round);
            if (HasFatalFailure()) {
                break;
            }
        }
        sender.join();
        EXPECT_FALSE(sendFailed.load()) << "the writer's input was never taken";
        // Now it reads: the cleared rest is gone, the last reply comes.
        const std::string received = ReadThrough(writer, "77\n");
        ASSERT_FALSE(received.empty());
        EXPECT_LT(received.size(), static_cast<size_t>(units) * kUnit.size());
        EXPECT_EQ(received.compare(0, kUnit.size(), kUnit), 0);
        const std::string errors = ErrorsOf(writer);
        EXPECT_EQ(CountOf(errors, "-430,\"Query deadlocked\""), 1u) << errors;
        EXPECT_EQ(errors.rfind("0,"), errors.size() - std::string("0,\"No error\"\n").size()) << errors;
        ExpectBystandersServed(units);
    }
}

// Eight threads connect to the control port and leave at once, never more
// than eight open, far more often than the loop drops them: a control client
// that connects for each status request beside them is never refused (its
// connect may wait behind theirs to be accepted: the wait is generous).
TEST_F(RawMisbehaviour, ControlPortChurnNeverRefusesAWellBehavedControlClient)
{
    std::atomic<bool> stop{false};
    std::atomic<int> churned{0};
    std::vector<std::thread> churners;
    for (int i = 0; i < 8; ++i) {
        churners.emplace_back([&] {
            for (int n = 0; n < 200 && !stop.load(); ++n) {
                QvEthTest::RawSocketPeer gone(world->ControlPort());
                gone.Close();
                ++churned;
            }
        });
    }
    int asked = 0;
    for (; asked < 20 && !HasFailure(); ++asked) {
        QvEthTest::RawSocketPeer victim(world->ControlPort());
        ASSERT_TRUE(victim.IsConnected());
        ASSERT_TRUE(victim.Send("STB\n"));
        EXPECT_EQ(victim.ReadUntil("\n", kLongWaitMs), "STB +0\n") << "request " << asked;
        if (asked % 10 == 0) {
            ExpectBystandersServed(asked);
        }
    }
    stop = true;
    for (std::thread& churner : churners) {
        churner.join();
    }
    EXPECT_GT(churned.load(), QvOrvane::kMaxControlConnections);
    ExpectBystandersServed(asked);
}
