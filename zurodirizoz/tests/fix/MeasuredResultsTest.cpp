// The measured-results model: value checks, texts and the time stamps of a report.

#include "FixTestSupport.hpp"

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>

#include "TestText.hpp"

#include <sstream>
#include <stdexcept>

using namespace QVZURODirizoz;
using namespace QVZURODirizozTest;

namespace {

// One row holds a reference instant in October 2012, the millisecond stamp to resolve against it,
// and the instant expected from that.
struct TimeCase {
    int refDay, refHour, refMinute;
    double refSecond;
    double value;
    int day, hour, minute;
    double second;
};

gpstk::CommonTime referenceTime(const TimeCase& c)
{
    return gpsTime(2012, 10, c.refDay, c.refHour, c.refMinute, c.refSecond);
}

// Day 32 of a case stands for 1 November.
gpstk::CommonTime expectedTime(const TimeCase& c)
{
    // Days stay plain integers in the tables, so the month change needs this one special value:
    // day 32 at 00:10 becomes 1 November 00:10.
    return c.day == 32 ? gpsTime(2012, 11, 1, c.hour, c.minute, c.second)
                       : gpsTime(2012, 10, c.day, c.hour, c.minute, c.second);
}

}  // namespace

// The stamp gives milliseconds within an hour and the reference supplies the hour, moved by one
// when the result would lie more than 30 minutes away. With reference 10:59:59 and stamp 500,
// 10:00:00.5 is almost an hour back, so 11:00:00.5 is taken. At exactly 30 minutes the reference's
// own hour stays.
TEST(MeasuredResultsTime, TimeOfDay22BitIsTheNearestInstantWithThatMillisecondOfHour)
{
    const TimeCase cases[] = {
        {31, 10, 59, 59.0, 500, 31, 11, 0, 0.5},
        {31, 0, 0, 1.0, 3599000, 30, 23, 59, 59.0},  // back across midnight
        {31, 10, 40, 0.0, 0, 31, 11, 0, 0.0},
        {31, 10, 20, 0.0, 0, 31, 10, 0, 0.0},
        {31, 10, 5, 0.0, 3599999, 31, 9, 59, 59.999},
        {31, 10, 30, 0.0, 0, 31, 10, 0, 0.0},  // exactly half an hour: no roll
        {31, 23, 50, 0.0, 600000, 32, 0, 10, 0.0},
        {31, 23, 50, 0.0, 100, 32, 0, 0, 0.1},         // forward across midnight
        {31, 12, 10, 0.0, 600000.7, 31, 12, 10, 0.0},  // fractions of a millisecond dropped
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.value);
        AGNSSMeasuredResults results;
        results.setTOD_22b(c.value, referenceTime(c));
        const gpstk::CommonTime expected = expectedTime(c);
        // The difference is in seconds, so the tolerance is a nanosecond; the last case would miss
        // it by 0.7 ms if the fraction were kept.
        EXPECT_NEAR(results.getObsTime() - expected, 0.0, 1e-9) << results.getObsTime();
        EXPECT_EQ(results.getObsTime().getTimeSystem(), gpstk::TimeSystem::GPS);
    }
}

// The same rule with blocks of 14400000 ms counted from midnight and a roll beyond two hours. With
// reference 01:00, stamp 14000000 means 03:53:20 in the current block, which is 2 h 53 min ahead,
// so the block from 20:00 of the day before gives 23:53:20.
TEST(MeasuredResultsTime, TimeOfWeek24BitCountsFourHourBlocksFromMidnight)
{
    const TimeCase cases[] = {
        {31, 23, 59, 0.0, 100, 32, 0, 0, 0.1},       {31, 5, 0, 0.0, 3600000, 31, 5, 0, 0.0},  // block 04:00 to 08:00
        {31, 1, 0, 0.0, 14000000, 30, 23, 53, 20.0},  // previous day's last block
        {31, 10, 0, 0.0, 0, 31, 8, 0, 0.0},           // exactly two hours: no roll
        {31, 10, 0, 1.0, 0, 31, 12, 0, 0.0},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.value);
        AGNSSMeasuredResults results;
        results.setTOW_24b(c.value, referenceTime(c));
        const gpstk::CommonTime expected = expectedTime(c);
        EXPECT_NEAR(results.getObsTime() - expected, 0.0, 1e-9) << results.getObsTime();
    }
}

