// Each injected fault shows in the plug-in calls.
#include <Corvel/LbsPositionResponse.h>
#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "CorvelTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using corvel::CreateFault;
using corvel::PluginCall;
using corvel::Scenario;
using corvel::SimulatedDevice;
using corvel::test::kBound;

// Gives a SimulatedDevice or the default scenario one fault at a time and checks how it shows in
// return values, session parameters and responses. Tests of a single device go through Make, which
// builds and initialises it; tests of the creation functions set the default scenario instead. The
// session parameters are one shared instance, through which the device reports error texts and
// flags, so SetUp and TearDown reset it around each test.
class FaultInjectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corvel::test::FreshProcessState();
        // Sessions go on producing responses under this amount; a test that waits for the
        // session's end has to set a finite one.
        params().setReportingAmount(ra_Infinity);
    }
    void TearDown() override
    {
        // The device was initialised with a reference to the shared parameters, so it goes before
        // that instance is destroyed.
        device.reset();
        corvel::SetDefaultScenario(Scenario{});
        LppGlobalParams::DestroyInstance();
    }
    static LppGlobalParams& params() { return LppGlobalParams::instance(); }

    void Make(const Scenario& scenario)
    {
        device = std::make_unique<SimulatedDevice>(scenario);
        device->Initialize(params());
    }

    // The responses made once there are at least k.
    std::vector<LbsPositionResponse> FetchResponse(std::size_t k)
    {
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so after a timeout the test goes on with whatever was delivered.
        EXPECT_TRUE(device->WaitForResponses(k, kBound));
        std::vector<LbsPositionResponse> responses;
        device->GetPositionResponses(responses);
        return responses;
    }

    std::unique_ptr<SimulatedDevice> device;
};

TEST_F(FaultInjectionTest, PreStartRefusalAnswersOneWithItsErrorString)
{
    Scenario scenario = corvel::test::FastScenario();
    scenario.preStartRefusal = "Device not attached";
    Make(scenario);
    EXPECT_EQ(1, device->PreStartCheck());
    EXPECT_EQ("Device not attached", params().getErrorString());
    // The refusal belongs to the scenario, not to the device: the same device answers 0 once a
    // scenario without it is set.
    device->SetScenario(corvel::test::FastScenario());
    EXPECT_EQ(0, device->PreStartCheck());
}

TEST_F(FaultInjectionTest, ErrorTextAppearsInItsChosenPollCycles)
{
    Scenario scenario = corvel::test::FastScenario();
    // Each pair is a poll cycle, counted from 1, and the text shown in it.
    scenario.errorCycles = {{2, "Lost radio link"}, {4, "Protocol error"}};
    Make(scenario);
    std::vector<std::string> seen;
    std::thread measurement([&] {
        device->StartSession();
        for (int cycle = 1; cycle <= 5; ++cycle) {
            // GetStatus begins the next cycle. The text is then read twice to show that reading
            // neither clears it nor moves the cycle on.
            device->GetStatus();
            seen.push_back(device->GetErrorString());
            seen.push_back(device->GetErrorString());
        }
    });
    // The join comes before seen is read, so the vector needs no lock.
    measurement.join();
    // Two entries for each cycle: cycle 2 fills indexes 2 and 3, cycle 4 fills indexes 6 and 7.
    const std::vector<std::string> expected = {
        "", "", "Lost radio link", "Lost radio link", "", "", "Protocol error", "Protocol error", "", ""};
    EXPECT_EQ(expected, seen);
}

TEST_F(FaultInjectionTest, HandOverAndOutOfSyncFlagsRiseWithTheirResponses)
{
    Scenario scenario = corvel::test::FastScenario();
    scenario.hoBeforeResponse = 2;
    scenario.hoErrorText = "HO timing";
    scenario.oosBeforeResponse = 3;
    Make(scenario);
    device->StartSession();
    // However the responses fall into batches, each flag rises exactly with the batch that
    // holds its response.
    std::size_t total = 0;
    bool hoSeen = false;
    bool oosSeen = false;
    while (total < 5) {
        // Asking for total + 1 waits until there is at least one response beyond those already
        // fetched.
        total += FetchResponse(total + 1).size();
        // Exchanging with false reads the flag and lowers it, so a later batch would see it only
        // if it were raised again.
        const bool ho = params().exchangeHOTimingError(false);
        const bool oos = params().exchangeOoSyncError(false);
        // With batches of 1 and 2 responses, total goes 1, 3: the first round expects neither
        // flag, the second expects both. With single responses the flags come at totals 2 and 3.
        EXPECT_EQ(!hoSeen && total >= 2, ho) << total;
        EXPECT_EQ(!oosSeen && total >= 3, oos) << total;
        if (ho) {
            EXPECT_EQ("HO timing", params().HOErrorStr());
        }
        hoSeen = hoSeen || ho;
        oosSeen = oosSeen || oos;
    }
    EXPECT_TRUE(hoSeen);
    EXPECT_TRUE(oosSeen);
}

