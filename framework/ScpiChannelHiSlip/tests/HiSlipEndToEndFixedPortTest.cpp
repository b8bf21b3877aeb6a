// End to end on the derived ports: instrument 10 of child instance 10 serves
// hislip10 on 48810 and the raw socket on 5045 and 5145, with the real device
// manager; no main application listens on 4880.
#include <gtest/gtest.h>

#include <string>

#include "EndToEndSupport.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

TEST_F(HiSlipEndToEnd, ChildInstance10ServesInstrument10OnItsDerivedPortsAndResources)
{
    QvTest::TransportWorldOptions options;
    options.instrument = 10;
    options.bIsMainApplication = false;
    options.childInstance = 10;
    options.bFreePorts = false;
    options.bHiSlip = true;
    options.identity = "Child Maker,Instrument 10,10,1.0";
    // No main application: the child reports that once and serves on.
    // KNOWN: the device manager's status records hold sub-instruments 0 to 9
    // only, so a manager of instrument 10 reports the hard-coded limit.
    expectedReports = {"Registering at main HiSlip server failed.",
                       "Sub-instrument index exceeds hard-coded limit. Sorry!"};
    StartWorld(options);

    EXPECT_EQ(world->DataPort(), 5045u);
    EXPECT_EQ(world->ControlPort(), 5145u);
    ASSERT_EQ(world->HiSlipPort(), 48810u);
    const std::string host = LocalHostName();
    std::string resource;
    world->HiSlipChannel()->GetVisaResource(resource);
    EXPECT_EQ(resource, "TCPIP::" + host + "::hislip10,48810::INSTR");
    CHiSlipServer* pServer = CHiSlipServer::GetServer(nullptr);
    ASSERT_NE(pServer, nullptr);
    EXPECT_EQ(pServer->GetServerResource(), "TCPIP::" + host + ",48810::HISLIPSERVER::INSTR");
    pServer->Release();

    RawSession s;
    ASSERT_TRUE(s.Open(48810, "hislip10"));
    std::string reply;
    uint32_t id = 0;
    ASSERT_TRUE(s.Query("*IDN?\n", reply, id));
    EXPECT_EQ(reply, options.identity + "\n");
    EXPECT_EQ(id, kHiSlipFirstClientMessageId);

    RawPeer data;
    ASSERT_TRUE(data.Connect(5045));
    ASSERT_TRUE(data.SendBytes("*IDN?\n"));
    ASSERT_TRUE(Eventually([&] { return world->ConnectionCount() == 2; }));
}

}  // namespace
