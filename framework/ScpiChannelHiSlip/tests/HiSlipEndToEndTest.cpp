// HiSLIP end to end: sessions through the transport test world, served by
// the real device manager and its SCPI managers, on free ports of 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DescriptorShortage.h"
#include "EndToEndSupport.h"
#include "RemoteCommon/QvClientSocket.h"
#include "RepeatedText.h"
#include "ScpiChannelEthernet/QvTcpClientChannel.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"
#include "ScpiDeviceManager/QvConnectionsList.h"

using QvTest::Repeat;

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

QvTest::TransportWorldOptions HiSlipOnly()
{
    QvTest::TransportWorldOptions options;
    options.bEthernet = false;
    options.bHiSlip = true;
    options.identity = "End Maker,HiSLIP Path,777,3.1";
    return options;
}

TEST_F(HiSlipEndToEnd, IdnIsAnsweredByTheSessionsManagerWithTheRequestsMessageId)
{
    StartWorld(HiSlipOnly());
    RawSession s;
    ASSERT_TRUE(s.Open(world->HiSlipPort(), "hislip0"));
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(s.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, "End Maker,HiSLIP Path,777,3.1\n");
    EXPECT_EQ(id, kHiSlipFirstClientMessageId);
    // A second message gets its own ID back.
    ASSERT_TRUE(s.Query("*OPC?\n", reply, id));
    EXPECT_EQ(reply, "1\n");
    EXPECT_EQ(id, kHiSlipFirstClientMessageId + 2);
}

TEST_F(HiSlipEndToEnd, TheSessionIsAConnectionOfTheDeviceManagerWithItsResource)
{
    StartWorld(HiSlipOnly());
    RawSession s;
    ASSERT_TRUE(s.Open(world->HiSlipPort(), "hislip0"));
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == 1; }));
    SConnectionInfo info;
    world->ConnectedChannels()[0]->GetConnectionInfo(info);
    EXPECT_EQ(info.m_sProtocol, "HISLIP");
    EXPECT_TRUE(info.m_bCountedConnection);
    EXPECT_EQ(info.m_sVisaResource,
              "TCPIP::" + LocalHostName() + "::hislip0," + std::to_string(world->HiSlipPort()) + "::INSTR");
    s.sync.Close();
    s.async.Close();
    EXPECT_TRUE(Eventually([&] { return world->ConnectionCount() == 0; }));
}

// Raw-socket data connections and HiSLIP sessions count against one maximum.
TEST_F(HiSlipEndToEnd, ASessionBeyondTheDeviceManagersMaximumGetsTooManyConnections)
{
    QvTest::TransportWorldOptions options = HiSlipOnly();
    options.bEthernet = true;
    options.maxRemoteConnections = 2;
    StartWorld(options);
    RawSession first;
    ASSERT_TRUE(first.Open(world->HiSlipPort(), "hislip0"));
    RawPeer data;
    ASSERT_TRUE(data.Connect(world->DataPort()));
    ASSERT_TRUE(data.SendBytes("*OPC?\n"));
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == 2; }));

    RawPeer refused;
    ASSERT_TRUE(refused.Connect(world->HiSlipPort()));
    ASSERT_TRUE(refused.Send(EHiSlipMessageType::Initialize, 0, (0x0100u << 16) | 0x5445, "hislip0"));
    Message m;
    ASSERT_TRUE(refused.Receive(m));
    EXPECT_EQ(m.header.Type(), EHiSlipMessageType::FatalError);
    EXPECT_EQ(m.header.controlCode, static_cast<uint8_t>(EHiSlipFatalError::TooManyConnections));
    EXPECT_EQ(m.payload, HiSlipText::kTooManyConnections);
    EXPECT_TRUE(refused.WaitClosed());

    // A freed slot takes the next session.
    data.Close();
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == 1; }));
    RawSession next;
    ASSERT_TRUE(next.Open(world->HiSlipPort(), "hislip0"));
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(next.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, "End Maker,HiSLIP Path,777,3.1\n");
}

