// The two fix queries on the whole command road: parser, SCPI manager, execution sink and
// database over the stand-in plug-in, with the replies and the error queue as a client sees
// them.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "SinkWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace TavironTest {
namespace {

constexpr const char* kEmptyFull = "I:0,E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,;;,0,";
constexpr const char* kEmptyPositioning = "E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,";
const std::vector<std::string> kNoErrors;

class FixQueriesThroughSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corvel::Scenario scenario;
        scenario.timeScale = 0.01;
        corvel::SetDefaultScenario(scenario);
        ASSERT_TRUE(world.Start());
    }
    void TearDown() override { corvel::SetDefaultScenario(corvel::Scenario{}); }

    // Asks message until its reply is no longer timeout, at most 15 s; the last reply.
    std::string AskForFix(const std::string& message, const std::string& timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string reply = world.Ask(message);
        while (reply == timeout && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reply = world.Ask(message);
        }
        return reply;
    }

    SinkWorld world;
};

TEST_F(FixQueriesThroughSinkTest, EmptyQueueAnswersMeasurementTimeout)
{
    EXPECT_EQ(world.Ask("FETC:GNSS:MEAS:FIX?"), kEmptyFull);
    EXPECT_EQ(world.Ask("FETC:POS:LBS:FIX?"), kEmptyPositioning);
    EXPECT_EQ(world.Errors(), kNoErrors);
}

TEST_F(FixQueriesThroughSinkTest, EveryChoiceKeywordReachesTheHandler)
{
    for (const char* keyword : {"GNSS", "OTDoa", "ECID", "GNSS_otdoa", "GNSS_ecid", "OTDoa_ecid", "gnss_ECID", "OTD"}) {
        EXPECT_EQ(world.Ask(std::string("FETC:POS:LBS:FIX? ") + keyword), kEmptyPositioning) << keyword;
        EXPECT_EQ(world.Errors(), kNoErrors) << keyword;
    }
}

TEST_F(FixQueriesThroughSinkTest, TheFifteenLetterChoiceIsReachedOnlyThroughAShorterForm)
{
    // Character data longer than 12 characters is refused by the parser before any handler
    // runs, so GNSS_otdoa_ecid written out is -144 and takes no record; its short form GNSS
    // is the GNSS keyword, which chooses the same position.
    std::int16_t error = 0;
    ASSERT_TRUE(world.Database().SetReportingAmount(100000));
    LppGlobalParams::instance().setSimuLatitude(48.1);
    LppGlobalParams::instance().setSimuLongitude(11.5);
    LppGlobalParams::instance().setSimuAltitude(520);
    ASSERT_TRUE(world.Database().StartMeasurementThread(0, error));
    ASSERT_TRUE(world.Device().WaitForResponses(3, std::chrono::seconds(15)));

    EXPECT_EQ(world.Ask("FETC:POS:LBS:FIX? GNSS_otdoa_ecid"), "");
    const std::vector<std::string> errors = world.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-144,\"Character data too long", 0), 0u) << errors[0];
    EXPECT_NE(AskForFix("FETC:POS:LBS:FIX? GNSS", kEmptyPositioning).find(",48.1,11.5,520,"), std::string::npos);

    // With the parser's abbreviation switch a 12-letter prefix reaches the keyword itself.
    // The measurement goes on until then, so a fix is queued for this query too.
    world.SetAbbreviation(true);
    const std::string abbreviated = AskForFix("FETC:POS:LBS:FIX? GNSS_OTDOA_E", kEmptyPositioning);
    world.SetAbbreviation(false);
    ASSERT_TRUE(world.Database().StopMeasurementThread(error));
    EXPECT_NE(abbreviated.find(",48.1,11.5,520,"), std::string::npos) << abbreviated.substr(0, 120);
    EXPECT_EQ(world.Errors(), kNoErrors);
}

TEST_F(FixQueriesThroughSinkTest, StandInFixesReachTheClient)
{
    LppGlobalParams& params = LppGlobalParams::instance();
    params.setSimuLatitude(48.1);
    params.setSimuLongitude(11.5);
    params.setSimuAltitude(520);
    ASSERT_TRUE(world.Database().SetReportingAmount(100000));
    std::int16_t error = 0;
    ASSERT_TRUE(world.Database().StartMeasurementThread(0, error));

    const std::string full = AskForFix("FETC:GNSS:MEAS:FIX?", kEmptyFull);
    EXPECT_EQ(full.rfind("I:", 0), 0u) << full.substr(0, 80);
    EXPECT_NE(full.find(",48.1,11.5,520,"), std::string::npos) << full.substr(0, 120);

    const std::string gnss = AskForFix("FETC:POS:LBS:FIX? GNSS", kEmptyPositioning);
    EXPECT_NE(gnss.find(",48.1,11.5,520,"), std::string::npos) << gnss.substr(0, 120);
    EXPECT_EQ(gnss.find("E:"), std::string::npos);

    const std::string ecid = AskForFix("FETC:POS:LBS:FIX? ECID", kEmptyPositioning);
    EXPECT_NE(ecid.find(",Err: Not yet supported"), std::string::npos) << ecid.substr(0, 120);
    EXPECT_EQ(world.Errors(), kNoErrors);
    EXPECT_TRUE(world.Database().StopMeasurementThread(error));
}

}  // namespace
}  // namespace TavironTest
