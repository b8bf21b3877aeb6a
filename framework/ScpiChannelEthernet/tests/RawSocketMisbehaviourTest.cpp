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

#include "EndToEndSupport.h"
#include "RawSocketPeer.h"
#include "ScpiChannelEthernet/QvEthScpiChannel.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

constexpr int kLongWaitMs = 60000;
// A macro of 1,000,000 bytes; its contents query is a reply unit of that size.
const std::string kBody(1000000, 'x');
const std::string kUnit = "#71000000" + kBody;
const std::string kDefine = "*DMC \"m\",#71000000" + kBody + "\n";

// Reads until what came ends with the marker; empty when it did not come.
std::string ReadThrough(RawPeer& peer, const std::string& marker)
{
    std::string all;
    char buffer[65536];
    while (all.size() < marker.size() || all.compare(all.size() - marker.size(), marker.size(), marker) != 0) {
        const ssize_t n = QvPlatform::ReceiveWithin(peer.Socket().Get(), buffer, sizeof buffer, kLongWaitMs);
        if (n <= 0) {
            return "";
        }
        all.append(buffer, static_cast<size_t>(n));
    }
    return all;
}

bool WaitReadable(RawPeer& peer)
{
    pollfd p{peer.Socket().Get(), POLLIN, 0};
    return ::poll(&p, 1, kLongWaitMs) == 1;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class RawMisbehaviour : public HiSlipEndToEnd {
protected:
    void SetUp() override
    {
        QvTest::TransportWorldOptions options;
        options.bHiSlip = true;
        options.bMultichannel = false;  // one instrument for every client
        StartWorld(options);
        ASSERT_TRUE(rawBystander.Connect(world->DataPort()));
        ASSERT_TRUE(hislipBystander.Open(world->HiSlipPort(), "hislip0"));
    }
    void DefineMacro()
    {
        RawPeer definer;
        ASSERT_TRUE(definer.Connect(world->DataPort()));
        ASSERT_TRUE(definer.SendBytes(kDefine + "*OPC?\n"));
        std::string reply;
        ASSERT_TRUE(definer.ReceiveRaw(reply, 2));
        ASSERT_EQ(reply, "1\n");
    }
    // Both bystanders get their own answers.
    void ExpectBystandersServed(int round, int waitMs = kWaitMs)
    {
        const std::string value = std::to_string(round % 256);
        ASSERT_TRUE(rawBystander.SendBytes("*ESE " + value + ";*ESE?\n"));
        std::string reply;
        ASSERT_TRUE(rawBystander.ReceiveRaw(reply, value.size() + 1, waitMs)) << "raw, round " << round;
        EXPECT_EQ(reply, value + "\n");
        ASSERT_TRUE(hislipBystander.sync.Send(EHiSlipMessageType::DataEnd, 1, hislipBystander.messageId, "*OPC?\n"));
        hislipBystander.messageId += 2;
        Message m;
        ASSERT_TRUE(hislipBystander.sync.Receive(m, waitMs)) << "HiSLIP, round " << round;
        EXPECT_EQ(m.payload, "1\n");
    }
    // The errors queued so far, oldest first, up to "0,...".
    std::string ErrorsOf(RawPeer& peer)
    {
        std::string errors;
        for (int i = 0; i < 40; ++i) {
            if (!peer.SendBytes("SYST:ERR?\n")) {
                return errors + "<send failed>";
            }
            const std::string line = ReadThrough(peer, "\n");
            errors += line;
            if (line.empty() || line.rfind("0,", 0) == 0) {
                break;
            }
        }
        return errors;
    }

    RawPeer rawBystander;
    RawSession hislipBystander;
};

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
        RawPeer writer;
        ASSERT_TRUE(writer.Connect(world->DataPort()));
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
