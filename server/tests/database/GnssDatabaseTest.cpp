// The GNSS database with the stand-in plug-in: binding, reset, reports, protocol switch
// and the ranges of the settings.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "MockReports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace Taviron;
using namespace TavironTest;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::StrEq;

namespace {

// A loader whose first GetPlugin throws, later ones hand out nothing.
class ThrowingLoader : public ILoadPlugin {
public:
    // Counted so that a test can show how often the database loads; the binding test expects one
    // load to cover construction, reset and protocol switch.
    void LoadPlugin(std::string) override { ++loads; }
    void UnloadPlugin() override {}
    std::shared_ptr<ServerPluginInterface> GetPlugin() override
    {
        // The post-increment counts the call before the throw, so the first call sees 0 and
        // throws, while the second sees 1 and falls through to the null pointer.
        if (calls++ == 0) {
            throw std::runtime_error("x");
        }
        return {};
    }
    int calls = 0;
    int loads = 0;
};

std::string ReadFile(const char* name)
{
    std::ifstream in(name);
    // Stream buffer iterators keep white space and line ends, so callers can compare the exact log
    // text including its final newline. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GnssDatabaseTest : public ::testing::Test {
protected:
    // Each test starts from fresh library settings, the default scenario and no log. TEMP points
    // to the working directory because ReadFile opens the log by its bare name there.
    void SetUp() override
    {
        ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
        // Must run before a test takes a reference from instance(), since a reference to the
        // destroyed object would dangle.
        LppGlobalParams::DestroyInstance();
        corvel::SetDefaultScenario(corvel::Scenario{});
        // The binding test compares the whole log, so lines left by an earlier run would break it.
        // Removing a file that does not exist is no error.
        std::filesystem::remove("TavironError.log");
    }
    // Kept apart from construction so that a test can act on a database that has no status or
    // error management yet.
    void Attach(CGnssDatabase& db)
    {
        db.SetStatusManagement(status);
        db.SetErrorManagement(errors);
    }
    // NiceMock ignores calls to a method without expectations. Once a test sets one on
    // SetConditionBit, a call with other arguments fails, so the bits listed in a test are the
    // complete set it permits.
    std::shared_ptr<NiceMock<MockStatusManagement>> status = std::make_shared<NiceMock<MockStatusManagement>>();
    std::shared_ptr<NiceMock<MockErrorManagement>> errors = std::make_shared<NiceMock<MockErrorManagement>>();
};

TEST_F(GnssDatabaseTest, FreshDatabaseAnswersDummyAndComposesTheReferenceText)
{
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setRefLatitude(48.5);
    p.setRefLongitude(11.25);
    p.setRefAltitude(500);
    p.setSimuLatitude(48.5);
    p.setSimuLongitude(11.25);
    p.setSimuAltitude(500);
    p.setLocUncert(10);
    p.setMaxVelocity(0);
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    EXPECT_EQ(db.GetSignalingProtocol(), "DUMMY");
    EXPECT_EQ(LppGlobalParams::instance().getPluginType(), PLUGIN_DUMMY);
    EXPECT_EQ(db.GetReferenceLocationText(), "48.5,11.25,500,48.5,11.25,500,10,0");
    EXPECT_EQ(db.GetWitsPort(), 0u);
    EXPECT_EQ(db.GetUdpBitRate(), 0u);
}

TEST_F(GnssDatabaseTest, SnapshotTakesTheSlpPortAndTheCellArfcnThatTheLibraryHolds)
{
    LppGlobalParams& p = LppGlobalParams::instance();
    EXPECT_EQ(p.getSUPL_Settings().getSlpPortNumber(), 7275);
    // Set before construction, because the database copies the library's values when it is built.
    p.setRadioArfcn(123);
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    EXPECT_EQ(db.GetSuplSlpPort(), 7275u);
    EXPECT_EQ(db.GetRadioArfcn(), 123);
    // A device reset brings back the library's defaults and takes a new snapshot of them.
    p.setRadioArfcn(7);
    p.getSUPL_Settings().setSlpPortNumber(7000);
    Attach(db);
    // Both values now differ from the defaults, so 0 and 7275 afterwards prove a restore. The
    // reference p is used again below, so the reset must put the defaults into the existing
    // instance and not replace it.
    ASSERT_TRUE(db.ResetConfig());
    EXPECT_EQ(db.GetRadioArfcn(), 0);
    EXPECT_EQ(db.GetSuplSlpPort(), 7275u);
    EXPECT_EQ(p.getRadioArfcn(), 0);
}

TEST_F(GnssDatabaseTest, BindingFailureIsLoggedAndReportedByResetAndProtocolSwitch)
{
    auto loader = std::make_shared<ThrowingLoader>();
    CGnssDatabase db(loader);
    Attach(db);
    // The constructor catches the loader's exception and keeps its text; the database exists but
    // is unbound.
    EXPECT_EQ(db.GetBindingErrorText(), "x");
    EXPECT_EQ(ReadFile("TavironError.log"), "*INFO: CGnssDatabase **: x\n");

    // A reset without a plug-in reports the stored binding text as -300, which raises bit 3.
    EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 3u, true));
    EXPECT_CALL(*errors, AddError(-300, StrEq("x")));
    EXPECT_FALSE(db.ResetConfig());

    EXPECT_CALL(*errors, AddError(-300, StrEq("no signalling plug-in")));
    EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 3u, true));
    std::int16_t error = 0;
    EXPECT_FALSE(db.setSignalingProtocol(21, error));
    // The failure goes to the error queue and the return value; the output argument stays 0.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(loader->loads, 1);
    // The loader throws once, so the second "x" comes from the text kept since construction. The
    // log is appended to, not rewritten.
    EXPECT_EQ(ReadFile("TavironError.log"), "*INFO: CGnssDatabase **: x\n*INFO: setSignalingProtocol **: x\n");
}

