// The position-fix record's defaults, copies and moves, and the conversion of a position
// response into a record as one table of cases.
#include <Taviron/GnssDatabase.h>
#include <Taviron/PositionFixRecord.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace Taviron;

namespace {

// Unset values are marked in different ways: -DBL_MAX for coordinates, -1 for times and many
// numbers, empty lists and texts, and 0 for counts. Code that tests for "not set" depends on the
// marker of the particular field.
TEST(PositionFixRecordTest, DefaultRecordHoldsTheUnsetMarkers)
{
    const PositionFixRecord r;
    EXPECT_EQ(r.responseTime, -1);
    for (double coordinate : {r.latitude, r.longitude, r.altitude, r.otdoaLatitude, r.otdoaLongitude, r.otdoaAltitude,
                              r.gnssLatitude, r.gnssLongitude, r.gnssAltitude}) {
        EXPECT_EQ(coordinate, -DBL_MAX);
    }
    EXPECT_EQ(r.otdoaReference, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_TRUE(r.gnssSatellites.gnssIds.empty());
    EXPECT_TRUE(r.otdoaNeighbours.empty());
    EXPECT_TRUE(r.ecidNeighbours.empty());
    EXPECT_EQ(r.ecidServingCell.int5, -1);
    EXPECT_EQ(r.bluetooth.errorType, -1);
    // Only the last value starts at -1; the other four start at 0, so the separate baroPresent
    // flag tells whether there was a measurement.
    EXPECT_EQ(r.baroValues, (std::array<std::int32_t, 5>{0, 0, 0, 0, -1}));
    EXPECT_FALSE(r.baroPresent);
    EXPECT_FALSE(r.position3dPresent);
    EXPECT_EQ(r.tbs.elementCount, 0);
    EXPECT_EQ(r.fixInfo.numGnss, 0);
    EXPECT_EQ(r.fixInfo.fix_gnss_element[0].numSigs, 0);
    // The two reals of a WLAN entry have different defaults, -255.0 and -1.0.
    EXPECT_EQ(WlanEntry{}.real1, -255.0);
    EXPECT_EQ(WlanEntry{}.real2, -1.0);
}

// Puts something into each kind of member the copy and move tests look at: a number, a text, lists
// at the top level and inside nested structures, and the fix-info structure.
PositionFixRecord FilledRecord()
{
    PositionFixRecord r;
    r.responseTime = 42;
    r.positioningErrorText = "a text long enough to live on the heap, not in the string";
    r.wlanEntries.push_back(WlanEntry{"ssid", "mac", 1.0, 2.0, 1, 2, 3, true});
    r.gnssSatellites.satelliteIds = {3, 5};
    r.bluetooth.entries.push_back(BluetoothEntry{1, "bt", 2, 3.0, "x", 4});
    r.fixInfo.numGnss = 2;
    return r;
}

// The source is cleared after copying, so any storage shared with the copy would show up as
// missing data there.
TEST(PositionFixRecordTest, CopyIsDeep)
{
    PositionFixRecord source = FilledRecord();
    const PositionFixRecord copy = source;
    source.wlanEntries.clear();
    source.gnssSatellites.satelliteIds.clear();
    source.positioningErrorText.clear();
    EXPECT_EQ(copy.wlanEntries.size(), 1u);
    EXPECT_EQ(copy.gnssSatellites.satelliteIds, (std::vector<std::int32_t>{3, 5}));
    EXPECT_EQ(copy.bluetooth.entries[0].text1, "bt");
    EXPECT_EQ(copy.fixInfo.numGnss, 2);
    EXPECT_FALSE(copy.positioningErrorText.empty());
}

// Pins down the state of a moved-from record: lists and texts are empty, while plain numbers such
// as 42 keep their value because moving them is only a copy.
TEST(PositionFixRecordTest, MoveEmptiesListsAndTextsAndKeepsScalars)
{
    PositionFixRecord source = FilledRecord();
    const PositionFixRecord moved = std::move(source);
    EXPECT_EQ(moved.wlanEntries.size(), 1u);
    EXPECT_TRUE(source.wlanEntries.empty());                  // NOLINT: the moved-from state is the point
    EXPECT_TRUE(source.gnssSatellites.satelliteIds.empty());  // NOLINT
    EXPECT_TRUE(source.positioningErrorText.empty());         // NOLINT
    EXPECT_EQ(source.responseTime, 42);                       // NOLINT
    EXPECT_EQ(source.fixInfo.numGnss, 2);                     // NOLINT

    // Move assignment is a separate function from the move constructor above, so it gets its own
    // check.
    PositionFixRecord target;
    PositionFixRecord again = FilledRecord();
    target = std::move(again);
    EXPECT_TRUE(again.bluetooth.entries.empty());  // NOLINT
    EXPECT_EQ(target.bluetooth.entries.size(), 1u);
}

// ---- Conversion ----

SatelliteMeasurement Satellite(LbsCommon::Gnss_ID system, std::int32_t id, double value)
{
    SatelliteMeasurement s;
    s.gnssId = system;
    s.satelliteId = id;
    s.value = value;
    return s;
}

// Derives each field from the base so that a mixed-up assignment shows. Base 30 gives int1 to int4
// as 30 to 33, int5 as 34 and real6 as 30.125. The fractions are exact in binary, so EXPECT_EQ can
// compare them.
EcidMeasuredResult Ecid(std::int32_t base, bool serving)
{
    EcidMeasuredResult r;
    r.int1 = base;
    r.int2 = base + 1;
    r.int3 = base + 2;
    r.int4 = base + 3;
    r.real1 = base + 0.5;
    r.real4 = base + 0.25;
    r.int5 = base + 4;
    r.real5 = base + 0.75;
    r.real6 = base + 0.125;
    r.servingCell = serving;
    return r;
}

// Builds a response with four reference values and one neighbour, all different. The 99 in
// reserved1 would show up in int3 of the record if the members were copied by position.
LbsPositionResponse WithOtdoa()
{
    LbsPositionResponse response;
    OtdoaMeasurement otdoa;
    otdoa.signalMeasurementInformation.refValue1 = 11;
    otdoa.signalMeasurementInformation.refValue2 = 12;
    otdoa.signalMeasurementInformation.refValue3 = 13;
    otdoa.signalMeasurementInformation.refValue4 = 14;
    OtdoaNeighborMeasurement n;
    n.int1 = 1;
    n.int2 = 2;
    n.reserved1 = 99;
    n.int3 = 3;
    n.real1 = 1.5;
    n.real2 = 2.5;
    n.int4 = 4;
    n.int5 = 5;
    otdoa.signalMeasurementInformation.neighbourMeasurements = {n};
    response.setOtdoaMeasurement(otdoa);
    return response;
}

// One row of the table. The prepare step fills the response and the global parameters before the
// conversion, and the check step then sees the record, the same parameters and the log lines
// written in between.
struct ConversionCase {
    const char* name;
    std::function<void(LbsPositionResponse&, LppGlobalParams&)> prepare;
    std::function<void(const PositionFixRecord&, LppGlobalParams&, const std::vector<std::string>& log)> check;
};

// Gives each case the same starting point, because both the parameter instance and the default
// scenario outlive a single test.
class ConversionTest : public ::testing::TestWithParam<ConversionCase> {
protected:
    void SetUp() override
    {
        ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
        // Flags such as HOTimingError live in this instance; a fresh one keeps them from leaking
        // into the next case.
        LppGlobalParams::DestroyInstance();
        // A default-constructed scenario replaces whatever an earlier test may have set for the
        // simulated device.
        corvel::SetDefaultScenario(corvel::Scenario{});
    }
};

// Runs one table row against a database with the simulated device: prepare, convert, check.
TEST_P(ConversionTest, FillsTheRecord)
{
    const ConversionCase& c = GetParam();
    auto loader = std::make_shared<LoadPluginNr>();
    CGnssDatabase db(loader);
    // The device is needed only for its log. The ASSERT stops the case here if the loaded plug-in
    // is not the simulated one.
    auto* device = corvel::AsSimulatedDevice(loader->GetPlugin().get());
    ASSERT_NE(device, nullptr);
    LbsPositionResponse response;
    c.prepare(response, LppGlobalParams::instance());
    // Counted after the setup, so lines logged while the database was built do not reach the
    // check.
    const std::size_t logBefore = device->LogLines().size();
    PositionFixRecord record;
    db.ConvertPositionResponse(record, response);
    const std::vector<std::string> all = device->LogLines();
    // Passes on only the lines added since the count was taken.
    c.check(record, LppGlobalParams::instance(), std::vector<std::string>(all.begin() + logBefore, all.end()));
}

// Compares whole lines, so a trailing line break is part of the text: some expected lines end in
// one and others do not.
bool Logged(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Each row changes only what it is about. Everything else keeps the defaults, which the checks
// also use to show that a field was left alone.
const ConversionCase kConversionCases[] = {
    {"PositionsAndTimes",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         r.setUtcReferenceTime(1700000000);
         r.setPosition(0, 48.1, 11.5, 520.0);
         // Source 0 fills the main position and source 2 the GNSS one. No OTDOA position is given,
         // so its latitude must keep the unset marker.
         r.setPosition(2, 48.2, 11.6, 530.0);
         r.setResponseTime(3000);
         // A negative fraction tells cutting from rounding: -2999.9 becomes -2999, where rounding
         // down or to the nearest number would give -3000.
         r.setScenStartToFixElapsedTime(-2999.9);
         r.setInfoVal(9);
         WrapperDll::_FIX_INFO info{};
         info.numGnss = 1;
         info.fix_gnss_element[0].numSigs = 2;
         r.setFixSatInfo(info);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_EQ(f.utcReferenceTime, 1700000000u);
         EXPECT_EQ(f.latitude, 48.1);
         EXPECT_EQ(f.altitude, 520.0);
         EXPECT_EQ(f.gnssLongitude, 11.6);
         EXPECT_EQ(f.otdoaLatitude, -DBL_MAX);
         EXPECT_EQ(f.responseTime, 3000);
         EXPECT_EQ(f.scenarioStartToFixTime, -2999);  // toward zero
         EXPECT_EQ(f.infoValue, 9u);
         EXPECT_EQ(f.fixInfo.numGnss, 1);
         EXPECT_EQ(f.fixInfo.fix_gnss_element[0].numSigs, 2);
         EXPECT_EQ(f.positioningErrorCode, LbsCommon::NO_POSITIONING_ERROR);
     }},
    {"OtdoaReferenceForUpperCaseCallFlowText",
     [](LbsPositionResponse& r, LppGlobalParams& p) {
         // Replaces the whole response, so any other setting has to come after this line.
         r = WithOtdoa();
         // The reference values are copied only when the call-flow text has the method name in
         // upper case; the next case differs in nothing but the letters.
         p.SetLbsCallFlowMethodInfo("10;1,5,2,OTDOAASTDATA");
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_EQ(f.otdoaReference, (std::array<std::int32_t, 4>{11, 12, 13, 14}));
         ASSERT_EQ(f.otdoaNeighbours.size(), 1u);
         const OtdoaNeighbourEntry& n = f.otdoaNeighbours[0];
         EXPECT_EQ(n.int1, 1);
         EXPECT_EQ(n.int2, 2);
         EXPECT_EQ(n.int3, 3);  // the unnamed member between int2 and int3 is skipped
         EXPECT_EQ(n.real2, 2.5);
         EXPECT_EQ(n.int5, 5);
     }},
    {"NoOtdoaReferenceForLowerCaseCallFlowText",
     [](LbsPositionResponse& r, LppGlobalParams& p) {
         r = WithOtdoa();
         p.SetLbsCallFlowMethodInfo("10;1,5,2,otdoaAstData");
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_EQ(f.otdoaReference, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
         // The spelling affects the reference values only; the neighbour is copied either way.
         EXPECT_EQ(f.otdoaNeighbours.size(), 1u);
     }},
    {"LastOfTwoServingEcidResultsStays",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         EcidMeasurement ecid;
         // Two of the three results are marked as serving. The one with base 30 overwrites the one
         // with base 10, and only base 20 goes to the neighbour list.
         ecid.signalMeasurementInformation.measuredResults = {Ecid(10, true), Ecid(20, false), Ecid(30, true)};
         r.setEcidMeasurement(ecid);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_EQ(f.ecidServingCell.int1, 30);
         EXPECT_EQ(f.ecidServingCell.int4, 33);
         EXPECT_EQ(f.ecidServingCell.int5, 34);
         EXPECT_EQ(f.ecidServingCell.real6, 30.125);
         ASSERT_EQ(f.ecidNeighbours.size(), 1u);
         const EcidCellEntry& n = f.ecidNeighbours[0];
         EXPECT_EQ(n.int1, 20);
         EXPECT_EQ(n.real4, 20.25);
         // The source had 23 in int4 and 24 in int5. A neighbour does not take these over, nor
         // real5 and real6, so the defaults stay.
         EXPECT_EQ(n.int4, -1);
         EXPECT_EQ(n.int5, -1);
         EXPECT_EQ(n.real5, 0.0);
         EXPECT_EQ(n.real6, 0.0);
     }},
    {"TbsCountAboveTheElementsGivesOneEntryPerElement",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         TbsInfo tbs;
         tbs.valid = true;
         // The count claims five elements while two exist. The record keeps the 5 as reported, but
         // the entries stop at the real elements, which prevents reading past the end.
         tbs.elementCount = 5;
         tbs.elements = {TbsElementInfo{1, 2, 3}, TbsElementInfo{4, 5, 6}};
         r.setTbsMeasurement(tbs);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_EQ(f.tbs.elementCount, 5);
         ASSERT_EQ(f.tbs.entries.size(), 2u);
         EXPECT_EQ(f.tbs.entries[1].value3, 6u);
     }},
    {"TbsCountZeroGivesNoEntries",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         TbsInfo tbs;
         tbs.valid = true;
         // The opposite case: one element is there, but a count of 0 yields no entry. The number
         // of entries is the smaller of the two values.
         tbs.elementCount = 0;
         tbs.elements = {TbsElementInfo{1, 2, 3}};
         r.setTbsMeasurement(tbs);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_EQ(f.tbs.elementCount, 0);
         EXPECT_TRUE(f.tbs.entries.empty());
     }},
    {"ThreeDPositionWithoutSourceIsUnknown",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         ThreeDPosition p;
         // This flag decides whether the conversion looks at the 3D position at all; the case
         // after this one leaves it unset.
         p.Present(true);
         p.Cep(3.5);
         p.DbhLatitude(48.5);
         p.UncerAlt(7.0);
         r.set3DMeasurement(p);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_TRUE(f.position3dPresent);
         // A position that is present but names no source gets this text instead of an empty one.
         EXPECT_EQ(f.locationSource, "UNKNOWN");
         EXPECT_EQ(f.cep, 3.5);
         EXPECT_EQ(f.dbhLatitude, 48.5);
         EXPECT_EQ(f.uncerAlt, 7.0);
         // Never set by this case, so the value is the position's own marker for an unset
         // confidence.
         EXPECT_EQ(f.confHoriz, -999.0);
     }},
    {"ThreeDPositionNotPresentTouchesNothing",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         ThreeDPosition p;
         // A source is given but Present is not called, so even this text must not reach the
         // record.
         p.setLocationSource("GNSS");
         r.set3DMeasurement(p);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         EXPECT_FALSE(f.position3dPresent);
         EXPECT_TRUE(f.locationSource.empty());
         EXPECT_EQ(f.dbhLatitude, 0.0);
     }},
    {"HandOverKeepsAnExistingErrorCode",
     [](LbsPositionResponse& r, LppGlobalParams& p) {
         // The response already carries code 5 and a text of its own, which take precedence over
         // the hand-over error.
         r.PositioningErrorCode(static_cast<LbsCommon::PositioningErrorCode>(5));
         r.setPositioningError("not enough satellites");
         p.HOErrorStr("hand-over late");
         p.HOTimingError(true);
     },
     [](const PositionFixRecord& f, LppGlobalParams& p, const std::vector<std::string>& log) {
         EXPECT_EQ(f.positioningErrorCode, 5u);
         EXPECT_EQ(f.positioningErrorText, "not enough satellites");
         // The flag is used up even though its code was not applied, so it cannot mark the next
         // fix.
         EXPECT_FALSE(p.HOTimingError());
         EXPECT_TRUE(Logged(log, "There is already an error, so not setting HO error code.\n"));
     }},
    {"HandOverOnAFixWithoutErrorGivesCode16",
     [](LbsPositionResponse&, LppGlobalParams& p) {
         // The response has no error of its own, so the hand-over supplies both the code and the
         // text.
         p.HOErrorStr("hand-over late");
         p.HOTimingError(true);
     },
     [](const PositionFixRecord& f, LppGlobalParams& p, const std::vector<std::string>& log) {
         EXPECT_EQ(f.positioningErrorCode, LbsCommon::HANDOVER_TIMING_ERROR);
         EXPECT_EQ(f.positioningErrorText, "hand-over late");
         EXPECT_FALSE(p.HOTimingError());
         EXPECT_TRUE(Logged(log, "Error code for HO set : 16\n"));
     }},
    {"HandOverAndOutOfSyncTogetherGive12",
     [](LbsPositionResponse&, LppGlobalParams& p) {
         // With both flags set, the out-of-sync error decides the code and the text. Both flags
         // are cleared, so the hand-over error does not turn up on a later fix.
         p.HOTimingError(true);
         p.OoSyncError(true);
     },
     [](const PositionFixRecord& f, LppGlobalParams& p, const std::vector<std::string>& log) {
         EXPECT_EQ(f.positioningErrorCode, LbsCommon::UE_OUT_OF_SYNC_ERROR);
         EXPECT_EQ(f.positioningErrorText, "UE Out of Sync");
         EXPECT_FALSE(p.HOTimingError());
         EXPECT_FALSE(p.OoSyncError());
         EXPECT_TRUE(Logged(log, "UE Out of Sync flag set.. Conveying the same via Fetch Response!"));
     }},
    {"ThreeSatellitesUnderTwoSignals",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         SignalMeasurement first;
         // The upper half holds 7 and the lower half 1. The record keeps 1, which shows that the
         // id is cut to 32 bits.
         first.signalId = (std::int64_t{7} << 32) | 1;  // only the low 32 bits count
         first.satelliteMeasurements = {Satellite(LbsCommon::GPS, 3, 2.0e7), Satellite(LbsCommon::GPS, 8, 2.1e7)};
         SignalMeasurement second;
         second.signalId = 4;
         second.satelliteMeasurements = {Satellite(LbsCommon::GALILEO, 11, 2.3e7)};
         GnssMeasurement gnss;
         gnss.signalMeasurements = {first, second};
         r.setGnssMeasurement({gnss});
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         const GnssSatelliteLists& l = f.gnssSatellites;
         // The four lists run in parallel, one index per satellite. Index 2 is GALILEO, signal 4,
         // satellite 11 and value 2.3e7, so an entry added to one list must be added to all four.
         EXPECT_EQ(l.gnssIds, (std::vector<LbsCommon::Gnss_ID>{LbsCommon::GPS, LbsCommon::GPS, LbsCommon::GALILEO}));
         // The signal id is repeated for each of its satellites, which is why 1 appears twice.
         EXPECT_EQ(l.signalIds, (std::vector<std::int32_t>{1, 1, 4}));
         EXPECT_EQ(l.satelliteIds, (std::vector<std::int32_t>{3, 8, 11}));
         EXPECT_EQ(l.satelliteValues, (std::vector<double>{2.0e7, 2.1e7, 2.3e7}));
     }},
    {"RadioAndSensorLists",
     [](LbsPositionResponse& r, LppGlobalParams&) {
         // One element of each kind is enough here, as the case is about which field goes where.
         WlanMeasurementInformation wlan;
         wlanElement w;
         w.text1 = "ap";
         w.real1 = -60.0;
         w.flag1 = true;
         wlan.wlanElements = {w};
         r.setWlanMeasurement(wlan);
         BluetoothInformation bt;
         bluetoothElement b;
         // As with the signal id, only the low 32 bits are kept, so the record shows 9.
         b.int1 = (std::int64_t{1} << 32) | 9;
         b.text1 = "beacon";
         b.int3 = 6;
         bt.btElements = {b};
         bt.errorPresent = true;
         bt.setErrorType(2);
         r.setBtMeasurement(bt);
         baroElement baro;
         baro.present = true;
         baro.int1 = 1013;
         // Only the first and last values are given. The three in between stay 0, and the last one
         // replaces its default of -1.
         baro.int5 = 4;
         r.setBaroMeasurement(baro);
         WcdmaMeasurements wcdma;
         wcdmaMeasurement m;
         m.int4 = 44;
         m.flag2 = true;
         wcdma.wcdmaMeasurements = {m};
         r.setWcdmaMeasurement(wcdma);
     },
     [](const PositionFixRecord& f, LppGlobalParams&, const std::vector<std::string>&) {
         ASSERT_EQ(f.wlanEntries.size(), 1u);
         EXPECT_EQ(f.wlanEntries[0].text1, "ap");
         EXPECT_EQ(f.wlanEntries[0].real1, -60.0);
         EXPECT_TRUE(f.wlanEntries[0].flag1);
         ASSERT_EQ(f.bluetooth.entries.size(), 1u);
         EXPECT_EQ(f.bluetooth.entries[0].int1, 9);
         EXPECT_EQ(f.bluetooth.entries[0].int3, 6);
         EXPECT_EQ(f.bluetooth.errorType, 2);
         EXPECT_TRUE(f.baroPresent);
         EXPECT_EQ(f.baroValues, (std::array<std::int32_t, 5>{1013, 0, 0, 0, 4}));
         ASSERT_EQ(f.wcdmaEntries.size(), 1u);
         EXPECT_EQ(f.wcdmaEntries[0].int4, 44);
         EXPECT_TRUE(f.wcdmaEntries[0].flag2);
         // No LTE measurement was set, so the WCDMA entry must not appear in the neighbouring
         // list.
         EXPECT_TRUE(f.lteEntries.empty());
     }},
};

// The row name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, ::testing::ValuesIn(kConversionCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

}  // namespace
