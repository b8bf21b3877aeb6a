// Helpers of the pseudo-range preparation: millisecond ambiguity, code-phase distance,
// signed-median offset, collection of the observations and the kick-out test.

#include "FixTestSupport.hpp"

#include <gpstk/GPSEllipsoid.hpp>

#include <cmath>
#include <stdexcept>

using namespace QVZURODirizoz;
using namespace QVZURODirizozTest;

TEST(PseudorangeHelpers, MillisecondAmbiguityFollowsThePredictedFraction)
{
    // The edge cases use 0.25 and 0.75 because binary doubles hold them exactly, so the
    // differences are exactly +0.5 and -0.5. Decimal values such as 0.9 and 0.4 could land on
    // either side of the limit through rounding.
    const struct {
        std::int64_t whole;
        double fraction, predicted, expected;
    } cases[] = {
        {70, 0.9, 0.2, 69.9},    {70, 0.1, 0.8, 71.1},   {70, 0.75, 0.25, 69.75},  // a difference of exactly +0.5 wraps
        {70, 0.25, 0.75, 70.25},                                                   // exactly -0.5 does not
        {70, 0.4, 0.3, 70.4},    {70, -0.1, 0.05, 69.9},                           // compensated phases may be negative
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QVZURODirizozImpl::resolveMillisecondAmbiguity(c.whole, c.fraction, c.predicted), c.expected)
            << c.fraction << " " << c.predicted;
}

// The sign of the input plays no part and the result stays within 0 to 0.5: 0.8 is 0.2 below 1,
// and -0.8 is 0.2 above -1.
TEST(PseudorangeHelpers, CodePhaseDistanceToTheNearestWholeMillisecond)
{
    const struct {
        double x, expected;
    } cases[] = {{0.3, 0.3}, {0.8, 0.2}, {-0.3, 0.3}, {-0.8, 0.2}, {1.25, 0.25}, {0.0, 0.0}, {0.5, 0.5}};
    // A tolerance is needed because a value such as 1 - 0.8 is not exactly 0.2 in binary.
    for (const auto& c : cases)
        EXPECT_NEAR(QVZURODirizozImpl::codePhaseDistance(c.x), c.expected, 1e-12) << c.x;
}

TEST(PseudorangeHelpers, SignedMedianOffsetRemovesTheCommonShift)
{
    // The results are not wrapped back into 0..1: in the boundary case 0.05 - 0.1 stays -0.05.
    // That is why resolveMillisecondAmbiguity has to accept negative fractions. In the
    // four-satellite case the offsets are 0.01 to 0.04 and 0.03 is subtracted from each phase.
    const struct {
        const char* name;
        std::vector<double> predicted, measured, expected;
    } cases[] = {
        {"measured above predicted", {70.10, 71.20, 68.30}, {0.15, 0.25, 0.35}, {0.10, 0.20, 0.30}},
        {"measured below predicted", {70.10, 71.20, 68.30}, {0.05, 0.15, 0.25}, {0.10, 0.20, 0.30}},
        // Shift across the millisecond boundary: 0.95 + 0.1 wraps to 0.05.
        {"across the boundary", {70.95, 71.50, 68.30}, {0.05, 0.60, 0.40}, {-0.05, 0.50, 0.30}},
        // Four satellites: the upper median (third smallest distance, 0.03) is taken.
        {"upper median", {1.10, 1.20, 1.30, 1.40}, {0.11, 0.22, 0.33, 0.44}, {0.08, 0.19, 0.30, 0.41}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = QVZURODirizozImpl::compensateMedianOffset(c.predicted, c.measured);
        // Stops this test when the sizes differ, since the loop below would otherwise index past
        // the end of the expected values. The empty case passes here and skips the loop.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-12) << i;
    }
}

class CollectTest : public FixTest {};

namespace {

// A GPS system report of two signals and a Galileo one of one signal.
struct TwoSystems {
    PerGNSSSystemResult gps, galileo;
};

// The signal keys 1 and 2 only give the place within a system and are separate from the SignalId
// carried by each signal. The GPS signal passed second is thus the last one.
TwoSystems twoSystems(const PerGNSSSignalResult& gpsFirst, const PerGNSSSignalResult& gpsSecond,
                      const PerGNSSSignalResult& galileoSignal)
{
    TwoSystems s;
    s.gps.set_gnss_system(gpstk::SatID::systemGPS);
    s.gps.addSignalResult(1, gpsFirst);
    s.gps.addSignalResult(2, gpsSecond);
    s.galileo.set_gnss_system(gpstk::SatID::systemGalileo);
    s.galileo.addSignalResult(1, galileoSignal);
    return s;
}

// The report with the two systems under keys first and first + 1.
AGNSSMeasuredResults reportOf(const TwoSystems& s, int first = 1)
{
    AGNSSMeasuredResults results;
    results.addGnssResult(first, s.gps);
    results.addGnssResult(first + 1, s.galileo);
    return results;
}

}  // namespace

// Satellite number 12 appears in both systems and must stay two entries, since the key includes
// the system. Within GPS the signal under key 2 replaces the one under key 1, so signal id 5 is
// kept.
TEST_F(CollectTest, ObservationsKeyedBySystemKeepTheLastSignal)
{
    PerGNSSSatelliteResult r;
    r.setPhaseMs(0.5);
    r.setRMSError(static_cast<t_RMSError>(0));
    r.setMPError(MPERROR_LOW);
    PerGNSSSignalResult l1, l5;
    l1.SignalId(1);
    l5.SignalId(5);
    l1.addSatelliteResult(SatID(12), r);
    l5.addSatelliteResult(SatID(12), r);
    const TwoSystems systems = twoSystems(l1, l5, l1);
    const AGNSSMeasuredResults results = reportOf(systems);
    const auto observations = m_worker->collectSatelliteResults(results);
    ASSERT_EQ(observations.size(), 2u);
    EXPECT_EQ(observations.at(gpstk::SatID(12, gpstk::SatID::systemGPS)).signalId, 5);
    EXPECT_EQ(observations.at(gpstk::SatID(12, gpstk::SatID::systemGalileo)).signalId, 1);

    // Keys are taken as 1..N: keys 0 and 1 ask for a key 2 that is missing.
    const AGNSSMeasuredResults misnumbered = reportOf(systems, 0);
    try {
        // Key 1 is found here, as the Galileo entry, and the lookup of key 2 throws. The failure
        // line after the call is reached only if nothing was thrown.
        m_worker->collectSatelliteResults(misnumbered);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "AGNSSMeasuredResults::getGnssResult: Cannot find any result for gnss ID 2");
    }
}

