// The remote/local state: remote holders, local lockout, going local and the
// trace notifications.
#include "DeviceManagerWorld.h"

#include "TestDeviceManagerParts.h"

namespace QvDeviceManagerTest {
namespace {

constexpr uint8_t kRemoteLocalCategory = 8;

TEST_F(DeviceManagerTest, LastRemoteHolderLeavingMakesALockedOutInstrumentLocal)
{
    Create({});
    Start();
    RecordingTraceSink sink({kRemoteLocalCategory});
    ASSERT_TRUE(dm->RegisterTraceSink(&sink, 7));
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    Remote().GoToRemote(0);
    Remote().SetLLO(0, true);
    Remote().SetRemoteHolder(0, 1, true);
    Remote().SetRemoteHolder(0, 2, true);
    sink.Take();
    events.Take();

    Remote().SetRemoteHolder(0, 1, false);
    EXPECT_TRUE(sink.Take().empty()) << "the first holder leaving changes nothing";
    Remote().SetRemoteHolder(0, 2, false);
    EXPECT_EQ(sink.TakeTexts(), (std::vector<std::string>{"LLO_OFF", "GTL"}));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"LocalLockout 0", "GotoLocal"}));
    EXPECT_EQ(first.channel.GoToLocalCalls(), 1);
    EXPECT_EQ(second.channel.GoToLocalCalls(), 1);
    bool remote = true;
    bool lockout = true;
    Remote().GetState(&remote, &lockout);
    EXPECT_FALSE(remote);
    EXPECT_FALSE(lockout);
    dm->UnregisterTraceSink(&sink);
}

TEST_F(DeviceManagerTest, RepeatedChangesAreToldOnce)
{
    Create({});
    RecordingTraceSink sink({kRemoteLocalCategory});
    ASSERT_TRUE(dm->RegisterTraceSink(&sink, 7));
    Remote().GoToRemote(0);
    Remote().GoToRemote(0);
    Remote().SetLLO(0, true);
    Remote().SetLLO(0, true);
    Remote().SetLLO(0, false);
    EXPECT_EQ(sink.TakeTexts(), (std::vector<std::string>{"GTR", "LLO_ON", "LLO_OFF"}));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"GotoRemote", "LocalLockout 1", "LocalLockout 0"}));
    dm->UnregisterTraceSink(&sink);
}

TEST_F(DeviceManagerTest, GoToLocalWithoutTellingTheChannelsStillTellsTheObservers)
{
    Create({});
    Start();
    Connection& first = NewConnection("first");
    ASSERT_TRUE(ConnectChannel(first));
    Remote().GoToRemote(0);
    Remote().GoToLocal(0, false);
    EXPECT_EQ(first.channel.GoToLocalCalls(), 0);
    EXPECT_TRUE(events.WaitFor("GotoLocal"));
}

TEST_F(DeviceManagerTest, RequestLocalIsRefusedUnderLocalLockout)
{
    Create({});
    EXPECT_TRUE(Remote().RequestLocal()) << "already local";
    Remote().GoToRemote(0);
    Remote().SetLLO(0, true);
    EXPECT_FALSE(Remote().RequestLocal());
    Remote().SetLLO(0, false);
    EXPECT_TRUE(Remote().RequestLocal());
    bool remote = true;
    bool lockout = true;
    Remote().GetState(&remote, &lockout);
    EXPECT_FALSE(remote);
}

TEST_F(DeviceManagerTest, DisconnectReleasesTheLocksOfTheConnection)
{
    Create({});
    Start();
    Connection& first = NewConnection("first");
    ASSERT_TRUE(ConnectChannel(first));
    SQvLockSource source;
    source.m_pSource = static_cast<IQVInterfaceBase*>(&first.channel);
    source.m_iSourceType = QvLockSourceType_ScpiCommand;
    uint32_t result = 0;
    dm->AquireLock(0, 0, nullptr, nullptr, nullptr, false, "", source, "first", "first", &result);
    ASSERT_EQ(result, static_cast<uint32_t>(SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED));
    uint32_t state = 0;
    dm->PeekLockState(0, &state);
    EXPECT_EQ(state, static_cast<uint32_t>(SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE));
    CloseChannel(first);
    dm->PeekLockState(0, &state);
    EXPECT_EQ(state, static_cast<uint32_t>(SCPI_INSTRUMENT_LOCKING_STATE_NONE));
}

}  // namespace
}  // namespace QvDeviceManagerTest
