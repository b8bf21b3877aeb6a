// The channel base: open and close around the transport, registration at the
// device manager, the connection record and the remote/local notifications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Remote/QvBScpiChannel.h"
#include "FatalReport.h"
#include "MockDeviceManager.h"
#include "Platform/QvDebugOutput.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvPerformanceDiagnose.h"
#include "TestHost.h"

using namespace QvOrvane;
using QvTest::TestHost;
using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

namespace {

// The path number the mocked administration hands out. Expectations that name it prove that the
// channel passes on the path it was given.
constexpr uint32_t kPath = 7;

// A transport whose Start and Stop are mocked.
class TestChannel : public CBScpiChannel {
public:
    // The three texts come back in the connection record as component name, protocol and
    // interface. The first also serves as connection name when the owner has none.
    explicit TestChannel(CObjectDataReferenceBase* pOwner) : CBScpiChannel(pOwner)
    {
        SetConnectionIdentity("ScpiChannelEthernet", "SOCKET", "(\"SOCKET\",\"UNKNOWN\")");
    }
    QV_TEST_INTERFACE_BASE(Answer)
    MOCK_METHOD(bool, Start, (), (override));
    MOCK_METHOD(bool, Stop, (), (override));
    // No test here moves data, so the transfer methods are stubs that report success without
    // setting their outputs.
    int32_t ReadInput(size_t, uint8_t*, size_t*, bool*) override { return 0; }
    size_t GetInputSize() override { return 0; }
    int32_t WriteOutputEnd(size_t, const uint8_t*, size_t*) override { return 0; }
    int32_t WriteOutput(size_t, const uint8_t*, size_t*) override { return 0; }
    bool SetStatusByte(uint8_t, uint8_t, bool) override { return true; }

    // The channel's address as the number expected in SetRemoteHolder. The cast to IQVScpiChannel
    // comes first because a base part can lie at another address than the whole object.
    uint64_t Key() { return reinterpret_cast<uintptr_t>(static_cast<IQVScpiChannel*>(this)); }

private:
    void* Answer(int32_t id)
    {
        // The pointer leaves as void*, so it must be the IQVScpiChannel pointer before it loses
        // its type; the receiver can't adjust it afterwards.
        return id == QvIID_IQVInterfaceBase || id == InterfaceId ? static_cast<IQVScpiChannel*>(this) : nullptr;
    }
};

// The owning component's identity.
class Owner : public CObjectDataReferenceBase {
public:
    explicit Owner(const char* pName)
    {
        m_Data.m_ObjectName.Assign(pName);
        SetObjectData(&m_Data, nullptr);
    }
    // m_Data is destroyed before the base class, so the base must let go of it here or it would be
    // left with a dangling pointer.
    ~Owner() override { SetObjectData(nullptr, nullptr); }

private:
    CObjectData m_Data{nullptr};
};

// Members are destroyed in reverse order: the channel goes before its owner, the events and the
// mocks, all of which it may still point to, and the root goes last. Keep the channel declared
// after them.
class ChannelBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host outlives a single test, so reports left by an earlier one are dropped before
        // this test counts its own.
        TestHost::Installed().Take();
        root.Register(QvIID_IQVScpiRemoteControl, &remoteControl);
        root.Register(QvIID_IQVScpiMultichannelAdministration, &admin);
        ON_CALL(channel, Start()).WillByDefault(Return(true));
        ON_CALL(channel, Stop()).WillByDefault(Return(true));
        // Stands in for the registration. It keeps a copy of the record and, before it returns,
        // calls back into the channel with path, events and provider. A test that replaces this
        // action also loses the callback, so its channel gets no provider.
        ON_CALL(admin, Connect(_, _)).WillByDefault([this](IQVScpiChannel* pChannel, SConnectionInfo& info) {
            connected.push_back(info);
            pChannel->SetRemotePath(kPath, &deviceClear, &shutdown, &provider);
            return true;
        });
    }

    // Opens and registers the channel with the given flags already asserted.
    void OpenWith(const std::vector<int32_t>& codes)
    {
        ASSERT_TRUE(channel.Open());
        // Asking an open channel for its provider is what registers it; without this step the
        // later notices would have neither path nor provider.
        ASSERT_EQ(channel.GetServiceProvider(), &provider);
        // Calls caused by these events meet no expectation yet, so they don't count against those
        // a test sets after this helper.
        for (int32_t code : codes) {
            channel.ProcessRemoteLocalEvent(code);
        }
        ::testing::Mock::VerifyAndClearExpectations(&remoteControl);
        ::testing::Mock::VerifyAndClearExpectations(&provider);
    }

    QvTest::RunningRoot root;
    NiceMock<QvTest::MockRemoteControl> remoteControl;
    NiceMock<QvTest::MockMultichannelAdministration> admin;
    NiceMock<QvTest::MockServiceProvider> provider;
    CQvEvent deviceClear{true, false};
    CQvEvent shutdown{true, false};
    Owner owner{"TcpSockets.Inst10"};
    NiceMock<TestChannel> channel{&owner};
    // Gets one entry for each Connect that runs the default action, so its size counts the
    // registrations.
    std::vector<SConnectionInfo> connected;
};

}  // namespace