// The refusal each kind of connection gets, and that it is closed after it.
bool IsRefusedSession(RawPeer& peer)
{
    Message m;
    return peer.Send(EHiSlipMessageType::Initialize, 0, (0x0100u << 16) | 0x5445, "hislip0") && peer.Receive(m) &&
           m.header.Type() == EHiSlipMessageType::FatalError &&
           m.header.controlCode == static_cast<uint8_t>(EHiSlipFatalError::TooManyConnections) &&
           m.payload == HiSlipText::kTooManyConnections && peer.WaitClosed();
}
bool IsRefusedDataConnection(RawPeer& peer)
{
    const std::string expected(kOutOfResourcesText, sizeof kOutOfResourcesText);  // with its zero byte
    std::string text;
    return peer.ReceiveRaw(text, expected.size()) && text == expected && peer.WaitClosed();
}

// In the shipped single mode (one manager, "MaxRemoteConnections" 1), raw-socket
// data connections and HiSLIP sessions together are served up to the limit of
// connections at once; control-port connections are apart.
TEST_F(HiSlipEndToEnd, SingleModeServesBothKindsUpToTheLimitAndRefusesAndClosesTheNext)
{
    QvTest::TransportWorldOptions options = HiSlipOnly();
    options.bEthernet = true;
    options.bMultichannel = false;
    options.maxRemoteConnections = 1;
    StartWorld(options);
    const size_t limit = CConnectionsList::kMaxScpiConnections;
    std::vector<std::unique_ptr<RawSession>> sessions;
    std::vector<std::unique_ptr<RawPeer>> data;
    std::string reply;
    for (size_t i = 0; i < limit; ++i) {
        if (i % 2 == 0) {
            sessions.push_back(std::make_unique<RawSession>());
            ASSERT_TRUE(sessions.back()->Open(world->HiSlipPort(), "hislip0")) << "connection " << i;
        } else {
            data.push_back(std::make_unique<RawPeer>());
            ASSERT_TRUE(data.back()->Connect(world->DataPort()));
            ASSERT_TRUE(data.back()->SendBytes("*OPC?\n"));
            ASSERT_TRUE(data.back()->ReceiveRaw(reply, 2)) << "connection " << i;
            ASSERT_EQ(reply, "1\n");
        }
    }
    RawPeer control;
    ASSERT_TRUE(control.Connect(world->ControlPort()));
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == limit + 1; })) << "the control connection";

    RawPeer refusedData;
    ASSERT_TRUE(refusedData.Connect(world->DataPort()));
    EXPECT_TRUE(IsRefusedDataConnection(refusedData));
    RawPeer refusedSession;
    ASSERT_TRUE(refusedSession.Connect(world->HiSlipPort()));
    EXPECT_TRUE(IsRefusedSession(refusedSession));

    // The earlier ones are still served.
    for (auto& s : sessions) {
        uint32_t id = 0;
        ASSERT_TRUE(s->Query("*IDN?\n", reply, id));
        EXPECT_EQ(reply, "End Maker,HiSLIP Path,777,3.1\n");
    }
    for (auto& d : data) {
        ASSERT_TRUE(d->SendBytes("*OPC?\n"));
        ASSERT_TRUE(d->ReceiveRaw(reply, 2));
        EXPECT_EQ(reply, "1\n");
    }
    // A freed place takes the next connection.
    data.front()->Close();
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == limit; }));
    RawSession next;
    ASSERT_TRUE(next.Open(world->HiSlipPort(), "hislip0"));
}

