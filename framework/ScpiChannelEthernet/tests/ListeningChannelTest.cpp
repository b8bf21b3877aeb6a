// What the listening channel refuses and the reference counting of its
// connections.

#include <string>

#include "EthTestWorld.h"
#include "FatalReport.h"
#include "ScpiChannelEthernet/QvTcpClientChannel.h"

using namespace QvEthTest;
using namespace QvOrvane;

TEST_F(EthChannelTest, ListeningChannelCarriesNoData)
{
    QvTest::TransportWorldOptions options;
    options.bStartRemote = false;
    StartWorld(options);
    IQVScpiChannel* pChannel = world->EthernetChannel();
    uint8_t buffer[4] = {};
    size_t count = 0;
    bool end = false;
    const char* kMessage = "Method not implemented.";
    EXPECT_FATAL_REPORT(pChannel->ReadInput(4, buffer, &count, &end), kMessage, "stop on error", -1);
    EXPECT_FATAL_REPORT(pChannel->GetInputSize(), kMessage, "stop on error", -1);
    EXPECT_FATAL_REPORT(pChannel->WriteOutput(1, buffer, &count), kMessage, "stop on error", -1);
    EXPECT_FATAL_REPORT(pChannel->WriteOutputEnd(1, buffer, &count), kMessage, "stop on error", -1);
    EXPECT_FATAL_REPORT(pChannel->SetStatusByte(0, 0, false), kMessage, "stop on error", -1);
}

TEST_F(EthChannelTest, EnablingIPv6AlwaysAnswersTrue)
{
    StartWorld();
    EXPECT_TRUE(world->EthernetChannel()->EnableIPv6(true));
    EXPECT_TRUE(world->EthernetChannel()->EnableIPv6(false));
    RawSocketPeer data;
    ConnectData(data);
}

TEST_F(EthChannelTest, FactoryDeleteOfAReferencedConnectionIsReported)
{
    QvTest::TestHost::Installed().Take();
    auto* pConnection = new CTcpClientChannel();
    pConnection->AddRef();
    pConnection->AddRef();
    pConnection->ObjectFactoryDelete();
    const std::vector<QvTest::Report> reports = QvTest::TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].condition, "0 == iRefs");
    EXPECT_EQ(reports[0].message, "Object still has references.");
    EXPECT_EQ(pConnection->Release(), 0u);
}
