// The simulated device driven through the plug-in interface as the server drives it.
#include <Corvel/LbsPositionResponse.h>
#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "CorvelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using corvel::PluginCall;
using corvel::SimulatedDevice;
using corvel::test::kBound;

// Drives a SimulatedDevice through one session at a time and checks what each plug-in call hands
// back. The fixture fills the process-wide LppGlobalParams, which the tests then change before
// starting a session; the device makes responses and messages in the background until they are
// fetched. Tests therefore wait with WaitForResponses or WaitForSessionEnd, bounded by kBound,
// before looking at results. The later fixture adds real files and a symbolic link to check which
// assistance-data paths are accepted.
class SimulatedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corvel::test::FreshProcessState();
        LppGlobalParams& p = params();
        p.setSimuLatitude(48.1);
        p.setSimuLongitude(11.5);
        p.setSimuAltitude(520.0);
        p.setMaxVelocity(0.0);
        p.setReportingAmount(ra4);
        // This second call replaces ra4: the amount is 3, which the tests that keep the fixture's
        // amount count on.
        p.setReportingAmount(static_cast<ReportingAmount>(3));
        p.setReportingInterval(ri0_25);  // 1000 ms
        // The start 2020-03-05 07:08:09 is the base from which the expected UTC reference times
        // are derived.
        LbsScenarioTime& t = p.getScenarioTime();
        t.setYear(2020);
        t.setMonth(3);
        t.setDay(5);
        t.setHour(7);
        t.setMinutes(8);
        t.setSeconds(9);
        device = std::make_unique<SimulatedDevice>(corvel::test::FastScenario());
        device->Initialize(p);
    }
    void TearDown() override
    {
        // The device was initialised with the parameter instance, so it goes first and the
        // instance after it.
        device.reset();
        LppGlobalParams::DestroyInstance();
    }
    static LppGlobalParams& params() { return LppGlobalParams::instance(); }

    // Starts from an empty vector on each call, so the size is what this one call handed over and
    // not a running total.
    std::vector<LbsPositionResponse> Fetch()
    {
        std::vector<LbsPositionResponse> responses;
        device->GetPositionResponses(responses);
        return responses;
    }

    std::unique_ptr<SimulatedDevice> device;
};

TEST_F(SimulatedDeviceTest, ThreeResponsesAtTheSimulatedPositionThenFinished)
{
    EXPECT_EQ(0, device->PreStartCheck());
    EXPECT_EQ(0u, device->GetStatus()[0]);
    device->StartSession();
    ASSERT_TRUE(device->WaitForResponses(3, kBound));
    ASSERT_TRUE(device->WaitForSessionEnd(kBound));
    // Status 1 needs two things: the session has ended and its responses have been fetched. A
    // caller that stops polling at 1 therefore misses no response.
    EXPECT_EQ(0u, device->GetStatus()[0]) << "not finished before the responses are handed out";
    const std::vector<LbsPositionResponse> responses = Fetch();
    ASSERT_EQ(3u, responses.size());
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(48.1, responses[k].getLatitude(0));
        EXPECT_EQ(11.5, responses[k].getLongitude(0));
        EXPECT_EQ(520.0, responses[k].getAltitude(0));
        // Times are in session milliseconds, not scaled real time: 1000, 2000 and 3000 for the
        // three responses.
        EXPECT_EQ(1000 * (k + 1), responses[k].getResponseTime());
        // 1583392089 is 2020-03-05 07:08:09 UTC in Unix seconds: 1583366400 for midnight plus 7 *
        // 3600 + 8 * 60 + 9 = 25689. The first response comes one interval later, at 1583392090.
        EXPECT_EQ(1583392089u + k + 1, responses[k].getUtcReferenceTime());
    }
    const std::vector<std::uint32_t> status = device->GetStatus();
    ASSERT_EQ(3u, status.size());
    EXPECT_EQ(1u, status[0]);
    // Responses are handed out once, and a further empty fetch does not take the finished status
    // back.
    EXPECT_TRUE(Fetch().empty());
    EXPECT_EQ(1u, device->GetStatus()[0]);
}

