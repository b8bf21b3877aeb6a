// The UE position road driven through the C functions only: a handler loads a GPS RINEX
// file, a device report simulated over the same broadcast orbits goes in as _MEASUREMENTS,
// and the fix comes back as _POSITION and _FIX_INFO.

#include "CallResult.hpp"
#include "ScenarioGenerator.hpp"

#include <WrapperDll.h>

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace WrapperDll;
using QVZURODirizozTest::Scenario;
using QVZURODirizozTest::ScenarioGenerator;

namespace {

// Both sides of the simulation read this file: the generator's orbits and the handler's
// ephemerides. The path also shows up in the logs, where one test replaces it before comparing.
const std::string kEphemeris = std::string(QV_FIX_DATA_DIR) + "/brdc3050_noon.12n";

// The date is fixed to the day the fixture converts to m_mjd, so a scenario time and the day
// passed to the C functions agree.
gpstk::CommonTime gpsTime(int hour, int minute, double second)
{
    return gpstk::CivilTime(2012, 10, 31, hour, minute, second, gpstk::TimeSystem::GPS).convertToCommonTime();
}

_POSITION record(double latitude, double longitude, double altitude)
{
    _POSITION p{};
    p.latitudeSign = latitude >= 0 ? 1 : 0;
    p.latitude = std::fabs(latitude);
    p.longitude = longitude;
    p.altitudeSign = altitude >= 0 ? 1 : 0;
    p.altitude = std::fabs(altitude);
    return p;
}

// The report in the caller's record: satellite numbers from 0, code phase in 2^-21 ms.
std::unique_ptr<_MEASUREMENTS> toRecord(const QVZURODirizoz::AGNSSMeasuredResults& report)
{
    auto m = std::make_unique<_MEASUREMENTS>();
    // The counts have to start at 0, because the loops below use numGnss, numSigs and numSats as
    // the index of the next free element.
    std::memset(m.get(), 0, sizeof(_MEASUREMENTS));
    for (const auto& [gnssKey, system] : report.getAllResults()) {
        _MEAS_GNSS_ELEMENT& gnss = m->meas_gnss_element[m->numGnss++];
        gnss.gnssId = GPS;
        for (const auto& [signalKey, signal] : system.getAllResults()) {
            _MEAS_SIGNAL_ELEMENT& sig = gnss.meas_signal_element[gnss.numSigs++];
            sig.signalId = signal.SignalId();
            for (const auto& [satId, sat] : signal.getAllResults()) {
                _MEAS_SAT_ELEMENT& s = sig.meas_sat_element[sig.numSats++];
                s.satId = static_cast<int32_t>(satId.getSatId()) - 1;
                s.cno = static_cast<int32_t>(std::lround(sat.getC_N()));
                // Steps of 0.2 m/s: 100 m/s becomes 500.
                s.doppler = static_cast<int32_t>(std::lround(sat.getDoppler() / 0.2));
                // 2097152 is 2^21, so a phase of 0.5 ms becomes 1048576.
                s.codePhase = static_cast<uint64_t>(std::llround(sat.getPhaseMs() * 2097152.0));
                s.multipathIndicator = sat.getMPError();
                s.rmsError = sat.getRMSError();
            }
        }
    }
    return m;
}

// Seconds of day of every evaluation the debug log shows, and the RSS of the last fix.
std::vector<double> evaluatedSecondsOfDay(const std::string& debug)
{
    std::vector<double> out;
    const std::string key = "[Wrapper::ComputeUEPosition_common] TOD: ";
    // Searching on from at + 1 finds each occurrence once, and strtod stops by itself at the text
    // after the number.
    for (auto at = debug.find(key); at != std::string::npos; at = debug.find(key, at + 1))
        out.push_back(std::strtod(debug.c_str() + at + key.size(), nullptr));
    return out;
}

// Works like evaluatedSecondsOfDay: the values come in log order, so front() is the first fix of
// the test and back() the latest.
std::vector<double> loggedRss(const std::string& debug)
{
    std::vector<double> out;
    const std::string key = " iterations with RSS of ";
    for (auto at = debug.find(key); at != std::string::npos; at = debug.find(key, at + 1))
        out.push_back(std::strtod(debug.c_str() + at + key.size(), nullptr));
    return out;
}

// The satellite table of the last fix through the C function, and its RMS residual.
double tableResidualRms(std::size_t& satellites)
{
    auto info = std::make_unique<_FIX_INFO>();
    std::memset(info.get(), 0, sizeof(_FIX_INFO));
    CallResult f;
    CallGetSatPosAndPseudoranges(&f.status, &f.error, info.get());
    EXPECT_EQ(f.status, 0u) << f.text();
    double sumSquares = 0.0;
    satellites = 0;
    for (int g = 0; g < info->numGnss; ++g)
        for (int s = 0; s < info->fix_gnss_element[g].numSigs; ++s) {
            const _FIX_SIGNAL_ELEMENT& signal = info->fix_gnss_element[g].fix_signal_element[s];
            // The satellite count advances with n across systems and signals, so it ends as the
            // number of rows summed.
            for (int n = 0; n < signal.numSats; ++n, ++satellites)
                sumSquares += signal.fix_sat_element[n].residual * signal.fix_sat_element[n].residual;
        }
    // Without any rows it returns -1, which no RMS can be, and so avoids a division by zero.
    return satellites ? std::sqrt(sumSquares / static_cast<double>(satellites)) : -1.0;
}

// Simulates a device at a known place and lets the handler find that place again. m_scenario holds
// the truth, measurements() turns it into the caller's record, the compute call writes m_result,
// and distanceToTruth() compares the two. A test that wants another time or place changes
// m_scenario before it calls measurements().
class UEPositionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sky.loadFile(kEphemeris);
        m_scenario.truth = QVZURODirizoz::Position(45.0, 10.0, 300.0);
        m_scenario.receiverClockM = 12345.6;  // 41 microseconds
        m_scenario.time = gpsTime(12, 10, 0.0);