TEST_F(ChannelBase, OpenStartsOnceAndCloseStopsOnce)
{
    EXPECT_CALL(channel, Start()).Times(1);
    EXPECT_CALL(channel, Stop()).Times(1);
    EXPECT_TRUE(channel.Open());
    // A repeated Open, like the repeated Close below, answers true without reaching the transport
    // or leaving a report.
    EXPECT_TRUE(channel.Open());
    EXPECT_TRUE(channel.IsOpen());
    EXPECT_TRUE(channel.Close());
    EXPECT_TRUE(channel.Close());
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_TRUE(TestHost::Installed().Take().empty());
}

TEST_F(ChannelBase, OpenWithoutRemoteControlReportsAndDoesNotStart)
{
    root.Unregister(QvIID_IQVScpiRemoteControl);
    EXPECT_CALL(channel, Start()).Times(0);
    // Open fails before Start, so there is nothing to stop either.
    EXPECT_CALL(channel, Stop()).Times(0);
    EXPECT_FALSE(channel.Open());
    EXPECT_FALSE(channel.IsOpen());
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].message, "Opening channel failed: Missing interface of ScpiDeviceManager.");
    EXPECT_EQ(reports[0].condition, "m_pIRemoteControl != NULL");
    EXPECT_EQ(reports[0].function, "QvOrvane::CBScpiChannel::Open");
    EXPECT_EQ(reports[0].code, -3);
}

TEST_F(ChannelBase, FailingStartMakesOpenStopOnceAndFail)
{
    EXPECT_CALL(channel, Start()).WillOnce(Return(false));
    // The one Stop comes from Open itself, cleaning up after the failed Start. The Close at the
    // end finds the channel closed and answers true without a second Stop.
    EXPECT_CALL(channel, Stop()).Times(1);
    EXPECT_FALSE(channel.Open());
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_TRUE(channel.Close());
}

TEST_F(ChannelBase, InvalidRemotePathDataIsReportedAndNotStored)
{
    // One bad call of SetRemotePath: a single argument is spoiled, and condition and code name the
    // check that must catch it.
    struct Case {
        uint32_t path;
        CQvEvent* pDeviceClear;
        CQvEvent* pShutdown;
        IQVScpiChannelServiceProvider* pProvider;
        const char* condition;
        int32_t code;
    };
    // The path 0xFFFFFFFF is refused because it stands for no path; it gives code 1, while a null
    // pointer gives -3.
    const Case cases[] = {
        {0xFFFFFFFFu, &deviceClear, &shutdown, &provider, "iRemotePath != 0xffffffffui32", 1},
        {kPath, nullptr, &shutdown, &provider, "pDeviceClearEvent != NULL", -3},
        {kPath, &deviceClear, nullptr, &provider, "pShutdownEvent != NULL", -3},
        {kPath, &deviceClear, &shutdown, nullptr, "pIScpiChannelServiceProvider != NULL", -3},
    };
    for (const Case& c : cases) {
        channel.SetRemotePath(c.path, c.pDeviceClear, c.pShutdown, c.pProvider);
        // The last three rows pass a valid path of 7, yet it must not be kept, so the call takes
        // over either everything or nothing.
        EXPECT_EQ(channel.GetRemotePath(), 0xFFFFFFFFu) << c.condition;
        const auto reports = TestHost::Installed().Take();
        ASSERT_EQ(reports.size(), 1u) << c.condition;
        EXPECT_EQ(reports[0].condition, c.condition);
        EXPECT_EQ(reports[0].code, c.code) << c.condition;
        EXPECT_EQ(reports[0].message, "Remote system supplied invalid data to SCPI connection.");
        EXPECT_EQ(reports[0].function, "QvOrvane::CBScpiChannel::SetRemotePath");
    }
    // Nothing was stored: the channel still registers on demand.
    ASSERT_TRUE(channel.Open());
    EXPECT_EQ(channel.GetServiceProvider(), &provider);
    EXPECT_EQ(connected.size(), 1u);
}

