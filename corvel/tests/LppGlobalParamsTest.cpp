// Session parameters: round trips, defaults, the choices of the library and the mended
// flag word of the forced assistance elements.
#include <Corvel/LppGlobalParams.h>

#include "CorvelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Exercises the shared LppGlobalParams instance and the value types it hands out: setters against
// getters, defaults, refused input and the values derived from several settings. Each test starts
// from a fresh instance, which SetUp prepares and TearDown destroys. Within a test, settings
// persist from one call to the next, and several table tests rely on that to show that refused
// input leaves the earlier value in place. Loops that need untouched defaults destroy the instance
// themselves between rounds.
class LppGlobalParamsTest : public ::testing::Test {
protected:
    void SetUp() override { corvel::test::FreshProcessState(); }
    void TearDown() override { LppGlobalParams::DestroyInstance(); }
    // Fetches the instance anew at each call, because a reference kept across DestroyInstance
    // would point to a destroyed object.
    LppGlobalParams& params() { return LppGlobalParams::instance(); }
};

// One row of the round-trip table. The check in holds has to be false on a fresh instance and true
// after set; otherwise the row fails.
struct RoundTrip {
    // Printed with a failure, since the two functions cannot be.
    const char* name;
    std::function<void(LppGlobalParams&)> set;
    std::function<bool(LppGlobalParams&)> holds;
};