        CallResult r;
        m_mjd = CallConvertCivilTime2MJD(&r.status, &r.error, 2012, 10, 31, 12, 0, 0.0);
        ASSERT_EQ(r.status, 0u) << r.text();
        // The day and time given here come from the conversion above, and the handler number it
        // returns is needed by CallAddGNSS.
        m_id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", m_mjd, 12 * 3600000);
        ASSERT_EQ(r.status, 0u) << r.text();
        CallAddGNSS(&r.status, &r.error, m_id, GPS, kEphemeris.c_str(), "", "", "", "");
        ASSERT_EQ(r.status, 0u) << r.text();
        // A recognisable fill, so that fields a call leaves alone do not look like a plausible
        // position.
        std::memset(&m_result, 0x5A, sizeof m_result);
    }

    void TearDown() override { DisposeWrapper(nullptr, nullptr); }

    // Besides the report it leaves the sorted satellite numbers in m_satellites, for comparison
    // with the table of the fix. It reads m_scenario at the time of the call, so later changes to
    // the scenario do not reach a report already built.
    std::unique_ptr<_MEASUREMENTS> measurements(std::size_t satellites)
    {
        const ScenarioGenerator generator(m_sky);
        const auto sats = generator.visibleSatellites(m_scenario, gpstk::SatID::systemGPS, satellites);
        EXPECT_EQ(sats.size(), satellites);
        m_satellites.clear();
        for (const auto& s : sats)
            m_satellites.push_back(s.id);
        std::sort(m_satellites.begin(), m_satellites.end());
        return toRecord(generator.report(m_scenario, sats));
    }

    // Goes through the C function as well, so the truth is first put into the same
    // sign-and-magnitude record as the result.
    int64_t distanceToTruth(const _POSITION& p)
    {
        const _POSITION truth =
            record(m_scenario.truth.getLatitude(), m_scenario.truth.getLongitude(), m_scenario.truth.getAltitude());
        CallResult r;
        const int64_t d = CallComputeDistance3D(&r.status, &r.error, &p, &truth);
        EXPECT_EQ(r.status, 0u) << r.text();
        return d;
    }

    gpstk::Rinex3EphemerisStore m_sky;  // the orbits the device sees
    Scenario m_scenario;
    // Satellite numbers of the latest report, counted from 1 and in ascending order.
    std::vector<int> m_satellites;
    unsigned m_mjd = 0;
    unsigned m_id = 0;
    const _POSITION m_reference = record(45.015, 10.012, 250.0);  // about 2 km off
    _POSITION m_result;
};