// A satellite's measurement found in place is the one the collection keeps for its key: the
// last signal's, in its own system; none for a satellite or system the report lacks.
TEST_F(CollectTest, MeasurementFoundInPlaceIsTheCollectedOne)
{
    // Every measurement gets its own RMS code, so comparing the code alone shows which entry was
    // picked.
    const auto result = [](int rmsCode) {
        PerGNSSSatelliteResult r;
        r.setPhaseMs(0.5);
        r.setRMSError(static_cast<t_RMSError>(rmsCode));
        r.setMPError(MPERROR_LOW);
        return r;
    };
    PerGNSSSignalResult l1, l5, e1;
    l1.SignalId(1);
    l5.SignalId(5);
    e1.SignalId(1);
    // GPS 12 is given code 3 here and code 20 in the second signal, so the later one must win. GPS
    // 7 is in the first signal only and must still be collected.
    l1.addSatelliteResult(SatID(12), result(3));
    l1.addSatelliteResult(SatID(7), result(9));
    l5.addSatelliteResult(SatID(12), result(20));
    e1.addSatelliteResult(SatID(12), result(40));
    e1.addSatelliteResult(SatID(30), result(50));
    const AGNSSMeasuredResults results = reportOf(twoSystems(l1, l5, e1));

    const auto collected = m_worker->collectSatelliteResults(results);
    // The four keys are GPS 7, GPS 12, Galileo 12 and Galileo 30; the two GPS 12 measurements
    // collapse into one.
    ASSERT_EQ(collected.size(), 4u);
    for (const auto& [satellite, observation] : collected) {
        SCOPED_TRACE(testing::Message() << satellite);
        const PerGNSSSatelliteResult* found = QVZURODirizozImpl::findSatelliteResult(results, satellite);
        // Must be a fatal check, because the pointer is dereferenced next.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getRMSError(), observation.result.getRMSError());
    }
    EXPECT_EQ(QVZURODirizozImpl::findSatelliteResult(results, gpstk::SatID(12, gpstk::SatID::systemGPS))->getRMSError(),
              20);
    // Number 30 exists only in Galileo and number 7 only in GPS, so a lookup by number alone would
    // wrongly find them. The report has no BeiDou entry at all.
    for (const gpstk::SatID& absent :
         {gpstk::SatID(30, gpstk::SatID::systemGPS), gpstk::SatID(7, gpstk::SatID::systemGalileo),
          gpstk::SatID(12, gpstk::SatID::systemBeiDou)})
        EXPECT_EQ(QVZURODirizozImpl::findSatelliteResult(results, absent), nullptr) << absent;
}

