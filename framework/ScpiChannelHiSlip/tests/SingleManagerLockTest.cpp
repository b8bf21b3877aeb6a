// Two and three clients on the one SCPI manager of single mode, raw-socket
// connections and HiSLIP sessions through the transport test world on free
// ports of 127.0.0.1: turns between whole messages, instrument locks, the
// connection limit and half-closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndSupport.h"
#include "QvScpiMultichannelEventObserver.h"
#include "RawSocketPeer.h"
#include "ScpiChannelEthernet/QvTcpClientChannel.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

constexpr const char* kIdentity = "Single Maker,Shared Path,5045,2.0";
constexpr const char* kIdentityLine = "Single Maker,Shared Path,5045,2.0\n";
constexpr const char* kLockedLine = "-200,\"Execution error;Instrument locked\"\n";
constexpr const char* kNoErrorLine = "0,\"No error\"\n";
// Long enough to show that a quiet connection stays quiet.
constexpr int kQuietMs = 300;

enum class Transport { Raw, HiSlip };

const char* Name(Transport t)
{
    return t == Transport::Raw ? "Raw" : "HiSlip";
}

// One client of either transport, message by message.
class Client {
public:
    virtual ~Client() = default;
    // A whole program message (its text ends with the line feed).
    virtual bool Send(const std::string& text) = 0;
    // The beginning of a message, without its end.
    virtual bool SendPart(const std::string& text) = 0;
    // The next response message; empty when none comes within the time.
    virtual std::string Receive(int timeoutMs = kWaitMs) = 0;
    std::string Query(const std::string& text) { return Send(text) ? Receive() : std::string("<send failed>"); }
    // Leaves for good (a raw-socket peer's plain close is only a half-close).
    virtual void Abort() {}
};

class RawClient : public Client {
public:
    explicit RawClient(uint16_t port) { EXPECT_TRUE(m_peer.Connect(port)); }
    bool Send(const std::string& text) override { return m_peer.Send(text); }
    bool SendPart(const std::string& text) override { return m_peer.Send(text); }
    std::string Receive(int timeoutMs) override { return m_peer.ReadUntil("\n", timeoutMs); }
    void Abort() override { m_peer.Abort(); }

private:
    QvEthTest::RawSocketPeer m_peer;
};

class HiSlipClient : public Client {
public:
    explicit HiSlipClient(uint16_t port) { EXPECT_TRUE(m_session.Open(port, "hislip0")); }
    bool Send(const std::string& text) override { return Transmit(EHiSlipMessageType::DataEnd, text); }
    bool SendPart(const std::string& text) override { return Transmit(EHiSlipMessageType::Data, text); }
    std::string Receive(int timeoutMs) override
    {
        std::string reply;
        Message m;
        while (m_session.sync.Receive(m, timeoutMs)) {
            if (m.header.Type() == EHiSlipMessageType::Data || m.header.Type() == EHiSlipMessageType::DataEnd) {
                reply += m.payload;
            }
            if (m.header.Type() == EHiSlipMessageType::DataEnd) {
                return reply;
            }
        }
        return reply;
    }

private:
    bool Transmit(EHiSlipMessageType type, const std::string& text)
    {
        const bool sent = m_session.sync.Send(type, 1, m_session.messageId, text);
        m_session.messageId += 2;
        return sent;
    }

    RawSession m_session;
};

// Counts the program messages the manager has begun.
class MessageCounter : public CBScpiMultichannelEventObserver {
public:
    uint32_t GetEventMask() override { return 0xFFFFFFFFu; }
    void MessageReceived(uint32_t, uint32_t) override { ++received; }
    std::atomic<int> received{0};
};