TEST(MeasuredResultsTime, OutOfRangeStampsAreRefusedAndChangeNothing)
{
    const gpstk::CommonTime reference = gpsTime(2012, 10, 31, 12, 0, 0.0);
    AGNSSMeasuredResults results;
    results.setTOD_22b(1000, reference);
    const gpstk::CommonTime before = results.getObsTime();
    // The message prints six significant digits, so the refused 3600000.5 reads like the limit
    // itself. The upper bound is inclusive, as the 3600000 in the text shows only after rounding.
    EXPECT_EQ(thrownText([&] { results.setTOD_22b(3600000.5, reference); }),
              "Value Out Of Range: The TOD '3.6e+06' is outside the valid range [0;3.6e+06]");
    EXPECT_EQ(thrownText([&] { results.setTOD_22b(-1, reference); }),
              "Value Out Of Range: The TOD '-1' is outside the valid range [0;3.6e+06]");
    EXPECT_EQ(thrownText([&] { results.setTOW_24b(1.5e7, reference); }),
              "Value Out Of Range: The GPS TOW '1.5e+07' is outside the valid range [0;1.44e+07]");
    EXPECT_EQ(thrownText([&] { results.setTOD(-2, reference); }),
              "Value Out Of Range: The GPS TOD '-2' is outside the valid range [0;3.6e+06]");
    // None of the four refused calls may touch the stamp stored before them.
    EXPECT_EQ(results.getObsTime(), before);

    // Plain time of day: whole seconds after the reference's midnight, also beyond 32 bits of ms.
    results.setTOD(3000000, reference);
    EXPECT_EQ(results.getObsTime(), gpsTime(2012, 10, 31, 0, 0, 0.0) + 3.0e6);
    EXPECT_DOUBLE_EQ(AGNSSMeasuredResults().getTOD(), 0.0);
}

TEST(MeasuredResults, SatelliteResultRangesAndTexts)
{
    PerGNSSSatelliteResult r;
    EXPECT_FALSE(r.isValid());
    EXPECT_EQ(printed(r), "'invalid PerSatelliteResult'");

    r.setPhaseMs(1023.0);
    EXPECT_EQ(r.getPhaseMs(), 1023.0);
    // The limit of 1023 is accepted and the smallest step above it is refused, though the rounded
    // message shows both as 1023.
    EXPECT_EQ(thrownText([&] { r.setPhaseMs(1023.0000001); }),
              "AGNSSMeasureResults::PerSatelliteResult::setPhase: The GNSS phase (code)'1023' is outside the valid "
              "range [0;1023] and cannot be set");
    EXPECT_NE(thrownText([&] { r.setPhaseMs(-0.0001); }), "<nothing thrown>");
    // A refused phase leaves the earlier value in place.
    EXPECT_EQ(r.getPhaseMs(), 1023.0);
    // The casts produce values outside the enumerations, which is how the range checks of these
    // setters can be reached.
    EXPECT_EQ(thrownText([&] { r.setMPError(static_cast<t_MPError>(4)); }),
              "AGPSMeasureResults::PerSatelliteResult::setMPError: The multipath error '4' is outside the valid "
              "range [0;3] and cannot be set");
    EXPECT_EQ(thrownText([&] { r.setRMSError(static_cast<t_RMSError>(64)); }),
              "AGPSMeasureResults::PerSatelliteResult::setRMSError: The code phase RMS error '64' is outside the "
              "valid range [0;63] and cannot be set");

    r.setC_N(45);
    r.setMPError(MPERROR_NOT_MEASURED);
    r.setRMSError(static_cast<t_RMSError>(10));
    EXPECT_TRUE(r.isValid());
    r.setPhaseMs(0.25);
    // The interval comes from the RMS code, here 10, and the number in brackets is the interval's
    // upper bound in metres.
    EXPECT_EQ(printed(r),
              "C/N=45 dB-Hz, Doppler=0 Hz, code phase[ms]=0.25 ms, Multipath Error=not measured, "
              "RMS Error=1.125 <= P < 1.25 (1.25)");
    // The setter takes 1024 without throwing; it is the validity check that turns the result down.
    r.setC_N(1024);
    EXPECT_FALSE(r.isValid());  // the C/N0 is bounded by the phase limit
}