TEST_F(GnssDatabaseTest, ProtocolSwitchReinitialisesAndClearsOnlyTheMeasurementBits)
{
    // The count runs on across tests, so the checks below compare with this starting value.
    const unsigned destroyedBefore = corvel::DestroyedPluginCount();
    auto loader = std::make_shared<LoadPluginNr>();
    {
        CGnssDatabase db(loader);
        Attach(db);
        // A raw pointer that owns nothing; it stays valid because the loader holds the plug-in for
        // the whole inner scope.
        auto* device = corvel::AsSimulatedDevice(loader->GetPlugin().get());
        ASSERT_NE(device, nullptr);
        // Taken after construction, so the check below counts just the initialisation made by the
        // switch.
        const unsigned inits = device->CallCount(corvel::PluginCall::Initialize);
        // One protocol switch clears these three bits twice, whereas bits 3 and 4 and the ESR bit
        // go down once.
        for (unsigned bit : {9u, 10u, 11u}) {
            EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), bit, false)).Times(2);
        }
        EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 3u, false));
        // The measurement reset also clears the execution-error bit, so one -286 does not stick.
        EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 4u, false));
        EXPECT_CALL(*status, SetConditionBit(StrEq("ESR"), 3u, false));
        // The error queue, the enable masks and the events are the client's to clear.
        EXPECT_CALL(*status, ClearStatus()).Times(0);
        EXPECT_CALL(*status, PresetStatus()).Times(0);
        // Written straight to the library, past the database's setter, so the getter can return 42
        // later only if the switch reads the library again.
        LppGlobalParams::instance().setHorizontalAccuracy(42);
        std::int16_t error = 0;
        EXPECT_TRUE(db.setSignalingProtocol(23, error));
        EXPECT_EQ(db.GetSignalingProtocol(), "RRLP");
        EXPECT_EQ(LppGlobalParams::instance().getPluginType(), PLUGIN_RRLP);
        EXPECT_EQ(device->CallCount(corvel::PluginCall::Initialize), inits + 1);
        EXPECT_EQ(db.GetHorizontalAccuracy(), 42);  // new snapshot

        ::testing::Mock::VerifyAndClearExpectations(status.get());
        // Protocol 22 changes the name to VzW but keeps the plug-in type of protocol 23, so the
        // type alone does not identify the protocol.
        EXPECT_TRUE(db.setSignalingProtocol(22, error));
        EXPECT_EQ(db.GetSignalingProtocol(), "VzW");
        EXPECT_EQ(LppGlobalParams::instance().getPluginType(), PLUGIN_RRLP);
    }
    // Destroying the database gives up its share of the plug-in but does not destroy it; the
    // loader is the last owner.
    EXPECT_EQ(corvel::DestroyedPluginCount(), destroyedBefore);
    loader.reset();
    EXPECT_EQ(corvel::DestroyedPluginCount(), destroyedBefore + 1);
}

