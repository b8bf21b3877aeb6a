// Which SCPI manager serves a connection: single mode, the multichannel pool
// with its connection limit, and the clean-up of idle managers.
#include "DeviceManagerWorld.h"

#include <thread>

namespace QvDeviceManagerTest {
namespace {

TEST_F(DeviceManagerTest, SingleModeServesEveryConnectionWithRemotePathZero)
{
    CManagerList::RearmPowerOnBit();
    Create({});
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    const auto pStatus = Functionality().GetStatusManagement(0);
    ASSERT_NE(pStatus, nullptr);
    EXPECT_EQ(pStatus->ReadEventStatus() & 0x80, 0x80) << "power on at the first assignment";
    ASSERT_TRUE(ConnectChannel(second));
    EXPECT_EQ(pStatus->ReadEventStatus() & 0x80, 0) << "only the first assignment of the process";
    EXPECT_EQ(first.info.m_iRemotePath, 0u);
    EXPECT_EQ(second.info.m_iRemotePath, 0u);
    EXPECT_EQ(first.channel.RemotePath(), 0u);
    EXPECT_EQ(second.channel.RemotePath(), 0u);
    EXPECT_EQ(dm->GetManagerList().GetManagerCount(), 1u);
    CloseChannel(first);
    EXPECT_NE(Functionality().GetManager(0), nullptr) << "single mode keeps its manager active";
    for (const std::string& e : events.Events()) {
        EXPECT_EQ(e.find("ManagerActivated"), std::string::npos);
        EXPECT_EQ(e.find("ManagerDeactivated"), std::string::npos);
    }
}

TEST_F(DeviceManagerTest, MultichannelLimitCountsOnlyCountedConnectionsAndHoldsAfterAnUncountedOneCloses)
{
    Create({.multichannel = true, .boundary = 1, .maxConnections = 10});
    EXPECT_EQ(dm->GetManagerList().GetIdleManagerCount(), 1u) << "the boundary is made in advance";
    Start();
    std::vector<Connection*> counted;
    for (int i = 0; i < 10; ++i) {
        counted.push_back(&NewConnection("counted" + std::to_string(i)));
        ASSERT_TRUE(ConnectChannel(*counted.back()));
        EXPECT_EQ(counted.back()->info.m_iRemotePath, static_cast<uint32_t>(i)) << "the pre-made manager first";
    }
    Connection& eleventh = NewConnection("eleventh");
    EXPECT_FALSE(ConnectChannel(eleventh));
    EXPECT_EQ(eleventh.channel.RemotePathCalls(), 0);

    Connection& uncounted = NewConnection("uncounted");
    ASSERT_TRUE(ConnectChannel(uncounted, false));
    EXPECT_EQ(uncounted.info.m_iRemotePath, 10u);
    EXPECT_FALSE(ConnectChannel(eleventh)) << "counted connections stay refused";

    CloseChannel(uncounted);
    ASSERT_TRUE(WaitForIdle(*dm, 1));
    EXPECT_FALSE(ConnectChannel(eleventh)) << "the idle manager of the uncounted connection is no way past the limit";

    CloseChannel(*counted[3]);
    ASSERT_TRUE(WaitForIdle(*dm, 2));
    EXPECT_TRUE(ConnectChannel(eleventh));
    EXPECT_EQ(Functionality().GetStatusManagement(3), nullptr) << "an idle manager is not found by its path";
}

TEST_F(DeviceManagerTest, OlderOfTwoSurplusIdleManagersIsDestroyedAndItsPathHandedOutNext)
{
    Create({.multichannel = true, .boundary = 1, .idlePeriod = std::chrono::milliseconds(50)});
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    ASSERT_EQ(second.info.m_iRemotePath, 1u);
    CloseChannel(first);
    ASSERT_TRUE(WaitForIdle(*dm, 1));
    CloseChannel(second);
    ASSERT_TRUE(events.WaitFor("ManagerDestroyed 0"));
    ASSERT_TRUE(dm->GetManagerList().WaitForIdleCleanup(10000));
    EXPECT_EQ(dm->GetManagerList().GetIdleManagerCount(), 1u);
    EXPECT_EQ(dm->GetManagerList().GetManagerCount(), 1u);

    Connection& third = NewConnection("third");
    Connection& fourth = NewConnection("fourth");
    ASSERT_TRUE(ConnectChannel(third));
    EXPECT_EQ(third.info.m_iRemotePath, 1u) << "the idle manager kept";
    ASSERT_TRUE(ConnectChannel(fourth));
    EXPECT_EQ(fourth.info.m_iRemotePath, 0u) << "the freed path";
}

TEST_F(DeviceManagerTest, ReactivationWithinTheIdlePeriodDestroysNothing)
{
    Create({.multichannel = true, .boundary = 1, .idlePeriod = std::chrono::seconds(60)});
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    CloseChannel(first);
    ASSERT_TRUE(WaitForIdle(*dm, 1));
    CloseChannel(second);
    ASSERT_TRUE(WaitForIdle(*dm, 2));
    Connection& third = NewConnection("third");
    ASSERT_TRUE(ConnectChannel(third));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string& e : events.Events()) {
        EXPECT_EQ(e.find("ManagerDestroyed"), std::string::npos) << e;
    }
    EXPECT_EQ(dm->GetManagerList().GetManagerCount(), 2u);
}

TEST_F(DeviceManagerTest, StopOfRemoteOperationKeepsTheBoundaryIdle)
{
    Create({.multichannel = true, .boundary = 1});
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    Admin().StopRemoteOperation();
    EXPECT_EQ(dm->GetManagerList().GetManagerCount(), 1u);
    EXPECT_EQ(dm->GetManagerList().GetIdleManagerCount(), 1u);
    EXPECT_TRUE(events.WaitFor("ManagerDestroyed 1"));
    EXPECT_EQ(Admin().GetConnectionCount(), 0u);
}

}  // namespace
}  // namespace QvDeviceManagerTest
