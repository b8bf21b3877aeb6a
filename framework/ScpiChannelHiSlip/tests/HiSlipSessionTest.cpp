// HiSLIP sessions through a channel component on a free port: initialization
// and its errors, session IDs and limits, idle connections, SCPI data,
// unknown messages and closing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HiSlipTestSupport.h"
#include "QvDebugTrace.h"
#include "ScpiChannelHiSlip/QvHiSlipClient.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

class HiSlipSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        component = rig.AddChannel(0);
        ASSERT_TRUE(rig.lastOpen);
        port = rig.Port();
    }

    // The next message is FatalError with the code and text, then the connection closes.
    static void ExpectFatal(RawPeer& peer, EHiSlipFatalError code, const std::string& text)
    {
        Message m;
        ASSERT_TRUE(peer.Receive(m)) << text;
        EXPECT_EQ(m.header.Type(), EHiSlipMessageType::FatalError) << text;
        EXPECT_EQ(m.header.controlCode, static_cast<uint8_t>(code)) << text;
        EXPECT_EQ(m.payload, text);
        EXPECT_TRUE(peer.WaitClosed()) << text;
    }

    // The session opens on the port and its *IDN? is answered.
    static void ExpectServed(RawSession& session, uint16_t port)
    {
        ASSERT_TRUE(session.Open(port, "hislip0"));
        std::string reply;
        uint32_t id = 0;
        ASSERT_TRUE(session.Query("*IDN?\n", reply, id));
        EXPECT_EQ(reply, FakeScpiManager::kIdn);
    }

    Rig rig;
    IQVInterfaceBase* component = nullptr;
    uint16_t port = 0;
};

}  // namespace

TEST_F(HiSlipSession, IdnIsAnsweredWithTheRequestsMessageId)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    EXPECT_EQ(s.initializeResponse.header.messageParameter >> 16, 0x0100u);
    EXPECT_EQ(s.initializeResponse.header.controlCode, 0);
    EXPECT_EQ(s.asyncInitializeResponse.header.messageParameter, 0x00005156u);
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(s.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
    EXPECT_EQ(id, kHiSlipFirstClientMessageId);
    ASSERT_TRUE(s.Query("*IDN?\n", reply, id));
    EXPECT_EQ(id, kHiSlipFirstClientMessageId + 2);
}

TEST_F(HiSlipSession, RequestInPiecesIsOneMessage)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::Data, 1, 100, "*ID"));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, 1, 102, "N?\n"));
    Message m;
    ASSERT_TRUE(s.sync.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::DataEnd);
    EXPECT_EQ(m.payload, FakeScpiManager::kIdn);
    EXPECT_EQ(m.header.messageParameter, 102u);
    ASSERT_TRUE(rig.manager.WaitForMessages(1));
    EXPECT_EQ(rig.manager.Messages().back(), "*IDN?\n");
}

TEST_F(HiSlipSession, ClientQueryOverTheServer)
{
    CHiSlipClient client;
    ASSERT_TRUE(client.OpenSubaddress("127.0.0.1", port, "hislip0"));
    std::string reply;
    ASSERT_TRUE(client.Query("*IDN?\n", reply));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
}

TEST_F(HiSlipSession, InterfaceDescriptionNamesSubaddressAndPeer)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    ASSERT_FALSE(rig.admin.interfaces.empty());
    EXPECT_THAT(rig.admin.interfaces.back(), ::testing::StartsWith("(\"HISLIP\",\"hislip0\",\"127.0.0.1\","));
}