TEST_F(GnssDatabaseTest, ReportScpiErrorChoosesTheBitByTheNumber)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    Attach(db);
    // Numbers from -200 down to -299 raise bit 4, others bit 3. The rows sit on both sides of each
    // edge: -199 gives 3, -200 gives 4, -299 gives 4, -300 gives 3.
    const struct {
        std::int16_t error;
        unsigned bit;
    } cases[] = {{-286, 4}, {-200, 4}, {-299, 4}, {-300, 3}, {-199, 3}};
    for (const auto& c : cases) {
        EXPECT_CALL(*errors, AddError(c.error, StrEq("t")));
        EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), c.bit, true));
        db.ReportScpiError(c.error, "t");
        ::testing::Mock::VerifyAndClearExpectations(errors.get());
        ::testing::Mock::VerifyAndClearExpectations(status.get());
    }
    // A refusal without a text is still a refusal: it is entered, never dropped.
    EXPECT_CALL(*errors, AddError(-286, StrEq("")));
    EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 4u, true));
    db.ReportScpiError(-286, "");
}

TEST_F(GnssDatabaseTest, DeviceResetClearsTheExecutionErrorBit)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    Attach(db);
    EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 4u, true));
    db.ReportScpiError(-286, "refused");
    ::testing::Mock::VerifyAndClearExpectations(status.get());
    // A device reset may lower bits 4, 9, 10 and 11, once each. Touching another bit would fail
    // here, unlike in the protocol switch, which also lowers bit 3.
    EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 4u, false));
    // No fix of the run before is left: the test-ended and fix bits go down too.
    for (std::uint32_t bit : {9u, 10u, 11u}) {
        EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), bit, false));
    }
    EXPECT_TRUE(db.ResetConfig());
}

TEST_F(GnssDatabaseTest, ReportsBeforeTheHandOverAreDropped)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    db.ReportScpiError(-286, "t");  // nothing to call: must not crash
    SUCCEED();
}

TEST_F(GnssDatabaseTest, SettingRangesAcceptTheEdgeAndRefuseOneBeyond)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    using Set = std::function<bool(std::uint32_t, std::int16_t&)>;
    const struct {
        const char* name;
        // One signature for all rows; signed settings travel as unsigned values, so -2000 arrives
        // as 4294965296 and the setter must read it as signed again.
        Set set;
        std::uint32_t good;
        std::uint32_t bad;
    } cases[] = {
        {"horizontal accuracy", [&](auto v, auto& e) { return db.SetHorizontalAccuracy(v, e); }, 127, 128},
        {"response time", [&](auto v, auto& e) { return db.SetResponseTime(v, e); }, 128, 129},
        {"TOD", [&](auto v, auto& e) { return db.SetTimeOfDay(v, e); }, 86400, 86401},
        {"TOD offset +", [&](auto v, auto& e) { return db.SetRandomOffset4TOD(v, e); }, 2000, 2001},
        {"TOD offset -", [&](auto v, auto& e) { return db.SetRandomOffset4TOD(v, e); },
         static_cast<std::uint32_t>(-2000), static_cast<std::uint32_t>(-2001)},
        {"SFN", [&](auto v, auto& e) { return db.SetFrameMarkerSfn(v, e); }, 2715648, 2715649},
        {"WCDMA release", [&](auto v, auto& e) { return db.SetWcdmaReleaseNumber(v, e); }, 20, 21},
        {"LPP release", [&](auto v, auto& e) { return db.SetLppReleaseNumber(v, e); }, 100, 101},
        {"interval", [&](auto v, auto& e) { return db.SetReportingInterval(static_cast<std::int32_t>(v), e); }, 64000,
         64001},
        {"horizontal unc", [&](auto v, auto& e) { return db.SetHorizontalUncertainty(v, e); }, 1000, 1001},
        {"vertical unc", [&](auto v, auto& e) { return db.SetVerticalUncertainty(v, e); }, 1000, 1001},
        {"UDP bit rate", [&](auto v, auto& e) { return db.SetUdpBitRate(v, e); }, 1000000, 1000001},
        {"RSTGps", [&](auto v, auto& e) { return db.SetRstGps(v, e); }, 1, 2},
        {"position mode", [&](auto v, auto& e) { return db.SetPositionMode(v, e); }, 1000, 1001},
    };
    for (const auto& c : cases) {
        // An accepted value must leave error at 0, and the refusal that follows must set it to
        // -222.
        std::int16_t error = 0;
        EXPECT_TRUE(c.set(c.good, error)) << c.name;
        EXPECT_EQ(error, 0) << c.name;
        EXPECT_FALSE(c.set(c.bad, error)) << c.name;
        EXPECT_EQ(error, -222) << c.name;
    }
    std::int16_t error = 0;
    EXPECT_TRUE(db.SetReportingInterval(-5, error));
    EXPECT_EQ(db.GetReportingInterval(), -5.0);
    // These setters have no error argument; the return value alone tells of a refusal.
    EXPECT_FALSE(db.SetMovingScnTimeout(1001));
    EXPECT_FALSE(db.SetNrDeploymentConfigOption(0));
    EXPECT_FALSE(db.SetNrDeploymentConfigOption(6));
    // The accepted values have a gap: 6 is refused although 7 is valid, so an upper limit alone is
    // not enough.
    EXPECT_TRUE(db.SetNrDeploymentConfigOption(7));
}