// The expected metres follow 0.5 * (1 + x / 8) * 2^y, with x the low three bits of the code and y
// the rest. Code 62 has x = 6 and y = 7, giving 0.5 * 1.75 * 128 = 112. The text spans from the
// value of the code before to its own, except at the open ends 0 and 63.
TEST(MeasuredResults, RmsErrorCodesInMetresAndAsIntervals)
{
    const struct {
        int code;
        double metres;
        const char* text;
    } cases[] = {
        {0, 0.5, "< 0.5"},
        {1, 0.5625, "0.5 <= P < 0.5625"},
        {8, 1.0, "0.9375 <= P < 1"},
        {62, 112.0, "104 <= P < 112"},
        {63, 120.0, ">= 112"},
        {-1, 0.0, "'start of enumerate'"},
        {64, 0.0, "'end of enumerate'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(printed(static_cast<t_RMSError>(c.code)), c.text);
        // The codes -1 and 64 can be printed but not stored, because the setter accepts 0 to 63.
        if (c.code >= 0 && c.code <= 63) {
            PerGNSSSatelliteResult r;
            r.setRMSError(static_cast<t_RMSError>(c.code));
            EXPECT_DOUBLE_EQ(r.getRMSErrorFractional(), c.metres);
        }
    }
    EXPECT_EQ(printed(static_cast<t_MPError>(3)), "> 43m");
    EXPECT_EQ(printed(static_cast<t_MPError>(9)), "'unkown enumerate value'");
}

// Results nest as system, signal and satellite, each level with its own lookup that throws and
// names the ID it could not find. The cell results sit beside this tree and have a different
// lifetime.
TEST(MeasuredResults, MapsLookupsAndClear)
{
    AGNSSMeasuredResults results;
    PerGNSSSystemResult system;
    system.set_gnss_system(gpstk::SatID::systemGalileo);
    PerGNSSSignalResult signal;
    signal.SignalId(3);
    signal.addSatelliteResult(SatID(2), PerGNSSSatelliteResult());
    signal.addSatelliteResult(SatID(17), PerGNSSSatelliteResult());
    system.addSignalResult(1, signal);
    results.addGnssResult(1, system);

    EXPECT_EQ(thrownText([&] { results.getGnssResult(2); }),
              "AGNSSMeasuredResults::getGnssResult: Cannot find any result for gnss ID 2");
    EXPECT_EQ(thrownText([&] { system.getSignalResult(5); }),
              "AGNSSMeasuredResults::getSignalResult: Cannot find any result for signal ID 5");
    EXPECT_EQ(thrownText([&] { signal.getSatelliteResult(SatID(3)); }),
              "AGNSSMeasuredResults::getSatelliteResult: Cannot find any result for satellite ID 3");
    EXPECT_EQ(results.getGnssResult(1).get_gnss_system(), gpstk::SatID::systemGalileo);
    EXPECT_EQ(results.getGnssResult(1).getSignalResult(1).SignalId(), 3);
    // Satellite 17 comes first although it was added after 2: the map runs from the highest ID
    // down, and the report printer's order relies on that.
    EXPECT_EQ(results.getGnssResult(1).getSignalResult(1).getAllResults().begin()->first, SatID(17));

    PerOtdoaSystemResult otdoa;
    otdoa.setPhyCellId(77);
    PerOtdoaNeighborResult neighbor;
    // A neighbour that nobody has filled in already carries these numbers, so they cannot serve to
    // detect an unset entry.
    EXPECT_EQ(neighbor.getEarfcn(), 5230);
    EXPECT_EQ(neighbor.getMnc(), 1);
    neighbor.setRstd(6355);
    otdoa.addNeighborResult(1, neighbor);
    results.addOtdoaResult(otdoa);
    EXPECT_EQ(thrownText([&] { otdoa.getNeighborResult(2); }),
              "AGNSSMeasuredResults::getNeighborResult: Cannot find any result for neighbornumber 2");

    results.setObsTime(gpsTime(2012, 10, 31, 12, 0, 0.0));
    results.clear();
    EXPECT_TRUE(results.getAllResults().empty());
    EXPECT_EQ(results.getObsTime(), gpstk::CommonTime());
    // Clearing drops the satellite results and the time but keeps the cell results, so a reused
    // object still carries the old neighbours.
    EXPECT_EQ(results.getOtdoaResult().getPhyCellId(), 77);
    EXPECT_EQ(results.getOtdoaResult().getNeighborResult(1).getRstd(), 6355);
}

// This view converts between chips and milliseconds at 1023 chips per millisecond, so 511.5 chips
// are stored as 0.5 ms.
TEST(MeasuredResults, GpsViewKeepsOneEntryPerSatelliteAndSpeaksChips)
{
    AGPSMeasuredResults gps;
    AGPSMeasuredResults::PerSatelliteResult first;
    first.setPhase(511.5);
    EXPECT_DOUBLE_EQ(first.getPhaseMs(), 0.5);
    EXPECT_DOUBLE_EQ(first.getPhase(), 511.5);
    // 1024 chips are barely more than 1 ms, far below the 1023 ms limit of the base setter, so the
    // refusal has to come from a check in chips.
    EXPECT_NE(thrownText([&] { first.setPhase(1024.0); }), "<nothing thrown>");
    gps.addSatelliteResult(SatID(5), first);
    AGPSMeasuredResults::PerSatelliteResult second;
    second.setPhase(1023.0);
    // A second result for the same satellite replaces the first, which the size of 1 and the later
    // phase confirm.
    gps.addSatelliteResult(SatID(5), second);

    ASSERT_EQ(gps.getAllResults().size(), 1u);
    EXPECT_DOUBLE_EQ(gps.getSatelliteResult(SatID(5)).getPhase(), 1023.0);
    EXPECT_EQ(gps.getGnssResult(1).get_gnss_system(), gpstk::SatID::systemGPS);

    const gpstk::CommonTime reference = gpsTime(2012, 10, 31, 12, 0, 0.0);  // Wednesday
    // Seconds of the week count from Sunday 00:00 of the reference's week: 4000.5 s is 1 h 6 min
    // 40.5 s into 28 October.
    gps.setTOW(4000.5, reference);
    EXPECT_DOUBLE_EQ(gps.getTOW(), 4000.5);
    EXPECT_EQ(gps.getObsTime(), gpsTime(2012, 10, 28, 1, 6, 40.5));
    // After clearing, this view throws where the general class returns an empty map, because its
    // GPS entry is gone. The time of week survives.
    gps.clear();
    EXPECT_EQ(thrownText([&] { gps.getAllResults(); }),
              "AGNSSMeasuredResults::getGnssResult: Cannot find any result for gnss ID 1");
    EXPECT_DOUBLE_EQ(gps.getTOW(), 4000.5);
}

TEST(MeasuredResults, ReportPrinterListsGpsSatellitesHighestFirst)
{
    AGPSMeasuredResults gps;
    AGPSMeasuredResults::PerSatelliteResult r;
    r.setC_N(40);
    r.setMPError(MPERROR_LOW);
    r.setRMSError(static_cast<t_RMSError>(0));
    gps.addSatelliteResult(SatID(3), r);
    gps.addSatelliteResult(SatID(9), r);
    gps.setObsTime(gpsTime(2012, 10, 31, 0, 1, 30.0));
    // The cast selects the printer of the general class, so this checks its text and not that of
    // the GPS view.
    const std::string text = printed(static_cast<const AGNSSMeasuredResults&>(gps));
    // A reverse search limited to position 0 succeeds just for text that starts with the header;
    // 00:01:30 is second 90 of the day.
    EXPECT_EQ(text.rfind("AGNSS Measured Results at GNSS TOD 90:\n", 0), 0u) << text;
    EXPECT_LT(text.find("Satellite #9: "), text.find("Satellite #3: "));
    // The printer looks up the GPS entry itself, so printing a report without one throws instead
    // of giving empty text.
    EXPECT_EQ(thrownText([] { printed(AGNSSMeasuredResults()); }),
              "AGNSSMeasuredResults::getGnssResult: Cannot find any result for gnss ID 1");
}