// Runs in a child process of its own: the shortage covers the whole process.
// Exit code 0 when a connection was served with no descriptor to spare
// beyond its own sockets, and the next one too.
int ConnectionShortOfDescriptors(bool bHiSlip)
{
    QvTest::TestHost::Installed().Take();
    QvTest::TransportWorldOptions options = HiSlipOnly();
    options.bEthernet = true;
    options.bMultichannel = false;  // one manager, which takes its events in order
    QvTest::TransportTestWorld world(options);
    if (!world.Start()) {
        return 2;
    }
    const uint16_t port = bHiSlip ? world.HiSlipPort() : world.DataPort();
    if (CHiSlipServer* pServer = CHiSlipServer::GetServer(nullptr)) {
        // Far beyond the waits below: no half-open session is reaped meanwhile.
        pServer->SetInitializationTimeout(std::chrono::minutes(1));
        pServer->Release();
    }
    bool ok = true;
    const auto fail = [&ok](const char* pWhat) {
        std::fprintf(stderr, "%s\n", pWhat);
        ok = false;
    };
    const auto served = [&] {
        std::string reply;
        if (bHiSlip) {
            RawSession session;
            uint32_t id = 0;
            return session.Open(port, "hislip0") && session.Query("*OPC?\n", reply, id) && reply == "1\n";
        }
        RawPeer peer;
        return peer.Connect(port) && peer.SendBytes("*OPC?\n") && peer.ReceiveRaw(reply, 2) && reply == "1\n";
    };
    // The same paths with descriptors to spare (served connections, a client
    // socket that fails and reports): the sanitizer's type checks need two
    // descriptors of their own, and they are settled afterwards. The second
    // connection is served after the manager has reset from the first.
    if (!served() || !served()) {
        fail("the first connections were not served");
    }
    {
        QvPlatform::CSocket a;
        QvPlatform::CSocket b;
        QvPlatform::CSocket::CreateUnixPair(a, b);
        CClientSocket settled(std::move(a), "local", nullptr);
    }
    if (!Eventually([&] { return world.ConnectionCount() == 0; })) {
        fail("the first connection did not go");
    }
    QvTest::TestHost::Installed().Take();
    {
        // The client's ends and the accepted ones, and nothing more: a
        // connection costs no descriptor beyond its own socket.
        QvTest::DescriptorShortage shortage(bHiSlip ? 4 : 2);
        if (!served()) {
            fail("a connection was not served with only its own descriptors");
        }
    }
    if (!QvTest::TestHost::Installed().Take().empty()) {
        fail("a report without a failure");
    }
    if (!served()) {
        fail("the next connection was not served");
    }
    // The world goes once the manager has reset from the last connection.
    if (!Eventually([&] { return world.ConnectionCount() == 0; })) {
        fail("the last connection did not go");
    }
    return ok ? 0 : 1;
}

TEST_F(HiSlipEndToEnd, ASessionThatDropsDuringALargeReplyLeavesTheNextReplyWhole)
{
    StartWorld(HiSlipOnly());
    const std::string identity = "End Maker,HiSLIP Path,777,3.1";
    std::string query;
    for (int i = 0; i < 80000; ++i) {
        query += ":SYST:VERS?;";
    }
    query.back() = '\n';
    RawSession b;
    ASSERT_TRUE(b.Open(world->HiSlipPort(), "hislip0"));
    for (int round = 0; round < 2; ++round) {
        RawSession a;
        ASSERT_TRUE(a.Open(world->HiSlipPort(), "hislip0"));
        ASSERT_TRUE(a.sync.Send(EHiSlipMessageType::DataEnd, 1, a.messageId, query));
        // The reply has begun: a goes while the rest is being written.
        Message first;
        ASSERT_TRUE(a.sync.Receive(first, 30000)) << "round " << round;
        a.sync.Close();
        a.async.Close();
        for (int i = 0; i < 5; ++i) {
            std::string reply;
            uint32_t id = 0;
            ASSERT_TRUE(b.Query("*IDN?\n", reply, id)) << "round " << round;
            EXPECT_EQ(reply, identity + "\n") << "round " << round << ", query " << i;
        }
    }
}

// What a session must see after it sends Data and DataEnd payloads: its
// replies in order, then each query's answer, then its error queue.
struct SSessionRow {
    const char* pName;
    std::vector<std::pair<EHiSlipMessageType, std::string>> send;
    std::vector<std::string> replies;
    std::vector<std::pair<std::string, std::string>> checks;  // query, answer
    std::string errorsPrefix;                                 // the queue begins so
    bool bOneCut;                                             // -223 exactly once
};