// Runs each row on an instance of its own, first proving that the value is not there by default
// and then that the setter brings it.
TEST_F(LppGlobalParamsTest, EverySetterRoundTripsThroughItsGetter)
{
    using P = LppGlobalParams;
    // A new row needs a value that differs from the default: a row that sets false on a flag which
    // starts as false fails at the first check.
    const RoundTrip cases[] = {
        {"useSAP", [](P& p) { p.useSAP(true); }, [](P& p) { return p.useSAP(); }},
        {"HwTriggerEnabled", [](P& p) { p.HwTriggerEnabled(true); }, [](P& p) { return p.HwTriggerEnabled(); }},
        {"HOTimingError", [](P& p) { p.HOTimingError(true); }, [](P& p) { return p.HOTimingError(); }},
        {"OoSyncError", [](P& p) { p.OoSyncError(true); }, [](P& p) { return p.OoSyncError(); }},
        {"RnD", [](P& p) { p.RnD(true); }, [](P& p) { return p.RnD(); }},
        {"MdlUse", [](P& p) { p.MdlUse(true); }, [](P& p) { return p.MdlUse(); }},
        {"NrRel15", [](P& p) { p.NrRel15(true); }, [](P& p) { return p.NrRel15(); }},
        {"ErrorString", [](P& p) { p.setErrorString("e"); }, [](P& p) { return p.getErrorString() == "e"; }},
        {"HOErrorStr", [](P& p) { p.HOErrorStr("ho"); }, [](P& p) { return p.HOErrorStr() == "ho"; }},
        {"StartTime", [](P& p) { p.setStartTime(1ull << 40); }, [](P& p) { return p.getStartTime() == 1ull << 40; }},
        {"FinishTime", [](P& p) { p.setFinishTime(7); }, [](P& p) { return p.getFinishTime() == 7; }},
        {"SuplNotification", [](P& p) { p.SuplNotification(-1); }, [](P& p) { return p.SuplNotification() == -1; }},
        {"MsgTransmissionType", [](P& p) { p.SetMsgTransmissionType(3); },
         [](P& p) { return p.getMsgTransmissionType() == 3; }},
        {"MovingScnTimeout", [](P& p) { p.setMovingScnTimeout(1000); },
         [](P& p) { return p.getMovingScnTimeout() == 1000; }},
        {"AssistanceDataPath", [](P& p) { p.AssistanceDataPath("ad"); },
         [](P& p) { return p.AssistanceDataPath() == "ad"; }},
        {"LppHybridPositionRequestSequence",
         [](P& p) { p.setLppHybridPositionRequestSequence(LbsCommon::HybridPositionRequestSequence(2)); },
         [](P& p) { return p.getLppHybridPositionRequestSequence() == 2; }},
        {"NrDeploymentConfigOption", [](P& p) { p.NrDeploymentConfigOption(LbsCommon::NR_DEPLOYEMENT_OPTION(7)); },
         [](P& p) { return p.NrDeploymentConfigOption() == 7; }},
        {"GnssScenarioType", [](P& p) { p.setGnssScenarioType(LbsCommon::GNSS_SCENARIO_USER); },
         [](P& p) { return p.getGnssScenarioType() == LbsCommon::GNSS_SCENARIO_USER; }},
        {"NormalLog", [](P& p) { p.setFileName_ZURODirizozNormalLog("n.log"); },
         [](P& p) { return p.getFileName_ZURODirizozNormalLog() == "n.log"; }},
        {"DebugLog", [](P& p) { p.setFileName_ZURODirizozDebugLog("d.log"); },
         [](P& p) { return p.getFileName_ZURODirizozDebugLog() == "d.log"; }},
        {"LogPath", [](P& p) { p.setLogPath("logs"); }, [](P& p) { return p.getLogPath() == "logs"; }},
        {"PluginType", [](P& p) { p.setPluginType(PLUGIN_RRLP); },
         [](P& p) { return p.getPluginType() == PLUGIN_RRLP; }},
        {"PositioningMethod", [](P& p) { p.setPositioningMethod(0x200005); },
         [](P& p) { return p.getPositioningMethod() == 0x200005; }},
        {"PositionMode", [](P& p) { p.setPositionMode(LbsCommon::UE_ASSISTED); },
         [](P& p) { return p.getPositionMode() == LbsCommon::UE_ASSISTED; }},
        {"ReportingAmount", [](P& p) { p.setReportingAmount(ra64); },
         [](P& p) { return p.getReportingAmount() == ra64; }},
        {"ReportingInterval", [](P& p) { p.setReportingInterval(ReportingInterval(-5)); },
         [](P& p) { return p.getReportingInterval() == -5; }},
        {"WcdmaReportingInterval", [](P& p) { p.setWcdmaReportingInterval(WcdmaLbs::ril64); },
         [](P& p) { return p.getWcdmaReportingInterval() == WcdmaLbs::ril64; }},
        {"HorizontalAccuracy", [](P& p) { p.setHorizontalAccuracy(127); },
         [](P& p) { return p.getHorizontalAccuracy() == 127; }},
        {"ResponseTime", [](P& p) { p.setResponseTime(128); }, [](P& p) { return p.getResponseTime() == 128; }},
        {"TimeOfDay", [](P& p) { p.setTimeOfDay(86400); }, [](P& p) { return p.getTimeOfDay() == 86400; }},
        {"RandomOffset4TOD", [](P& p) { p.setRandomOffset4TOD(-2000); },
         [](P& p) { return p.getRandomOffset4TOD() == -2000; }},
        {"RandomOffset4FrameStructureStart", [](P& p) { p.setRandomOffset4FrameStructureStart(1000000); },
         [](P& p) { return p.getRandomOffset4FrameStructureStart() == 1000000; }},
        {"FineTimeAssist", [](P& p) { p.setFineTimeAssist(true); }, [](P& p) { return p.getFineTimeAssist(); }},
        {"LocUncert", [](P& p) { p.setLocUncert(12.5); }, [](P& p) { return p.getLocUncert() == 12.5; }},
        {"MaxVelocity", [](P& p) { p.setMaxVelocity(3.25); }, [](P& p) { return p.getMaxVelocity() == 3.25; }},
        {"RadioArfcn", [](P& p) { p.setRadioArfcn(512); }, [](P& p) { return p.getRadioArfcn() == 512; }},
        {"LtedlEarfcn", [](P& p) { p.setLtedlEarfcn(6300); }, [](P& p) { return p.getLtedlEarfcn() == 6300; }},
        {"FrameMarkerSfn", [](P& p) { p.setFrameMarkerSfn(2715648); },
         [](P& p) { return p.getFrameMarkerSfn() == 2715648; }},
        {"RrcTransportBlock", [](P& p) { p.setRrcTransportBlock(100); },
         [](P& p) { return p.getRrcTransportBlock() == 100; }},
        {"RrcTti", [](P& p) { p.setRrcTti(20); }, [](P& p) { return p.getRrcTti() == 20; }},
        {"LppReleaseNumber", [](P& p) { p.setLppReleaseNumber(100); },
         [](P& p) { return p.getLppReleaseNumber() == 100; }},
        {"WcdmaReleaseNumber", [](P& p) { p.setWcdmaReleaseNumber(20); },
         [](P& p) { return p.getWcdmaReleaseNumber() == 20; }},
        {"GsmReleaseNumber", [](P& p) { p.setGsmReleaseNumber(99); },
         [](P& p) { return p.getGsmReleaseNumber() == 99; }},
        {"RefPosition",
         [](P& p) {
             // Three different values, so that a setter or getter working on the wrong coordinate
             // is noticed; the negative longitude also shows that the sign is kept.
             p.setRefLatitude(1.5);
             p.setRefLongitude(-2.5);
             p.setRefAltitude(3.5);
         },
         [](P& p) { return p.getRefLatitude() == 1.5 && p.getRefLongitude() == -2.5 && p.getRefAltitude() == 3.5; }},
        {"SimuPosition",
         [](P& p) {
             p.setSimuLatitude(48.1);
             p.setSimuLongitude(11.5);
             p.setSimuAltitude(520);
         },
         [](P& p) {
             return p.getSimuLatitude() == 48.1 && p.getSimuLongitude() == 11.5 && p.getSimuAltitude() == 520;
         }},
        {"BSRefPosition",
         [](P& p) {
             // Signs opposite to the usual positive ones for latitude and altitude, to show that
             // southern and below-zero positions come back unchanged.
             p.setBSRefLatitude(-33.9);
             p.setBSRefLongitude(151.2);
             p.setBSRefAltitude(-4);
         },
         [](P& p) {
             return p.getBSRefLatitude() == -33.9 && p.getBSRefLongitude() == 151.2 && p.getBSRefAltitude() == -4;
         }},
        {"MessageInitiator", [](P& p) { p.setMessageInitiator(LbsCommon::UeInitiated); },
         [](P& p) { return p.getMessageInitiator() == LbsCommon::UeInitiated; }},
        {"TransportPlane", [](P& p) { p.setTransportPlane(U_PLANE_TRANSPORT); },
         [](P& p) { return p.getTransportPlane() == U_PLANE_TRANSPORT; }},
        {"GnssAssistanceDataFiles", [](P& p) { p.setGnssAssistanceDataFiles("a.csv,b.csv"); },
         [](P& p) { return p.getGnssAssistanceDataFiles() == "a.csv,b.csv"; }},
        {"CsvParsingMode", [](P& p) { p.setCsvParsingMode(LbsCommon::PARSING_DUAL); },
         [](P& p) { return p.getCsvParsingMode() == LbsCommon::PARSING_DUAL; }},
        {"AdError", [](P& p) { p.setAdError("bad"); }, [](P& p) { return p.getAdError() == "bad"; }},
        {"EcidRSRP", [](P& p) { p.setEcidRSRPMeasurementEnabled(true); },
         [](P& p) { return p.getEcidRSRPMeasurementEnabled(); }},
        {"EcidRSRQ", [](P& p) { p.setEcidRSRQMeasurementEnabled(true); },
         [](P& p) { return p.getEcidRSRQMeasurementEnabled(); }},
        {"SuplWarmBoot",
         [](P& p) {
             int v = -3;
             p.setSuplWarmBoot(v);
         },
         [](P& p) { return p.getSuplWarmBoot() == -3; }},
        {"TbzSystemTime", [](P& p) { p.setTbzSystemTimeOfScenarioStart(1ull << 50); },
         [](P& p) { return p.getTbzSystemTimeOfScenarioStart() == 1ull << 50; }},
        {"SuplSettings", [](P& p) { p.getSUPL_Settings().setSlpPortNumber(7000); },
         [](P& p) { return p.getSUPL_Settings().getSlpPortNumber() == 7000; }},
        {"ScenarioTime", [](P& p) { p.getScenarioTime().setYear(2020); },
         [](P& p) { return p.getScenarioTime().getYear() == 2020; }},
        {"SignalingParams", [](P& p) { p.getLbsSignalingParams()->GnssAlmanacWeekNumber(99); },
         [](P& p) { return p.getLbsSignalingParams()->GnssAlmanacWeekNumber() == 99; }},
        {"LppeRelease", [](P& p) { p.setLppeReleaseNumber("2.1.0"); },
         [](P& p) {
             // The text is taken apart into three numbers, so the check reads them one by one. The
             // default major number is 1, which makes the row false before the setter runs.
             const s_Version v = p.getLppeReleaseNumber();
             return v.majorNumber == 2 && v.minorNumber == 1 && v.patchNumber == 0;
         }},
        {"SuplRelease", [](P& p) { p.setSuplReleaseNumber("3.0.7"); },
         [](P& p) {
             // The default major number here is 2, so 3 marks the change; the 7 shows that the
             // patch number is not lost behind the zero.
             const s_Version v = p.getSuplReleaseNumber();
             return v.majorNumber == 3 && v.minorNumber == 0 && v.patchNumber == 7;
         }},
        {"CallFlowMethod",
         [](P& p) {
             // The highest method accepted; 10 is refused in the range test further down.
             int m = 9;
             p.setCallFlowMethod(m);
         },
         [](P& p) { return p.getCallFlowMethod() == 9; }},
        {"GnssProfileIndex",
         [](P& p) {
             // The highest index accepted; 16 is refused in the range test further down.
             unsigned i = 15;
             p.setCurrentGnssProfileIndex(i);
         },
         [](P& p) { return p.getCurrentGnssProfileIndex() == 15; }},
        {"CalculationMethods",
         [](P& p) {
             // Despite its name the setter appends: two calls leave two entries in call order, and
             // NONE_METHOD is stored like the others instead of clearing the list.
             p.setLbsPositionCalculationMethod(LbsCommon::GNSS_oTDOA);
             p.setLbsPositionCalculationMethod(LbsCommon::NONE_METHOD);
         },
         [](P& p) {
             return p.getLbsPositionCalculationMethods() ==
                    std::vector<LbsCommon::PositioningMethods>{LbsCommon::GNSS_oTDOA, LbsCommon::NONE_METHOD};
         }},
    };
    for (const RoundTrip& c : cases) {
        // Drops what the previous row stored, so the default check below sees a fresh instance.
        LppGlobalParams::DestroyInstance();
        // Without this check a setter that does nothing would pass whenever the default equals the
        // tested value.
        EXPECT_FALSE(c.holds(params())) << c.name << " already holds by default";
        c.set(params());
        EXPECT_TRUE(c.holds(params())) << c.name;
    }
}