TEST_F(HiSlipSession, InitializationErrors)
{
    struct Case {
        const char* name;
        std::string first;  // bytes of the first message
        EHiSlipFatalError code;
        const char* text;
    };
    const uint32_t v10 = 0x01005445;
    const Case cases[] = {
        {"Data first", RawPeer::Encode(EHiSlipMessageType::Data, 1, 0, "*IDN?\n"),
         EHiSlipFatalError::InvalidInitializationSequence, HiSlipText::kInvalidMessageType},
        {"AsyncInitialize 0x10000", RawPeer::Encode(EHiSlipMessageType::AsyncInitialize, 0, 0x10000),
         EHiSlipFatalError::InvalidInitializationSequence, HiSlipText::kInvalidSessionId},
        {"AsyncInitialize unused", RawPeer::Encode(EHiSlipMessageType::AsyncInitialize, 0, 0xFFF0),
         EHiSlipFatalError::InvalidInitializationSequence, HiSlipText::kUnknownSessionId},
        {"AsyncInitialize control 1", RawPeer::Encode(EHiSlipMessageType::AsyncInitialize, 1, 1),
         EHiSlipFatalError::PoorlyFormedHeader, HiSlipText::kInvalidControlCode},
        {"AsyncInitialize payload", RawPeer::Encode(EHiSlipMessageType::AsyncInitialize, 0, 1, "x"),
         EHiSlipFatalError::PoorlyFormedHeader, HiSlipText::kPayloadNotExpected},
        {"version 0.9", RawPeer::Encode(EHiSlipMessageType::Initialize, 0, 0x00095445, "hislip0"),
         EHiSlipFatalError::InvalidInitializationSequence, HiSlipText::kVersionIncompatibility},
        {"hislip99", RawPeer::Encode(EHiSlipMessageType::Initialize, 0, v10, "hislip99"),
         EHiSlipFatalError::Unidentified, HiSlipText::kInvalidSubaddress},
        {"inst", RawPeer::Encode(EHiSlipMessageType::Initialize, 0, v10, "inst"), EHiSlipFatalError::Unidentified,
         HiSlipText::kInvalidSubaddress},
        // Announced but never sent: refused without being read.
        {"sub-address over 256 bytes",
         RawPeer::Encode(EHiSlipMessageType::Initialize, 0, v10).replace(14, 2, "\x01\x01"),
         EHiSlipFatalError::Unidentified, HiSlipText::kInvalidSubaddress},
        {"bad prologue", std::string("XS") + RawPeer::Encode(EHiSlipMessageType::Initialize, 0, v10).substr(2),
         EHiSlipFatalError::PoorlyFormedHeader, HiSlipText::kInvalidPrologue},
    };
    for (const Case& c : cases) {
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(port)) << c.name;
        ASSERT_TRUE(peer.SendBytes(c.first)) << c.name;
        ExpectFatal(peer, c.code, c.text);
    }
    EXPECT_TRUE(Eventually([&] { return rig.Server()->GetSessionCount() == 0; }));
}

TEST_F(HiSlipSession, VersionOnePointOneIsAnsweredWithOnePointZero)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0", 0x0101));
    EXPECT_EQ(s.initializeResponse.header.messageParameter >> 16, 0x0100u);
}

TEST_F(HiSlipSession, DataBeforeAsyncInitializeIsFatalErrorTwo)
{
    RawSession s;
    ASSERT_TRUE(s.OpenSync(port, "hislip0"));
    ASSERT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, 1, 0, "*IDN?\n"));
    ExpectFatal(s.sync, EHiSlipFatalError::ChannelsNotEstablished, HiSlipText::kAsyncNotEstablished);
}

TEST_F(HiSlipSession, SecondAsyncInitializeIsSessionAlreadyEstablished)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    RawPeer again;
    ASSERT_TRUE(again.Connect(port));
    ASSERT_TRUE(again.Send(EHiSlipMessageType::AsyncInitialize, 0, s.Id()));
    ExpectFatal(again, EHiSlipFatalError::InvalidInitializationSequence, HiSlipText::kSessionAlreadyEstablished);
    std::string reply;
    uint32_t id = 0;
    EXPECT_TRUE(s.Query("*IDN?\n", reply, id));
}

