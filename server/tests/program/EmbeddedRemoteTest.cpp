// The embedded front end over stand-in components: what it creates, how it names and
// configures them, and the order of start and stop.
#include <Taviron/EmbeddedRemote.h>

#include <Taviron/OrvaneCallbackHandler.h>
#include <Taviron/ServerApplication.h>

#include "FakeComponents.h"
#include "OwnProcess.h"

#include <QvCoClassData.h>
#include <QvErrorObject.h>
#include <QvObjectFactory.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace QvProgramTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Shared by the front ends made in this file, which get its address; as a global it outlives them.
Taviron::COrvaneCallbackHandler g_handler(nullptr);

// Records the hooks into the component log.
class RecordingRemote : public QvOrvane::CEmbeddedRemote {
public:
    // The handler behind it has no database, so just the front end and the fakes are at work.
    RecordingRemote() : CEmbeddedRemote(&g_handler) {}

protected:
    void OnComponentsCreated() override { Hook("OnComponentsCreated"); }
    void OnBeforeConstruct() override { Hook("OnBeforeConstruct"); }
    void OnComponentsConnected() override { Hook("OnComponentsConnected"); }
    void OnBeforeStartRemote() override { Hook("OnBeforeStartRemote"); }
    void OnRemoteStopped() override { Hook("OnRemoteStopped"); }
    void OnBeforeDisconnect() override { Hook("OnBeforeDisconnect"); }
    void OnReferencesReleased() override { Hook("OnReferencesReleased"); }

private:
    // Hooks and component steps go into one log, which makes their order relative to each other
    // visible. The prefix tells them apart, as in "hook OnRemoteStopped".
    static void Hook(const char* name) { ComponentLog::Get().Add(std::string("hook ") + name); }
};

// Gives each test a new front end, the five fake factories and an empty log.
class EmbeddedRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The front end is made before the factories are registered, so nothing its constructor
        // registers can come after the fakes.
        m_remote = std::make_unique<RecordingRemote>();
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiDeviceManager, &CreateFakeDeviceManager);
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiChannelHiSlip, &CreateFakeHiSlip);
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiChannelEthernet, &CreateFakeTcpSockets);
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiKernel1174, &CreateFakeKernel1174);
        QvOrvane::RegisterFactoryFunction(QvOrvane::CLSID_ScpiKernel4882, &CreateFakeKernel4882);
        // Done last, so a test sees no event from its own preparation.
        ComponentLog::Get().Clear();
    }
    // The log belongs to the process and not to the fixture. TearDown runs before m_remote is
    // destroyed, which is why SetUp clears as well and does not count on this call.
    void TearDown() override { ComponentLog::Get().Clear(); }

    // Turns a component list into names that can be compared. Each entry has to offer
    // IQVComponentManagement, since the result of the query is used without a check; FakeComponent
    // does.
    static std::vector<std::string> Names(const std::vector<QvOrvane::IQVInterfaceBase*>& components)
    {
        std::vector<std::string> names;
        for (auto* p : components) {
            names.push_back(QvOrvane::QvQueryInterface<QvOrvane::IQVComponentManagement>(p)->GetObjectName());
        }
        return names;
    }
    static std::map<int32_t, QvOrvane::CQvVariant> DeviceManagerProperties()
    {
        // The key is the name the component had when the property was written. If nothing was
        // written, operator[] adds an empty map, so count and size give 0.
        return ComponentLog::Get().properties["ScpiDeviceManager"];
    }
    // Returns a copy, so a test can keep the start events while it clears the log for the stop.
    static std::vector<std::string> Events() { return ComponentLog::Get().events; }
    // The events of one step, as "component" names in order.
    static std::vector<std::string> Step(const char* step)
    {
        // The added blank separates name and step, so "HiSlip.Inst10 instrument 10" matches
        // "instrument 10" and gives "HiSlip.Inst10" without a trailing blank.
        return ComponentLog::Get().Matching(std::string(" ") + step);
    }

    std::unique_ptr<RecordingRemote> m_remote;
};

// Holds the order of creation: the device manager, then the channels, then the kernels. The start
// checks walk it forwards and the stop checks backwards, so a change here alters both.
const std::vector<std::string> kProgramComponents = {"ScpiDeviceManager", "HiSlip.Inst10", "TcpSockets.Inst10",
                                                     "Kernel1174", "Kernel4882"};

// The tests start from the settings the program really uses and change just the field they are
// about.
QvOrvane::CEmbeddedRemoteSettings ProgramSettings()
{
    return Taviron::CServerApplication::StartSettings();
}