// An entry is added first, because a list that was empty from the start would prove nothing about
// clearing.
TEST_F(LppGlobalParamsTest, CalculationMethodsClearToAnEmptyList)
{
    params().setLbsPositionCalculationMethod(LbsCommon::GNSS);
    params().clearLbsPositionCalculationMethod();
    EXPECT_TRUE(params().getLbsPositionCalculationMethods().empty());
}

// Follows one call-flow time through the combinations. With a time of 10 and one report the
// expected answers are 15000 with SAP and 11000 without, so they differ by 4000 for the same call
// flow. Unlimited reporting gives 240000.
TEST_F(LppGlobalParamsTest, RequestLocationResponseTimeFollowsAmountSapAndCallFlow)
{
    params().SetLbsCallFlowMethodInfo("10");
    params().setReportingAmount(ra1);
    params().useSAP(true);
    EXPECT_EQ(15000, params().GetRequestLocationResponseTime());
    params().useSAP(false);
    EXPECT_EQ(11000, params().GetRequestLocationResponseTime());
    params().setReportingAmount(ra_Infinity);
    EXPECT_EQ(240000, params().GetRequestLocationResponseTime());
    // A tenfold call-flow time leaves the answer at 240000, so with unlimited reporting the call
    // flow plays no part.
    params().SetLbsCallFlowMethodInfo("100");
    EXPECT_EQ(240000, params().GetRequestLocationResponseTime());
}

