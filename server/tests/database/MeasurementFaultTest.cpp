// The measurement thread against the real stand-in plug-in, with its time scale and fault
// injection: refusals and error texts, a device reset and a protocol switch while
// measuring, a plug-in call that blocks past the stop limit, destruction while measuring,
// the SMS text of a user-plane session and a refused re-initialisation of assistance data.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "ReportRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

using namespace Taviron;
using namespace TavironTest;
using corvel::PluginCall;
using ::testing::NiceMock;

namespace {

using namespace std::chrono_literals;

// Polls pred every 5 ms until it holds or bound has passed.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class MeasurementFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
        LppGlobalParams::DestroyInstance();
        corvel::Scenario scenario;
        scenario.timeScale = 0.01;
        corvel::SetDefaultScenario(scenario);
        recorder.Attach(*status, *errors);
    }
    void TearDown() override
    {
        db.reset();
        corvel::SetDefaultScenario(corvel::Scenario{});
    }

    // Makes the database; scenario changes the device's faults first.
    void Make(const std::function<void(corvel::Scenario&)>& faults = {})
    {
        loader = std::make_shared<LoadPluginNr>();
        device = corvel::AsSimulatedDevice(loader->GetPlugin().get());
        ASSERT_NE(device, nullptr);
        if (faults) {
            corvel::Scenario scenario = device->GetScenario();
            faults(scenario);
            device->SetScenario(scenario);
        }
        db = std::make_unique<CGnssDatabase>(loader);
        db->SetStatusManagement(status);
        db->SetErrorManagement(errors);
        db->SetReportingAmount(100000);
    }
    bool Start()
    {
        std::int16_t error = 0;
        const bool started = db->StartMeasurementThread(0, error);
        EXPECT_EQ(error, 0);
        return started;
    }
    unsigned Calls(PluginCall call) { return device->CallCount(call); }
    // True when no poll comes within 1.5 polling periods: the thread has ended.
    bool PollingHasEnded()
    {
        const unsigned polls = Calls(PluginCall::GetStatus);
        std::this_thread::sleep_for(1500ms);  // to show that no further poll comes
        return Calls(PluginCall::GetStatus) == polls;
    }

    ReportRecorder recorder;
    std::shared_ptr<NiceMock<MockStatusManagement>> status = std::make_shared<NiceMock<MockStatusManagement>>();
    std::shared_ptr<NiceMock<MockErrorManagement>> errors = std::make_shared<NiceMock<MockErrorManagement>>();
    std::shared_ptr<LoadPluginNr> loader;
    corvel::SimulatedDevice* device = nullptr;
    std::unique_ptr<CGnssDatabase> db;
};

TEST_F(MeasurementFaultTest, PreStartRefusalEntersMinus286WithBit4AndTheNextStartClearsIt)
{
    Make([](corvel::Scenario& s) { s.preStartRefusal = "Corvel: no cell configured"; });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(recorder.WaitForErrors(1));
    EXPECT_EQ(recorder.Errors()[0], ReportRecorder::Error(-286, "Corvel: no cell configured"));
    EXPECT_TRUE(recorder.WaitForBit(4, true));
    EXPECT_EQ(Calls(PluginCall::StartSession), 0u);

    corvel::Scenario scenario = device->GetScenario();
    scenario.preStartRefusal.reset();
    device->SetScenario(scenario);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(recorder.IsSet(4));
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetStatus) >= 1; }));
    EXPECT_EQ(recorder.Errors().size(), 1u);
    EXPECT_EQ(Calls(PluginCall::StartSession), 1u);
}

TEST_F(MeasurementFaultTest, ErrorTextGivesOneMinus300PerCycleAndSuccessTextsAreNoError)
{
    Make([](corvel::Scenario& s) { s.errorCycles = {{1, "Corvel: link lost"}, {2, "Corvel: link lost"}}; });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(recorder.WaitForErrors(2));
    EXPECT_TRUE(recorder.IsSet(3));
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetStatus) >= 3; }));
    // Once the session is gone the device answers "SCLBS_ERR_SUCCESS" to every thread.
    device->AbortSession();
    const unsigned polls = Calls(PluginCall::GetStatus);
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetStatus) >= polls + 2; }));
    // The two error cycles, and nothing for the success texts. A slow run may also fill
    // the fix queue that nobody reads here (-350), which is not this test's subject.
    std::vector<ReportRecorder::Error> cycleErrors;
    std::string seen;
    for (const auto& e : recorder.Errors()) {
        seen += std::to_string(e.first) + " " + e.second + "; ";
        if (e.first != -350) {
            cycleErrors.push_back(e);
        }
    }
    ASSERT_EQ(cycleErrors.size(), 2u) << seen;
    for (const auto& e : cycleErrors) {
        EXPECT_EQ(e, ReportRecorder::Error(-300, "Corvel: link lost"));
    }
}