TEST_F(HiSlipSession, SessionSendsOneFatalErrorAtMost)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    std::string bad = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, 0);
    bad[0] = 'X';
    ASSERT_TRUE(s.sync.SendBytes(bad));
    ExpectFatal(s.sync, EHiSlipFatalError::PoorlyFormedHeader, HiSlipText::kInvalidPrologue);
    // The asynchronous channel got the same FatalError; a second failure sends nothing.
    Message m;
    ASSERT_TRUE(s.async.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::FatalError);
    bad = RawPeer::Encode(EHiSlipMessageType::AsyncStatusQuery, 0, 0);
    bad[1] = 'X';
    ASSERT_TRUE(s.async.SendBytes(bad));
    EXPECT_TRUE(s.async.WaitClosed());
}

TEST_F(HiSlipSession, TooManyConnectionsOfTheDeviceManager)
{
    rig.admin.maximumConnections = 1;
    RawSession first;
    ASSERT_TRUE(first.Open(port, "hislip0"));
    RawPeer second;
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(second.Send(EHiSlipMessageType::Initialize, 0, 0x01005445, "hislip0"));
    ExpectFatal(second, EHiSlipFatalError::TooManyConnections, HiSlipText::kTooManyConnections);
    first.sync.Close();
    first.async.Close();
    ASSERT_TRUE(rig.admin.WaitForConnections(0));
    RawSession third;
    EXPECT_TRUE(third.Open(port, "hislip0"));
}

TEST_F(HiSlipSession, APlaceFreedByACloseIsFreeForTheNextConnectAtOnce)
{
    rig.admin.maximumConnections = 1;
    for (int i = 0; i < 20; ++i) {
        RawSession s;
        ASSERT_TRUE(s.Open(port, "hislip0")) << "round " << i;
        uint32_t id = 0;
        std::string reply;
        ASSERT_TRUE(s.Query("*IDN?\n", reply, id)) << "round " << i;
        // Closed and at once replaced: no wait for the server to see the end.
        s.sync.Close();
        s.async.Close();
    }
}