TEST_F(GnssDatabaseTest, RefusedValueLeavesCacheAndParamsUnchanged)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    std::int16_t error = 0;
    ASSERT_TRUE(db.SetHorizontalAccuracy(100, error));
    // The cast gives 4294967074. The range must be checked before any narrowing, since the low
    // eight bits are 34 and would pass the limit of 127.
    EXPECT_FALSE(db.SetHorizontalAccuracy(static_cast<std::uint32_t>(-222), error));
    EXPECT_EQ(db.GetHorizontalAccuracy(), 100);
    EXPECT_EQ(LppGlobalParams::instance().getHorizontalAccuracy(), 100);
}

TEST_F(GnssDatabaseTest, ReportingAmountIsLimitedAndAmountOneClearsTheIntervalExceptUnderRrc)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    LppGlobalParams& p = LppGlobalParams::instance();
    // Too large an amount is cut to 100000 and still succeeds, unlike the settings that refuse
    // with -222.
    EXPECT_TRUE(db.SetReportingAmount(100001));
    EXPECT_EQ(db.GetReportingAmount(), 100000u);
    std::int16_t error = 0;
    db.setSignalingProtocol(21, error);
    p.setReportingInterval(ri1);
    db.SetReportingAmount(1);
    EXPECT_EQ(p.getReportingInterval(), noPeriodicalReporting);
    db.setSignalingProtocol(24, error);
    // Set again because the amount of one cleared it under protocol 21; under protocol 24 the same
    // call must leave it alone.
    p.setReportingInterval(ri1);
    db.SetReportingAmount(1);
    EXPECT_EQ(p.getReportingInterval(), ri1);
}

TEST_F(GnssDatabaseTest, PositionModeAndFineClassFollowTheirInputs)
{
    CGnssDatabase db(std::make_shared<LoadPluginNr>());
    std::int16_t error = 0;
    db.SetPositionMode(7, error);
    EXPECT_EQ(LppGlobalParams::instance().getPositionMode(), LbsCommon::UE_STANDALONE);
    EXPECT_EQ(db.GetPositionMode(), "UESTandalone");
    db.SetPositionMode(6, error);
    EXPECT_EQ(db.GetPositionMode(), "UEASsisted");
    // 300 is the last value classed as fine; 301 is still accepted but gives the coarse class.
    db.SetHorizontalUncertainty(300, error);
    EXPECT_EQ(db.GetFineTimeAssistance(), "FINE");
    db.SetHorizontalUncertainty(301, error);
    EXPECT_EQ(db.GetFineTimeAssistance(), "COARse");
}

TEST_F(GnssDatabaseTest, UnboundDatabaseNeverCallsThePluginAndReportsMinus300)
{
    auto loader = std::make_shared<ThrowingLoader>();
    CGnssDatabase db(loader);
    Attach(db);
    // One entry and one raised bit for each of the three refused calls below, with error left at
    // 0.
    EXPECT_CALL(*errors, AddError(-300, StrEq("no signalling plug-in"))).Times(3);
    EXPECT_CALL(*status, SetConditionBit(StrEq("STATus:QUEStionable"), 3u, true)).Times(3);
    std::int16_t error = 0;
    EXPECT_FALSE(db.StartMonitor(error));
    EXPECT_FALSE(db.StopSuplSession(error));
    EXPECT_FALSE(db.PushBinaryData("d"));
    EXPECT_EQ(error, 0);
}

}  // namespace