TEST_F(SimulatedDeviceTest, InfiniteAmountRunsUntilStopSession)
{
    params().setReportingAmount(ra_Infinity);
    device->StartSession();
    std::size_t fetched = 0;
    for (std::size_t want = 1; want <= 5; ++want) {
        ASSERT_TRUE(device->WaitForResponses(want, kBound));
        fetched += Fetch().size();
        EXPECT_EQ(0u, device->GetStatus()[0]);
    }
    // The session goes on making responses between a wait and the fetch after it, so there may be
    // more than five; an exact count would depend on timing.
    EXPECT_GE(fetched, 5u);
    device->StopSession();
    EXPECT_TRUE(device->WaitForSessionEnd(kBound));
    // Discards responses made before the stop took effect, so that anything found after the sleep
    // must have been made later.
    Fetch();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // five intervals at this scale
    EXPECT_TRUE(Fetch().empty()) << "no responses after the stop";
    // A stopped session does not count as finished: status 1 is for one that delivered its full
    // amount.
    EXPECT_EQ(0u, device->GetStatus()[0]);
}

TEST_F(SimulatedDeviceTest, ZeroAmountAndIntervalGiveOneResponseAfterOneDefaultInterval)
{
    // Zero in these two settings does not mean no response or no waiting: the device falls back to
    // an amount of 1 and an interval of 1000 ms.
    params().setReportingAmount(NoneRa);
    params().setReportingInterval(noPeriodicalReporting);
    device->StartSession();
    ASSERT_TRUE(device->WaitForSessionEnd(kBound));
    const auto responses = Fetch();
    ASSERT_EQ(1u, responses.size());
    EXPECT_EQ(1000, responses[0].getResponseTime());
    EXPECT_EQ(1u, device->GetStatus()[0]);
}

TEST_F(SimulatedDeviceTest, NewStartEndsTheRunningSessionAndCountsAgain)
{
    params().setReportingAmount(ra_Infinity);
    device->StartSession();
    ASSERT_TRUE(device->WaitForResponses(2, kBound));
    params().setReportingAmount(ra1);
    device->StartSession();
    ASSERT_TRUE(device->WaitForSessionEnd(kBound));
    const auto responses = Fetch();
    // The first session had made at least two responses that nobody fetched. Finding exactly one,
    // stamped 1000 ms, shows that the new start dropped them and began its clock again.
    ASSERT_EQ(1u, responses.size());
    EXPECT_EQ(1000, responses[0].getResponseTime());
    EXPECT_EQ(1u, device->GetStatus()[0]);
}

TEST_F(SimulatedDeviceTest, AbortDropsWhatWasNotFetched)
{
    device->StartSession();
    // Makes sure that there is a response to drop; without the wait, the empty fetch below would
    // prove nothing.
    ASSERT_TRUE(device->WaitForResponses(1, kBound));
    device->AbortSession();
    EXPECT_TRUE(Fetch().empty());
    EXPECT_EQ(0u, device->GetStatus()[0]);
    EXPECT_EQ(1u, device->CallCount(PluginCall::AbortSession));
}

TEST_F(SimulatedDeviceTest, MessagesFollowTheSessionInOrderAndAreHandedOutOnce)
{
    params().setPluginType(PLUGIN_RRLP);
    // The fixture has already initialised the device with the earlier plug-in type, so it is
    // initialised again for the RRLP prefix to apply.
    device->Initialize(params());
    params().setReportingAmount(ra2);
    device->StartSession();
    ASSERT_TRUE(device->WaitForSessionEnd(kBound));
    // The entry already in the vector must survive: GetMessages appends to the caller's list and
    // does not clear it.
    std::vector<std::string> messages{"kept"};
    device->GetMessages(messages);
    const std::vector<std::string> expected = {"kept",
                                               "RRLP: RequestCapabilities",
                                               "RRLP: ProvideCapabilities",
                                               "RRLP: ProvideAssistanceData",
                                               "RRLP: RequestLocationInformation",
                                               "RRLP: ProvideLocationInformation",
                                               "RRLP: ProvideLocationInformation"};
    EXPECT_EQ(expected, messages);
    std::vector<std::string> again;
    device->GetMessages(again);
    EXPECT_TRUE(again.empty());
    // Handing messages out empties only the pending list. The history keeps all six: four from the
    // session's opening and one for each of the two responses.
    EXPECT_EQ(6u, device->MessageHistory().size());
}