TEST_F(ChannelBase, ServiceProviderIsNullWhileClosed)
{
    // A closed channel must not even try to register.
    EXPECT_CALL(admin, Connect(_, _)).Times(0);
    EXPECT_EQ(channel.GetServiceProvider(), nullptr);
}

TEST_F(ChannelBase, FirstServiceProviderRequestRegistersWithTheConnectionRecord)
{
    // Resource and instrument have to be set before the provider is asked for, because the record
    // is handed over at that moment.
    channel.SetVisaResource("TCPIP::host::5045::SOCKET");
    channel.SetAssignedInstrument(10);
    ASSERT_TRUE(channel.Open());
    EXPECT_EQ(channel.GetServiceProvider(), &provider);
    // The second request is answered with the stored provider; the single record below shows that
    // Connect ran once.
    EXPECT_EQ(channel.GetServiceProvider(), &provider);
    ASSERT_EQ(connected.size(), 1u);
    const SConnectionInfo& info = connected[0];
    EXPECT_EQ(info.m_sConnectionName, "TcpSockets.Inst10");
    EXPECT_EQ(info.m_sComponentName, "ScpiChannelEthernet");
    EXPECT_EQ(info.m_sVisaResource, "TCPIP::host::5045::SOCKET");
    EXPECT_EQ(info.m_sProtocol, "SOCKET");
    EXPECT_EQ(info.m_sInterface, "(\"SOCKET\",\"UNKNOWN\")");
    EXPECT_NE(info.m_pConnectionEvent, nullptr);
    EXPECT_TRUE(info.m_pConnectionEvent->IsSet());
    EXPECT_TRUE(info.m_bCountedConnection);
    EXPECT_EQ(info.m_iAssignedInstrument, 10u);
    // The record is filled before a path exists, so it carries 0xFFFFFFFF. The channel learns 7
    // from the callback made during Connect.
    EXPECT_EQ(info.m_iRemotePath, 0xFFFFFFFFu);
    EXPECT_EQ(channel.GetRemotePath(), kPath);
    // The old text shows that the getter replaces the string and does not append to it.
    std::string resource = "old text";
    channel.GetVisaResource(resource);
    EXPECT_EQ(resource, "TCPIP::host::5045::SOCKET");
}

TEST_F(ChannelBase, SecondRegistrationReportsAndAnswersTrue)
{
    ASSERT_TRUE(channel.Open());
    ASSERT_TRUE(channel.RegisterForRemotePath());
    TestHost::Installed().Take();
    // The channel already has a path, so the answer is true, but the extra call is reported and
    // Connect is not run again.
    EXPECT_TRUE(channel.RegisterForRemotePath());
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Remote path already assigned to this SCPI connection.");
    EXPECT_EQ(reports[0].condition, "!m_pIScpiChannelServiceProvider");
    EXPECT_EQ(reports[0].code, 1);
    EXPECT_EQ(connected.size(), 1u);
}

TEST_F(ChannelBase, RefusedConnectionLeavesNoServiceProvider)
{
    // This action never calls SetRemotePath, so the channel has nothing to store. Opening still
    // works, because it doesn't depend on registration.
    ON_CALL(admin, Connect(_, _)).WillByDefault(Return(false));
    ASSERT_TRUE(channel.Open());
    EXPECT_FALSE(channel.RegisterForRemotePath());
    EXPECT_EQ(channel.GetServiceProvider(), nullptr);
}

TEST_F(ChannelBase, RegistrationWithoutAdministrationIsFatal)
{
    ASSERT_TRUE(channel.Open());
    // Removed after Open on purpose: registration looks the interface up itself, and its absence
    // there is fatal.
    root.Unregister(QvIID_IQVScpiMultichannelAdministration);
    EXPECT_FATAL_REPORT(channel.RegisterForRemotePath(),
                        "Interface IQVScpiMultichannelAdministration not registered at Root.",
                        "pIMultichannelAdmin != NULL", -3);
}