// Works in two parts: first one record at a time is set and the queries are asked for each id,
// then all records are filled and ids outside the range are asked.
TEST_F(LppGlobalParamsTest, ForcedElementQueriesPickTheRecordOfTheirGnssAndAnswerZeroBeyondSix)
{
    assistElements on;
    // Two elements with opposite values, so a query that reads the neighbouring element gives a
    // wrong answer instead of passing by chance.
    on.almanac = FORCE_ON;
    on.navModel = FORCE_OFF;
    // Each GNSS id gets its own record through its own setter.
    const std::function<void(LppGlobalParams&, assistElements)> setters[7] = {
        &LppGlobalParams::setGpsAssistElements,  &LppGlobalParams::setSbasAssistElements,
        &LppGlobalParams::setQzssAssistElements, &LppGlobalParams::setGalAssistElements,
        &LppGlobalParams::setGloAssistElements,  &LppGlobalParams::setBdsAssistElements,
        &LppGlobalParams::setMGpsAssistElements};
    // The position in setters is the numeric GNSS id, so the order of that table must match the
    // enumeration. With id 3 only the Galileo record is set, and only other = 3 may answer
    // something else than FORCE_NONE.
    for (int id = 0; id < 7; ++id) {
        // Without a new instance the records set in earlier rounds would still answer.
        LppGlobalParams::DestroyInstance();
        setters[id](params(), on);
        // Runs one past the last record: id 7 has none and has to answer FORCE_NONE in each round.
        for (int other = 0; other < 8; ++other) {
            const auto gnss = static_cast<LbsCommon::Gnss_ID>(other);
            EXPECT_EQ(other == id ? FORCE_ON : FORCE_NONE, params().isAlmanacForced(gnss)) << id << " " << other;
            EXPECT_EQ(other == id ? FORCE_OFF : FORCE_NONE, params().isNavModelForced(gnss)) << id << " " << other;
        }
    }
    // With each element forced on in all seven records, a zero for id 7 or -1 can come only from
    // the handling of the id and not from a record left unset.
    assistElements all;
    all.refTime = all.refLoc = all.utcModel = all.timeModel = all.acqAssist = all.navModel = all.ionoModel =
        all.almanac = all.auxInfo = FORCE_ON;
    assistElementsGroup group{all, all, all, all, all, all, all};
    params().setForcedAssistanceElements(group, 1, 1, 1);
    const auto seven = static_cast<LbsCommon::Gnss_ID>(7);
    // The counterpart to the zeros below: it proves that the group really arrived in the record of
    // a valid id.
    EXPECT_EQ(FORCE_ON, params().isRefTimeForced(LbsCommon::MODERNIZED_GPS));
    EXPECT_EQ(0, params().isRefTimeForced(seven));
    EXPECT_EQ(0, params().isRefLocForced(seven));
    EXPECT_EQ(0, params().isUtcModelForced(seven));
    EXPECT_EQ(0, params().isTimeModelForced(seven));
    EXPECT_EQ(0, params().isAcqAssistForced(seven));
    EXPECT_EQ(0, params().isNavModelForced(seven));
    EXPECT_EQ(0, params().isIonoModelForced(seven));
    EXPECT_EQ(0, params().isAlmanacForced(seven));
    EXPECT_EQ(0, params().isAuxInfoForced(seven));
    // Ids below the range are answered like those above it.
    EXPECT_EQ(0, params().isAuxInfoForced(static_cast<LbsCommon::Gnss_ID>(-1)));
}