TEST_F(FaultInjectionTest, PositioningErrorCodeReachesItsResponse)
{
    Scenario scenario = corvel::test::FastScenario();
    scenario.positioningErrorResponse = 2;
    scenario.positioningErrorCode = 5;
    scenario.positioningErrorText = "Not enough satellites";
    Make(scenario);
    // Replaces the unlimited amount from SetUp; with two reports the session ends by itself and
    // the wait below can succeed.
    params().setReportingAmount(ra2);
    device->StartSession();
    ASSERT_TRUE(device->WaitForSessionEnd(kBound));
    std::vector<LbsPositionResponse> responses;
    device->GetPositionResponses(responses);
    // An ASSERT, since the lines below index both elements.
    ASSERT_EQ(2u, responses.size());
    // The response before the chosen one keeps code 0, so the error is tied to its response and
    // not to the session.
    EXPECT_EQ(0u, responses[0].PositioningErrorCode());
    EXPECT_EQ(5u, responses[1].PositioningErrorCode());
    EXPECT_EQ("Not enough satellites", responses[1].PositioningError());
}

TEST_F(FaultInjectionTest, AssistanceDataErrorIsAnsweredWithItsText)
{
    Scenario scenario = corvel::test::FastScenario();
    scenario.assistanceDataError = -310;
    scenario.assistanceDataErrorText = "System error";
    Make(scenario);
    std::int16_t error = 0;
    // The code comes back through the reference argument, the text through the shared parameters.
    device->ReInitializeAssistanceData(1, error);
    EXPECT_EQ(-310, error);
    EXPECT_EQ("System error", params().getErrorString());
}

TEST_F(FaultInjectionTest, BlockingCallHoldsOnlyItselfUntilReleased)
{
    Scenario scenario = corvel::test::FastScenario();
    scenario.blockingCall = PluginCall::GetStatus;
    // Longer than the 20 seconds of kBound, so a wait that depends on the release fails before the
    // hold could run out by itself.
    scenario.blockBoundMs = 60000;
    Make(scenario);
    std::vector<std::uint32_t> status;
    // The held call needs a thread of its own, or the test could not reach the release; status is
    // read only after the join.
    std::thread caller([&] { status = device->GetStatus(); });
    ASSERT_TRUE(device->WaitForBlockedCall(kBound));
    // Other calls go on while the call is held.
    EXPECT_FALSE(device->GetLogDirectory().empty());
    device->Log(0, "while held");
    device->StartSession();
    ASSERT_TRUE(device->WaitForResponses(1, kBound));
    device->ReleaseBlockedCall();
    caller.join();
    EXPECT_EQ(3u, status.size());
    EXPECT_EQ(1u, device->CallCount(PluginCall::GetStatus));
    // One-shot: the next call returns at once.
    EXPECT_EQ(3u, device->GetStatus().size());
    // A bound of zero only asks for the present state: no call is being held any more.
    EXPECT_FALSE(device->WaitForBlockedCall(std::chrono::milliseconds(0)));
}

TEST_F(FaultInjectionTest, BlockingCallEndsByItselfAtItsBound)
{
    Scenario scenario = corvel::test::FastScenario();
    scenario.blockingCall = PluginCall::StopSession;
    scenario.blockBoundMs = 20;
    Make(scenario);
    std::thread caller([&] { device->StopSession(); });
    caller.join();  // returns without a release
    EXPECT_EQ(1u, device->CallCount(PluginCall::StopSession));
}

TEST_F(FaultInjectionTest, CreateServerPluginFollowsTheCreationFault)
{
    // The counters run on across the tests of a process, so only differences from the starting
    // value are compared.
    const unsigned createdBefore = corvel::CreatedPluginCount();
    Scenario scenario;
    scenario.createFault = CreateFault::ReturnNull;
    corvel::SetDefaultScenario(scenario);
    EXPECT_EQ(nullptr, createServerPlugin());

    scenario.createFault = CreateFault::Throw;
    scenario.createError = "no licence";
    corvel::SetDefaultScenario(scenario);
    try {
        createServerPlugin();
        // Reached only if the call returned normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("no licence", e.what());
    }

    scenario.createFault = CreateFault::ThrowNonStandard;
    corvel::SetDefaultScenario(scenario);
    EXPECT_THROW(createServerPlugin(), corvel::PluginCreationFailure);
    // None of the three failed creations above may have been counted.
    EXPECT_EQ(createdBefore, corvel::CreatedPluginCount());

    corvel::SetDefaultScenario(Scenario{});
    const unsigned destroyedBefore = corvel::DestroyedPluginCount();
    ServerPluginInterface* plugin = createServerPlugin();
    ASSERT_NE(nullptr, plugin);
    EXPECT_NE(nullptr, corvel::AsSimulatedDevice(plugin));
    EXPECT_EQ(createdBefore + 1, corvel::CreatedPluginCount());
    destroyServerPlugin(plugin);
    // Destroying null is accepted and not counted: two calls raise the counter by one.
    destroyServerPlugin(nullptr);
    EXPECT_EQ(destroyedBefore + 1, corvel::DestroyedPluginCount());
}

TEST_F(FaultInjectionTest, NewPluginsStartWithTheDefaultScenario)
{
    Scenario scenario;
    scenario.preStartRefusal = "from the defaults";
    corvel::SetDefaultScenario(scenario);
    ServerPluginInterface* plugin = createServerPlugin();
    ASSERT_NE(nullptr, plugin);
    // The plug-in was never given the parameters through Initialize, yet its refusal text arrives
    // in the shared instance.
    EXPECT_EQ(1, plugin->PreStartCheck());
    EXPECT_EQ("from the defaults", params().getErrorString());
    destroyServerPlugin(plugin);
}

}  // namespace