TEST_F(HiSlipSession, AnInitializeThatFindsNoPlaceWaitsForTheNextCloseAndHoldsNobody)
{
    rig.admin.maximumConnections = 1;
    RawSession first;
    ASSERT_TRUE(first.Open(port, "hislip0"));
    RawSession second;
    ASSERT_TRUE(second.sync.Connect(port));
    ASSERT_TRUE(second.sync.Send(EHiSlipMessageType::Initialize, 0, 0x01005445, "hislip0"));
    // In the table with its ID: its Initialize now waits for a place.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (rig.Server()->GetSessionCount() < 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(rig.Server()->GetSessionCount(), 2u);
    // The waiting one holds nobody: the first session is served meanwhile.
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(first.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
    first.sync.Close();
    first.async.Close();
    // The close frees the place for the waiting Initialize, which is answered.
    ASSERT_TRUE(second.sync.Receive(second.initializeResponse));
    ASSERT_EQ(second.initializeResponse.header.Type(), EHiSlipMessageType::InitializeResponse);
    ASSERT_TRUE(second.async.Connect(port));
    ASSERT_TRUE(second.async.Send(EHiSlipMessageType::AsyncInitialize, 0, second.Id()));
    ASSERT_TRUE(second.async.Receive(second.asyncInitializeResponse));
    EXPECT_EQ(second.asyncInitializeResponse.header.Type(), EHiSlipMessageType::AsyncInitializeResponse);
    ASSERT_TRUE(second.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
}

TEST_F(HiSlipSession, ManyClientsThatCloseAndReconnectAtOnceEachGetTheirSession)
{
    // Every place taken all the time: each connect finds the place of a
    // session just closed, whose close the server may not have seen yet.
    constexpr int kClients = 3;
    constexpr int kRounds = 20;
    rig.admin.maximumConnections = kClients;
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                RawSession s;
                refused += s.Open(port, "hislip0") ? 0 : 1;
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(rig.admin.WaitForConnections(0));
    RawSession last;
    ExpectServed(last, port);
}

TEST_F(HiSlipSession, SessionTableHasAFixedMaximum)
{
    rig.Server()->SetMaximumSessions(2);
    RawSession a;
    RawSession b;
    ASSERT_TRUE(a.OpenSync(port, "hislip0"));
    ASSERT_TRUE(b.OpenSync(port, "hislip0"));
    // A connection that has not sent Initialize holds no session.
    RawPeer idle;
    ASSERT_TRUE(idle.Connect(port));
    RawPeer c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(c.Send(EHiSlipMessageType::Initialize, 0, 0x01005445, "hislip0"));
    ExpectFatal(c, EHiSlipFatalError::TooManyConnections, HiSlipText::kTooManyConnections);
    EXPECT_EQ(rig.Server()->GetSessionCount(), 2u);
    a.sync.Close();
    ASSERT_TRUE(Eventually([&] { return rig.Server()->GetSessionCount() == 1; }));
    RawSession d;
    EXPECT_TRUE(d.OpenSync(port, "hislip0"));
    rig.Server()->SetMaximumSessions(CHiSlipServer::kDefaultMaximumSessions);
}

namespace {

// IDs from a test source instead of the random one, for as long as it lives.
class SessionIdSource {
public:
    explicit SessionIdSource(CHiSlipServer::SessionIdSource source)
        : m_previous(CHiSlipServer::SetSessionIdSource(source))
    {
    }
    ~SessionIdSource() { CHiSlipServer::SetSessionIdSource(m_previous); }

private:
    CHiSlipServer::SessionIdSource m_previous;
};

}  // namespace

TEST_F(HiSlipSession, SessionIdsCannotBeToldFromAnothersAndAreUniqueAmongLiveSessions)
{
    std::vector<std::unique_ptr<RawSession>> sessions;
    std::set<uint16_t> ids;
    int steps = 0;
    for (int i = 0; i < 8; ++i) {
        sessions.push_back(std::make_unique<RawSession>());
        ASSERT_TRUE(sessions.back()->Open(port, "hislip0")) << i;
        const uint16_t id = sessions.back()->Id();
        EXPECT_NE(id, 0);
        EXPECT_TRUE(ids.insert(id).second) << "ID " << id << " given twice";
        if (i > 0 && static_cast<uint16_t>(id - sessions[static_cast<size_t>(i) - 1]->Id()) == 1) {
            ++steps;
        }
    }
    // Sequential IDs would step by one each time; random ones almost never do.
    EXPECT_LT(steps, 7);
}

TEST_F(HiSlipSession, SessionIdsSkipZeroAndIdsInUse)
{
    struct Case {
        const char* name;
        CHiSlipServer::SessionIdSource source;
        uint16_t first;
        uint16_t second;  // the source repeats itself: the next free one upwards
    };
    const Case cases[] = {
        {"in use", [] { return uint16_t{7}; }, 7, 8},
        {"zero", [] { return uint16_t{0}; }, 1, 2},
        {"wrap", [] { return uint16_t{65535}; }, 65535, 1},
    };
    for (const Case& c : cases) {
        const SessionIdSource source(c.source);
        RawSession a;
        RawSession b;
        ASSERT_TRUE(a.Open(port, "hislip0")) << c.name;
        ASSERT_TRUE(b.Open(port, "hislip0")) << c.name;
        EXPECT_EQ(a.Id(), c.first) << c.name;
        EXPECT_EQ(b.Id(), c.second) << c.name;
        a.sync.Close();
        a.async.Close();
        b.sync.Close();
        b.async.Close();
        ASSERT_TRUE(Eventually([&] { return rig.Server()->GetSessionCount() == 0; })) << c.name;
    }
}

// Guessed, wrong and taken IDs refuse only the connection that names them.
TEST_F(HiSlipSession, AnAsyncInitializeNamingAnotherSessionEndsNoSessionButItsOwn)
{
    RawSession halfOpen;
    ASSERT_TRUE(halfOpen.OpenSync(port, "hislip0"));
    RawSession established;
    ASSERT_TRUE(established.Open(port, "hislip0"));
    std::vector<uint32_t> guesses = {established.Id(), 0xFFF0};
    for (int step = 1; step <= 10; ++step) {
        for (const uint16_t near :
             {static_cast<uint16_t>(halfOpen.Id() + step), static_cast<uint16_t>(halfOpen.Id() - step)}) {
            if (near != established.Id()) {
                guesses.push_back(near);
            }
        }
    }
    for (const uint32_t guess : guesses) {
        RawPeer intruder;
        ASSERT_TRUE(intruder.Connect(port));
        ASSERT_TRUE(intruder.Send(EHiSlipMessageType::AsyncInitialize, 0, guess));
        Message m;
        ASSERT_TRUE(intruder.Receive(m)) << guess;
        EXPECT_EQ(m.header.Type(), EHiSlipMessageType::FatalError) << guess;
        EXPECT_EQ(m.header.controlCode, static_cast<uint8_t>(EHiSlipFatalError::InvalidInitializationSequence))
            << guess;
        EXPECT_TRUE(intruder.WaitClosed()) << guess;
    }
    // Both sessions stand: the half-open one completes, the other goes on.
    ASSERT_TRUE(halfOpen.async.Connect(port));
    ASSERT_TRUE(halfOpen.async.Send(EHiSlipMessageType::AsyncInitialize, 0, halfOpen.Id()));
    Message m;
    ASSERT_TRUE(halfOpen.async.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::AsyncInitializeResponse);
    std::string reply;
    uint32_t id = 0;
    EXPECT_TRUE(halfOpen.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
    EXPECT_TRUE(established.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, FakeScpiManager::kIdn);
}

// Connections that never send Initialize: more of them than may wait push the
// oldest out at once, none counts as a session, and a client that initializes
// beside them is answered.
TEST_F(HiSlipSession, IdleConnectionsAreBoundedOnTheirOwnAndKeepNoClientOut)
{
    rig.Server()->SetMaximumSessions(4);
    const size_t idleCount = CHiSlipServer::kMaximumPendingConnections * 3;
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (size_t i = 0; i < idleCount; ++i) {
        idle.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(idle.back()->Connect(port)) << i;
    }
    RawSession client;
    ExpectServed(client, port);
    EXPECT_EQ(rig.Server()->GetSessionCount(), 1u);
    EXPECT_LE(rig.Server()->GetPendingCount(), CHiSlipServer::kMaximumPendingConnections);
    // The oldest were closed, the newest still wait.
    for (size_t i = 0; i < idleCount - CHiSlipServer::kMaximumPendingConnections; ++i) {
        EXPECT_TRUE(idle[i]->WaitClosed()) << i;
    }
    EXPECT_TRUE(idle.back()->Send(EHiSlipMessageType::Initialize, 0, 0x01005445, "hislip0"));
    Message m;
    ASSERT_TRUE(idle.back()->Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::InitializeResponse);
    rig.Server()->SetMaximumSessions(CHiSlipServer::kDefaultMaximumSessions);
}

TEST_F(HiSlipSession, InitializationTimeoutFreesTheConnectionSlot)
{
    rig.Server()->SetInitializationTimeout(std::chrono::milliseconds(100));
    // A session without its asynchronous channel, and a connection that never
    // sent Initialize.
    RawSession s;
    ASSERT_TRUE(s.OpenSync(port, "hislip0"));
    RawPeer idle;
    ASSERT_TRUE(idle.Connect(port));
    EXPECT_TRUE(s.sync.WaitClosed());
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_TRUE(rig.admin.WaitForConnections(0));
    EXPECT_TRUE(Eventually([&] { return rig.Server()->GetSessionCount() == 0; }));
    EXPECT_TRUE(Eventually([&] { return rig.Server()->GetPendingCount() == 0; }));
    rig.Server()->SetInitializationTimeout(CHiSlipServer::kDefaultInitializationTimeout);
}

TEST_F(HiSlipSession, UnknownMessagesGetErrorAndKeepTheSession)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    struct Case {
        RawPeer* peer;
        uint8_t type;
        EHiSlipError code;
    };
    const Case cases[] = {
        {&s.sync, 0, EHiSlipError::UnrecognizedMessageType},   // a second Initialize
        {&s.sync, 30, EHiSlipError::UnrecognizedMessageType},  // reserved
        {&s.async, 200, EHiSlipError::UnrecognizedVendorMessage},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.peer->Send(static_cast<EHiSlipMessageType>(c.type), 0, 0, "payload"));
        Message m;
        ASSERT_TRUE(c.peer->Receive(m)) << int(c.type);
        EXPECT_EQ(m.header.Type(), EHiSlipMessageType::Error) << int(c.type);
        EXPECT_EQ(m.header.controlCode, static_cast<uint8_t>(c.code)) << int(c.type);
        EXPECT_EQ(m.payload, "") << int(c.type);
    }
    std::string reply;
    uint32_t id = 0;
    EXPECT_TRUE(s.Query("*IDN?\n", reply, id));
}

TEST_F(HiSlipSession, MaximumMessageSizeIsExchanged)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    const uint64_t size = HiSlipHostToNetwork64(1024);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0,
                             std::string(reinterpret_cast<const char*>(&size), sizeof size)));
    Message m;
    ASSERT_TRUE(s.async.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::AsyncMaximumMessageSizeResponse);
    EXPECT_EQ(m.payload, std::string("\x00\x00\x00\x02\x00\x00\x00\x00", 8));

    const uint64_t small = HiSlipHostToNetwork64(1023);
    ASSERT_TRUE(s.async.Send(EHiSlipMessageType::AsyncMaximumMessageSize, 0, 0,
                             std::string(reinterpret_cast<const char*>(&small), sizeof small)));
    ExpectFatal(s.async, EHiSlipFatalError::Unidentified, HiSlipText::kPayloadTooSmall);
}