TEST_F(EmbeddedRemoteTest, SettingsDefaultsAreThoseOfTheRecord)
{
    // Default-initialised on purpose: this checks the initial values of the record, not those of
    // the program.
    const QvOrvane::CEmbeddedRemoteSettings s;
    EXPECT_TRUE(s.bHiSlipChannel && s.bTcpSocketsChannel && s.bKernel1174 && s.bKernel4882);
    EXPECT_EQ(s.uVirtualInstruments, 1u);
    EXPECT_EQ(s.uMaxRemoteConnections, 1u);
    EXPECT_FALSE(s.bChildProcess);
    EXPECT_EQ(s.usChildInstance, 0u);
}

TEST_F(EmbeddedRemoteTest, ProgramStartConfigurationIsChildTenWithOneInstrumentAndConnection)
{
    // Differs from the defaults of the record in two fields, the child flag and the child instance
    // 10.
    const QvOrvane::CEmbeddedRemoteSettings s = Taviron::CServerApplication::StartSettings();
    EXPECT_TRUE(s.bHiSlipChannel && s.bTcpSocketsChannel);
    EXPECT_TRUE(s.bKernel1174);
    EXPECT_TRUE(s.bKernel4882);
    EXPECT_EQ(s.uVirtualInstruments, 1u);
    EXPECT_EQ(s.uMaxRemoteConnections, 1u);
    EXPECT_TRUE(s.bChildProcess);
    EXPECT_EQ(s.usChildInstance, 10u);
}

TEST_F(EmbeddedRemoteTest, ProgramSettingsGiveFiveComponentsAndTheChildProperties)
{
    m_remote->Start(ProgramSettings());
    EXPECT_THAT(Names(m_remote->GetComponents()), ElementsAreArray(kProgramComponents));
    EXPECT_THAT(Names(m_remote->GetChannels()), ElementsAre("HiSlip.Inst10", "TcpSockets.Inst10"));
    // The single instrument is number 10, as numbering starts at the child instance; the channel
    // names carry the same number.
    EXPECT_THAT(Step("instrument 10"), ElementsAre("HiSlip.Inst10", "TcpSockets.Inst10"));

    // Written at once after creation, in this order.
    EXPECT_THAT(Step("property 4"), ElementsAre("ScpiDeviceManager"));
    std::vector<std::string> writes;
    for (const std::string& e : Events()) {
        // A result of 0 from rfind with start position 0 means the event begins with this text.
        // Cutting it off leaves the property number, so "ScpiDeviceManager property 11" gives
        // "11".
        if (e.rfind("ScpiDeviceManager property ", 0) == 0) {
            writes.push_back(e.substr(std::string("ScpiDeviceManager property ").size()));
        }
    }
    // Checks the order and also that no other property is written.
    EXPECT_THAT(writes, ElementsAre("4", "11", "12", "8", "9"));
    auto properties = DeviceManagerProperties();
    // One less than the number of instruments: 1 gives 0 here, and 3 gives 2 in the test with
    // three instruments.
    EXPECT_TRUE(properties[4] == QvOrvane::CQvVariant(int32_t{0}));
    EXPECT_TRUE(properties[11] == QvOrvane::CQvVariant(int32_t{1}));
    // False for a single connection; the test with two connections expects true.
    EXPECT_TRUE(properties[12] == QvOrvane::CQvVariant(false));
    EXPECT_TRUE(properties[8] == QvOrvane::CQvVariant(false));
    EXPECT_TRUE(properties[9] == QvOrvane::CQvVariant(int32_t{10}));
    // With one instrument this property is left out altogether, while three instruments write 3 to
    // it.
    EXPECT_EQ(properties.count(5), 0u);
    m_remote->Stop();
}

