// Acquisition assistance predicted from the broadcast ephemerides.

#include "FixTestSupport.hpp"

#include <gpstk/Exception.hpp>

#include <cmath>

using namespace QVZURODirizoz;
using namespace QVZURODirizozTest;

namespace {

// Modified Julian day of 31 October 2012, the day of the loaded ephemerides; it has to change
// together with the scenario date.
constexpr int kMjd20121031 = 56231;
// Names the same instant as the scenario time set in the fixture's SetUp, because predictions take
// this value and simulations take that one: 43200000 ms for 12 h plus 600000 ms for 10 min.
constexpr int kMsOfDay = 43800000;  // 12:10:00
constexpr double kLightSpeed = 299792458.0;

}  // namespace

class DynamicAssistanceTest : public FixTest {
protected:
    // Asks the worker for the set predicted at the scenario's truth and picks one satellite's
    // entry from it. The return by value lets a test hold two predictions side by side.
    AssistanceDataValues predict(const gpstk::SatID& satellite, int msOfDay, unsigned int radius = 3000,
                                 unsigned int velocity = 1)
    {
        const AssistanceDataSet& set = m_worker->getAssistanceDataReference_dynamic(
            GNSS_GPS, static_cast<unsigned int>(satellite.id), kMjd20121031, msOfDay, TIMESYS_GPS, m_scenario.truth,
            radius, velocity);
        return set.getData(SatID(static_cast<unsigned int>(satellite.id)));
    }
};

TEST_F(DynamicAssistanceTest, CodePhaseIsTheTravelTimeAndDopplerTheRangeRate)
{
    // The travel time is compared within 1e-7 ms, about 3 cm of range, so a simulated tropospheric
    // delay of metres would fail the test.
    m_scenario.troposphere = false;
    const ScenarioGenerator generator(store());
    for (const gpstk::SatID& satellite : generator.visibleSatellites(m_scenario, gpstk::SatID::systemGPS, 4)) {
        SCOPED_TRACE(satellite.id);
        const AssistanceDataValues v = predict(satellite, kMsOfDay);
        const SimulatedSatellite s = generator.simulate(m_scenario, satellite);
        // range / c: the geometric range less the satellite clock, as the device's code sees it.
        EXPECT_NEAR(v.getCodePhase() - v.getCodePhaseChips(), s.pseudoRangeM / kLightSpeed * 1000.0, 1e-7);
        // The code phase is the whole millisecond above the travel time, and the chips part is
        // what has to be taken off it again: 70.3 ms gives 71 and 0.7.
        EXPECT_EQ(v.getCodePhase(), std::floor(s.pseudoRangeM / kLightSpeed * 1000.0) + 1.0);
        EXPECT_EQ(v.getCodePhaseUnit(), AssistanceDataValues::CODEPHASE_MS);
        EXPECT_EQ(v.getDopplerUnit(), AssistanceDataValues::DOPPLER_MPS);
        EXPECT_EQ(v.getTow(), kMsOfDay);
        EXPECT_NEAR(v.getElevation(), s.elevationDeg, 0.3);
        EXPECT_EQ(v.getGPSBit(), 0.0);

        // Positive while the satellite approaches: minus the change of the range.
        Scenario later = m_scenario;
        later.time = m_scenario.time + 1.0;
        // The two ranges lie one second apart, so their difference in metres is also the mean
        // range rate in metres per second.
        const double rangeRate = generator.simulate(later, satellite).geometricRangeM - s.geometricRangeM;
        EXPECT_NEAR(v.getDoppler0(), -rangeRate, 1.0);
        EXPECT_LT(std::fabs(v.getDoppler1()), 1.0);
        // The search window is the radius projected on the line of sight, as time.
        EXPECT_NEAR(v.getSearchWindow(), 3000.0 * std::cos(v.getElevation() * M_PI / 180.0) / kLightSpeed * 1000.0,
                    1e-9);
    }
}

TEST_F(DynamicAssistanceTest, ArgumentsFoldedOrDefaulted)
{
    const gpstk::SatID satellite =
        ScenarioGenerator(store()).visibleSatellites(m_scenario, gpstk::SatID::systemGPS, 1).at(0);
    // A velocity of 0 yields the same uncertainty as 1, while 30 passes through unchanged.
    EXPECT_EQ(predict(satellite, kMsOfDay, 3000, 0).getDopplerUncertainty(), 1.0);
    EXPECT_EQ(predict(satellite, kMsOfDay, 3000, 30).getDopplerUncertainty(), 30.0);

    // One millisecond past a whole day is the first millisecond of that day.
    m_debug.str("");
    // 130200000 ms modulo 86400000 is 43800000. The date argument stays the same, so the
    // prediction must equal the plain one exactly.
    const AssistanceDataValues folded = predict(satellite, 86400000 + kMsOfDay);
    EXPECT_NE(
        m_debug.str().find("Warning: p_ref_msod is larger than 24h. Using modulo operation to derive time of day."),
        std::string::npos);
    const AssistanceDataValues plain = predict(satellite, kMsOfDay);
    EXPECT_EQ(folded.getCodePhaseChips(), plain.getCodePhaseChips());
    EXPECT_EQ(folded.getTow(), plain.getTow());
}

TEST_F(DynamicAssistanceTest, DopplerRateLooksBackAtTheEndOfValidityAndMissingEphemerisThrows)
{
    const gpstk::SatID satellite =
        ScenarioGenerator(store()).visibleSatellites(m_scenario, gpstk::SatID::systemGPS, 1).at(0);
    // Find the last whole second that the satellite's ephemeris serves.
    gpstk::CommonTime t = gpsTime(2012, 10, 31, 12, 0, 0.0);
    // Minute steps bring t close to the end of validity and the second loop refines it by seconds.
    // The store's exception is what ends both loops, and t stays at the last instant that was
    // served.
    while (true) {
        gpstk::CommonTime next = t + 60.0;
        try {
            store().getXvt(satellite, next);
        } catch (const gpstk::Exception&) {
            break;
        }
        t = next;
    }
    while (true) {
        try {
            store().getXvt(satellite, t + 1.0);
        } catch (const gpstk::Exception&) {
            break;
        }
        t += 1.0;
    }
    // The cast truncates, so adding 0.5 rounds to the nearest millisecond. The date is dropped
    // here, so t must still lie on 31 October.
    const int msOfDay = static_cast<int>(t.getSecondOfDay() * 1000.0 + 0.5);
    m_debug.str("");
    const AssistanceDataValues v = predict(satellite, msOfDay);
    // The message proves that the fallback ran; the bound on the rate below shows that it still
    // gave a plausible value.
    EXPECT_NE(m_debug.str().find(" Exception due to doppler1 calculation near end of Ephemeris validity"),
              std::string::npos);
    EXPECT_LT(std::fabs(v.getDoppler1()), 1.0);

    EXPECT_THROW(predict(satellite, 1000), gpstk::Exception);  // 00:00:01, before every ephemeris
}