TEST_F(SimulatedDeviceTest, UserPlaneSessionLeavesAnSmsTextOnceForSmsInitiation)
{
    Uplane::SUPL_Settings& supl = params().getSUPL_Settings();
    supl.setSLP_Address("192.0.2.1");
    supl.setInitiationMethod(Uplane::MT_SMS);
    device->StartSessionUserPlane();
    // Unlike GetMessages, GetSmsData overwrites its argument: "old" is replaced by the text, and
    // by an empty string once there is nothing left to hand out.
    std::string sms = "old";
    device->GetSmsData(sms);
    // Only the address was set, so 7275 is the default port of the SUPL settings.
    EXPECT_EQ("SUPL INIT slp=192.0.2.1:7275", sms);
    device->GetSmsData(sms);
    EXPECT_EQ("", sms);
    std::vector<std::string> messages;
    device->GetMessages(messages);
    // The session is still running, so location messages may already follow the first two; the
    // count is only a lower bound.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ("SUPL: SUPL INIT", messages[0]);
    EXPECT_EQ("SUPL: SUPL POS INIT", messages[1]);

    supl.setInitiationMethod(Uplane::UDP_PUSH);
    device->StartSessionUserPlane();
    device->GetSmsData(sms);
    EXPECT_EQ("", sms);
    // The history still holds the one text of the first session, so the UDP_PUSH start added none.
    EXPECT_EQ(1u, device->SmsHistory().size());
}

TEST_F(SimulatedDeviceTest, LogLinesArePushedDataAreKeptAndLogsLieUnderTheTemporaryDirectory)
{
    device->Log(0, "SCPI::CGnssDatabase::ResetConfig() Start");
    device->PushBinaryData("0a0b");
    EXPECT_EQ(std::vector<std::string>{"SCPI::CGnssDatabase::ResetConfig() Start"}, device->LogLines());
    EXPECT_EQ(std::vector<std::string>{"0a0b"}, device->PushedData());
    const std::filesystem::path logDirectory = device->GetLogDirectory();
    EXPECT_EQ(std::filesystem::current_path() / "Corvel" / "Log", logDirectory);
    // The file is read while the device is still alive, so Log must have written its line through
    // to disk by the time it returns.
    std::ifstream log(logDirectory / "Corvel.log");
    std::string line;
    std::string last;
    // Other lines may stand before this one, so only the last is compared. In the file the line
    // carries the first argument of Log, 0, as a prefix; in LogLines it does not.
    while (std::getline(log, line)) {
        last = line;
    }
    EXPECT_EQ("0 SCPI::CGnssDatabase::ResetConfig() Start", last);
}

TEST_F(SimulatedDeviceTest, NoErrorIsEmptyToTheSessionThreadAndSuccessToOthers)
{
    EXPECT_EQ("SCLBS_ERR_SUCCESS", device->GetErrorString());
    std::string fromSessionThread;
    std::string fromCommandThread;
    // The answer depends on the calling thread. The one that called StartSession gets an empty
    // string when there is no error, while others get SCLBS_ERR_SUCCESS. A second thread is needed
    // to see both from one device.
    std::thread measurement([&] {
        device->StartSession();
        fromSessionThread = device->GetErrorString();
    });
    measurement.join();
    fromCommandThread = device->GetErrorString();
    EXPECT_EQ("", fromSessionThread);
    EXPECT_EQ("SCLBS_ERR_SUCCESS", fromCommandThread);
}

TEST_F(SimulatedDeviceTest, ResetConfigurationEndsTheSessionAndDropsWhatIsPending)
{
    params().setReportingAmount(ra_Infinity);
    device->StartSession();
    ASSERT_TRUE(device->WaitForResponses(1, kBound));
    device->ResetConfiguration();
    std::vector<std::string> messages;
    device->GetMessages(messages);
    // At least one response was made before the reset, so the session's opening messages were
    // pending too and have been dropped with it.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Fetch().empty());
    EXPECT_TRUE(device->WaitForSessionEnd(kBound));
}