TEST_F(MeasurementFaultTest, DeviceResetWhileAPollIsHeldEndsTheMeasurementInTime)
{
    Make([](corvel::Scenario& s) {
        s.blockingCall = PluginCall::GetStatus;
        s.blockBoundMs = 10000;
    });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(device->WaitForBlockedCall(15s));
    const unsigned stops = Calls(PluginCall::StopSession);
    bool reset = false;
    std::thread resetter([&] { reset = db->ResetConfig(); });
    // The reset waits for the thread; the held poll now returns and the cycle needs the
    // settings lock, which the reset must not hold while it waits.
    EXPECT_TRUE(WaitUntil([&] { return Calls(PluginCall::StopSession) > stops; }));
    device->ReleaseBlockedCall();
    resetter.join();
    EXPECT_TRUE(reset);
    EXPECT_EQ(Calls(PluginCall::ResetConfiguration), 1u);
    EXPECT_TRUE(PollingHasEnded());
}

TEST_F(MeasurementFaultTest, ProtocolSwitchWhileMeasuringAbortsTheSession)
{
    Make();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetStatus) >= 1; }));
    std::int16_t error = 0;
    EXPECT_TRUE(db->setSignalingProtocol(21, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Calls(PluginCall::AbortSession), 1u);
    EXPECT_FALSE(recorder.IsSet(4));
    EXPECT_TRUE(PollingHasEnded());
}

TEST_F(MeasurementFaultTest, BlockedPollGivesMinus200AndTheLateThreadIsJoinedBeforeTheNextStart)
{
    // The poll is held until the test releases it, however long the stop takes to give up;
    // no fix comes, so that the late thread's last cycle has nothing to convert.
    Make([](corvel::Scenario& s) {
        s.blockingCall = PluginCall::GetStatus;
        s.blockBoundMs = 600000;
        s.timeScale = 1000.0;
    });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(device->WaitForBlockedCall(15s));
    std::int16_t error = 0;
    EXPECT_FALSE(db->StopMeasurementThread(error));
    EXPECT_EQ(error, -200);
    const unsigned collected = Calls(PluginCall::GetPositionResponses);
    device->ReleaseBlockedCall();
    // The late thread has made its last plug-in call and is on its way out, still unjoined.
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetPositionResponses) > collected; }));

    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitUntil([&] { return Calls(PluginCall::StartSession) == 2; }));
    const unsigned polls = Calls(PluginCall::GetStatus);
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetStatus) >= polls + 1; }));
    error = 0;
    EXPECT_TRUE(db->StopMeasurementThread(error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(PollingHasEnded());
}

TEST_F(MeasurementFaultTest, DestructionWhileAPollIsHeldJoinsTheThread)
{
    Make([](corvel::Scenario& s) {
        s.blockingCall = PluginCall::GetStatus;
        s.blockBoundMs = 3000;
    });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(device->WaitForBlockedCall(15s));
    db.reset();  // stops (gives up after 2000 ms), then waits for the held poll to return
    EXPECT_EQ(Calls(PluginCall::StopSession), 1u);
}

TEST_F(MeasurementFaultTest, DestructionWhileMeasuringStopsTheSession)
{
    Make();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetStatus) >= 1; }));
    db.reset();
    EXPECT_EQ(Calls(PluginCall::StopSession), 1u);
}

TEST_F(MeasurementFaultTest, UserPlaneSmsCollectedByTheThreadIsAnsweredOnce)
{
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setTransportPlane(U_PLANE_TRANSPORT);
    p.getSUPL_Settings().setInitiationMethod(Uplane::MT_SMS);
    p.getSUPL_Settings().setSLP_Address("10.0.0.1");
    Make();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitUntil([&] { return Calls(PluginCall::StartSessionUserPlane) == 1; }));
    // The thread takes the text in its first cycle and asks again, empty, in the next.
    ASSERT_TRUE(WaitUntil([&] { return Calls(PluginCall::GetSmsData) >= 2; }));
    const std::vector<std::string> sent = device->SmsHistory();
    ASSERT_EQ(sent.size(), 1u);
    std::string answer;
    db->GetLbsSmsData(answer);
    EXPECT_EQ(answer, sent[0] + ";");
    db->GetLbsSmsData(answer);
    EXPECT_EQ(answer, "NONE;");
}

TEST_F(MeasurementFaultTest, RefusedAssistanceDataIsEnteredButTheCommandSucceeds)
{
    Make([](corvel::Scenario& s) {
        s.assistanceDataError = -310;
        s.assistanceDataErrorText = "Corvel: assistance data unusable";
    });
    std::int16_t error = 0;
    EXPECT_TRUE(db->ReInitializeAssistanceData(3, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(device->LastAssistanceDataValue(), 3u);
    ASSERT_EQ(recorder.Errors().size(), 1u);
    EXPECT_EQ(recorder.Errors()[0], ReportRecorder::Error(-310, "Corvel: assistance data unusable"));
    EXPECT_TRUE(recorder.IsSet(3));
}

}  // namespace