class SingleManagerTest : public HiSlipEndToEnd {
protected:
    void SetUp() override
    {
        QvTest::TransportWorldOptions options;
        options.bMultichannel = false;
        options.bEthernet = true;
        options.bHiSlip = true;
        options.identity = kIdentity;
        StartWorld(options);
        world->Administration().RegisterMultichannelEventObserver(&counter);
    }
    void TearDown() override
    {
        clients.clear();
        world->Administration().UnregisterMultichannelEventObserver(&counter);
        HiSlipEndToEnd::TearDown();
    }
    Client& Open(Transport t)
    {
        if (t == Transport::Raw) {
            clients.push_back(std::make_unique<RawClient>(world->DataPort()));
        } else {
            clients.push_back(std::make_unique<HiSlipClient>(world->HiSlipPort()));
        }
        return *clients.back();
    }
    // A message, or the beginning of one, and a bounded wait until the
    // manager has begun it.
    void SendAndAwaitIt(Client& c, const std::string& text, bool whole = true)
    {
        const int before = counter.received.load();
        ASSERT_TRUE(whole ? c.Send(text) : c.SendPart(text));
        ASSERT_TRUE(Eventually([&] { return counter.received.load() > before; })) << "the manager never began it";
    }

    MessageCounter counter;
    std::vector<std::unique_ptr<Client>> clients;
};

// ---- Turns between whole messages ---------------------------------------

struct TwoClients {
    Transport first;
    Transport second;
};

const TwoClients kTwoClients[] = {
    {Transport::Raw, Transport::Raw},
    {Transport::HiSlip, Transport::HiSlip},
    {Transport::Raw, Transport::HiSlip},
    {Transport::HiSlip, Transport::Raw},
};

class SingleManagerTurns : public SingleManagerTest, public ::testing::WithParamInterface<TwoClients> {};

TEST_P(SingleManagerTurns, AHalfSentMessageHoldsNobodyAndKeepsItsBytes)
{
    Client& a = Open(GetParam().first);
    Client& b = Open(GetParam().second);
    ASSERT_EQ(a.Query("*OPC?\n"), "1\n");
    // A's message stops inside a header; B's whole message is served meanwhile.
    ASSERT_TRUE(a.SendPart("SYST:VE"));
    EXPECT_EQ(b.Query("*ESE 4;*ESE?\n"), "4\n");
    ASSERT_TRUE(a.Send("RS?;*ESE?\n"));
    EXPECT_EQ(a.Receive(), "1999.0;4\n");
    EXPECT_EQ(a.Query("SYST:ERR?\n"), kNoErrorLine) << "no byte was lost or joined to another message";
}

TEST_P(SingleManagerTurns, AMessageRunsOnlyOnceWholeAndTheOthersAreServedMeanwhile)
{
    Client& a = Open(GetParam().first);
    Client& b = Open(GetParam().second);
    ASSERT_TRUE(a.SendPart("*ESE 8;"));
    EXPECT_EQ(b.Query("*ESE?\n"), "0\n") << "B is answered; A's half message has not run";
    ASSERT_TRUE(a.Send("*ESE?\n"));
    EXPECT_EQ(a.Receive(), "8\n");
    EXPECT_EQ(b.Query("*ESE?\n"), "8\n");
}

INSTANTIATE_TEST_SUITE_P(Transports, SingleManagerTurns, ::testing::ValuesIn(kTwoClients), [](const auto& info) {
    return std::string(Name(info.param.first)) + "_" + Name(info.param.second);
});

// ---- Instrument locks ----------------------------------------------------

class SingleManagerLocks : public SingleManagerTest, public ::testing::WithParamInterface<TwoClients> {};

TEST_P(SingleManagerLocks, AShutOutClientIsAnsweredAtOnceWhereTheLockAllowsAndGetsMinus200AfterTheTimeOut)
{
    Client& owner = Open(GetParam().first);
    Client& other = Open(GetParam().second);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "1\n");
    const std::string ownerName = owner.Query("SYST:LOCK:NAME?\n");

    // The queries allowed under a lock answer at once.
    EXPECT_EQ(other.Query("SYST:LOCK:REQ?\n"), "0\n");
    EXPECT_EQ(other.Query("SYST:LOCK:OWN?\n"), ownerName);
    EXPECT_EQ(other.Query("*IDN?\n"), kIdentityLine);
    // Any other command waits the lock time-out (the manager's, shared by
    // all in single mode) and is refused; the rest of the message runs.
    EXPECT_EQ(other.Query("SYST:LOCK:TIM 300;*ESE 1;*IDN?\n"), kIdentityLine);
    EXPECT_EQ(other.Query("SYST:ERR?\n"), kLockedLine);
    // So does one in a message that has written a response already; the
    // response waits with it.
    EXPECT_EQ(other.Query("SYST:LOCK:OWN?;*ESE 1;*IDN?\n"),
              ownerName.substr(0, ownerName.size() - 1) + ";" + kIdentityLine);
    EXPECT_EQ(other.Query("SYST:ERR?\n"), kLockedLine);
    // A message longer than one read of the channel is read whole.
    EXPECT_EQ(other.Query("*IDN?" + std::string(5009, ' ') + "\n"), kIdentityLine);
    EXPECT_EQ(owner.Query("*ESE 2;*ESE?\n"), "2\n");

    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    EXPECT_EQ(other.Query("*ESE 16;*ESE?\n"), "16\n");
    EXPECT_EQ(other.Query("SYST:LOCK:TIM 2000;:SYST:ERR?\n"), kNoErrorLine);
}

