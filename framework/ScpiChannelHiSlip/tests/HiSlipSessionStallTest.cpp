// A client whose message stops half-way, beside well-behaved sessions that
// must be answered (the stalled session's other channel too): held-back
// payloads and half headers on either channel, on a fresh connection and on
// a management session; closes, a channel's stop and the initialization
// watchdog end such connections at once. And the per-session bounds: one
// lock request waits at most, a client that sends unknown messages, or asks
// on its asynchronous channel, and reads no replies loses its channel, and
// sessions closed while their FatalError goes out free their places.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HiSlipSessionFixture.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

class HiSlipSessionStall : public HiSlipSessionFixture {
protected:
    static void ExpectServed(RawSession& s)
    {
        const uint32_t id = Send(s, "*IDN?\n");
        EXPECT_EQ(Reply(s, id), FakeScpiManager::kIdn);
    }
    // Sends the message in bursts of 4096, up to `bursts` of them, until a
    // send fails (the server closed the channel); served is asked between.
    static bool FloodUntilClosed(RawPeer& peer, const std::string& message, int bursts, RawSession& served)
    {
        std::string burst;
        for (int i = 0; i < 4096; ++i) {
            burst += message;
        }
        for (int i = 0; i < bursts; ++i) {
            if (!peer.SendBytes(burst)) {
                return true;
            }
            if (i % 64 == 0) {
                ExpectServed(served);
            }
        }
        return false;
    }
};

// A header alone, announcing a payload that does not follow.
std::string HeaderOnly(EHiSlipMessageType type, uint8_t control, uint32_t parameter, uint64_t length)
{
    SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(type, control, parameter);
    h.payloadLength = length;
    uint8_t wire[kHiSlipHeaderSize];
    EncodeHiSlipHeader(h, wire);
    return std::string(reinterpret_cast<const char*>(wire), sizeof wire);
}

struct SHeldBack {
    const char* name;
    std::string message;  // the whole message
    size_t held;          // how much of it comes first
    EHiSlipMessageType answer;
};

}  // namespace

TEST_F(HiSlipSessionStall, HeldBackAsynchronousBytesHoldNobodyAndTheMessageRunsWhenWhole)
{
    const std::vector<SHeldBack> cases = {
        {"AsyncMaximumMessageSize without its payload",
         RawPeer::Encode(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, SizePayload(4096)), kHiSlipHeaderSize,
         EHiSlipMessageType::AsyncMaximumMessageSizeResponse},
        {"half an AsyncStatusQuery header", RawPeer::Encode(EHiSlipMessageType::AsyncStatusQuery, 1, 0), 8,
         EHiSlipMessageType::AsyncStatusResponse},
        {"AsyncLock with half its lock string", RawPeer::Encode(EHiSlipMessageType::AsyncLock, 1, 0, "shared"),
         kHiSlipHeaderSize + 3, EHiSlipMessageType::AsyncLockResponse},
        {"4 bytes of an AsyncLockInfo header", RawPeer::Encode(EHiSlipMessageType::AsyncLockInfo, 0, 0), 4,
         EHiSlipMessageType::AsyncLockInfoResponse},
    };
    RawSession b;
    RawSession c;
    ASSERT_TRUE(b.Open(port, "hislip10"));
    ASSERT_TRUE(c.Open(port, "hislip10"));
    for (const SHeldBack& h : cases) {
        SCOPED_TRACE(h.name);
        RawSession a;
        ASSERT_TRUE(a.Open(port, "hislip10"));
        ASSERT_TRUE(a.async.SendBytes(h.message.substr(0, h.held)));
        // Its own data (the response path's locks) and every other session go on.
        ExpectServed(a);
        ExpectServed(b);
        ExpectServed(c);
        ASSERT_TRUE(a.async.SendBytes(h.message.substr(h.held)));
        Expect(a.async, h.answer);
        ExpectServed(a);
    }
}

TEST_F(HiSlipSessionStall, AClientThatLeavesMidMessageTakesItsSessionAlong)
{
    struct SCase {
        const char* name;
        bool bAsync;
        std::string bytes;
        bool bReset;
    };
    const std::vector<SCase> cases = {
        {"held-back AsyncMaximumMessageSize payload, closed", true,
         HeaderOnly(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, 8), false},
        {"held-back AsyncMaximumMessageSize payload, reset", true,
         HeaderOnly(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0, 8), true},
        {"half a Data payload, reset", false, HeaderOnly(EHiSlipMessageType::Data, 1, 0xFFFFFF00u, 10) + "*ID", true},
        {"half an async header, closed", true, RawPeer::Encode(EHiSlipMessageType::AsyncStatusQuery, 1, 0).substr(0, 4),
         false},
    };
    RawSession b;
    ASSERT_TRUE(b.Open(port, "hislip10"));
    ASSERT_TRUE(rig.admin.WaitForConnections(1));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RawSession a;
            ASSERT_TRUE(a.Open(port, "hislip10"));
            ASSERT_TRUE(rig.admin.WaitForConnections(2));
            ASSERT_TRUE((c.bAsync ? a.async : a.sync).SendBytes(c.bytes));
            ExpectServed(b);
            if (c.bReset) {
                a.sync.Reset();
                a.async.Reset();
            }
        }
        EXPECT_TRUE(rig.admin.WaitForConnections(1)) << "the place is free again";
        ExpectServed(b);
    }
}