TEST_F(EmbeddedRemoteTest, StartDrivesEachPhaseOverAllComponentsThenStopsInExactReverse)
{
    m_remote->Start(ProgramSettings());
    // Kept before the log is cleared, so the two halves can be compared separately.
    std::vector<std::string> start = Events();
    ComponentLog::Get().Clear();
    m_remote->Stop();
    std::vector<std::string> stop = Events();

    // Start without the creation part: phases, registrations, hooks and notifications.
    std::vector<std::string> expected = {"hook OnComponentsCreated", "hook OnBeforeConstruct"};
    // The outer loop is the phase: all five components finish one phase before the first enters
    // the next, which gives twenty entries.
    for (const char* step : {"PutReferences", "FinishConstruct", "InitializeOperation", "Connect"}) {
        for (const std::string& c : kProgramComponents) {
            expected.push_back(c + " " + step);
        }
    }
    // Channels are registered with the device manager after all components are connected, and
    // remote operation begins after that.
    expected.insert(expected.end(),
                    {"HiSlip.Inst10 registered", "TcpSockets.Inst10 registered", "hook OnComponentsConnected",
                     "ScpiDeviceManager PrepareStartRemote", "hook OnBeforeStartRemote",
                     "ScpiDeviceManager BeginStartRemote", "ScpiDeviceManager StartRemote"});
    // Skips the events of creation, naming and property writes, which come before the first hook.
    // If the hook were missing, the range would be empty and the comparison would fail.
    auto firstHook = std::find(start.begin(), start.end(), "hook OnComponentsCreated");
    EXPECT_THAT(std::vector<std::string>(firstHook, start.end()), ElementsAreArray(expected));

    // Stop mirrors it: every list backwards, deletion last.
    std::vector<std::string> expectedStop = {"ScpiDeviceManager StopRemote",       "hook OnRemoteStopped",
                                             "ScpiDeviceManager FinishStopRemote", "hook OnBeforeDisconnect",
                                             "TcpSockets.Inst10 unregistered",     "HiSlip.Inst10 unregistered"};
    // The phases undo those of the start in reverse, and inside each phase the components run
    // backwards too.
    for (const char* step : {"Disconnect", "ReleaseOperation", "StartDestruct", "ReleaseReferences"}) {
        for (auto it = kProgramComponents.rbegin(); it != kProgramComponents.rend(); ++it) {
            expectedStop.push_back(*it + " " + step);
        }
    }
    // Deletion comes after all five have released their references, so no component is deleted
    // while another has yet to go through that phase.
    expectedStop.push_back("hook OnReferencesReleased");
    for (auto it = kProgramComponents.rbegin(); it != kProgramComponents.rend(); ++it) {
        expectedStop.push_back(*it + " delete");
    }
    EXPECT_THAT(stop, ElementsAreArray(expectedStop));
    // The components are deleted by now, so the front end must not go on handing out pointers to
    // them.
    EXPECT_TRUE(m_remote->GetComponents().empty());
    EXPECT_EQ(m_remote->GetScpiDeviceManager(), nullptr);
}

TEST_F(EmbeddedRemoteTest, ThreeInstrumentsGiveThreeChannelsOfEachKindAndTheBoundary)
{
    QvOrvane::CEmbeddedRemoteSettings settings = ProgramSettings();
    settings.uVirtualInstruments = 3;
    m_remote->Start(settings);
    // Ordered by kind first and by instrument second. Three instruments from child instance 10
    // give the numbers 10, 11 and 12.
    EXPECT_THAT(Names(m_remote->GetChannels()),
                ElementsAre("HiSlip.Inst10", "HiSlip.Inst11", "HiSlip.Inst12", "TcpSockets.Inst10", "TcpSockets.Inst11",
                            "TcpSockets.Inst12"));
    EXPECT_THAT(Step("instrument 11"), ElementsAre("HiSlip.Inst11", "TcpSockets.Inst11"));
    EXPECT_THAT(Step("instrument 12"), ElementsAre("HiSlip.Inst12", "TcpSockets.Inst12"));
    auto properties = DeviceManagerProperties();
    EXPECT_TRUE(properties[4] == QvOrvane::CQvVariant(int32_t{2}));
    // Written here because there is more than one instrument; compare the single instrument above,
    // where it is absent.
    EXPECT_TRUE(properties[5] == QvOrvane::CQvVariant(int32_t{3}));
    m_remote->Stop();
}

// The two settings that together decide whether a child instance is in effect.
struct RoleCase {
    const char* name;
    bool bChildProcess;
    uint16_t childInstance;
};

// The fixture already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EmbeddedRemoteRole : public EmbeddedRemoteTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(EmbeddedRemoteRole, WithoutAChildInstanceChannelsAreInstrumentZeroAndNoChildPropertyIsWritten)
{
    QvOrvane::CEmbeddedRemoteSettings settings = ProgramSettings();
    settings.bChildProcess = GetParam().bChildProcess;
    settings.usChildInstance = GetParam().childInstance;
    m_remote->Start(settings);
    EXPECT_THAT(Names(m_remote->GetChannels()), ElementsAre("HiSlip.Inst0", "TcpSockets.Inst0"));
    EXPECT_THAT(Step("instrument 0"), ElementsAre("HiSlip.Inst0", "TcpSockets.Inst0"));
    auto properties = DeviceManagerProperties();
    EXPECT_EQ(properties.count(8), 0u);
    EXPECT_EQ(properties.count(9), 0u);
    // The three that remain are 4, 11 and 12, which are written in either role.
    EXPECT_EQ(properties.size(), 3u);
    m_remote->Stop();
}