// Sets a different element in each of three records, so a group copied in the wrong order would
// put a value under another GNSS. The GPS record is left alone and has to stay at FORCE_NONE.
TEST_F(LppGlobalParamsTest, ForcedAssistanceGroupGoesToTheRecordsByName)
{
    assistElementsGroup group;
    group.glonass.ionoModel = FORCE_ON;
    group.beidou.utcModel = FORCE_OFF;
    group.sbas.auxInfo = FORCE_ON;
    params().setForcedAssistanceElements(group, 0, 0, 0);
    EXPECT_EQ(FORCE_ON, params().isIonoModelForced(LbsCommon::GLONASS));
    EXPECT_EQ(FORCE_OFF, params().isUtcModelForced(LbsCommon::BEIDOU));
    EXPECT_EQ(FORCE_ON, params().isAuxInfoForced(LbsCommon::SBAS));
    EXPECT_EQ(FORCE_NONE, params().isIonoModelForced(LbsCommon::GPS));
}

// A zero first or third integer clears only its own bit (17 or 6), so bit 0 set by a
// positive second integer survives.
TEST_F(LppGlobalParamsTest, ForcedAssistanceFlagsClearOnlyTheirOwnBit)
{
    // The three integers of one call and the flag word they should leave behind.
    struct Case {
        int first, second, third;
        std::uint32_t expected;
    };
    // The word 0x20041 is bit 17 (0x20000) from the first integer, bit 6 (0x40) from the third and
    // bit 0 (0x1) from the second. The row 0, 1, 1 drops only 0x20000 and leaves 0x41; the row 1,
    // 0, 1 drops only 0x1 and leaves 0x20040. The eight rows cover each combination of zero and
    // one.
    const Case cases[] = {
        {1, 1, 1, 0x20041}, {0, 1, 1, 0x41}, {1, 1, 0, 0x20001}, {0, 1, 0, 0x1},
        {1, 0, 1, 0x20040}, {0, 0, 0, 0x0},  {1, 0, 0, 0x20000}, {0, 0, 1, 0x40},
    };
    for (const Case& c : cases) {
        // Raises the three bits before each row, so a zero has something to clear and the result
        // does not depend on the row before.
        params().setForcedAssistanceElements(assistElementsGroup{}, 1, 1, 1);
        params().setForcedAssistanceElements(assistElementsGroup{}, c.first, c.second, c.third);
        EXPECT_EQ(c.expected, params().getForcedAssistanceFlags()) << c.first << c.second << c.third;
    }
}