TEST_F(HiSlipSessionStall, StoppingASessionWithHalfMessagesOnBothChannelsEndsAtOnce)
{
    RawSession a;
    Open(a);
    ASSERT_TRUE(a.async.SendBytes(RawPeer::Encode(EHiSlipMessageType::AsyncStatusQuery, 1, 0).substr(0, 5)));
    ASSERT_TRUE(a.sync.SendBytes(HeaderOnly(EHiSlipMessageType::Data, 1, a.messageId, 10) + "*ID"));
    // Held as every caller holds a session: a worker may drop it from the table meanwhile.
    CHiSlipRef<CHiSlipConnection> session(rig.admin.Session(0));
    ASSERT_TRUE(session);
    // No worker waits for the missing bytes, so nothing holds the close.
    EndsWithin(2 * kWaitMs, "stopping the session", [&session] { session->Stop(); });
    EXPECT_TRUE(a.async.WaitClosed());
    EXPECT_TRUE(a.sync.WaitClosed());
}

TEST_F(HiSlipSessionStall, HalfFirstMessagesHoldNobodyAndTheWatchdogClosesThem)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"4 bytes of a header", HeaderOnly(EHiSlipMessageType::Initialize, 0, 0x01005445u, 8).substr(0, 4)},
        {"Initialize without its sub-address", HeaderOnly(EHiSlipMessageType::Initialize, 0, 0x01005445u, 8)},
        {"AsyncInitialize in half", RawPeer::Encode(EHiSlipMessageType::AsyncInitialize, 0, 1).substr(0, 9)},
    };
    RawSession b;
    Open(b);
    std::vector<RawPeer> stalled(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(stalled[i].Connect(port));
        ASSERT_TRUE(stalled[i].SendBytes(cases[i].second)) << cases[i].first;
    }
    RawSession c;
    Open(c);
    ExpectServed(b);
    ExpectServed(c);
    rig.Server()->SetInitializationTimeout(std::chrono::milliseconds(100));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(stalled[i].WaitClosed()) << cases[i].first;
    }
    EXPECT_TRUE(Eventually([&] { return rig.Server()->GetSessionCount() == 2; }));
    rig.Server()->SetInitializationTimeout(CHiSlipServer::kDefaultInitializationTimeout);
    ExpectServed(b);
}

TEST_F(HiSlipSessionStall, AManagementCommandInHalvesHoldsNobodyAndIsAnsweredWhenWhole)
{
    RawSession m;
    ASSERT_TRUE(m.Open(port, "hislipserver"));
    RawSession b;
    Open(b);
    const std::string command = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, m.messageId, "WHOAMI");
    ASSERT_TRUE(m.sync.SendBytes(command.substr(0, kHiSlipHeaderSize + 2)));
    ExpectServed(b);
    ASSERT_TRUE(m.sync.SendBytes(command.substr(kHiSlipHeaderSize + 2)));
    Message reply = Expect(m.sync, EHiSlipMessageType::DataEnd);
    EXPECT_EQ(reply.header.messageParameter, m.messageId);
    EXPECT_EQ(reply.payload, rig.Server()->GetServerResource());
    // Beyond the limit the FatalError comes at once: the payload is never awaited.
    ASSERT_TRUE(m.sync.SendBytes(
        HeaderOnly(EHiSlipMessageType::DataEnd, 1, m.messageId + 2, CHiSlipServer::kDiagnosticLimit + 1)));
    Message fatal = Expect(m.sync, EHiSlipMessageType::FatalError, 0);
    EXPECT_EQ(fatal.payload, HiSlipText::kDiagnosticLimits);
}