// A weight is one over sigma squared: 0.5 m gives 1 / 0.25 = 4, and 120 m gives 1 / 14400.
TEST_F(CollectTest, WeightsFollowTheRmsErrorCodes)
{
    m_worker->setReferencePosition(m_scenario.truth);
    ScenarioGenerator generator(store());
    const auto sats = generator.visibleSatellites(m_scenario, gpstk::SatID::systemGPS, 4);
    AGNSSMeasuredResults results = generator.report(m_scenario, sats);
    // Codes 0 and 63 on two satellites: sigma 0.5 m and 120 m.
    PerGNSSSystemResult system = results.getGnssResult(1);
    // The system and signal are edited as local copies, so each level has to be stored again under
    // its old key, innermost first. Without the last step the report would keep the generator's
    // codes.
    PerGNSSSignalResult signal = system.getSignalResult(1);
    auto first = signal.getAllResults().begin();
    PerGNSSSatelliteResult best = first->second, worst = std::next(first)->second;
    best.setRMSError(static_cast<t_RMSError>(0));
    worst.setRMSError(static_cast<t_RMSError>(63));
    signal.addSatelliteResult(first->first, best);
    signal.addSatelliteResult(std::next(first)->first, worst);
    system.addSignalResult(1, signal);
    results.addGnssResult(1, system);

    static const gpstk::GPSEllipsoid ellipsoid;
    const gpstk::Position reference(45.0, 10.0, 300.0, gpstk::Position::Geodetic, &ellipsoid);
    gpstk::satTypeValueMap observations;
    // Satellites and weights are filled in parallel: weights[i] belongs to satellites[i].
    std::vector<gpstk::SatID> satellites;
    std::vector<double> weights;
    m_worker->convertMeasuredResults2satTypeValueMap(results, observations, m_scenario.time, reference, &store(), true,
                                                     &satellites, nullptr, &weights);
    ASSERT_EQ(weights.size(), 4u);
    // Satellites run in toolkit order (ascending); the map above ran from the highest.
    EXPECT_DOUBLE_EQ(weights[3], 4.0);
    // The satellite with the second-highest number, changed to code 63 above.
    EXPECT_DOUBLE_EQ(weights[2], 1.0 / (120.0 * 120.0));
    // Full pseudo-ranges up to one common offset (the median of the troposphere, taken
    // for receiver clock), which the solver's clock term absorbs.
    const double common = observations.getValue(satellites[0], gpstk::TypeID::C1) -
                          generator.simulate(m_scenario, satellites[0]).pseudoRangeM;
    // A millisecond of ambiguity is about 299.8 km, so this bound also catches a wrong whole
    // millisecond shared by all satellites, which the comparison in the loop could not show.
    EXPECT_LT(std::fabs(common), 30.0);
    for (const gpstk::SatID& s : satellites) {
        const double pr = observations.getValue(s, gpstk::TypeID::C1);
        // The offset must agree between satellites to a millimetre, since a difference between
        // them would not be absorbed by the clock term.
        EXPECT_NEAR(pr - generator.simulate(m_scenario, s).pseudoRangeM, common, 1e-3);
    }
}

TEST_F(CollectTest, KickOutThresholdIsInclusive)
{
    m_worker->setReferencePosition(m_scenario.truth);
    // at(0) throws if no satellite is visible, so the test cannot go on with an invalid one.
    const gpstk::SatID satellite =
        ScenarioGenerator(store()).visibleSatellites(m_scenario, gpstk::SatID::systemGPS, 1).at(0);
    const double assisted = m_worker->getAcquisitionAssistanceCodePhase(m_scenario.time, satellite);
    const double compensated = assisted + 0.01;
    // The distance is computed the way a threshold comparison would see it. Adding 0.01 and
    // subtracting again need not give exactly 0.01, and a literal limit could then fail the
    // inclusive case through rounding.
    const double distance = QVZURODirizozImpl::codePhaseDistance(compensated - assisted);
    EXPECT_TRUE(m_worker->checkAgainstAcquisitionAssistance(m_scenario.time, satellite, compensated, distance));
    // Has to be checked before the rejecting call below, which writes this message.
    EXPECT_EQ(m_normal.str().find("Kickin' out"), std::string::npos);
    // The same phase with a limit smaller by 1e-6 ms must be refused, which pins the boundary from
    // the other side.
    EXPECT_FALSE(m_worker->checkAgainstAcquisitionAssistance(m_scenario.time, satellite, compensated, distance - 1e-6));
    EXPECT_NE(m_normal.str().find("Kickin' out Sat[" + std::to_string(satellite.id) + "]"), std::string::npos);
}
