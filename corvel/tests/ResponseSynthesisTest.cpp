// The simulated device's responses made from known settings.
#include "ResponseSynthesis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

using corvel::MakeResponse;
using corvel::SessionSettings;

// Responses are made from a fixed place and start time and compared with values worked out in the
// tests themselves. Munich gives the base settings, and tests that need another case change a few
// fields before calling MakeResponse. Its second argument is the response number: with a 1000 ms
// interval, response 3 lies 3 seconds after the scenario start. Because the settings fix
// everything the tests look at, most comparisons can be exact.
SessionSettings Munich()
{
    SessionSettings s;
    s.latitude = 48.1;
    s.longitude = 11.5;
    s.altitude = 520.0;
    s.intervalMs = 1000;
    s.scenarioStartUtc = corvel::UtcSeconds(2020, 3, 5, 7, 8, 9);
    return s;
}

TEST(ResponseSynthesisTest, UtcSecondsOfKnownDates)
{
    EXPECT_EQ(0, corvel::UtcSeconds(1970, 1, 1, 0, 0, 0));
    // 29 February 2000 exists because years divisible by 400 are leap years. It is day 11016 after
    // the epoch, and 11016 x 86400 = 951782400.
    EXPECT_EQ(951782400, corvel::UtcSeconds(2000, 2, 29, 0, 0, 0));
    EXPECT_EQ(1583392089, corvel::UtcSeconds(2020, 3, 5, 7, 8, 9));
    // Month 13 must roll over into January of the next year instead of being rejected.
    EXPECT_EQ(corvel::UtcSeconds(2021, 1, 1, 0, 0, 0), corvel::UtcSeconds(2020, 13, 1, 0, 0, 0));
}

// Times come in different units: UTC reference time counts seconds, while response time, elapsed
// time and GNSS time of day count milliseconds. For response 3 the time of day is 25710 s, or
// 25710000.
TEST(ResponseSynthesisTest, StaticFixReportsTheSimulatedPositionAndItsTimes)
{
    const auto r = std::make_unique<LbsPositionResponse>(MakeResponse(Munich(), 3));
    EXPECT_EQ(48.1, r->getLatitude(0));
    EXPECT_EQ(11.5, r->getLongitude(0));
    EXPECT_EQ(520.0, r->getAltitude(0));
    // With the mask left at its default, slot 1 stays unset while slots 0 and 2 carry the
    // position.
    EXPECT_EQ(-DBL_MAX, r->getLatitude(1));
    EXPECT_EQ(48.1, r->getLatitude(2));
    EXPECT_EQ(1583392089u + 3u, r->getUtcReferenceTime());
    EXPECT_EQ(3000, r->getResponseTime());
    EXPECT_EQ(3000.0, r->getScenStartToFixElapsedTime());
    EXPECT_EQ(LbsCommon::NO_POSITIONING_ERROR, r->PositioningErrorCode());
    // 07:08:12 UTC is 07:08:30 GPS time.
    EXPECT_EQ((7u * 3600 + 8 * 60 + 30) * 1000, r->getGnssTod());
}

TEST(ResponseSynthesisTest, MovingDeviceGoesNorthAtTheMaximumVelocity)
{
    SessionSettings s = Munich();
    s.maxVelocity = 10.0;
    const auto r = std::make_unique<LbsPositionResponse>(MakeResponse(s, 3));
    // Turns the latitude change back into metres on a sphere of radius 6371000 m. At 10 m/s for 3
    // s the device moves 30 m, about 0.00027 degrees. The tolerance absorbs rounding from
    // subtracting two nearly equal latitudes.
    const double metresNorth = (r->getLatitude(0) - 48.1) * 3.14159265358979323846 / 180.0 * 6371000.0;
    EXPECT_NEAR(30.0, metresNorth, 1e-6);
    EXPECT_EQ(11.5, r->getLongitude(0));
}

TEST(ResponseSynthesisTest, MaskDecidesSlotsAndMeasurements)
{
    struct Case {
        unsigned mask;
        bool otdoa, gnss, ecid;
    };
    // Bit 0x1 switches on OTDOA with slot 1, bit 0x2 GNSS with slot 2, and bit 0x4 the ECID
    // results, which have no slot checked here. Slot 0 is filled even for mask 0.
    const Case cases[] = {{0x0, false, false, false},
                          {0x1, true, false, false},
                          {0x2, false, true, false},
                          {0x4, false, false, true},
                          {0x7, true, true, true}};
    for (const Case& c : cases) {
        SessionSettings s = Munich();
        s.positioningMethod = c.mask;
        const auto r = std::make_unique<LbsPositionResponse>(MakeResponse(s, 1));
        EXPECT_EQ(48.1, r->getLatitude(0)) << c.mask;
        // Comparing with -DBL_MAX turns the coordinate into a set or unset flag that can be
        // matched with the table.
        EXPECT_EQ(c.otdoa, r->getLatitude(1) != -DBL_MAX) << c.mask;
        EXPECT_EQ(c.gnss, r->getLatitude(2) != -DBL_MAX) << c.mask;
        EXPECT_EQ(c.otdoa, !r->getOtdoaMeasurement().signalMeasurementInformation.neighbourMeasurements.empty())
            << c.mask;
        EXPECT_EQ(c.gnss, !r->getGnssMeasurement().empty()) << c.mask;
        EXPECT_EQ(c.gnss ? 2 : 0, r->getFixSatInfo().numGnss) << c.mask;
        const auto ecid = r->getEcidMeasurement().signalMeasurementInformation.getMeasuredResultsList();
        EXPECT_EQ(c.ecid, !ecid.empty()) << c.mask;
        // An empty list must not be indexed, so the cells are inspected only when ECID is on. The
        // first is the serving cell and the second is not.
        if (c.ecid) {
            EXPECT_TRUE(ecid[0].servingCell);
            EXPECT_FALSE(ecid[1].servingCell);
        }
    }
}