// Checks both the returned answer and the stored value, since a refused value must leave the
// previous one in place.
TEST_F(LppGlobalParamsTest, ProfileIndexAndCallFlowMethodRefuseValuesOutsideTheirRange)
{
    // The first index above the range; the stored value stays at its default of 0.
    unsigned index = 16;
    EXPECT_FALSE(params().setCurrentGnssProfileIndex(index));
    EXPECT_EQ(0u, params().getCurrentGnssProfileIndex());
    index = 3;
    EXPECT_TRUE(params().setCurrentGnssProfileIndex(index));
    // Refused again, now after 3 was stored: the refusal keeps the 3 and does not fall back to the
    // default.
    index = 100;
    EXPECT_FALSE(params().setCurrentGnssProfileIndex(index));
    EXPECT_EQ(3u, params().getCurrentGnssProfileIndex());

    // One value just below the range, one just above it and one far outside.
    for (int refused : {-1, 10, 1000}) {
        int method = refused;
        EXPECT_FALSE(params().setCallFlowMethod(method)) << refused;
    }
    // The lowest method accepted, next to the refused -1.
    int method = 0;
    EXPECT_TRUE(params().setCallFlowMethod(method));
    EXPECT_EQ(0, params().getCallFlowMethod());
}

// Sends good and malformed texts to the same instance and reads the stored version after each one.
TEST_F(LppGlobalParamsTest, ReleaseTextsAcceptOnlyThreeNumbers)
{
    struct Case {
        const char* text;
        int major, minor, patch;
    };
    // The order of the rows matters. The second row stores 3.4.5, and the refused texts after it
    // expect exactly that to remain. The outer blanks of the second row are tolerated. 1234567890
    // would fit in 32 bits but is refused with its ten digits, while the nine digits of 999999999
    // pass. The inner plus in "1.+2.3" is refused too.
    const Case cases[] = {
        {"2.1.0", 2, 1, 0},
        {" 3.4.5 ", 3, 4, 5},
        {"2.1", 3, 4, 5},
        {"a.b.c", 3, 4, 5},
        {"-1.0.0", 3, 4, 5},
        {"1.2.3.4", 3, 4, 5},
        {"1..3", 3, 4, 5},
        {"", 3, 4, 5},
        {"1234567890.0.0", 3, 4, 5},
        {"1.+2.3", 3, 4, 5},
        {"999999999.0.1", 999999999, 0, 1},
    };
    for (const Case& c : cases) {
        params().setLppeReleaseNumber(c.text);
        const s_Version v = params().getLppeReleaseNumber();
        EXPECT_EQ(c.major, v.majorNumber) << c.text;
        EXPECT_EQ(c.minor, v.minorNumber) << c.text;
        EXPECT_EQ(c.patch, v.patchNumber) << c.text;
    }
}

// The two release numbers have different default major numbers, so mixing them up would show here.
TEST_F(LppGlobalParamsTest, ReleaseDefaultsAreOneAndTwo)
{
    EXPECT_EQ(1, params().getLppeReleaseNumber().majorNumber);
    EXPECT_EQ(2, params().getSuplReleaseNumber().majorNumber);
    // A refused text leaves the default standing as well, not just a value stored earlier.
    params().setSuplReleaseNumber("x");
    EXPECT_EQ(2, params().getSuplReleaseNumber().majorNumber);
}

// Reads a well-formed text first and then uses its result as the state that the malformed texts
// must not touch.
TEST_F(LppGlobalParamsTest, CallFlowTextFillsTheListAndAMalformedOneChangesNothing)
{
    // The response time comes first, then entries of four fields parted by commas: transition id,
    // response time, early response time and technology. The blanks around the 8 and the semicolon
    // at the end belong to the test.
    params().SetLbsCallFlowMethodInfo("12;1,5,2,GNSSASTDATA;2, 8 ,3,OTDOA+GNSS;3,1,1,OTDOAASTDATA;");
    t_CallFlowMethodList list = params().GetCallFlowMsgInfoList();
    EXPECT_EQ(12, list.responseTime);
    // The text is kept as it came, blanks included, although the numbers taken from it are
    // trimmed.
    EXPECT_EQ("12;1,5,2,GNSSASTDATA;2, 8 ,3,OTDOA+GNSS;3,1,1,OTDOAASTDATA;", list.callFlowText);
    ASSERT_EQ(3u, list.msgInfoList.size());
    EXPECT_EQ(2, list.msgInfoList[1].transitionId);
    EXPECT_EQ(8, list.msgInfoList[1].responseTime);
    EXPECT_EQ(3, list.msgInfoList[1].earlyResponseTime);
    EXPECT_EQ("OTDOA+GNSS", list.msgInfoList[1].technology);

    // In order: no text, no number, an entry with two fields, a letter in a number field, and
    // empty entries. Three of them begin with a valid 10, yet the time has to stay 12, so nothing
    // may be stored before the whole text has been accepted.
    for (const char* bad : {"", "x", "10;1,2", "10;1,2,x,GNSS", "10;;"}) {
        // Emptied in each round, or the message of the previous bad text would satisfy the last
        // check.
        params().setErrorString("");
        params().SetLbsCallFlowMethodInfo(bad);
        EXPECT_EQ(12, params().GetCallFlowMsgInfoList().responseTime) << bad;
        EXPECT_EQ(3u, params().GetCallFlowMsgInfoList().msgInfoList.size()) << bad;
        EXPECT_NE("", params().getErrorString()) << bad;
    }
}