TEST_F(UEPositionEndToEnd, BothStampFormsGiveAFixNearTheTruthAndItsSatelliteTable)
{
    const auto m = measurements(8);
    // Both stamp forms describe 12:10:00 with the same number, 600000, because the hour and the
    // four-hour block both start at 12:00. The same checks therefore fit both.
    struct Case {
        const char* name;
        std::function<void(CallResult&)> call;
    } cases[] = {
        {"tod22b",
         [&](CallResult& r) {
             // 12:10:00 is 600000 ms into the hour; the reference is 12:05.
             CallComputeUEPosition_tod22b(&r.status, &r.error, m_id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                          12 * 3600000 + 300000, 600000, TS_GPS, m.get());
         }},
        {"tow24b",
         [&](CallResult& r) {
             // The four-hour block of 12:10 starts at 12:00.
             CallComputeUEPosition_tow24b(&r.status, &r.error, m_id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                          12 * 3600000 + 300000, 600000, m.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each form, so the second cannot pass on what the first one wrote.
        std::memset(&m_result, 0x5A, sizeof m_result);
        CallResult r;
        c.call(r);
        ASSERT_EQ(r.status, 0u) << r.text();
        EXPECT_EQ(r.error, nullptr);
        // The reference lies far outside this limit, so a result that merely repeated it would
        // fail.
        EXPECT_LE(distanceToTruth(m_result), 10);
        EXPECT_EQ(m_result.latitudeSign, 1);
        EXPECT_EQ(m_result.altitudeSign, 1);

        const std::string debug = readFile("debug.log");
        const std::vector<double> rssValues = loggedRss(debug);
        ASSERT_FALSE(rssValues.empty());
        const double rss = rssValues.back();
        // The logged value is decimal text with limited digits, hence the tolerance: relative
        // above 1, absolute below. An RSS of 50 may differ by 0.00005, one of 0.02 by 0.000001.
        EXPECT_NEAR(m_result.uncertainty, rss, 1e-6 * std::max(1.0, rss)) << "the RSS the handler logged";
        const std::vector<double> evaluated = evaluatedSecondsOfDay(debug);
        ASSERT_FALSE(evaluated.empty());
        // 43800 s is 12:10:00, the time of the report. The reference time of 12:05 would give
        // 43500.
        EXPECT_DOUBLE_EQ(evaluated.back(), 12 * 3600 + 600.0);

        auto info = std::make_unique<_FIX_INFO>();
        // Filled with a pattern instead of zeros, so the counts and the reserved field checked
        // below must have been written by the call.
        std::memset(info.get(), 0x33, sizeof(_FIX_INFO));
        CallResult f;
        CallGetSatPosAndPseudoranges(&f.status, &f.error, info.get());
        ASSERT_EQ(f.status, 0u) << f.text();
        ASSERT_EQ(info->numGnss, 1);
        EXPECT_EQ(info->reserved, -1);
        const _FIX_GNSS_ELEMENT& gnss = info->fix_gnss_element[0];
        EXPECT_EQ(gnss.gnssId, GPS);
        ASSERT_EQ(gnss.numSigs, 1);
        const _FIX_SIGNAL_ELEMENT& signal = gnss.fix_signal_element[0];
        EXPECT_EQ(signal.signalId, 1);
        ASSERT_EQ(signal.numSats, 8);
        std::vector<int> listed;
        double sumSquares = 0.0;
        for (int n = 0; n < signal.numSats; ++n) {
            const _FIX_SAT_ELEMENT& s = signal.fix_sat_element[n];
            listed.push_back(s.satId);
            // Each row describes its own satellite as the device saw it.
            const ScenarioGenerator generator(m_sky);
            // Satellite numbers in this table count from 1 and go straight into SatID, unlike
            // those in _MEASUREMENTS, which count from 0.
            const auto seen = generator.simulate(m_scenario, gpstk::SatID(s.satId, gpstk::SatID::systemGPS));
            const gpstk::Position truth = ScenarioGenerator::truthEcef(m_scenario);
            const double range =
                std::sqrt((s.x - truth.X()) * (s.x - truth.X()) + (s.y - truth.Y()) * (s.y - truth.Y()) +
                          (s.z - truth.Z()) * (s.z - truth.Z()));
            // GPS satellites are more than 20000 km away, so agreement within 200 m ties the
            // coordinates of the row to the satellite number beside them.
            EXPECT_NEAR(range, seen.geometricRangeM, 200.0) << s.satId;
            EXPECT_LT(std::fabs(s.residual), 5.0) << s.satId;
            sumSquares += s.residual * s.residual;
            EXPECT_NEAR(s.pseudorange, range, 200.0) << s.satId;  // clock and troposphere removed
        }
        // The uncertainty is the fix's RMS residual over the satellites of the table.
        EXPECT_NEAR(m_result.uncertainty, std::sqrt(sumSquares / signal.numSats), 1e-9);
        // m_satellites is sorted, so the rows are put in the same order and the check does not
        // depend on the order of the table.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, m_satellites);
    }
}

// The broadcast orbits of the file serve until 14:00:00. A report taken 0.3 s before lets
// the search step past that end: the evaluation there fails, and the search goes on from
// the best fix it had.
TEST_F(UEPositionEndToEnd, IterativeSearchKeepsTheBestFixWhenALaterEvaluationFails)
{
    // Has to be set before measurements(), which simulates the report at this time.
    m_scenario.time = gpsTime(13, 59, 59.7);
    const auto m = measurements(8);
    CallSetParameter(ITERATIVE_FIX, 1);
    CallResult r;
    // The reference is 13:50:00, and 3599700 ms into the hour is 13:59:59.7.
    CallComputeUEPosition_tod22b(&r.status, &r.error, m_id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                 13 * 3600000 + 50 * 60000, 3599700, TS_GPS, m.get());
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(r.error, nullptr);

    const std::string debug = readFile("debug.log");
    const std::vector<double> evaluated = evaluatedSecondsOfDay(debug);
    const double end = 14 * 3600.0;
    const auto past = std::count_if(evaluated.begin(), evaluated.end(), [&](double t) { return t > end; });
    // Guards the purpose of the test: unless the search really stepped past 50400 s, the checks
    // below would show nothing about a failed evaluation.
    EXPECT_GE(past, 1) << "no evaluation past the end of the orbits";
    EXPECT_GT(evaluated.size(), 20u) << "the deeper levels ran";
    EXPECT_NE(readFile("normal.log").find("[Wrapper::ComputeUEPosition_common] "), std::string::npos);
    // The result is one of the evaluated fixes, better than the first one.
    const std::vector<double> rss = loggedRss(debug);
    ASSERT_FALSE(rss.empty());
    // The kept fix can be any of those logged, so all values are compared, with the same tolerance
    // for decimal text as elsewhere.
    EXPECT_TRUE(std::any_of(rss.begin(), rss.end(), [&](double v) {
        return std::fabs(v - m_result.uncertainty) <= 1e-6 * std::max(1.0, v);
    })) << m_result.uncertainty;
    // Strictly smaller than the first RSS, so the search must have improved on its starting point.
    EXPECT_LT(m_result.uncertainty, rss.front());
    // The search settles some tens of milliseconds before the report; the satellites
    // move a few hundred metres in that time.
    EXPECT_LE(distanceToTruth(m_result), 250);
    // The satellite table describes the fix returned, not the failed evaluation.
    std::size_t satellites = 0;
    EXPECT_NEAR(tableResidualRms(satellites), m_result.uncertainty, 1e-9);
    EXPECT_EQ(satellites, 8u);
}

// The fix returned, its uncertainty and the satellite table come from one evaluation at the
// time the search kept: the last one made.
TEST_F(UEPositionEndToEnd, IterativeSearchEndsWithTheKeptFix)
{
    m_scenario.time = gpsTime(12, 10, 0.0);
    const auto m = measurements(8);
    CallSetParameter(ITERATIVE_FIX, 1);
    CallResult r;
    CallComputeUEPosition_tod22b(&r.status, &r.error, m_id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                 12 * 3600000 + 300000, 600000, TS_GPS, m.get());
    // Switched off before the first fatal assertion, so that a failed call does not leave the mode
    // on.
    CallSetParameter(ITERATIVE_FIX, 0);
    ASSERT_EQ(r.status, 0u) << r.text();

    const std::string debug = readFile("debug.log");
    const std::vector<double> rss = loggedRss(debug);
    // A single evaluation and its repetition would not be a search, so more than two are required.
    ASSERT_GT(rss.size(), 2u);
    EXPECT_NEAR(rss.back(), m_result.uncertainty, 1e-6 * std::max(1.0, rss.back())) << "the last fix is the one kept";
    const std::vector<double> evaluated = evaluatedSecondsOfDay(debug);
    ASSERT_GT(evaluated.size(), 2u);
    const double kept = evaluated.back();
    // The range stops before the last element, so its end, evaluated.end() - 1, means not found.
    // Exact comparison of doubles works here because equal times are parsed from equal text.
    EXPECT_NE(std::find(evaluated.begin(), evaluated.end() - 1, kept), evaluated.end() - 1)
        << "the kept time was evaluated during the search";
    std::size_t satellites = 0;
    EXPECT_NEAR(tableResidualRms(satellites), m_result.uncertainty, 1e-9);
    EXPECT_EQ(satellites, 8u);
    EXPECT_LE(distanceToTruth(m_result), 10);
}

// Values the handler's measurement classes refuse end the call with their text; the
// caller's result stays as it was.
TEST_F(UEPositionEndToEnd, RefusedMeasurementValuesEndTheCall)
{
    // Each entry spoils one field with a value outside the accepted range and names the text
    // expected for it. 1024 ms is shifted by 21 bits into the units of the record. The satellite
    // numbers 64 and -1 are reported as 65 and 0, since the record counts from 0 and the message
    // from 1.
    struct Case {
        const char* text;
        void (*spoil)(_MEAS_SAT_ELEMENT&);
    } cases[] = {
        {"The GNSS phase (code)'1024'", [](_MEAS_SAT_ELEMENT& s) { s.codePhase = 1024ull << 21; }},
        {"The multipath error '4'", [](_MEAS_SAT_ELEMENT& s) { s.multipathIndicator = 4; }},
        {"The code phase RMS error '64'", [](_MEAS_SAT_ELEMENT& s) { s.rmsError = 64; }},
        {"SatID: The GPS satellite '65'", [](_MEAS_SAT_ELEMENT& s) { s.satId = 64; }},
        {"SatID: The GPS satellite '0'", [](_MEAS_SAT_ELEMENT& s) { s.satId = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto m = measurements(6);
        // Index 5 is the last of the six satellites, so five valid ones stand before the spoiled
        // one.
        c.spoil(m->meas_gnss_element[0].meas_signal_element[0].meas_sat_element[5]);
        // Compared byte for byte after the call, so even a partly written result would be noticed.
        const _POSITION before = m_result;
        CallResult r;
        CallComputeUEPosition_tod22b(&r.status, &r.error, m_id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                     12 * 3600000, 600000, TS_GPS, m.get());
        EXPECT_EQ(r.status, 1u);
        // rfind with position 0 can match only at the start, so this checks that the text begins
        // with the prefix.
        EXPECT_EQ(r.text().rfind("[Wrapper::CallComputeUEPosition_tod22b]Exception caught: ", 0), 0u) << r.text();
        EXPECT_NE(r.text().find(c.text), std::string::npos) << r.text();
        EXPECT_EQ(std::memcmp(&m_result, &before, sizeof m_result), 0);
        EXPECT_NE(readFile("normal.log").find(std::string("[Wrapper::FillHandlerResults] Exception caught: ")),
                  std::string::npos);
    }
}

}  // namespace

namespace {

// Log text without the "minute:second:millisecond:" stamps that open the handler's lines.
std::string withoutStamps(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // One past the newline, so the newline is copied along with its line. A last line without
        // one ends at the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::size_t skip = at;
        int parts = 0;
        for (std::size_t i = at; parts < 3 && i < end; ++i) {
            // The colon counts only after at least one digit. A colon without digits before it
            // falls through to the branch below and ends the scan.
            if (text[i] == ':' && i > skip) {
                skip = i + 1;
                ++parts;
            } else if (text[i] < '0' || text[i] > '9') {
                break;
            }
        }
        // A stamp is cut only when all three groups were found. Otherwise the copy starts at the
        // beginning of the line, whatever skip has reached.
        out.append(text, parts == 3 ? skip : at, end - (parts == 3 ? skip : at));
        at = end;
    }
    return out;
}

}  // namespace

// Both logs of one fix of a fixed report, stamps aside, byte for byte as recorded in the
// test data, with the satellite kick-out off and on.
TEST_F(UEPositionEndToEnd, LogsOfAFixedReportKeepTheirText)
{
    const auto m = measurements(8);
    // The assertion inside leaves just this lambda, not the test, but the failure is still
    // recorded.
    const auto fix = [&] {
        CallResult r;
        CallComputeUEPosition_tod22b(&r.status, &r.error, m_id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                     12 * 3600000 + 300000, 600000, TS_GPS, m.get());
        ASSERT_EQ(r.status, 0u) << r.text();
    };
    for (int kickOut : {0, 1}) {
        SCOPED_TRACE(kickOut);
        CallSetParameter(SAT_KICKOUT, static_cast<unsigned>(kickOut));
        fix();  // flushes what the set-up left in the buffers
        // The logs are appended to, so their sizes here mark where the text of the second fix
        // begins, and only that part is compared.
        const std::size_t normalStart = readFile("normal.log").size();
        const std::size_t debugStart = readFile("debug.log").size();
        fix();
        const struct {
            std::string name;
            std::string text;
        } logs[] = {
            {"fix_normal_kickout" + std::to_string(kickOut) + ".log", readFile("normal.log").substr(normalStart)},
            {"fix_debug_kickout" + std::to_string(kickOut) + ".log", readFile("debug.log").substr(debugStart)},
        };
        for (const auto& log : logs) {
            const std::string actual = withoutStamps(log.text);
            const std::string expected = readFile(std::string(QV_TEST_DATA_DIR) + "/" + log.name);
            // Leaves the differing text in the working directory, where it can be compared with
            // the recorded file.
            if (actual != expected)
                std::ofstream("actual_" + log.name) << actual;
            // Without this check an empty recorded text would match an empty log and the test
            // would pass on nothing.
            EXPECT_FALSE(expected.empty()) << log.name;
            // A plain truth check keeps GoogleTest from printing both complete logs on a mismatch.
            EXPECT_TRUE(actual == expected) << log.name << " differs; this run's text is in actual_" << log.name;
        }
    }
    CallSetParameter(SAT_KICKOUT, 0);
}

namespace {

// The bits of a double, exactly.
std::string bitsText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The result record and the satellite table of the last fix, every double as its bits.
std::string fixBits(const _POSITION& p)
{
    std::string out = "position " + std::to_string(p.latitudeSign) + ' ' + bitsText(p.latitude) + ' ' +
                      bitsText(p.longitude) + ' ' + std::to_string(p.altitudeSign) + ' ' + bitsText(p.altitude) + ' ' +
                      bitsText(p.uncertainty) + '\n';
    auto info = std::make_unique<_FIX_INFO>();
    std::memset(info.get(), 0, sizeof(_FIX_INFO));
    CallResult f;
    CallGetSatPosAndPseudoranges(&f.status, &f.error, info.get());
    EXPECT_EQ(f.status, 0u) << f.text();
    for (int g = 0; g < info->numGnss; ++g)
        for (int s = 0; s < info->fix_gnss_element[g].numSigs; ++s) {
            const _FIX_SIGNAL_ELEMENT& signal = info->fix_gnss_element[g].fix_signal_element[s];
            for (int n = 0; n < signal.numSats; ++n) {
                const _FIX_SAT_ELEMENT& e = signal.fix_sat_element[n];
                out += "satellite " + std::to_string(e.satId) + ' ' + bitsText(e.x) + ' ' + bitsText(e.y) + ' ' +
                       bitsText(e.z) + ' ' + bitsText(e.pseudorange) + ' ' + bitsText(e.residual) + '\n';
            }
        }
    return out;
}

// Replaces each occurrence of part and continues behind the inserted mark, so a mark that itself
// contains part is not replaced again. part must not be empty, since an empty string is found at
// every position and the loop would not end.
std::string withoutText(std::string text, const std::string& part, const std::string& mark)
{
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + mark.size()))
        text.replace(at, part.size(), mark);
    return text;
}

}  // namespace

// Fixes of several times, places, satellite counts and modes: the result record and the
// satellite table bit for bit, and both logs, stamps and paths aside, byte for byte as
// recorded in the test data.
TEST_F(UEPositionEndToEnd, FixesKeepTheirBitsAndLogText)
{
    // phase_error and kickout_rejects share time, place and a satellite wrong by 0.1 ms, about 30
    // km of range, and differ only in the kick-out switch. The satellite count of 0 in equator_all
    // cannot mean none, as at least four are required below.
    const struct Case {
        const char* name;
        int hour, minute;
        double latitude, longitude, altitude;
        std::size_t satellites;
        unsigned kickOut, iterative;
        double phaseOffsetMs;  // on the report's first satellite
    } cases[] = {
        {"bench", 12, 10, 45.0, 10.0, 300.0, 8, 0, 0, 0.0},
        {"bench_kickout", 12, 10, 45.0, 10.0, 300.0, 8, 1, 0, 0.0},
        {"south_few", 12, 40, -33.9, 18.4, 20.0, 5, 0, 0, 0.0},
        {"west_high", 13, 20, 60.5, -150.25, 1500.0, 9, 0, 0, 0.0},
        {"equator_all", 11, 45, 0.5, 100.0, 5.0, 0, 0, 0, 0.0},
        {"phase_error", 12, 25, 48.1, 11.6, 520.0, 8, 0, 0, 0.1},
        {"kickout_rejects", 12, 25, 48.1, 11.6, 520.0, 8, 1, 0, 0.1},
        {"iterative", 12, 10, 45.0, 10.0, 300.0, 8, 0, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Time and place go into the scenario before the satellites are chosen, because visibility
        // depends on both.
        m_scenario.time = gpsTime(c.hour, c.minute, 0.0);
        m_scenario.truth = QVZURODirizoz::Position(c.latitude, c.longitude, c.altitude);
        const ScenarioGenerator generator(m_sky);
        const auto sats = generator.visibleSatellites(m_scenario, gpstk::SatID::systemGPS, c.satellites);
        ASSERT_GE(sats.size(), 4u);
        std::map<gpstk::SatID, double> offsets;
        // Without an offset the map stays empty and the report is simulated unaltered.
        if (c.phaseOffsetMs != 0.0)
            offsets[sats.front()] = c.phaseOffsetMs;
        const auto m = toRecord(generator.report(m_scenario, sats, offsets));
        // About 1.7 km north of the truth, some way east and 50 m lower. For south_few the
        // altitude becomes 20 - 50 = -30, which record() stores as 30 with altitudeSign 0, so
        // negative heights are covered too.
        const _POSITION reference = record(c.latitude + 0.015, c.longitude + 0.012, c.altitude - 50.0);
        const int msOfHour = c.minute * 60000;
        // Five minutes before the report: for 12:10 this is 43200000 + 600000 - 300000 = 43500000
        // ms, or 12:05.
        const int referenceMsOfDay = c.hour * 3600000 + msOfHour - 300000;
        // Both switches are set in each case, so none inherits the mode of the one before.
        CallSetParameter(SAT_KICKOUT, c.kickOut);
        CallSetParameter(ITERATIVE_FIX, c.iterative);
        const auto fix = [&] {
            CallResult r;
            CallComputeUEPosition_tod22b(&r.status, &r.error, m_id, &m_result, &reference, static_cast<int>(m_mjd),
                                         referenceMsOfDay, msOfHour, TS_GPS, m.get());
            ASSERT_EQ(r.status, 0u) << r.text();
        };
        fix();  // flushes what the set-up or the case before left in the buffers
        const std::size_t normalStart = readFile("normal.log").size();
        const std::size_t debugStart = readFile("debug.log").size();
        fix();
        // One text holds the result, the satellite table and both logs, so a single recorded file
        // covers a case. The path of the broadcast file depends on where the data directory lies,
        // so it is replaced by a fixed mark.
        const std::string actual =
            fixBits(m_result) + "--- normal log\n" +
            withoutText(withoutStamps(readFile("normal.log").substr(normalStart)), kEphemeris, "<ephemeris>") +
            "--- debug log\n" +
            withoutText(withoutStamps(readFile("debug.log").substr(debugStart)), kEphemeris, "<ephemeris>");
        const std::string name = std::string("fix_case_") + c.name + ".txt";
        const std::string expected = readFile(std::string(QV_TEST_DATA_DIR) + "/" + name);
        if (actual != expected)
            std::ofstream("actual_" + name) << actual;
        // An empty recorded text is reported separately, which makes a missing recording easier to
        // tell from a changed result.
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(actual == expected) << name << " differs; this run's text is in actual_" << name;
    }
    // Both modes go back to off, as the last case leaves the iterative search switched on.
    CallSetParameter(SAT_KICKOUT, 0);
    CallSetParameter(ITERATIVE_FIX, 0);
}

// Standard output holds only the lines the header names: nothing for loading, records and
// a tod22b fix, "p_numGnss: n" twice for a tow24b fix, and a failure's error text.
TEST_F(UEPositionEndToEnd, StandardOutputHoldsOnlyTheDocumentedLines)
{
    // Built before the capture starts, so nothing printed by the simulation can count against the
    // wrapper. It also fills m_satellites, which is needed for the ephemeris request.
    const auto m = measurements(8);
    ::testing::internal::CaptureStdout();
    CallResult r;
    // A second handler with log names of its own, so that its loading happens inside the capture;
    // the one from SetUp was loaded before.
    const unsigned id = CallInitialize(&r.status, &r.error, "normal2.log", "debug2.log", m_mjd, 12 * 3600000);
    // Statuses are stored and checked after the capture ends, because GoogleTest reports failures
    // on standard output and they would end up in the captured text.
    const uint32_t initStatus = r.status;
    CallAddGNSS(&r.status, &r.error, id, GPS, kEphemeris.c_str(), "", "", "", "");
    const uint32_t addStatus = r.status;
    _EPHEMERIS eph;
    CallGetGpsEphemeris(&r.status, &r.error, id, &eph, m_satellites.front());
    const uint32_t ephStatus = r.status;
    CallComputeUEPosition_tod22b(&r.status, &r.error, id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                 12 * 3600000 + 300000, 600000, TS_GPS, m.get());
    const uint32_t tod22bStatus = r.status;
    // Has to end the first capture before the next begins, as GoogleTest allows one capture of
    // standard output at a time.
    const std::string quiet = ::testing::internal::GetCapturedStdout();

    ::testing::internal::CaptureStdout();
    CallComputeUEPosition_tow24b(&r.status, &r.error, id, &m_result, &m_reference, static_cast<int>(m_mjd),
                                 12 * 3600000 + 300000, 600000, m.get());
    const uint32_t tow24bStatus = r.status;
    CallResult refused;
    // Satellite 33 is expected to be refused. This call provides the error text that must follow
    // the two lines of the tow24b fix.
    CallGetGpsEphemeris(&refused.status, &refused.error, id, &eph, 33);
    const std::string spoken = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(initStatus, 0u);
    EXPECT_EQ(addStatus, 0u);
    EXPECT_EQ(ephStatus, 0u);
    EXPECT_EQ(tod22bStatus, 0u);
    EXPECT_EQ(tow24bStatus, 0u);
    EXPECT_EQ(quiet, "");
    // Fatal on failure, because substr below throws when the text is shorter than the prefix it
    // skips.
    ASSERT_EQ(refused.status, 1u);
    // The failure is printed twice. The message after the outer prefix appears first behind
    // "[Wrapper::GetEphemeris]", then the complete text handed to the caller follows. The expected
    // string is built from that text, so it does not depend on the wording of the library.
    EXPECT_EQ(spoken,
              "p_numGnss: 1\np_numGnss: 1\n[Wrapper::GetEphemeris] GPSTK Exception caught: " +
                  refused.text().substr(std::string("[Wrapper::CallGetGpsEphemeris]GPSTK Exception caught: ").size()) +
                  refused.text());
}