TEST_P(SingleManagerLocks, AWaitingClientHoldsUpNobodyAndGetsItsTurnAfterTheRelease)
{
    Client& owner = Open(GetParam().first);
    Client& other = Open(GetParam().second);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?;:SYST:LOCK:TIM 60000;*OPC?\n"), "1;1\n");
    SendAndAwaitIt(other, "*ESE 4;*ESE?\n");
    // A wait on the input thread would keep the owner waiting for a minute.
    EXPECT_EQ(owner.Query("*ESE?\n"), "0\n");
    EXPECT_EQ(other.Receive(kQuietMs), "") << "the shut-out message still waits";
    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    EXPECT_EQ(other.Receive(), "4\n");
    EXPECT_EQ(other.Query("SYST:LOCK:TIM 2000;:SYST:ERR?\n"), kNoErrorLine);
}

INSTANTIATE_TEST_SUITE_P(Transports, SingleManagerLocks, ::testing::ValuesIn(kTwoClients), [](const auto& info) {
    return std::string(Name(info.param.first)) + "_" + Name(info.param.second);
});

struct ThreeClients {
    Transport owner;
    Transport second;
    Transport third;
};

class SingleManagerThreeClients : public SingleManagerTest, public ::testing::WithParamInterface<ThreeClients> {};

TEST_P(SingleManagerThreeClients, TwoWaitingClientsGetTheirTurnsInOrderAfterTheRelease)
{
    Client& owner = Open(GetParam().owner);
    Client& b = Open(GetParam().second);
    Client& c = Open(GetParam().third);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?;:SYST:LOCK:TIM 60000;*OPC?\n"), "1;1\n");
    SendAndAwaitIt(b, "*ESE 1;*ESE?\n");
    SendAndAwaitIt(c, "SYST:LOCK:REQ?\n");
    EXPECT_EQ(c.Receive(), "0\n") << "allowed under the lock while B waits";
    SendAndAwaitIt(c, "*ESE 2;*ESE?\n");
    EXPECT_EQ(owner.Query("*ESE?;*IDN?\n"), std::string("0;") + kIdentityLine);
    EXPECT_EQ(b.Receive(kQuietMs), "");

    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    EXPECT_EQ(b.Receive(), "1\n");
    EXPECT_EQ(c.Receive(), "2\n");
    EXPECT_EQ(c.Query("SYST:LOCK:REQ?;:SYST:LOCK:TIM 2000;:SYST:ERR?\n"), std::string("1;") + kNoErrorLine);
    EXPECT_EQ(b.Query("SYST:LOCK:REQ?;*IDN?\n"), std::string("0;") + kIdentityLine);
    EXPECT_EQ(c.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
}

INSTANTIATE_TEST_SUITE_P(Transports, SingleManagerThreeClients,
                         ::testing::Values(ThreeClients{Transport::Raw, Transport::Raw, Transport::Raw},
                                           ThreeClients{Transport::HiSlip, Transport::HiSlip, Transport::HiSlip},
                                           ThreeClients{Transport::Raw, Transport::HiSlip, Transport::Raw}),
                         [](const auto& info) {
                             return std::string(Name(info.param.owner)) + "_" + Name(info.param.second) + "_" +
                                    Name(info.param.third);
                         });

}  // namespace

// ---- Lock requests that wait -----------------------------------------------