// NL ends a message in a Data as in a DataEnd; the messages before a cut one
// run whole and the cut one runs none of its units; the next is answered.
TEST_F(HiSlipEndToEnd, EachMessageRuleHoldsPerSessionBesideAWellBehavedOne)
{
    StartWorld(HiSlipOnly());
    using T = EHiSlipMessageType;
    const std::string cls = Repeat("*CLS;", 209740);
    const std::vector<SSessionRow> rows = {
        {"NLs before the cut one end messages that run",
         {{T::DataEnd, "*ESE 1;*SRE 16\n*ESE 4;" + cls + "*SRE 32\n"}},
         {},
         {{"*SRE?\n", "16\n"}, {"*ESE?\n", "1\n"}},
         "-223,\"Too much data\"\n",
         true},
        {"one unit past the limit, then the next message",
         {{T::DataEnd, "*ESE " + std::string(1048600, '7') + "\n"}, {T::DataEnd, "*ESE 2;*OPC?\n"}},
         {"1\n"},
         {{"*ESE?\n", "2\n"}},
         "-223,\"Too much data\"\n",
         true},
        {"a Data's NL runs its message without a DataEnd",
         {{T::Data, "*ESE 3;*OPC?\n"}},
         {"1\n"},
         {{"*ESE?\n", "3\n"}},
         "",
         false},
        {"a DataEnd without NL still ends one",
         {{T::DataEnd, "*ESE 9;*OPC?"}},
         {"1\n"},
         {{"*ESE?\n", "9\n"}},
         "",
         false},
        {"a quote in header position",
         {{T::DataEnd, "FOO'\n*ESE 5;*OPC?\n"}},
         {"1\n"},
         {{"*ESE?\n", "5\n"}},
         "-1",
         false},
    };
    RawSession good;
    ASSERT_TRUE(good.Open(world->HiSlipPort(), "hislip0"));
    for (const SSessionRow& row : rows) {
        SCOPED_TRACE(row.pName);
        RawSession bad;
        ASSERT_TRUE(bad.Open(world->HiSlipPort(), "hislip0"));
        for (const auto& [type, payload] : row.send) {
            ASSERT_TRUE(bad.sync.Send(type, 1, bad.messageId, payload));
            bad.messageId += 2;
        }
        std::string reply;
        uint32_t id = 0;
        ASSERT_TRUE(good.Query("*SRE 8;*SRE?\n", reply, id));
        EXPECT_EQ(reply, "8\n");
        for (const std::string& expected : row.replies) {
            Message m;
            ASSERT_TRUE(bad.sync.Receive(m, 30000));
            EXPECT_EQ(m.header.Type(), T::DataEnd);
            EXPECT_EQ(m.payload, expected);
        }
        for (const auto& [query, answer] : row.checks) {
            ASSERT_TRUE(bad.Query(query, reply, id)) << query;
            EXPECT_EQ(reply, answer) << query;
        }
        std::string errors;
        for (int i = 0; i < 32 && bad.Query("SYST:ERR?\n", reply, id) && reply != "0,\"No error\"\n"; ++i) {
            errors += reply;
        }
        EXPECT_EQ(errors.compare(0, row.errorsPrefix.size(), row.errorsPrefix), 0) << errors.substr(0, 200);
        const size_t first = errors.find("-223");
        EXPECT_EQ(first != std::string::npos, row.bOneCut) << errors.substr(0, 200);
        EXPECT_EQ(errors.find("-223", first == std::string::npos ? 0 : first + 1), std::string::npos) << "once";
    }
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(good.Query("SYST:ERR?\n", reply, id));
    EXPECT_EQ(reply, "0,\"No error\"\n");
}

TEST(HiSlipEndToEndShortOfDescriptors, ConnectionOfEitherKindNeedsNoDescriptorBeyondItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool bHiSlip : {false, true}) {
        SCOPED_TRACE(bHiSlip ? "HiSLIP" : "raw socket");
        EXPECT_EXIT(std::exit(ConnectionShortOfDescriptors(bHiSlip)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