// The reset brings the session parameters back to a fresh instance's, but the plug-in type
// and the log files, which the server's protocol switch and log settings own.
TEST_F(SimulatedDeviceTest, ResetConfigurationRestoresTheDefaultsButPluginTypeAndLogFiles)
{
    // The values set here differ from the defaults expected below, so a member that the reset
    // skipped would show.
    LppGlobalParams& p = params();
    p.setPluginType(PLUGIN_RRLP);
    p.setFileName_ZURODirizozNormalLog("normal.log");
    p.setLogPath("/var/tmp/logs");
    p.setRefLatitude(12.5);
    p.setTransportPlane(U_PLANE_TRANSPORT);
    p.setResponseTime(77);
    p.getSUPL_Settings().setSlpPortNumber(9999);
    p.getScenarioTime().setYear(2031);
    p.setErrorString("left over");
    device->ResetConfiguration();
    EXPECT_EQ(PLUGIN_RRLP, p.getPluginType());
    EXPECT_EQ("normal.log", p.getFileName_ZURODirizozNormalLog());
    EXPECT_EQ("/var/tmp/logs", p.getLogPath());
    EXPECT_EQ(0.0, p.getRefLatitude());
    EXPECT_EQ(C_PLANE_TRANSPORT, p.getTransportPlane());
    EXPECT_EQ(10, p.getResponseTime());
    EXPECT_EQ(7275, p.getSUPL_Settings().getSlpPortNumber());
    EXPECT_EQ(0, p.getScenarioTime().getYear());
    EXPECT_EQ("", p.getErrorString());
    // The fixture had set 3, so the reset also covers the amount.
    EXPECT_EQ(ra1, p.getReportingAmount());
    EXPECT_EQ(ri0_25, p.getReportingInterval());
}

// Responses made while nobody fetches: every one is handed over in one call up to the bound;
// past it the oldest go, counted, with one log line per session.
TEST_F(SimulatedDeviceTest, EveryResponseSinceTheLastCallIsHandedOverUpToTheBound)
{
    // Taken from the device, so the cases follow when the limit is changed.
    const unsigned limit = static_cast<unsigned>(SimulatedDevice::kPendingResponseLimit);
    struct Case {
        unsigned amount;
        unsigned handed;
        unsigned lost;
    };
    // Well below the limit, exactly at it, and 99 above it: a full buffer loses nothing, and each
    // response beyond it pushes out the oldest one.
    for (const Case& c : {Case{200, 200, 0}, Case{limit, limit, 0}, Case{limit + 99, limit, 99}}) {
        SCOPED_TRACE(c.amount);
        corvel::Scenario scenario;
        // With 10 ms intervals this scale makes 10 microseconds of real time per response, so
        // thousands of them still fit within kBound.
        scenario.timeScale = 0.001;
        device->SetScenario(scenario);
        params().setReportingAmount(static_cast<ReportingAmount>(c.amount));
        params().setReportingInterval(static_cast<ReportingInterval>(10));
        // All cases share one device and its log lines add up, so the check below counts from
        // here.
        const std::size_t logged = device->LogLines().size();
        device->StartSession();
        ASSERT_TRUE(device->WaitForSessionEnd(kBound));
        const std::vector<LbsPositionResponse> responses = Fetch();
        ASSERT_EQ(c.handed, responses.size());
        for (unsigned k = 0; k < responses.size(); ++k) {
            // When the first 99 are lost, the first one handed over is number 100, stamped 10 *
            // (99 + 0 + 1) = 1000 ms. This also proves that the oldest went and that the rest kept
            // their order.
            ASSERT_EQ(10 * (c.lost + k + 1), responses[k].getResponseTime()) << k;
        }
        EXPECT_EQ(c.lost, device->LostResponses());
        const std::vector<std::string> lines = device->LogLines();
        EXPECT_EQ(c.lost == 0 ? logged : logged + 1, lines.size());
        if (c.lost != 0) {
            EXPECT_EQ("Corvel: position responses lost: more than " + std::to_string(limit) + " not fetched",
                      lines.back());
        }
        // Lost responses do not hold up the end: the session is finished once what remains has
        // been fetched.
        EXPECT_EQ(1u, device->GetStatus()[0]);
    }
}

// Adds a data directory with gps/eph.csv and alm.csv inside it, outside.csv two levels above it,
// and a link named escape that leads out of it.
class AssistanceDataTest : public SimulatedDeviceTest {
protected:
    void SetUp() override
    {
        SimulatedDeviceTest::SetUp();
        data = std::filesystem::current_path() / "Corvel" / "Data";
        std::filesystem::create_directories(data / "gps");
        std::ofstream(data / "gps" / "eph.csv") << "1\n";
        std::ofstream(data / "alm.csv") << "1\n";
        // This file really exists, so "../../outside.csv" can only be refused for where it lies
        // and not for being absent.
        std::ofstream(std::filesystem::current_path() / "outside.csv") << "1\n";
        std::error_code ec;
        // Clears a link left by an earlier run, since creating one over an existing name fails.
        // The error_code overloads keep both calls from throwing.
        std::filesystem::remove(data / "escape", ec);
        std::filesystem::create_directory_symlink(std::filesystem::current_path(), data / "escape", ec);
    }
    std::int16_t Reinitialize(const std::string& folder, const std::string& files)
    {
        params().AssistanceDataPath(folder);
        params().setGnssAssistanceDataFiles(files);
        // Cleared first, so that an error text seen afterwards comes from this call.
        params().setErrorString("");
        // 1 is none of the results the tests expect (0, -256, -257), so the device must write the
        // value in every case, success included.
        std::int16_t error = 1;
        device->ReInitializeAssistanceData(17, error);
        return error;
    }
    std::filesystem::path data;
};