TEST_F(ChannelBase, ConnectionNameFallsBackToTheComponentNameAndStays)
{
    Owner unnamed{""};
    NiceMock<TestChannel> other{&unnamed};
    SConnectionInfo info;
    other.GetConnectionInfo(info);
    EXPECT_EQ(info.m_sConnectionName, "ScpiChannelEthernet");
    // The name was settled by the first GetConnectionInfo. A later identity changes the component
    // name in the record but leaves the connection name as it was.
    other.SetConnectionIdentity("ScpiChannelHiSlip", "HISLIP", "peer");
    other.GetConnectionInfo(info);
    EXPECT_EQ(info.m_sConnectionName, "ScpiChannelEthernet");
    EXPECT_EQ(info.m_sComponentName, "ScpiChannelHiSlip");

    // A channel without an owner takes the same way out as one whose owner has an empty name.
    NiceMock<TestChannel> ownerless{nullptr};
    ownerless.GetConnectionInfo(info);
    EXPECT_EQ(info.m_sConnectionName, "ScpiChannelEthernet");
}

TEST_F(ChannelBase, SetConnectionNameReplacesTheObjectNameInTheConnectionRecord)
{
    // A name set here wins over the owner's object name, both in a record asked for directly and
    // in the one sent to Connect.
    channel.SetConnectionName("TcpSockets.Inst10 connection");
    SConnectionInfo info;
    channel.GetConnectionInfo(info);
    EXPECT_EQ(info.m_sConnectionName, "TcpSockets.Inst10 connection");
    ASSERT_TRUE(channel.Open());
    ASSERT_EQ(channel.GetServiceProvider(), &provider);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].m_sConnectionName, "TcpSockets.Inst10 connection");
    // An empty name falls back to the object name again.
    channel.SetConnectionName(nullptr);
    channel.GetConnectionInfo(info);
    EXPECT_EQ(info.m_sConnectionName, "TcpSockets.Inst10");
}

TEST_F(ChannelBase, CloseDisablesRemoteThenUnregistersThenStops)
{
    OpenWith({RemoteLocalEvent_EnableRemote});
    {
        // The order matters: remote is disabled while path 7 is still known, then the channel
        // leaves its provider and the administration, and the transport stops last. The sequence
        // covers the expectations created within these braces.
        InSequence order;
        EXPECT_CALL(remoteControl, SetRemoteHolder(kPath, channel.Key(), false));
        EXPECT_CALL(provider, RemoveConnection(&channel));
        EXPECT_CALL(admin, Disconnect(&channel, _)).WillOnce([](IQVScpiChannel*, const SConnectionInfo& info) {
            EXPECT_EQ(info.m_sConnectionName, "TcpSockets.Inst10");
        });
        EXPECT_CALL(channel, Stop());
    }
    // Closing must not send a lockout notice at any point, so this stands outside the sequence.
    EXPECT_CALL(remoteControl, SetLLO(_, _)).Times(0);
    EXPECT_TRUE(channel.Close());
    // Path and flags are back at their start values, so a later Open begins afresh.
    EXPECT_EQ(channel.GetRemotePath(), 0xFFFFFFFFu);
    EXPECT_EQ(channel.GetRemoteLocalFlags(), SRemoteLocalFlags{});
}

TEST_F(ChannelBase, UnregisteringWithoutAdministrationIsReported)
{
    ASSERT_TRUE(channel.Open());
    root.Unregister(QvIID_IQVScpiMultichannelAdministration);
    // The channel was opened but never registered, and the missing administration is reported all
    // the same. Unlike in registration, the call returns and the test goes on.
    channel.DisconnectFromRemotePath();
    const auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Unregistering SCPI connection from remote system (ScpiDeviceManager) failed.");
    EXPECT_EQ(reports[0].condition, "");
    EXPECT_EQ(reports[0].code, 1);
}

TEST_F(ChannelBase, DisconnectTraceOnlyWithTheRpcSwitch)
{
    std::vector<std::string> lines;
    QvPlatform::SetDebugOutputEnabled(true);
    // Sink and switches belong to the whole process. The sink also refers to the local lines, so
    // the previous one must be put back before the test ends.
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
    // Three calls under growing switches: debug output alone, then tracing, then tracing with the
    // RPC switch. The single expected line can come from the last one only.
    channel.DisconnectFromRemotePath();
    SetDebugTraceEnabled(true);
    channel.DisconnectFromRemotePath();
    GetDebugTraceSwitches().m_bRpc = true;
    channel.DisconnectFromRemotePath();
    GetDebugTraceSwitches().m_bRpc = false;
    SetDebugTraceEnabled(false);
    QvPlatform::SetDebugOutputSink(previous);
    QvPlatform::SetDebugOutputEnabled(false);
    EXPECT_EQ(lines, std::vector<std::string>{"[Orvane] Disconnect interface = (\"SOCKET\",\"UNKNOWN\")\n"});
}