TEST_F(HiSlipSessionStall, ASessionHasOneLockRequestWaitingAndFurtherOnesAreAnsweredAtOnce)
{
    RawSession a;
    RawSession b;
    Open(a);
    Open(b);
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncLock, 1, 0));
    Expect(a.async, EHiSlipMessageType::AsyncLockResponse, 1);
    ASSERT_TRUE(b.async.Send(EHiSlipMessageType::AsyncLock, 1, 60000));
    // While it waits, requests and releases alike get the error code at once.
    constexpr int kFlood = 2000;
    std::string flood;
    for (int i = 0; i < kFlood; ++i) {
        flood += i % 2 == 0 ? RawPeer::Encode(EHiSlipMessageType::AsyncLock, 1, 60000, "grp")
                            : RawPeer::Encode(EHiSlipMessageType::AsyncLock, 0, b.messageId - 2);
    }
    ASSERT_TRUE(b.async.SendBytes(flood));
    int refused = 0;
    for (int i = 0; i < kFlood; ++i) {
        Message m;
        ASSERT_TRUE(b.async.Receive(m)) << "answer " << i;
        refused += m.header.Type() == EHiSlipMessageType::AsyncLockResponse && m.header.controlCode == 3 ? 1 : 0;
    }
    EXPECT_EQ(refused, kFlood);
    ASSERT_TRUE(b.async.Send(EHiSlipMessageType::AsyncLockInfo, 0, 0));
    Expect(b.async, EHiSlipMessageType::AsyncLockInfoResponse, 1);
    // The one waiting request is still decided: a's release grants it.
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncLock, 0, a.messageId - 2));
    Expect(a.async, EHiSlipMessageType::AsyncLockResponse, 1);
    Expect(b.async, EHiSlipMessageType::AsyncLockResponse, 1);
    EXPECT_EQ(rig.admin.Session(1)->GetLockState(), 2u);
}

TEST_F(HiSlipSessionStall, UnknownMessagesFromAClientThatReadsNoRepliesCloseItsChannelPastTheBound)
{
    RawSession b;
    Open(b);
    RawSession a;
    ASSERT_TRUE(a.sync.ConnectWithReceiveBuffer(port, 4096));
    ASSERT_TRUE(a.Open(port, "hislip10"));
    ASSERT_TRUE(rig.admin.WaitForConnections(2));
    // Far more Error replies than the small window and the bound hold; the
    // channel closes at the bound, so the sends fail well before the end.
    const std::string unknown = RawPeer::Encode(static_cast<EHiSlipMessageType>(99), 0, 0);
    EXPECT_TRUE(FloodUntilClosed(a.sync, unknown, 512, b)) << "the synchronous channel closed";
    ExpectServed(b);
    // The session stands on its asynchronous channel, which still answers.
    ASSERT_TRUE(a.async.Send(EHiSlipMessageType::AsyncStatusQuery, 1, 0));
    Expect(a.async, EHiSlipMessageType::AsyncStatusResponse);
}

TEST_F(HiSlipSessionStall, AsynchronousQueriesFromAClientThatReadsNoRepliesCloseItsChannelPastTheBound)
{
    RawSession b;
    Open(b);
    for (const EHiSlipMessageType query : {EHiSlipMessageType::AsyncStatusQuery, EHiSlipMessageType::AsyncLockInfo}) {
        SCOPED_TRACE(static_cast<int>(query));
        RawSession a;
        ASSERT_TRUE(a.async.ConnectWithReceiveBuffer(port, 4096));
        ASSERT_TRUE(a.Open(port, "hislip10"));
        ASSERT_TRUE(rig.admin.WaitForConnections(2));
        // The replies fill the small window, the kernel's queue and then the
        // bound; the channel closes there, so the sends fail well before the end.
        EXPECT_TRUE(FloodUntilClosed(a.async, RawPeer::Encode(query, 1, 0), 1024, b))
            << "the asynchronous channel closed";
        // Its session goes with it, and its place is free.
        EXPECT_TRUE(a.sync.WaitClosed());
        EXPECT_TRUE(rig.admin.WaitForConnections(1)) << rig.admin.Connections();
        ExpectServed(b);
        ASSERT_TRUE(b.async.Send(EHiSlipMessageType::AsyncStatusQuery, 1, 0));
        Expect(b.async, EHiSlipMessageType::AsyncStatusResponse);
    }
}

TEST_F(HiSlipSessionStall, SessionsClosedWhileTheirFatalErrorGoesOutFreeTheirPlaces)
{
    constexpr int kPlaces = 64;
    rig.admin.maximumConnections = kPlaces;
    constexpr int kClients = 4;
    constexpr int kRounds = 40;
    std::atomic<int> unopened{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                RawSession s;
                if (!s.Open(port, "hislip10")) {
                    ++unopened;
                    continue;
                }
                // A lock, a query and at once a malformed lock message: the
                // FatalError goes out on both channels while the query waits.
                Message m;
                s.async.Send(EHiSlipMessageType::AsyncLock, 1, 0);
                s.async.Receive(m);
                s.sync.Send(EHiSlipMessageType::DataEnd, 1, s.messageId, "*IDN?\n");
                s.async.Send(EHiSlipMessageType::AsyncLock, 7, 0);
                // Gone without reading.
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(unopened.load(), 0);
    ASSERT_TRUE(rig.admin.WaitForConnections(0)) << "every place is free again";
    std::vector<RawSession> all(kPlaces);
    for (RawSession& s : all) {
        ASSERT_TRUE(s.Open(port, "hislip10"));
    }
}