class SingleManagerLockRequests : public SingleManagerTest, public ::testing::WithParamInterface<TwoClients> {};

// Alone, and behind a response the message has written already: that
// response waits with the request and leaves with its answers.
TEST_P(SingleManagerLockRequests, AWaitingRequestHoldsUpNobodyAndTheOwnersReleaseGrantsIt)
{
    const struct {
        std::string message;
        std::string answer;
    } rows[] = {
        {"SYST:LOCK:REQ? 60000\n", "1\n"},
        // OWNER: the owner's name, which the allowed query answers.
        {"SYST:LOCK:OWN?;:SYST:LOCK:REQ? 60000;*ESE 4;*ESE?\n", "OWNER;1;4\n"},
    };
    Client& owner = Open(GetParam().first);
    Client& other = Open(GetParam().second);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        ASSERT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "1\n");
        std::string answer = row.answer;
        if (const size_t at = answer.find("OWNER"); at != std::string::npos) {
            const std::string name = owner.Query("SYST:LOCK:NAME?\n");
            answer.replace(at, 5, name.substr(0, name.size() - 1));
        }
        SendAndAwaitIt(other, row.message);
        // A wait on the input thread would hold the owner up for a minute.
        EXPECT_EQ(owner.Query("*ESE 2;*ESE?\n"), "2\n");
        EXPECT_EQ(other.Receive(kQuietMs), "") << "the request still waits";
        ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
        EXPECT_EQ(other.Receive(), answer);
        EXPECT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "0\n") << "the other client owns the lock now";
        EXPECT_EQ(other.Query("SYST:LOCK:REL;:SYST:ERR?\n"), kNoErrorLine);
    }
}

TEST_P(SingleManagerLockRequests, AWaitingRequestAnswersZeroWhenItsTimeOutPasses)
{
    Client& owner = Open(GetParam().first);
    Client& other = Open(GetParam().second);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "1\n");
    SendAndAwaitIt(other, "SYST:LOCK:REQ? 300;*IDN?\n");
    EXPECT_EQ(owner.Query("*ESE 2;*ESE?\n"), "2\n");
    EXPECT_EQ(other.Receive(), std::string("0;") + kIdentityLine) << "the rest of the message runs after the refusal";
    EXPECT_EQ(other.Query("SYST:ERR?\n"), kNoErrorLine);
    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    EXPECT_EQ(other.Query("SYST:LOCK:REQ?\n"), "1\n") << "a request that timed out left nothing queued";
    EXPECT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "0\n");
}

TEST_P(SingleManagerLockRequests, AnEndlessRequestEndsWithItsClientsDisconnect)
{
    Client& owner = Open(GetParam().first);
    Client& other = Open(GetParam().second);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "1\n");
    SendAndAwaitIt(other, "SYST:LOCK:REQ? INF\n");
    EXPECT_EQ(owner.Query("*OPC?\n"), "1\n");
    const uint64_t connections = world->Administration().GetConnectionCount();
    clients.back()->Abort();
    clients.pop_back();  // the waiting client goes
    ASSERT_TRUE(Eventually([&] { return world->Administration().GetConnectionCount() < connections; }));
    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    Client& third = Open(GetParam().second);
    EXPECT_EQ(third.Query("SYST:LOCK:REQ?\n"), "1\n") << "the gone client's request took no lock";
    EXPECT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Transports, SingleManagerLockRequests, ::testing::ValuesIn(kTwoClients), [](const auto& info) {
    return std::string(Name(info.param.first)) + "_" + Name(info.param.second);
});

TEST_P(SingleManagerThreeClients, WaitingLockRequestsAreGrantedInArrivalOrderAndNoNewcomerOvertakesThem)
{
    Client& owner = Open(GetParam().owner);
    Client& b = Open(GetParam().second);
    Client& c = Open(GetParam().third);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "1\n");
    SendAndAwaitIt(b, "SYST:LOCK:REQ? 60000\n");
    SendAndAwaitIt(c, "SYST:LOCK:REQ? 60000\n");
    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    EXPECT_EQ(b.Receive(), "1\n") << "the first to ask";
    EXPECT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "0\n") << "a request that does not wait is not served first";
    EXPECT_EQ(c.Receive(kQuietMs), "");
    ASSERT_EQ(b.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    EXPECT_EQ(c.Receive(), "1\n");
    EXPECT_EQ(c.Query("SYST:LOCK:REL;:SYST:ERR?\n"), kNoErrorLine);
}