// Two increments on a fresh instance give 2, which also fixes the starting value at 0.
TEST_F(LppGlobalParamsTest, AssistanceDataCountCountsIncrements)
{
    params().incrementAndSetAsstDataCount();
    params().incrementAndSetAsstDataCount();
    EXPECT_EQ(2, params().getAsstDataCount());
}

// Walks through masks and checks the folded method together with its text, so the two cannot drift
// apart.
TEST_F(LppGlobalParamsTest, PositionMethodFoldsTheMask)
{
    struct Case {
        unsigned mask;
        LbsCommon::PositioningMethods method;
        const char* text;
    };
    // Bit 0x1 stands for oTDOA, 0x2 for GNSS and 0x4 for eCID, and their sums give the combined
    // methods: 0x6 is GNSS_eCID. Both 0x20000 and 0x1000 give WLAN, but only without those low
    // bits, as 0x20002 folds to GNSS. A mask with none of these bits, such as 0x200000, folds to
    // NONE_METHOD like an empty one.
    const Case cases[] = {
        {0x2, LbsCommon::GNSS, "GNSS"},
        {0x1, LbsCommon::oTDOA, "oTDOA"},
        {0x4, LbsCommon::eCID, "eCID"},
        {0x3, LbsCommon::GNSS_oTDOA, "GNSS_oTDOA"},
        {0x6, LbsCommon::GNSS_eCID, "GNSS_eCID"},
        {0x7, LbsCommon::GNSS_oTDOA_eCID, "GNSS_oTDOA_eCID"},
        {0x5, LbsCommon::oTDOA_eCID, "oTDOA_eCID"},
        {0x20000, LbsCommon::WLAN, "WLAN"},
        {0x1000, LbsCommon::WLAN, "WLAN"},
        {0x0, LbsCommon::NONE_METHOD, "None"},
        {0x200000, LbsCommon::NONE_METHOD, "None"},
        {0x20002, LbsCommon::GNSS, "GNSS"},
    };
    // The default mask has to be read before the loop overwrites it.
    EXPECT_EQ(0x2u, params().getPositioningMethod());
    for (const Case& c : cases) {
        params().setPositioningMethod(c.mask);
        EXPECT_EQ(c.method, params().getPositionMethod()) << c.mask;
        EXPECT_EQ(c.text, params().getPositionMethodStr()) << c.mask;
    }
}

// Pins the defaults that a session uses when nobody sets them; a change of one of these values
// changes such sessions.
TEST_F(LppGlobalParamsTest, SuplAndSignallingDefaults)
{
    Uplane::SUPL_Settings& supl = params().getSUPL_Settings();
    EXPECT_EQ(7275, supl.getSlpPortNumber());
    EXPECT_EQ(Uplane::MT_SMS, supl.getInitiationMethod());
    // Checks the number behind the enumerator as well, so renumbering the enumeration is noticed
    // even though the line above would still pass.
    EXPECT_EQ(4, supl.getInitiationMethod());
    EXPECT_EQ(1, supl.getPositioningModes());
    EXPECT_EQ(Uplane::NetworkInitiated, supl.getMessageInitiator());
    EXPECT_EQ(Uplane::IPV4, supl.getIpVersion());
    EXPECT_EQ(Uplane::GPS, supl.getPositioningTechnology());
    EXPECT_FALSE(supl.getSsl());
    EXPECT_FALSE(supl.getEmergency());
    EXPECT_EQ("", supl.getSLP_Address());

    const LbsSignalingParameters* signalling = params().getLbsSignalingParams();
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, signalling);
    EXPECT_EQ(27, signalling->GnssAlmanacWeekNumber());
    EXPECT_EQ(249856, signalling->GnssAlmanacTOAGps());
    EXPECT_TRUE(signalling->RrlpPositionResponseTowExpected());
    EXPECT_TRUE(signalling->RrlpPositionResponseTodExpected());
    EXPECT_NE(nullptr, params().getRrlpGnssRequestedElements());

    // The two enumerations number the systems differently: 1 is GALILEO in Uplane but SBAS in
    // LbsCommon. Casting a value from one to the other would therefore pick another system.
    EXPECT_EQ(1, Uplane::GALILEO);
    EXPECT_EQ(1, LbsCommon::SBAS);
}