TEST_F(HiSlipSession, ClosingOnlyTheAsyncChannelKeepsTheSession)
{
    RawSession s;
    ASSERT_TRUE(s.Open(port, "hislip0"));
    ASSERT_TRUE(rig.admin.WaitForConnections(1));
    s.async.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.Server()->GetSessionCount(), 1u);
    EXPECT_EQ(rig.admin.Connections(), 1);
    s.sync.Close();
    EXPECT_TRUE(Eventually([&] { return rig.Server()->GetSessionCount() == 0; }));
    EXPECT_TRUE(rig.admin.WaitForConnections(0));
}

TEST_F(HiSlipSession, ManagementSubaddressOpensAProtocolSession)
{
    CHiSlipClient client;
    EXPECT_TRUE(client.OpenSubaddress(port));
    RawSession s;
    EXPECT_TRUE(s.Open(port, " HISLIPServer "));
}

TEST_F(HiSlipSession, DiagnosticSubaddressesNeedRemoteDiagnoseMode)
{
    CPerformanceDiagnose::CRunControl& switches = *GetRunControl();
    switches.SetFlags(false, false, false, false);
    const bool traceBefore = IsDebugTraceEnabled();
    for (const char* address : {"hislip507326", "inst7205864017"}) {
        RawSession s;
        ASSERT_TRUE(s.Open(port, address)) << address;
        EXPECT_FALSE(switches.m_bRpc) << address;
        EXPECT_FALSE(switches.m_bTrac) << address;
        EXPECT_EQ(IsDebugTraceEnabled(), traceBefore) << address;
    }
    rig.functionality.diagnoseMode = true;
    RawSession second;
    ASSERT_TRUE(second.Open(port, "inst7205864017"));
    EXPECT_TRUE(switches.m_bTrac);
    EXPECT_TRUE(switches.m_bRpc);
    EXPECT_TRUE(switches.m_bTim);
    EXPECT_TRUE(IsDebugTraceEnabled());
    switches.SetFlags(false, false, false, false);
    SetDebugTraceEnabled(traceBefore);
}