TEST_F(ChannelBase, NotificationsGoOutInTheirOrder)
{
    OpenWith({});
    InSequence order;
    EXPECT_CALL(remoteControl, SetRemoteHolder(kPath, channel.Key(), true));
    EXPECT_CALL(provider, PostGoToRemote(&channel));
    EXPECT_CALL(remoteControl, SetLLO(kPath, true));
    // One event sets enable, remote and lockout together, and each change has its own notice in
    // the order expected above.
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_EnableRemoteGoToRemoteLockOutLocal);
}

TEST_F(ChannelBase, DisableAndGoToLocalTellsRemoteHolderThenLocal)
{
    OpenWith({RemoteLocalEvent_EnableRemoteGoToRemote});
    InSequence order;
    EXPECT_CALL(remoteControl, SetRemoteHolder(kPath, channel.Key(), false));
    EXPECT_CALL(provider, PostGoToLocal(&channel));
    // Starting from enabled and remote, one event takes back both, and the holder must be released
    // before the provider hears of the change to local.
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_DisableRemoteGoToLocal);
}

TEST_F(ChannelBase, MessageGoesToRemoteOnceAndOnlyWithRemoteEnable)
{
    OpenWith({});
    EXPECT_CALL(provider, PostGoToRemote(_)).Times(0);
    // Without remote enable a message leaves the channel local, so the provider hears nothing.
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    ::testing::Mock::VerifyAndClearExpectations(&provider);

    EXPECT_TRUE(channel.SetRemoteEnable(true));
    EXPECT_CALL(provider, PostGoToRemote(&channel)).Times(1);
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
    // The channel is already remote after the first message, so the second posts nothing.
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_MessageReceived);
}

TEST_F(ChannelBase, DisableAfterLockoutClearsItWithoutLockoutNotice)
{
    OpenWith({RemoteLocalEvent_EnableRemoteLockOutLocal});
    EXPECT_CALL(remoteControl, SetRemoteHolder(kPath, channel.Key(), false));
    // Disabling remote clears the lockout flag silently; the flag check below is the sole trace of
    // it.
    EXPECT_CALL(remoteControl, SetLLO(_, _)).Times(0);
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_DisableRemote);
    EXPECT_FALSE(channel.GetRemoteLocalFlags().bLocalLockout);
    ::testing::Mock::VerifyAndClearExpectations(&remoteControl);

    // The release event gives its notice even though the flag is already cleared, so the lockout
    // still gets its end announced.
    EXPECT_CALL(remoteControl, SetLLO(kPath, false));
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_LockoutReleased);
}

TEST_F(ChannelBase, GoToLocalOfTheDeviceTellsNobody)
{
    OpenWith({RemoteLocalEvent_EnableRemoteGoToRemote});
    EXPECT_CALL(provider, PostGoToLocal(_)).Times(0);
    EXPECT_CALL(remoteControl, SetRemoteHolder(_, _, _)).Times(0);
    channel.GoToLocal();
    // Remote stays enabled after the return to local, so the next message can take the channel to
    // remote again.
    EXPECT_EQ(channel.GetRemoteLocalFlags(), (SRemoteLocalFlags{true, false, false}));
}

TEST_F(ChannelBase, RemoteLocalNoticesWithoutRegistrationOrOpenChannel)
{
    // Closed: no remote control, no provider; the flags still follow.
    EXPECT_CALL(admin, Connect(_, _)).Times(0);
    // The ban on Connect shows that a notice which is due does not make a closed channel register.
    channel.ProcessRemoteLocalEvent(RemoteLocalEvent_EnableRemoteGoToRemote);
    EXPECT_EQ(channel.GetRemoteLocalFlags(), (SRemoteLocalFlags{true, true, false}));
}

TEST_F(ChannelBase, DefaultsOfTheBase)
{
    // The outputs start with the opposite of the expected values, so a getter that left them alone
    // would fail.
    bool listener = true;
    bool ipv6 = true;
    std::string resource = "x";
    EXPECT_TRUE(channel.GetNetworkInfo(listener, ipv6, resource));
    EXPECT_FALSE(listener);
    EXPECT_FALSE(ipv6);
    EXPECT_EQ(resource, "");
    EXPECT_TRUE(channel.EnableIPv6(true));
    // Here it is the other way round: the answer false must leave the caller's text untouched.
    std::string terminator = "keep";
    EXPECT_FALSE(channel.GetTerminator(terminator));
    EXPECT_EQ(terminator, "keep");
    bool separate = true;
    channel.GetSeparateRepliesSupport(separate);
    EXPECT_FALSE(separate);
}
