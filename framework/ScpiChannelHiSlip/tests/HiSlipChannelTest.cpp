// The HiSLIP channel component: identity, properties, VISA resource,
// registration at the server and stopping with sessions.
#include <gtest/gtest.h>

#include <string>

#include "HiSlipTestSupport.h"
#include "Platform/QvPlatformSocket.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

std::string Host()
{
    std::string host;
    EXPECT_TRUE(QvPlatform::GetLocalHostName(host));
    return host;
}

}  // namespace

TEST(HiSlipChannel, ComponentInterfacesAndCapacity)
{
    Rig rig;
    IQVInterfaceBase* p = rig.AddChannel(3, 0, false);
    EXPECT_NE(p->GetInterface(QvIID_IQVChannelClass), nullptr);
    EXPECT_NE(p->GetInterface(QvIID_IQVScpiChannel), nullptr);
    EXPECT_NE(p->GetInterface(QvIID_IQVScalarPropertyAccess), nullptr);
    EXPECT_NE(p->GetInterface(QvIID_IQVComponentManagement), nullptr);
    EXPECT_EQ(p->GetInterface(-905), nullptr);
    auto* pClass = QvQueryInterface<IQVChannelClass>(p);
    EXPECT_EQ(pClass->GetInstrumentCapacity(), 0xFFFFFFFFu);
    EXPECT_EQ(pClass->GetAssignedInstrument(), 3u);
    EXPECT_FALSE(pClass->SetAssignedInstrument(4));
    EXPECT_EQ(Rig::Listening(p)->GetInstanceNumber(), 3u);
}

TEST(HiSlipChannel, VisaResourceFollowsInstrumentAndPort)
{
    Rig rig;
    IQVInterfaceBase* p = rig.AddChannel(10, CHiSlipScpiChannel::kDefaultHislipPort, false);
    auto* pAccess = QvQueryInterface<IQVScalarPropertyAccess>(p);
    EXPECT_EQ(Rig::VisaResource(p), "TCPIP::" + Host() + "::hislip10::INSTR");
    ASSERT_TRUE(pAccess->SetScalarValue(QvScpiChannelHiSlip::DISPID_PAR_HislipPort, CQvVariant(uint16_t(4881))));
    EXPECT_EQ(Rig::VisaResource(p), "TCPIP::" + Host() + "::hislip10,4881::INSTR");
    CQvVariant value;
    ASSERT_TRUE(pAccess->GetScalarValue(QvScpiChannelHiSlip::DISPID_PAR_VisaResource, value));
}

TEST(HiSlipChannel, PortZeroNamesTheServersPort)
{
    Rig rig;
    IQVInterfaceBase* p = rig.AddChannel(2);
    ASSERT_TRUE(rig.lastOpen);
    const std::string port = std::to_string(rig.Port());
    EXPECT_EQ(Rig::VisaResource(p), "TCPIP::" + Host() + "::hislip2," + port + "::INSTR");
    EXPECT_EQ(rig.Server()->GetServerResource(), "TCPIP::" + Host() + "," + port + "::HISLIPSERVER::INSTR");
}

TEST(HiSlipChannel, SecondChannelOfTheSameInstrumentIsRefused)
{
    Rig rig;
    IQVInterfaceBase* first = rig.AddChannel(5);
    ASSERT_TRUE(rig.lastOpen);
    QvTest::TestHost::Installed().Take();
    rig.AddChannel(5);
    EXPECT_FALSE(rig.lastOpen);
    const auto reports = QvTest::TestHost::Installed().Take();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].message,
              "There's already an other HiSLIP channel with the same instrument number registered.");
    // The first one still serves.
    RawSession s;
    EXPECT_TRUE(s.Open(rig.Port(), "hislip5"));
    EXPECT_NE(first, nullptr);
}

TEST(HiSlipChannel, SessionsReachTheirInstrument)
{
    Rig rig;
    rig.AddChannel(0);
    rig.AddChannel(7);
    const uint16_t port = rig.Port();
    RawSession seven;
    ASSERT_TRUE(seven.Open(port, "inst7"));
    RawSession zero;
    ASSERT_TRUE(zero.Open(port, ""));
    RawSession none;
    EXPECT_FALSE(none.Open(port, "hislip8"));
}

TEST(HiSlipChannel, StoppingClosesBothSessionsAndRemovesThem)
{
    Rig rig;
    IQVInterfaceBase* p = rig.AddChannel(1);
    const uint16_t port = rig.Port();
    RawSession a;
    RawSession b;
    ASSERT_TRUE(a.Open(port, "hislip1"));
    ASSERT_TRUE(b.Open(port, "hislip1"));
    ASSERT_EQ(Rig::Listening(p)->GetSessionCount(), 2u);
    ASSERT_EQ(rig.Server()->GetSessionCount(), 2u);
    Rig::Channel(p)->Close();
    EXPECT_EQ(Rig::Listening(p)->GetSessionCount(), 0u);
    EXPECT_EQ(rig.Server()->GetSessionCount(), 0u);
    EXPECT_FALSE(rig.Server()->IsListening());
    EXPECT_TRUE(a.sync.WaitClosed());
    EXPECT_TRUE(b.async.WaitClosed());
    EXPECT_TRUE(rig.admin.WaitForConnections(0)) << rig.admin.Connections();
}
