// Two threads calling the plug-in at once, as the measurement thread and a command thread
// do; run under ThreadSanitizer by scripts/tsan.sh.
#include <Corvel/LbsPositionResponse.h>
#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "CorvelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using corvel::test::kBound;

// Calls one plug-in from two threads at once, first in the roles of a measurement and a command
// thread, then with both starting and ending sessions, and finally checks that racing first uses
// of LppGlobalParams give one instance. The fixture installs a scenario with faults, creates the
// plug-in from it and takes both down again. This helper walks a response's satellite record and
// checks each count against its array limit before using it as a loop bound.
void ExpectCountsWithinTheRecord(const LbsPositionResponse& response)
{
    const auto fix = std::make_unique<WrapperDll::_FIX_INFO>(response.getFixSatInfo());
    ASSERT_GE(fix->numGnss, 0);
    ASSERT_LE(fix->numGnss, WRAPPER_MAX_GNSS);
    for (int g = 0; g < fix->numGnss; ++g) {
        const WrapperDll::_FIX_GNSS_ELEMENT& block = fix->fix_gnss_element[g];
        ASSERT_GE(block.numSigs, 0);
        ASSERT_LE(block.numSigs, WRAPPER_MAX_SIGNALS);
        for (int s = 0; s < block.numSigs; ++s) {
            EXPECT_GE(block.fix_signal_element[s].numSats, 0);
            EXPECT_LE(block.fix_signal_element[s].numSats, WRAPPER_MAX_SATS);
        }
    }
}

class TwoThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corvel::test::FreshProcessState();
        LppGlobalParams& p = LppGlobalParams::instance();
        p.setSimuLatitude(48.1);
        p.setSimuLongitude(11.5);
        p.setSimuAltitude(520.0);
        p.setReportingAmount(ra8);
        p.setPositioningMethod(0x7);
        corvel::Scenario scenario = corvel::test::FastScenario();
        // The error, handover and out-of-sync faults fall at different points of the
        // eight-response session, so error state changes while both threads are reading it.
        scenario.errorCycles = {{3, "Lost radio link"}};
        scenario.hoBeforeResponse = 2;
        scenario.oosBeforeResponse = 5;
        // Comes before createServerPlugin, so that the plug-in is created with these faults.
        corvel::SetDefaultScenario(scenario);
        plugin = createServerPlugin();
        ASSERT_NE(nullptr, plugin);
        plugin->Initialize(p);
    }
    void TearDown() override
    {
        destroyServerPlugin(plugin);
        // The default scenario is process-wide; leaving it set would carry the faults into tests
        // that run later.
        corvel::SetDefaultScenario(corvel::Scenario{});
        LppGlobalParams::DestroyInstance();
    }
    ServerPluginInterface* plugin = nullptr;
};