// Each case lacks one half of the condition: the first has instance 10 without the child flag, the
// second the flag with instance 0. Both have to fall back to instrument 0.
INSTANTIATE_TEST_SUITE_P(Roles, EmbeddedRemoteRole,
                         ::testing::Values(RoleCase{"MainApplication", false, 10}, RoleCase{"ChildZero", true, 0}),
                         [](const ::testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

TEST_F(EmbeddedRemoteTest, TwoConnectionsSwitchMultichannelModeOn)
{
    QvOrvane::CEmbeddedRemoteSettings settings = ProgramSettings();
    settings.uMaxRemoteConnections = 2;
    m_remote->Start(settings);
    // The switch follows the number of connections: 1 gives false in the program's settings, 2
    // gives true.
    EXPECT_TRUE(DeviceManagerProperties()[12] == QvOrvane::CQvVariant(true));
    EXPECT_TRUE(DeviceManagerProperties()[11] == QvOrvane::CQvVariant(int32_t{2}));
    m_remote->Stop();
}

TEST_F(EmbeddedRemoteTest, NoInstrumentOrNoConnectionCreatesNothingButStillRunsTheHooks)
{
    // Pointers to members let one loop body set first the one count and then the other to zero,
    // with the other settings unchanged.
    for (auto zero : {&QvOrvane::CEmbeddedRemoteSettings::uVirtualInstruments,
                      &QvOrvane::CEmbeddedRemoteSettings::uMaxRemoteConnections}) {
        ComponentLog::Get().Clear();
        // A front end of its own for each round, so the second round does not depend on the state
        // the first one left.
        RecordingRemote remote;
        QvOrvane::CEmbeddedRemoteSettings settings = ProgramSettings();
        settings.*zero = 0;
        remote.Start(settings);
        remote.Stop();
        // The full list of seven hooks with no component event between them: not even the device
        // manager is created. Code in the hooks therefore has to cope with an empty front end.
        EXPECT_THAT(Events(),
                    ElementsAre("hook OnComponentsCreated", "hook OnBeforeConstruct", "hook OnComponentsConnected",
                                "hook OnBeforeStartRemote", "hook OnRemoteStopped", "hook OnBeforeDisconnect",
                                "hook OnReferencesReleased"));
    }
}

TEST_F(EmbeddedRemoteTest, DisabledComponentsAreAbsentFromEveryList)
{
    QvOrvane::CEmbeddedRemoteSettings settings = ProgramSettings();
    settings.bHiSlipChannel = false;
    settings.bKernel1174 = false;
    m_remote->Start(settings);
    // The remaining components keep their relative order, and leaving one out does not renumber
    // the others.
    EXPECT_THAT(Names(m_remote->GetComponents()), ElementsAre("ScpiDeviceManager", "TcpSockets.Inst10", "Kernel4882"));
    m_remote->Stop();
    EXPECT_THAT(Step("delete"), ElementsAre("Kernel4882", "TcpSockets.Inst10", "ScpiDeviceManager"));
}

TEST_F(EmbeddedRemoteTest, AMissingFactoryIsAFatalReportOutOfStart)
{
    QvTest::InOwnProcess([this] {
        // This is the last of the five in creation order, so the failure comes when four
        // components already exist.
        QvOrvane::UnregisterFactoryFunction(QvOrvane::CLSID_ScpiKernel4882);
        QvOrvane::CErrorObject* pThrown = nullptr;
        try {
            m_remote->Start(ProgramSettings());
        } catch (QvOrvane::CErrorObject* pError) {
            // The error is thrown as a pointer, so whoever catches it has to delete it.
            pThrown = pError;
        }
        // Takes ownership before the assertions, because a failing ASSERT leaves the lambda at
        // once.
        std::unique_ptr<QvOrvane::CErrorObject> owned(pThrown);
        ASSERT_NE(pThrown, nullptr);
        EXPECT_FALSE(pThrown->IsNonFatal());
        // What was made before the failure is still the front end's, and Stop releases it.
        EXPECT_THAT(Names(m_remote->GetComponents()),
                    ElementsAre("ScpiDeviceManager", "HiSlip.Inst10", "TcpSockets.Inst10", "Kernel1174"));
        // A failed start does not clean up after itself: the components are still listed above,
        // and it is Stop that lets them go, in reverse order.
        m_remote->Stop();
        EXPECT_THAT(Step("delete"),
                    ElementsAre("Kernel1174", "TcpSockets.Inst10", "HiSlip.Inst10", "ScpiDeviceManager"));
    });
}

}  // namespace