// ---- Places and half-closes ----------------------------------------------

// Every place taken (a HiSLIP session and 63 raw connections): 200 more
// connects at once are each refused, none behind another, while a raw and
// a HiSLIP client are answered; a connect after a close is served.
TEST_F(SingleManagerTest, ConnectsBeyondTheLimitAreRefusedAtOnceAndAFreedPlaceServesTheNext)
{
    Client& hislip = Open(Transport::HiSlip);
    Client& raw = Open(Transport::Raw);
    ASSERT_EQ(hislip.Query("*OPC?\n"), "1\n");
    ASSERT_EQ(raw.Query("*OPC?\n"), "1\n");
    std::vector<std::unique_ptr<QvEthTest::RawSocketPeer>> holders;
    for (int i = 0; i < 62; ++i) {
        holders.push_back(std::make_unique<QvEthTest::RawSocketPeer>());
        ASSERT_TRUE(holders.back()->Connect(world->DataPort()));
        ASSERT_TRUE(holders.back()->Send("*OPC?\n"));
        ASSERT_EQ(holders.back()->ReadUntil("\n"), "1\n") << i;
    }
    std::vector<std::unique_ptr<QvEthTest::RawSocketPeer>> extra;
    for (int i = 0; i < 200; ++i) {
        extra.push_back(std::make_unique<QvEthTest::RawSocketPeer>());
        ASSERT_TRUE(extra.back()->Connect(world->DataPort())) << i;
    }
    std::atomic<int> refused{0};
    std::thread waiter([&] {
        // One bound for all of them: refusals that each wait in turn run past it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kWaitMs);
        for (auto& peer : extra) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            std::string received;
            if (peer->WaitForClose(static_cast<int>(std::max<int64_t>(left.count(), 1)), &received) &&
                received == std::string(kOutOfResourcesText, sizeof kOutOfResourcesText)) {
                ++refused;
            }
        }
    });
    for (int round = 0; round < 10; ++round) {
        EXPECT_EQ(raw.Query("*ESE " + std::to_string(round) + ";*ESE?\n"), std::to_string(round) + "\n");
        EXPECT_EQ(hislip.Query("*OPC?\n"), "1\n");
    }
    waiter.join();
    EXPECT_EQ(refused.load(), 200);
    holders.front()->Close();
    QvEthTest::RawSocketPeer next;
    ASSERT_TRUE(next.Connect(world->DataPort()));
    ASSERT_TRUE(next.Send("*OPC?\n"));
    EXPECT_EQ(next.ReadUntil("\n"), "1\n");
}

// A client whose request waits for a lock and that then shuts down its
// sending side: the ends of the others' messages neither answer nor close it.
TEST_F(SingleManagerTest, AParkedClientThatHalfClosesGetsItsAnswerBeforeItsConnectionCloses)
{
    Client& owner = Open(Transport::Raw);
    Client& other = Open(Transport::HiSlip);
    ASSERT_EQ(owner.Query("SYST:LOCK:REQ?\n"), "1\n");
    QvEthTest::RawSocketPeer parked;
    ASSERT_TRUE(parked.Connect(world->DataPort()));
    const int before = counter.received.load();
    ASSERT_TRUE(parked.Send("SYST:LOCK:REQ? 60000\n"));
    ASSERT_TRUE(Eventually([&] { return counter.received.load() > before; }));
    ASSERT_TRUE(parked.ShutdownWrite());
    EXPECT_EQ(owner.Query("*ESE 2;*ESE?\n"), "2\n");
    EXPECT_EQ(other.Query("*IDN?\n"), kIdentityLine);
    EXPECT_EQ(parked.ReadFor(kQuietMs), "") << "the request still waits";
    ASSERT_EQ(owner.Query("SYST:LOCK:REL;*OPC?\n"), "1\n");
    std::string received;
    EXPECT_TRUE(parked.WaitForClose(kWaitMs, &received));
    EXPECT_EQ(received, "1\n");
}