// Uses a settings object of its own instead of the shared one, and reads the values back from a
// copy.
TEST_F(LppGlobalParamsTest, SuplTextsRoundTrip)
{
    Uplane::SUPL_Settings supl;
    supl.setSLP_Address("10.0.0.1");
    supl.setUE_Address("10.0.0.2");
    supl.setSLP_FQDN("slp.example");
    supl.setESLP_FQDN("eslp.example");
    supl.setSsl(true);
    supl.setEmergency(true);
    supl.setPositioningTechnology(Uplane::BEIDOU);
    // The copy is const, so this also requires that the getters can be called on a const object
    // and that copying carries the texts and flags along.
    const Uplane::SUPL_Settings copy = supl;
    EXPECT_EQ("10.0.0.1", copy.getSLP_Address());
    EXPECT_EQ("10.0.0.2", copy.getUE_Address());
    EXPECT_EQ("slp.example", copy.getSLP_FQDN());
    EXPECT_EQ("eslp.example", copy.getESLP_FQDN());
    EXPECT_TRUE(copy.getSsl());
    EXPECT_TRUE(copy.getEmergency());
    EXPECT_EQ(Uplane::BEIDOU, copy.getPositioningTechnology());
}

// Covers the starting zeros and then the assignment operator, value by value.
TEST_F(LppGlobalParamsTest, ScenarioTimeStartsAtZeroAndAssignsAllElevenValues)
{
    LbsScenarioTime time;
    EXPECT_EQ(0, time.getYear());
    EXPECT_EQ(0u, time.getOffset());
    LbsScenarioTime other;
    other.setGpsWeekNumber(1);
    other.setGpsWeekNumberCycle(2);
    other.setGpsTimeOfWeek(3);
    other.setDayElapsed(4);
    other.setYear(2020);
    other.setMonth(3);
    other.setDay(5);
    other.setHour(7);
    other.setMinutes(8);
    other.setSeconds(9);
    other.setOffset(11);
    // Assigns to an existing object instead of constructing a copy; a field forgotten in the
    // assignment would still hold its starting zero, and none of the values set above is zero.
    time = other;
    EXPECT_EQ(1, time.getGpsWeekNumber());
    EXPECT_EQ(2, time.getGpsWeekNumberCycle());
    EXPECT_EQ(3, time.getGpsTimeOfWeek());
    EXPECT_EQ(4, time.getDayElapsed());
    EXPECT_EQ(2020, time.getYear());
    EXPECT_EQ(3, time.getMonth());
    EXPECT_EQ(5, time.getDay());
    EXPECT_EQ(7, time.getHour());
    EXPECT_EQ(8, time.getMinutes());
    EXPECT_EQ(9, time.getSeconds());
    EXPECT_EQ(11u, time.getOffset());
}

// Changes one direct value and one inside the nested SUPL settings, to show that both return to
// their defaults.
TEST_F(LppGlobalParamsTest, DestroyedInstanceComesBackWithDefaults)
{
    params().setSimuLatitude(10.0);
    params().getSUPL_Settings().setSlpPortNumber(1);
    LppGlobalParams::DestroyInstance();
    // Asking for the instance after its destruction creates a new one, so no separate step is
    // needed to start again.
    EXPECT_EQ(0.0, params().getSimuLatitude());
    EXPECT_EQ(7275, params().getSUPL_Settings().getSlpPortNumber());
    LppGlobalParams::DestroyInstance();
    LppGlobalParams::DestroyInstance();  // twice is harmless
}

// The exchange functions return the previous flag and store the argument in one call. Reading and
// clearing separately could lose an error raised between the two steps.
TEST_F(LppGlobalParamsTest, ErrorFlagsExchangeInOneStep)
{
    // On a fresh instance the flag is down, so the first exchange returns false.
    EXPECT_FALSE(params().exchangeHOTimingError(false));
    params().HOTimingError(true);
    EXPECT_TRUE(params().exchangeHOTimingError(false));
    // Read with the plain getter, to show that the exchange above really lowered the flag after
    // returning true.
    EXPECT_FALSE(params().HOTimingError());
    params().OoSyncError(true);
    EXPECT_TRUE(params().exchangeOoSyncError(false));
    EXPECT_FALSE(params().OoSyncError());
}

}  // namespace