TEST_F(AssistanceDataTest, FilesInsideTheDataDirectoryAreRead)
{
    EXPECT_EQ(device->DataDirectory(), data.string());
    // Names are separated by commas, with spaces around them allowed, and are taken relative to
    // the folder, which in turn is relative to the data directory.
    EXPECT_EQ(0, Reinitialize("", "alm.csv, gps/eph.csv"));
    EXPECT_EQ(0, Reinitialize("gps", "eph.csv"));
    // An empty list asks for no file and succeeds.
    EXPECT_EQ(0, Reinitialize("", ""));
    EXPECT_EQ(17u, device->LastAssistanceDataValue());
    EXPECT_EQ("", params().getErrorString());
}

TEST_F(AssistanceDataTest, PathsOutsideTheDataDirectoryAreRefusedWithAnErrorText)
{
    struct Case {
        const char* folder;
        const char* files;
        const char* named;
    };
    // The location is judged on the resolved path. "gps/../../../outside.csv" starts inside but
    // climbs out, and "escape/outside.csv" has no ".." at all and leaves through the link. One bad
    // entry refuses the whole list, and the error text names that entry as it was given, without
    // the folder.
    const Case cases[] = {
        {"", "/etc/passwd", "/etc/passwd"},
        {"", "../../outside.csv", "../../outside.csv"},
        {"", "gps/../../../outside.csv", "gps/../../../outside.csv"},
        {"..", "outside.csv", "outside.csv"},
        {"/tmp", "x.csv", "x.csv"},
        {"", "alm.csv,../outside.csv", "../outside.csv"},
        {"", "escape/outside.csv", "escape/outside.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(-257, Reinitialize(c.folder, c.files)) << c.folder << " " << c.files;
        EXPECT_EQ(std::string("Corvel: refused assistance-data path outside the data directory: ") + c.named,
                  params().getErrorString());
    }
}

TEST_F(AssistanceDataTest, MissingFileGivesFileNotFound)
{
    EXPECT_EQ(-256, Reinitialize("", "alm.csv,none.csv"));
    EXPECT_EQ("Corvel: assistance-data file not found: none.csv", params().getErrorString());
    // A directory inside the data directory passes the location check but is not a file, so it
    // gives -256 and not -257.
    EXPECT_EQ(-256, Reinitialize("", "gps"));
}

TEST_F(SimulatedDeviceTest, ScenarioStartTimeAddsTheDelayToTheHostTime)
{
    using namespace std::chrono;
    // Host time is read before and after the call, so the result can be bounded on both sides
    // without assuming how long the call takes.
    const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::uint64_t start = device->GetSystemTimeOfScenarioStart(500);
    const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(start, static_cast<std::uint64_t>(before + 500));
    EXPECT_LE(start, static_cast<std::uint64_t>(after + 500));
    // A negative delay must not be taken as a huge unsigned one, so the start has to lie no more
    // than a minute ahead.
    EXPECT_LE(device->GetSystemTimeOfScenarioStart(-5), static_cast<std::uint64_t>(after + 60000));
}

TEST_F(SimulatedDeviceTest, CallsAreCounted)
{
    device->StartMonitor();
    device->StartMonitor();
    device->Reserved1();
    device->Reserved2();
    EXPECT_EQ(2u, device->CallCount(PluginCall::StartMonitor));
    // This one call comes from the fixture's SetUp.
    EXPECT_EQ(1u, device->CallCount(PluginCall::Initialize));
    EXPECT_EQ(1u, device->CallCount(PluginCall::Reserved1));
    EXPECT_EQ(0u, device->CallCount(PluginCall::StartSession));
}

}  // namespace
