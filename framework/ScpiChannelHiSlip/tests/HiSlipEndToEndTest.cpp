// HiSLIP end to end: sessions through the transport test world, served by
// the real device manager and its SCPI managers, on free ports of 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "EndToEndSupport.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"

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

}  // namespace
