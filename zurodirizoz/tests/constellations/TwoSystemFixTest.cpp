// Position fixes from two constellations at once, through the handler: a device report
// simulated over the real mixed broadcast file of 2023-03-14 (two satellites of each
// system) gives a fix near the truth, with one receiver clock per system.

#include "FixOutcome.hpp"
#include "ReaderTestSupport.hpp"
#include "ScenarioGenerator.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using namespace QVZURODirizozTest;
using ::testing::HasSubstr;

namespace {

const std::string kMixed = std::string(QV_READERS_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx";

struct TwoSystemCase {
    const char* name;  // test name suffix
    std::string gpsFile;
    std::string secondFile;
    GNSS second;
    gpstk::SatID::SatelliteSystem secondSystem;
    gpstk::CommonTime epoch;
    gpstk::CommonTime time;
    std::size_t gpsCount;
    int secondCode;  // of the last-fix table
};

// GoogleTest names a parameter in its messages; without this it would print the
// struct's raw bytes, padding included.
void PrintTo(const TwoSystemCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<TwoSystemCase> cases()
{
    const std::string fixData = std::string(QV_SOURCE_DIR) + "/zurodirizoz/tests/fix/data/";
    const std::string galileo = std::string(QV_READERS_DATA_DIR) + "/galileo.20n";
    auto gps = [](int y, int mo, int d, int h, int mi) {
        return gpstk::CivilTime(y, mo, d, h, mi, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
    };
    return {
        {"GpsAndGlonass20121031", fixData + "brdc3050_noon.12n", readertest::dataFile("brdc3050_1215.12g"),
         GNSS_GLONASS, gpstk::SatID::systemGlonass, gps(2012, 10, 31, 12, 0), gps(2012, 10, 31, 12, 10), 5, 1},
        {"GpsAndGalileo20200529", galileo, galileo, GNSS_GALILEO, gpstk::SatID::systemGalileo, gps(2020, 5, 29, 0, 0),
         gps(2020, 5, 29, 0, 30), 1, 2},
    };
}

class TwoSystemFix : public ::testing::TestWithParam<TwoSystemCase> {
protected:
    void TearDown() override
    {
        m_handler.reset();
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
    }

    std::ostringstream m_normal, m_debug;
    std::unique_ptr<QVZURODirizoz::QVZURODirizoz> m_handler =
        std::make_unique<QVZURODirizoz::QVZURODirizoz>(&m_normal, &m_debug);
    gpstk::Rinex3EphemerisStore m_sky;
};

}  // namespace

double loggedClock(const std::string& debug, const std::string& key)
{
    const auto at = debug.find(key);
    return at == std::string::npos ? std::nan("") : std::strtod(debug.c_str() + at + key.size(), nullptr);
}

TEST_P(TwoSystemFix, FixNearTheTruthWithOneReceiverClockPerSystem)
{
    const TwoSystemCase& c = GetParam();
    m_handler->initializeGPS_epoch(c.gpsFile, c.epoch, "", "", "");
    if (c.second == GNSS_GALILEO)
        m_handler->initializeGAL_epoch(c.secondFile, c.epoch, "", "", "");
    else
        m_handler->initializeGLO_epoch(c.secondFile, c.epoch, "", "", "");
    m_handler->initializeCommon("");
    // The device sees the same broadcast orbits.
    m_sky.loadFile(c.gpsFile);
    if (c.secondFile != c.gpsFile)
        m_sky.loadFile(c.secondFile);
    const ScenarioGenerator generator(m_sky);
    Scenario scenario;
    scenario.time = c.time;
    scenario.receiverClockM = 3000.0;
    // The first place of a 5-degree grid that sees enough of both systems.
    bool found = false;
    for (int lat = -60; lat <= 60 && !found; lat += 5)
        for (int lon = -180; lon < 180 && !found; lon += 5) {
            scenario.truth = Position(lat, lon, 200.0);
            found = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS).size() >= c.gpsCount &&
                    generator.visibleSatellites(scenario, c.secondSystem).size() >= 6;
        }
    ASSERT_TRUE(found);
    std::vector<gpstk::SatID> sats = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS, c.gpsCount);
    // galileo.20n repeats some orbits under a second number; one of each is enough.
    std::vector<double> ranges;
    for (const auto& s : generator.visibleSatellites(scenario, c.secondSystem, 6)) {
        const double range = generator.simulate(scenario, s).geometricRangeM;
        if (std::none_of(ranges.begin(), ranges.end(), [&](double r) { return std::fabs(r - range) < 1.0; })) {
            ranges.push_back(range);
            sats.push_back(s);
        }
    }
    ASSERT_GE(ranges.size(), 4u);
    const AGNSSMeasuredResults report = generator.report(scenario, sats);
    const Position reference(scenario.truth.getLatitude() + 0.01, scenario.truth.getLongitude() + 0.01, 200.0);

    const Position fix = m_handler->computePositionFix(report, SolutionAlgorithm::WLS, reference);
    EXPECT_LT(distanceM(fix, scenario.truth), 10.0);
    EXPECT_THAT(m_normal.str(), HasSubstr("RAIM Solution found"));

    // Both receiver clocks are solved for; the simulated device has one clock for both.
    const std::string debug = m_debug.str();
    const double clock1 = loggedClock(debug, "      - receiver clock offset (GNSS 1) ");
    const double clock2 = loggedClock(debug, "      - receiver clock offset (GNSS 2) ");
    ASSERT_TRUE(std::isfinite(clock1)) << debug;
    ASSERT_TRUE(std::isfinite(clock2));
    EXPECT_NEAR(clock1, clock2, 1.0);
    EXPECT_THAT(debug, HasSubstr("      - delta GNSS clock (GNSS 1,2) "));

    // The satellite table lists GPS first, then the second system, each with its code and
    // its satellites in ascending order.
    std::vector<int> gpsIds, secondIds;
    for (std::size_t i = 0; i < sats.size(); ++i)
        (i < c.gpsCount ? gpsIds : secondIds).push_back(sats[i].id);
    std::sort(gpsIds.begin(), gpsIds.end());
    std::sort(secondIds.begin(), secondIds.end());
    std::vector<int> expected = gpsIds;
    expected.insert(expected.end(), secondIds.begin(), secondIds.end());
    const TableCopy table = copyTable();
    ASSERT_EQ(table.count, static_cast<int>(sats.size()));
    for (int i = 0; i < table.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.system[i], i < static_cast<int>(c.gpsCount) ? 0 : c.secondCode);
        EXPECT_EQ(table.satNumber[i], expected[static_cast<std::size_t>(i)]);
        EXPECT_GT(table.pseudoRange[i], 1.5e7);
    }
}

INSTANTIATE_TEST_SUITE_P(RealBroadcastFiles, TwoSystemFix, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<TwoSystemCase>& info) { return info.param.name; });
