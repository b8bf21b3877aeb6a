// Which connections the device manager refuses: a connection being set up
// never makes another fail in single mode, a closed one frees its place at
// once, and counted connections stop at the limit of connections at once, in
// single and in multichannel mode.
#include "DeviceManagerWorld.h"

#include <functional>
#include <future>
#include <ostream>

#include "ScpiDeviceManager/QvConnectionsList.h"

namespace QvDeviceManagerTest {
namespace {

// Runs an action while the given channel's Connect is still under way (its
// observers are told before Connect returns).
class DuringConnect : public CBScpiMultichannelEventObserver {
public:
    DuringConnect(IQVScpiChannel* pChannel, std::function<void()> action)
        : m_pChannel(pChannel), m_Action(std::move(action))
    {
    }
    void Connect(IQVScpiChannel* pChannel, const SConnectionInfo&, const char*) override
    {
        if (pChannel == m_pChannel && !m_bDone.exchange(true)) {
            m_Action();
        }
    }

private:
    IQVScpiChannel* m_pChannel;
    std::function<void()> m_Action;
    std::atomic<bool> m_bDone{false};
};

TEST_F(DeviceManagerTest, SingleModeConnectionIsNotRefusedWhileAnotherIsBeingSetUp)
{
    Create({.multichannel = false, .maxConnections = 1});
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    std::future_status status = std::future_status::timeout;
    bool bSecond = false;
    DuringConnect observer(&first.channel, [&] {
        auto connecting = std::async(std::launch::async, [&] { return ConnectChannel(second); });
        status = connecting.wait_for(std::chrono::seconds(10));
        if (status == std::future_status::ready) {
            bSecond = connecting.get();
        }
    });
    Admin().RegisterMultichannelEventObserver(&observer);
    const bool bFirst = ConnectChannel(first);
    Admin().UnregisterMultichannelEventObserver(&observer);
    EXPECT_TRUE(bFirst);
    ASSERT_EQ(status, std::future_status::ready) << "the second Connect does not wait for the first";
    EXPECT_TRUE(bSecond) << "a connection being set up is no reason to refuse another";
    EXPECT_EQ(Admin().GetConnectionCount(), 2u);
    EXPECT_EQ(second.info.m_iRemotePath, 0u);
}

TEST_F(DeviceManagerTest, MultichannelClosedConnectionFreesItsPlaceWhileItsManagerIsStillActive)
{
    Create({.multichannel = true, .boundary = 1, .maxConnections = 1});
    // Remote operation is not started: no input thread resets a manager, so
    // the first one stays active after its connection has closed.
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    EXPECT_FALSE(ConnectChannel(second)) << "one counted connection at most";
    CloseChannel(first);
    EXPECT_TRUE(ConnectChannel(second)) << "the closed connection no longer counts";
    EXPECT_EQ(dm->GetManagerList().GetManagerCount(), 2u) << "the second connection got a manager of its own";
}

struct LimitCase {
    const char* name;
    bool multichannel;
    uint32_t maxConnections;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectionLimit : public DeviceManagerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ConnectionLimit, CountedConnectionsStopAtTheLimitAndAFreedPlaceTakesTheNext)
{
    const LimitCase& c = GetParam();
    Create({.multichannel = c.multichannel, .maxConnections = c.maxConnections});
    Start();
    std::vector<Connection*> counted;
    for (size_t i = 0; i < CConnectionsList::kMaxScpiConnections; ++i) {
        counted.push_back(&NewConnection("counted" + std::to_string(i)));
        ASSERT_TRUE(ConnectChannel(*counted.back())) << "connection " << i;
    }
    Connection& next = NewConnection("next");
    EXPECT_FALSE(ConnectChannel(next)) << "one beyond the limit";
    EXPECT_EQ(next.channel.Provider(), nullptr) << "a refused connection gets no manager";
    Connection& control = NewConnection("control");
    EXPECT_TRUE(ConnectChannel(control, false)) << "uncounted connections are not limited";

    CloseChannel(*counted.front());
    EXPECT_TRUE(ConnectChannel(next)) << "the closed connection's place is free again";
    Connection& last = NewConnection("last");
    EXPECT_FALSE(ConnectChannel(last)) << "and taken again";
    EXPECT_EQ(Admin().GetConnectionCount(), CConnectionsList::kMaxScpiConnections + 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConnectionLimit,
                         ::testing::Values(LimitCase{"SingleModeWithOneRemoteConnection", false, 1},
                                           LimitCase{"MultichannelBelowItsMaximum", true, 1000}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace QvDeviceManagerTest