TEST(ResponseSynthesisTest, FixRecordIsConsistentWithTheReceiverAndTheMeasurements)
{
    const auto r = std::make_unique<LbsPositionResponse>(MakeResponse(Munich(), 1));
    const auto fix = std::make_unique<WrapperDll::_FIX_INFO>(r->getFixSatInfo());
    // Receiver ECEF from WGS84 geodetic.
    const double pi = 3.14159265358979323846;
    // WGS84 flattening f gives the squared eccentricity e2, about 0.00669.
    const double lat = 48.1 * pi / 180, lon = 11.5 * pi / 180, f = 1 / 298.257223563, e2 = f * (2 - f);
    // Distance from the surface to the polar axis along the local vertical, about 6390 km at this
    // latitude. The z coordinate scales it by 1 - e2 because the ellipsoid is flattened.
    const double n = 6378137.0 / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const double rx = (n + 520) * std::cos(lat) * std::cos(lon), ry = (n + 520) * std::cos(lat) * std::sin(lon),
                 rz = (n * (1 - e2) + 520) * std::sin(lat);

    // The counts are checked with ASSERT before they are used as loop limits, since a bad one
    // would run past the fixed arrays.
    ASSERT_GE(fix->numGnss, 0);
    ASSERT_LE(fix->numGnss, WRAPPER_MAX_GNSS);
    EXPECT_EQ(-1, fix->reserved);
    const std::vector<GnssMeasurement> measurements = r->getGnssMeasurement();
    ASSERT_EQ(static_cast<std::size_t>(fix->numGnss), measurements.size());
    // The fix record and the measurement list number the systems differently. Index g pairs the
    // two tables, so both must keep the same order as the blocks.
    const int expectedIds[] = {0, 2};
    const LbsCommon::Gnss_ID expectedLbsIds[] = {LbsCommon::GPS, LbsCommon::GALILEO};
    for (int g = 0; g < fix->numGnss; ++g) {
        const WrapperDll::_FIX_GNSS_ELEMENT& block = fix->fix_gnss_element[g];
        EXPECT_EQ(expectedIds[g], block.gnssId);
        ASSERT_GE(block.numSigs, 0);
        ASSERT_LE(block.numSigs, WRAPPER_MAX_SIGNALS);
        const auto signals = measurements[g].getSignalMeasurement();
        ASSERT_EQ(static_cast<std::size_t>(block.numSigs), signals.size());
        for (int s = 0; s < block.numSigs; ++s) {
            const WrapperDll::_FIX_SIGNAL_ELEMENT& signal = block.fix_signal_element[s];
            // Four satellites are the minimum for solving three coordinates and the receiver clock
            // offset.
            ASSERT_GE(signal.numSats, 4);
            ASSERT_LE(signal.numSats, WRAPPER_MAX_SATS);
            const auto sats = signals[s].getSatelliteMeasurement();
            ASSERT_EQ(static_cast<std::size_t>(signal.numSats), sats.size());
            for (int i = 0; i < signal.numSats; ++i) {
                const WrapperDll::_FIX_SAT_ELEMENT& sat = signal.fix_sat_element[i];
                const double range =
                    std::sqrt((sat.x - rx) * (sat.x - rx) + (sat.y - ry) * (sat.y - ry) + (sat.z - rz) * (sat.z - rz));
                // The pseudorange has to equal the straight-line distance to within 1 mm, so a
                // clock or atmospheric term added to it would fail here.
                EXPECT_NEAR(range, sat.pseudorange, 1e-3);
                // The limits are in metres, 19000 to 30000 km, which brackets distances from the
                // ground to GPS and Galileo orbits.
                EXPECT_GT(sat.pseudorange, 19000e3);
                EXPECT_LT(sat.pseudorange, 30000e3);
                EXPECT_EQ(0.0, sat.residual);
                // Above the horizon: the line of sight has a positive up component.
                const double up = ((sat.x - rx) * std::cos(lat) * std::cos(lon) +
                                   (sat.y - ry) * std::cos(lat) * std::sin(lon) + (sat.z - rz) * std::sin(lat)) /
                                  range;
                // up is the sine of the elevation angle, so 0.2 demands roughly 11.5 degrees, not
                // merely a satellite above the horizon.
                EXPECT_GT(up, 0.2);
                EXPECT_EQ(sat.satId, sats[i].satelliteId);
                EXPECT_EQ(expectedLbsIds[g], sats[i].gnssId);
                // Exact equality works because the measurement must carry the very same double as
                // the fix record, at the same index.
                EXPECT_EQ(sat.pseudorange, sats[i].value);
            }
        }
    }
}

TEST(ResponseSynthesisTest, PositioningErrorGoesOnlyToItsResponse)
{
    SessionSettings s = Munich();
    // Only response 2 is to fail. Response 1 shows that the error does not come early, and
    // response 3 that its text does not linger.
    s.positioningErrorResponse = 2;
    s.positioningErrorCode = 5;
    s.positioningErrorText = "Not enough satellites";
    EXPECT_EQ(0u, MakeResponse(s, 1).PositioningErrorCode());
    const auto second = std::make_unique<LbsPositionResponse>(MakeResponse(s, 2));
    EXPECT_EQ(5u, second->PositioningErrorCode());
    EXPECT_EQ("Not enough satellites", second->PositioningError());
    EXPECT_EQ("", MakeResponse(s, 3).PositioningError());
}

}  // namespace
