/*
 * Computes what a receiver at a known place would measure from the satellite states in a store.
 * Simulating one satellite is the core: it solves for the signal's flight time, then derives
 * elevation, pseudo-range and code phase. The visibility search runs that simulation over the
 * satellite numbers of a system and ranks them by elevation. The report runs it again for the
 * chosen satellites and packs the phases by system. Nothing is kept between calls except the
 * reference to the store.
 */
#include "ScenarioGenerator.hpp"

#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/SimpleTropModel.hpp>

#include <algorithm>
#include <cmath>

namespace QVZURODirizozTest {

namespace {

constexpr double kLightSpeed = 299792458.0;
constexpr double kEarthRotation = 7.2921151467e-5;  // rad/s

// Expresses an Earth-fixed position in the axes as they stand after the Earth has turned for the
// given seconds; z and the length do not change. For a flight of 0.075 s the angle is about 5.5e-6
// rad, which moves a GPS satellite by roughly 145 m.
gpstk::Triple turnedWithEarth(const gpstk::Triple& p, double seconds)
{
    const double a = kEarthRotation * seconds;
    return gpstk::Triple(std::cos(a) * p[0] + std::sin(a) * p[1], -std::sin(a) * p[0] + std::cos(a) * p[1], p[2]);
}

}  // namespace

gpstk::Position ScenarioGenerator::truthEcef(const Scenario& scenario)
{
    static const gpstk::GPSEllipsoid ellipsoid;
    return gpstk::Position(scenario.truth.getLatitude(), scenario.truth.getLongitude(), scenario.truth.getAltitude(),
                           gpstk::Position::Geodetic, &ellipsoid)
        .asECEF();
}

std::vector<gpstk::SatID> ScenarioGenerator::visibleSatellites(const Scenario& scenario,
                                                               gpstk::SatID::SatelliteSystem system,
                                                               std::size_t count) const
{
    std::vector<std::pair<double, gpstk::SatID>> found;
    for (int number = 1; number <= 63; ++number) {
        const gpstk::SatID satellite(number, system);
        if (!m_store.isPresent(satellite))
            continue;
        // A satellite can be present in the store and still have no state for this time; the
        // exception then drops that one and the search goes on.
        try {
            const SimulatedSatellite s = simulate(scenario, satellite);
            if (s.elevationDeg >= scenario.minElevationDeg)
                found.emplace_back(s.elevationDeg, satellite);
        } catch (const gpstk::Exception&) {
            // no ephemeris at the time
        }
    }
    // Compares elevation only, so the order of satellites with equal elevation is unspecified.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<gpstk::SatID> out;
    for (const auto& entry : found)
        if (count == 0 || out.size() < count)
            out.push_back(entry.second);
    // May hold fewer than count entries when not enough satellites are high enough, so callers
    // that need a fixed number must check.
    return out;
}

SimulatedSatellite ScenarioGenerator::simulate(const Scenario& scenario, const gpstk::SatID& satellite) const
{
    const gpstk::Position rx = truthEcef(scenario);
    const gpstk::Triple rxPos(rx.X(), rx.Y(), rx.Z());
    // True receive time: the receiver's clock runs ahead by its offset.
    const gpstk::CommonTime receive = scenario.time - scenario.receiverClockM / kLightSpeed;

    // A starting guess in seconds, about 22,500 km of path; the loop corrects it.
    double flight = 0.075;
    gpstk::Xvt state;
    gpstk::Triple sent;
    // The transmit time depends on the range and the range on the transmit time, so the two are
    // solved by repetition. The error shrinks by a large factor each round; the limit of 1e-13 s
    // is about 0.03 mm, and ten rounds cap the loop.
    for (int round = 0; round < 10; ++round) {
        state = m_store.getXvt(satellite, receive - flight);
        sent = turnedWithEarth(state.getPos(), flight);
        const double next = (sent - rxPos).mag() / kLightSpeed;
        const bool settled = std::fabs(next - flight) < 1e-13;
        flight = next;
        if (settled)
            break;
    }
    // Evaluated once more because flight changed after the last lookup; position and satellite
    // clock now belong to the same transmit time.
    state = m_store.getXvt(satellite, receive - flight);
    sent = turnedWithEarth(state.getPos(), flight);

    SimulatedSatellite s;
    s.satellite = satellite;
    s.geometricRangeM = (sent - rxPos).mag();
    const gpstk::Position satPos(sent, gpstk::Position::Cartesian);
    s.elevationDeg = rx.elevationGeodetic(satPos);
    // The clock terms are in seconds and c turns them into metres. A satellite clock 1 microsecond
    // ahead shortens the pseudo-range by about 300 m.
    double pr =
        s.geometricRangeM + scenario.receiverClockM - kLightSpeed * (state.getClockBias() + state.getRelativityCorr());
    if (scenario.troposphere) {
        const gpstk::SimpleTropModel trop(25.0, 980.0, 50.0);
        pr += trop.correction(s.elevationDeg);
    }
    s.pseudoRangeM = pr;
    const double ms = pr / kLightSpeed * 1000.0;
    // For 21,000,000 m, ms is about 70.0485 and the phase 0.0485; the 70 whole milliseconds are
    // lost, as in a real report.
    s.codePhaseMs = ms - std::floor(ms);
    return s;
}

QVZURODirizoz::AGNSSMeasuredResults ScenarioGenerator::report(
    const Scenario& scenario, const std::vector<gpstk::SatID>& satellites,
    const std::map<gpstk::SatID, double>& phaseOffsetsMs) const
{
    // Keeps the order of first appearance, which the map of signals loses by sorting its keys.
    std::vector<gpstk::SatID::SatelliteSystem> systems;
    std::map<gpstk::SatID::SatelliteSystem, QVZURODirizoz::PerGNSSSignalResult> signals;
    for (const gpstk::SatID& satellite : satellites) {
        if (std::find(systems.begin(), systems.end(), satellite.system) == systems.end())
            systems.push_back(satellite.system);
        const SimulatedSatellite s = simulate(scenario, satellite);
        double phase = s.codePhaseMs;
        if (const auto offset = phaseOffsetsMs.find(satellite); offset != phaseOffsetsMs.end()) {
            phase += offset->second;
            // Brings the shifted phase back into one millisecond: 0.95 + 0.1 becomes 0.05, and
            // 0.05 - 0.1 becomes 0.95.
            phase -= std::floor(phase);
        }
        QVZURODirizoz::PerGNSSSatelliteResult result;
        result.setC_N(scenario.cn0);
        result.setPhaseMs(phase);
        result.setMPError(scenario.multipath);
        result.setRMSError(scenario.rmsError);
        QVZURODirizoz::PerGNSSSignalResult& signal = signals[satellite.system];
        signal.SignalId(scenario.signalId);
        // Only the number is stored here; the system is given by the entry that will hold this
        // signal.
        signal.addSatelliteResult(QVZURODirizoz::SatID(static_cast<unsigned int>(satellite.id)), result);
    }
    QVZURODirizoz::AGNSSMeasuredResults results;
    // The stamp is the receiver's own clock reading, not the corrected receive time used in the
    // simulation.
    results.setObsTime(scenario.time);
    // Keys must run from 1 without gaps, because collectSatelliteResults asks for 1..N. An empty
    // satellite list gives a report with a time and no entries.
    int key = 1;
    for (const auto system : systems) {
        QVZURODirizoz::PerGNSSSystemResult entry;
        entry.set_gnss_system(system);
        entry.addSignalResult(1, signals[system]);
        results.addGnssResult(key++, entry);
    }
    return results;
}

}  // namespace QVZURODirizozTest