TEST_F(TwoThreadTest, MeasurementAndCommandThreadsCallThePluginAtOnce)
{
    corvel::SimulatedDevice* device = corvel::AsSimulatedDevice(plugin);
    ASSERT_NE(nullptr, device);
    // Atomic because the command thread polls it while the other thread writes it. The three plain
    // variables below are touched by the measurement thread alone until it is joined, and are read
    // only after that.
    std::atomic<bool> measuring{true};
    std::size_t responses = 0;
    bool finished = false;
    bool errorSeen = false;

    // The measurement thread's cycle: status, error text, SMS, responses.
    std::thread measurement([&] {
        ASSERT_EQ(0, plugin->PreStartCheck());
        plugin->StartSession();
        const auto end = std::chrono::steady_clock::now() + kBound;
        std::string sms;
        // The time bound makes a session that never finishes fail the check after the joins
        // instead of hanging the test.
        while (!finished && std::chrono::steady_clock::now() < end) {
            // Status becomes 1 only after the last responses have been fetched, so it is seen on a
            // pass after the one that took them, and the loop cannot leave any behind.
            finished = plugin->GetStatus()[0] == 1;
            // The scenario's error may be visible for just some passes, so having seen it once is
            // remembered.
            errorSeen = errorSeen || !plugin->GetErrorString().empty();
            plugin->GetSmsData(sms);
            std::vector<LbsPositionResponse> batch;
            plugin->GetPositionResponses(batch);
            responses += batch.size();
            for (const LbsPositionResponse& response : batch) {
                ExpectCountsWithinTheRecord(response);
            }
            // Only paces the loop: it wakes early for a new response, and the result is ignored
            // because a timeout simply leads to another pass.
            device->WaitForResponses(responses + 1, std::chrono::milliseconds(20));
        }
        // Lets the command thread leave its loop, so it must come after the last plug-in call made
        // here.
        measuring = false;
    });

    // A command thread: logging, queries, forwarded requests and the error flags that the
    // server's conversion clears.
    std::thread command([&] {
        unsigned round = 0;
        std::vector<std::string> messages;
        while (measuring) {
            plugin->Log(0, "command " + std::to_string(round++));
            EXPECT_FALSE(plugin->GetLogDirectory().empty());
            const std::string error = plugin->GetErrorString();
            // Either text is right, depending on whether the scenario's error is set at that
            // moment. An empty one would mean that this thread was taken for the session thread.
            EXPECT_TRUE(error == "SCLBS_ERR_SUCCESS" || error == "Lost radio link") << error;
            plugin->PushBinaryData("00ff");
            plugin->StartMonitor();
            plugin->GetMessages(messages);
            LppGlobalParams::instance().exchangeHOTimingError(false);
            LppGlobalParams::instance().exchangeOoSyncError(false);
            plugin->GetSystemTimeOfScenarioStart(500);
            std::this_thread::yield();
        }
    });
    // Joined first, since the command thread runs until this one clears measuring.
    measurement.join();
    command.join();
    EXPECT_TRUE(finished);
    // The error in cycle 3 and the two timing faults cost no response: all of ra8 arrive.
    EXPECT_EQ(8u, responses);
    EXPECT_TRUE(errorSeen);
    plugin->StopSession();
    EXPECT_FALSE(device->LogLines().empty());
}

TEST_F(TwoThreadTest, SessionsStartedAndEndedFromTwoThreads)
{
    LppGlobalParams::instance().setReportingAmount(ra_Infinity);
    // Over 20 rounds i % 3 gives 7 aborts, 7 stops and 6 resets per thread. Either thread may end
    // or replace the other's session at any point, so the results of single calls are not checked,
    // only that everything returns.
    auto churn = [this](bool userPlane) {
        for (int i = 0; i < 20; ++i) {
            if (userPlane) {
                plugin->StartSessionUserPlane();
            } else {
                plugin->StartSession();
            }
            plugin->GetStatus();
            std::vector<LbsPositionResponse> batch;
            plugin->GetPositionResponses(batch);
            if (i % 3 == 0) {
                plugin->AbortSession();
            } else if (i % 3 == 1) {
                plugin->StopSession();
            } else {
                plugin->ResetConfiguration();
            }
        }
    };
    std::thread first(churn, false);
    std::thread second(churn, true);
    first.join();
    second.join();
    // Two threads with 20 calls each make 40; a counter updated without synchronisation could come
    // out lower.
    EXPECT_EQ(40u, corvel::AsSimulatedDevice(plugin)->CallCount(corvel::PluginCall::GetStatus));
}

TEST(TwoThreadInstanceTest, BothThreadsSeeOneInstance)
{
    // Removes any instance left by earlier tests, so that the two threads compete to create it.
    LppGlobalParams::DestroyInstance();
    // Each thread writes its own element, and the joins make both visible here, so no lock is
    // needed.
    LppGlobalParams* seen[2] = {};
    std::thread a([&] { seen[0] = &LppGlobalParams::instance(); });
    std::thread b([&] { seen[1] = &LppGlobalParams::instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    LppGlobalParams::DestroyInstance();
}

}  // namespace
