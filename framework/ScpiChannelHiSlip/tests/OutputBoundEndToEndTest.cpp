// A connection's queued replies are bounded, over real sockets on one shared
// SCPI manager: a client that writes queries without reading gets its output
// cleared and -430 (IEEE 488.2 deadlock) and never blocks for good; a client
// that never reads a reply without end costs no more than the ceiling and
// gets -430; a slow reader gets a reply beyond the bound whole. A raw and a
// HiSLIP client beside the misbehaving one are answered throughout.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "BystanderEndToEnd.h"
#include "QvScpiChannelInterfaces.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

// A reply above the bound and below the ceiling.
constexpr int kSlowUnits = 12;
static_assert(kSlowUnits * 1000009 > kConnectionOutputBound && kSlowUnits * 1000009 < kConnectionOutputCeiling);

class OutputBound : public BystanderEndToEnd {
protected:
    void SetUp() override
    {
        BystanderEndToEnd::SetUp();
        ASSERT_NO_FATAL_FAILURE(DefineMacro());
    }
    // Defines the macro "big", whose run replies 100 units (about 200 MB for
    // "big;big"), from a client of its own.
    void DefineBigMacro()
    {
        RawPeer definer;
        ASSERT_TRUE(definer.Connect(world->DataPort()));
        ASSERT_TRUE(definer.SendBytes("*DMC \"big\",\"" + Repeat("*GMC? 'm'", 100, ";") + "\";*EMC 1;*OPC?\n"));
        std::string reply;
        ASSERT_TRUE(definer.ReceiveRaw(reply, 2));
        ASSERT_EQ(reply, "1\n");
    }
    // Waits, reading nothing of the client's, until the server has cut a
    // reply at the ceiling: its -430 is in the instrument's error queue,
    // which a bystander counts without taking it. Before that the client's
    // first read would let the whole reply through however long its writing
    // took.
    void WaitForTheCut()
    {
        for (int round = 0; round < 6000; ++round) {
            ASSERT_TRUE(rawBystander.SendBytes("SYST:ERR:COUN?\n"));
            const std::string count = ReadThrough(rawBystander, "\n");
            ASSERT_FALSE(count.empty()) << "round " << round;
            if (count != "0\n") {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the reply was never cut";
    }
};

}  // namespace

TEST_F(OutputBound, ARawClientThatWritesQueriesWithoutReadingIsInterruptedOrDeadlockedAndNeverBlocks)
{
    // Each message: 250 kB of input (a padding macro) and a 1 MB reply; 40 of
    // them are more than the sockets hold both ways and the bound, so that
    // the writer is held in its send until the deadlock is broken.
    const std::string pad = "*DMC \"p\",#6250000" + std::string(250000, 'y');
    std::string flood;
    for (int i = 0; i < 40; ++i) {
        flood += pad + ";*GMC? \"m\"\n";
    }
    flood += "*ESE 77;*ESE?\n";
    RawPeer writer;
    ASSERT_TRUE(writer.Connect(world->DataPort()));
    const int sendBuffer = 65536;
    ASSERT_EQ(::setsockopt(writer.Socket().Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
    std::atomic<bool> sent{false};
    std::atomic<bool> sendFailed{false};
    std::thread sender([&] {
        sendFailed = !SendAll(writer, flood, kLongWaitMs);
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
    // Now it reads: what was cleared is gone, the last reply comes.
    const std::string received = ReadThrough(writer, "77\n");
    ASSERT_FALSE(received.empty());
    EXPECT_LT(received.size(), 40 * kUnit.size());
    // Each reply not begun while the next message waits is interrupted
    // (-410); one that the bound stops is deadlocked (-430).
    const std::string errors = ErrorsOf(writer);
    EXPECT_TRUE(errors.find("-430,\"Query deadlocked\"") != std::string::npos ||
                errors.find("-410,\"Query interrupted\"") != std::string::npos)
        << errors;
    ExpectBystandersServed(0);
}

TEST_F(OutputBound, ARawClientThatNeverReadsAReplyWithoutEndCostsAtMostTheCeiling)
{
    // One short message whose reply would be 200 MB.
    ASSERT_NO_FATAL_FAILURE(DefineBigMacro());
    RawPeer reader;
    ASSERT_TRUE(reader.Connect(world->DataPort()));
    ASSERT_TRUE(reader.SendBytes("big;big\n"));
    // Its reply has begun; the others' turns come after its message.
    ASSERT_TRUE(WaitReadable(reader));
    for (int round = 0; round < 5; ++round) {
        ExpectBystandersServed(round, round == 0 ? kLongWaitMs : kWaitMs);
    }
    ASSERT_NO_FATAL_FAILURE(WaitForTheCut());
    // What it gets is bounded by the ceiling and the sockets' own buffers; its
    // reply ends with the terminator, and -430 is queued.
    const std::string received = ReadThrough(reader, "\n");
    ASSERT_FALSE(received.empty());
    EXPECT_LT(received.size(), kConnectionOutputCeiling + (32u << 20));
    EXPECT_EQ(received.compare(0, kUnit.size(), kUnit), 0);
    EXPECT_NE(ErrorsOf(reader).find("-430,\"Query deadlocked\""), std::string::npos);
    ExpectBystandersServed(5);
}

TEST_F(OutputBound, ASlowRawReaderGetsAReplyBeyondTheBoundWhole)
{
    RawPeer reader;
    ASSERT_TRUE(reader.Connect(world->DataPort()));
    ASSERT_TRUE(reader.SendBytes(Repeat("*GMC? \"m\"", kSlowUnits, ";") + "\n"));
    ExpectBystandersServed(0, kLongWaitMs);
    const std::string received = ReadThrough(reader, "\n", 4096);
    EXPECT_EQ(received.size(), kSlowUnits * (kUnit.size() + 1));
    EXPECT_TRUE(received == Repeat(kUnit, kSlowUnits, ";") + "\n");
    EXPECT_EQ(ErrorsOf(reader).rfind("0,", 0), 0u);
    ExpectBystandersServed(1);
}

TEST_F(OutputBound, AHiSlipSessionThatNeverReadsAReplyWithoutEndCostsAtMostTheCeiling)
{
    ASSERT_NO_FATAL_FAILURE(DefineBigMacro());
    RawSession reader;
    ASSERT_TRUE(reader.Open(world->HiSlipPort(), "hislip0"));
    ASSERT_TRUE(reader.sync.Send(EHiSlipMessageType::DataEnd, 1, reader.messageId, "big;big\n"));
    reader.messageId += 2;
    ASSERT_TRUE(WaitReadable(reader.sync));
    for (int round = 0; round < 5; ++round) {
        ExpectBystandersServed(round, round == 0 ? kLongWaitMs : kWaitMs);
    }
    ASSERT_NO_FATAL_FAILURE(WaitForTheCut());
    size_t received = 0;
    Message m;
    do {
        ASSERT_TRUE(reader.sync.Receive(m, kLongWaitMs)) << received;
        received += m.payload.size();
    } while (m.header.Type() != EHiSlipMessageType::DataEnd);
    EXPECT_LT(received, kConnectionOutputCeiling + (32u << 20));
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(reader.Query("SYST:ERR?\n", reply, id));
    EXPECT_EQ(reply.rfind("-430,\"Query deadlocked\"", 0), 0u) << reply;
    ExpectBystandersServed(5);
}

TEST_F(OutputBound, ASlowHiSlipReaderGetsAReplyBeyondTheBoundWhole)
{
    RawSession reader;
    ASSERT_TRUE(reader.Open(world->HiSlipPort(), "hislip0"));
    ASSERT_TRUE(reader.sync.Send(EHiSlipMessageType::DataEnd, 1, reader.messageId,
                                 Repeat("*GMC? \"m\"", kSlowUnits, ";") + "\n"));
    reader.messageId += 2;
    ExpectBystandersServed(0, kLongWaitMs);
    std::string received;
    Message m;
    do {
        ASSERT_TRUE(reader.sync.Receive(m, kLongWaitMs)) << received.size();
        received += m.payload;
        std::this_thread::yield();
    } while (m.header.Type() != EHiSlipMessageType::DataEnd);
    EXPECT_EQ(received.size(), kSlowUnits * (kUnit.size() + 1));
    EXPECT_TRUE(received == Repeat(kUnit, kSlowUnits, ";") + "\n");
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(reader.Query("SYST:ERR?\n", reply, id));
    EXPECT_EQ(reply.rfind("0,", 0), 0u) << reply;
    ExpectBystandersServed(1);
}

// A HiSLIP client leaves a whole reply below the bound unread and goes on
// sending (more than the read-ahead and the sockets hold): the session's
// input is full while it waits for output that cannot go out, so the output
// is cleared, -430 is queued and every message after it is taken and run.
TEST_F(OutputBound, AHiSlipClientThatLeavesALongReplyUnreadAndSendsOnIsDeadlockedAndReadOn)
{
    constexpr int kUnreadUnits = 6;
    static_assert(kUnreadUnits * 1000009 < kConnectionOutputBound);
    RawSession writer;
    ASSERT_TRUE(writer.sync.ConnectWithReceiveBuffer(world->HiSlipPort(), 65536));
    ASSERT_TRUE(writer.Open(world->HiSlipPort(), "hislip0"));
    const int sendBuffer = 65536;
    ASSERT_EQ(::setsockopt(writer.sync.Socket().Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
    ASSERT_TRUE(writer.sync.Send(EHiSlipMessageType::DataEnd, 1, writer.messageId,
                                 Repeat("*GMC? \"m\"", kUnreadUnits, ";") + "\n"));
    writer.messageId += 2;
    // One message is one turn: once a bystander is answered, the reply is whole.
    ASSERT_TRUE(WaitReadable(writer.sync));
    ExpectBystandersServed(0, kLongWaitMs);
    // 40 messages of 250 kB that reply nothing, then one that does.
    std::string flood;
    const std::string pad = "*DMC \"p\",#6250000" + std::string(250000, 'y') + "\n";
    for (int i = 0; i < 40; ++i, writer.messageId += 2) {
        flood += RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, writer.messageId, pad);
    }
    flood += RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, writer.messageId, "*ESE 77;*ESE?\n");
    const uint32_t lastId = writer.messageId;
    writer.messageId += 2;
    std::atomic<bool> sent{false};
    std::atomic<bool> sendFailed{false};
    std::thread sender([&] {
        sendFailed = !SendAll(writer.sync, flood, kLongWaitMs);
        sent = true;
    });
    for (int round = 1; !sent.load(); ++round) {
        ExpectBystandersServed(round);
        if (HasFatalFailure()) {
            break;
        }
    }
    sender.join();
    EXPECT_FALSE(sendFailed.load()) << "the writer's messages were never taken";
    // Now it reads: what was cleared is gone (how much the sockets had taken
    // before is the kernel's affair), the last reply comes whole.
    size_t received = 0;
    Message m;
    do {
        ASSERT_TRUE(writer.sync.Receive(m, kLongWaitMs)) << received;
        received += m.payload.size();
    } while (m.header.messageParameter != lastId);
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::DataEnd);
    EXPECT_EQ(m.payload, "77\n");
    // The messages that came without the reply delivered may have been
    // interrupted (-410) before; the deadlock is queued.
    std::string errors;
    for (int i = 0; i < 10; ++i) {
        std::string reply;
        uint32_t id = 0;
        ASSERT_TRUE(writer.Query("SYST:ERR?\n", reply, id));
        errors += reply;
        if (reply.rfind("0,", 0) == 0) {
            break;
        }
    }
    EXPECT_NE(errors.find("-430,\"Query deadlocked\""), std::string::npos) << errors;
    ExpectBystandersServed(0);
}

// An empty or blank DataEnd right after a query is no new program message
// (a byte above blank is): the query's reply comes whole, with no error, as
// over the raw socket.
TEST_F(OutputBound, AnEmptyOrBlankDataEndAfterAQueryInterruptsNothing)
{
    for (const std::string blank : {"", "  ", " \n", "\t"}) {
        SCOPED_TRACE("blank \"" + blank + "\"");
        RawSession session;
        ASSERT_TRUE(session.Open(world->HiSlipPort(), "hislip0"));
        const uint32_t queryId = session.messageId;
        ASSERT_TRUE(session.sync.SendBytes(RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, queryId, "*IDN?\n") +
                                           RawPeer::Encode(EHiSlipMessageType::DataEnd, 0, queryId + 2, blank)));
        session.messageId += 4;
        Message m;
        ASSERT_TRUE(session.sync.Receive(m));
        EXPECT_EQ(m.header.Type(), EHiSlipMessageType::DataEnd);
        EXPECT_EQ(m.header.messageParameter, queryId);
        EXPECT_FALSE(m.payload.empty());
        EXPECT_EQ(m.payload.back(), '\n');
        std::string reply;
        uint32_t id = 0;
        ASSERT_TRUE(session.Query("SYST:ERR?\n", reply, id));
        EXPECT_EQ(reply.rfind("0,", 0), 0u) << reply;
    }
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(world->DataPort()));
    ASSERT_TRUE(raw.SendBytes("*IDN?\n  \n"));
    const std::string idn = ReadThrough(raw, "\n");
    EXPECT_FALSE(idn.empty());
    EXPECT_EQ(ErrorsOf(raw).rfind("0,", 0), 0u);
    ExpectBystandersServed(0);
}

namespace {

// The resident memory of this process (the world runs in it), in bytes.
size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// A session floods Trigger messages as fast as its socket takes them: it is
// read no further while its trigger waits for the manager, so memory stays
// bounded, the bystanders are answered throughout, and the session itself
// answers once it stops.
TEST_F(OutputBound, AHiSlipTriggerFloodKeepsMemoryBoundedAndOthersServed)
{
    RawSession flooder;
    ASSERT_TRUE(flooder.Open(world->HiSlipPort(), "hislip0"));
    const int sendBuffer = 65536;
    ASSERT_EQ(::setsockopt(flooder.sync.Socket().Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
    const size_t before = ResidentBytes();
    std::string burst;
    for (int i = 0; i < 4096; ++i) {
        burst += RawPeer::Encode(EHiSlipMessageType::Trigger, 1, flooder.messageId + 2 * i);
    }
    std::atomic<bool> stop{false};
    std::atomic<size_t> sentBytes{0};
    std::thread sender([&] {
        // At most 96 MB of Triggers (6 M of them), while the test lets it go on.
        while (!stop && sentBytes < (96u << 20)) {
            const ssize_t n = QvPlatform::SendWithin(flooder.sync.Socket().Get(), burst.data(), burst.size(), 200);
            if (n < 0) {
                break;
            }
            sentBytes += static_cast<size_t>(n);
            if (static_cast<size_t>(n) < burst.size()) {
                // The rest of a burst that the socket did not take goes first.
                SendAll(flooder.sync, burst.substr(static_cast<size_t>(n)), kLongWaitMs);
                sentBytes += burst.size() - static_cast<size_t>(n);
            }
        }
    });
    size_t most = before;
    for (int round = 0; round < 40; ++round) {
        ExpectBystandersServed(round);
        most = std::max(most, ResidentBytes());
        if (HasFatalFailure()) {
            break;
        }
    }
    stop = true;
    sender.join();
    most = std::max(most, ResidentBytes());
    EXPECT_LT(most - before, size_t{64} << 20) << sentBytes.load() << " bytes of Triggers sent";
    // Whole bursts only: the session's next message follows the last
    // Trigger, and is answered once the Triggers the sockets still hold ran.
    flooder.messageId += 2 * 4096;
    ASSERT_TRUE(flooder.sync.Send(EHiSlipMessageType::DataEnd, 1, flooder.messageId, "*OPC?\n"));
    Message m;
    ASSERT_TRUE(flooder.sync.Receive(m, kLongWaitMs));
    EXPECT_EQ(m.payload, "1\n");
    ExpectBystandersServed(40);
}
