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

// A channel whose GoToLocal waits at a gate, and which notes a reference
// released on the notifying thread after its Disconnect had returned.
class GatedChannel : public CountingChannel {
public:
    GatedChannel() : CountingChannel("gated", nullptr) {}
    void GoToLocal() override
    {
        std::unique_lock<std::mutex> guard(m_gateLock);
        m_notifier = std::this_thread::get_id();
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_open; });
    }
    // The last reference dropped on the notifier's thread once Disconnect returned.
    uint32_t Release() override
    {
        const uint32_t left = CountingChannel::Release();
        std::lock_guard<std::mutex> guard(m_gateLock);
        if (left == 0 && m_disconnected && std::this_thread::get_id() == m_notifier) {
            m_releasedLate = true;
        }
        return left;
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> guard(m_gateLock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_entered; });
    }
    // Opens the gate once Disconnect has returned, or after a bound; true
    // when Disconnect returned while the gate was still shut.
    bool OpenAfterDisconnect()
    {
        std::unique_lock<std::mutex> guard(m_gateLock);
        const bool bDisconnected = m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_disconnected; });
        m_open = true;
        m_changed.notify_all();
        return bDisconnected;
    }
    void NoteDisconnected()
    {
        std::lock_guard<std::mutex> guard(m_gateLock);
        m_disconnected = true;
        m_changed.notify_all();
    }
    bool ReleasedLate()
    {
        std::lock_guard<std::mutex> guard(m_gateLock);
        return m_releasedLate;
    }

private:
    std::mutex m_gateLock;
    std::condition_variable m_changed;
    std::thread::id m_notifier;
    bool m_entered = false;
    bool m_open = false;
    bool m_disconnected = false;
    bool m_releasedLate = false;
};

// Going local tells the channels from copies made under the caller's locks;
// a channel that disconnects meanwhile must not have its last reference
// dropped there. Its Disconnect (on the socket loop) does not wait for the
// notice: the copy is left to the next caller that holds no lock.
TEST_F(DeviceManagerTest, ADisconnectDuringGoingLocalNeitherWaitsNorLeavesTheLastCopyToTheNotice)
{
    Create({});
    Start();
    GatedChannel channel;
    SConnectionInfo info;
    channel.GetConnectionInfo(info);
    info.m_bCountedConnection = true;
    info.m_iAssignedInstrument = 0;
    info.m_iRemotePath = 0xFFFFFFFFu;
    ASSERT_TRUE(Admin().Connect(&channel, info));
    Remote().GoToRemote(0);

    std::thread notifier([&] { Remote().GoToLocal(0, true); });
    ASSERT_TRUE(channel.WaitEntered());
    std::thread leaver([&] {
        if (IQVScpiChannelServiceProvider* pProvider = channel.Provider()) {
            static_cast<IQVScpiChannelManagementInternal*>(
                pProvider->GetInterface(QvIID_IQVScpiChannelManagementInternal))
                ->RemoveConnection(&channel);
        }
        Admin().Disconnect(&channel, info);
        channel.NoteDisconnected();
    });
    EXPECT_TRUE(channel.OpenAfterDisconnect()) << "Disconnect waited for the notice";
    leaver.join();
    notifier.join();
    EXPECT_FALSE(channel.ReleasedLate()) << "the notice dropped the last reference under its caller's locks";
    // The copy is left for a caller without locks: the next connection's.
    EXPECT_EQ(channel.References(), 1);
    Connection& next = NewConnection("next");
    ASSERT_TRUE(ConnectChannel(next));
    EXPECT_EQ(channel.References(), 0);
}

}  // namespace
}  // namespace QvDeviceManagerTest
