#pragma once
// Test scenarios for the position fix: forward-simulates what a device at a known position
// reports (code phases, multipath and RMS-error codes, time stamp) from broadcast ephemerides.
//
// The model matches what a receiver measures: the signal leaves the satellite at its
// transmit time (found by iterating the light time, satellite turned with the Earth during
// the flight) and arrives at the true receive time; the pseudo-range is
//     geometric range + receiver clock - c * (satellite clock + relativity) + troposphere,
// the troposphere of the two-layer model at 25 degC, 980 hPa, 50 % (what the fix removes),
// and the reported code phase is that pseudo-range in milliseconds modulo 1 ms, plus any
// offset a test asks for. There is no ionosphere and no noise.
//
// Usage:
//   gpstk::Rinex3EphemerisStore store; store.loadFile(path);
//   ScenarioGenerator gen(store);
//   Scenario s; s.truth = ...; s.time = ...;
//   auto sats = gen.visibleSatellites(s, gpstk::SatID::systemGPS, 6);
//   QVZURODirizoz::AGNSSMeasuredResults report = gen.report(s, sats);

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>
#include <QVZURODirizoz/Position.hpp>

#include <gpstk/CommonTime.hpp>
#include <gpstk/Position.hpp>
#include <gpstk/SatID.hpp>
#include <gpstk/XvtStore.hpp>

#include <map>
#include <vector>

namespace QVZURODirizozTest {

struct Scenario {
    QVZURODirizoz::Position truth;  // device: latitude, longitude (deg), height (m)
    gpstk::CommonTime time;         // observation time on the receiver's clock
    double receiverClockM = 0.0;    // receiver clock offset, metres
    bool troposphere = true;
    double minElevationDeg = 10.0;  // for visibleSatellites
    // Per-satellite reporting fields.
    double cn0 = 45.0;
    QVZURODirizoz::t_MPError multipath = QVZURODirizoz::MPERROR_LOW;
    QVZURODirizoz::t_RMSError rmsError = static_cast<QVZURODirizoz::t_RMSError>(10);
    int signalId = 1;
};

struct SimulatedSatellite {
    gpstk::SatID satellite;
    double elevationDeg = 0.0;     // geodetic, seen from the truth
    double geometricRangeM = 0.0;  // to the Earth-turned transmit position
    double pseudoRangeM = 0.0;
    double codePhaseMs = 0.0;  // pseudo-range modulo 1 ms
};

class ScenarioGenerator {
public:
    // The store must outlive the generator.
    explicit ScenarioGenerator(const gpstk::XvtStore<gpstk::SatID>& store) : m_store(store) {}

    // ECEF of the truth.
    static gpstk::Position truthEcef(const Scenario& scenario);

    // Up to `count` satellites of the system with ephemerides at the time and at least the
    // minimum elevation, highest first (count 0: all).
    std::vector<gpstk::SatID> visibleSatellites(const Scenario& scenario, gpstk::SatID::SatelliteSystem system,
                                                std::size_t count = 0) const;

    // Throws gpstk::Exception when the store has no state for the satellite.
    SimulatedSatellite simulate(const Scenario& scenario, const gpstk::SatID& satellite) const;

    // The device's report: one GNSS entry per system (keys 1, 2, ... in order of first
    // appearance), signal key 1 with the scenario's signal id, the observation time set.
    // `phaseOffsetsMs` adds a code-phase error to chosen satellites.
    QVZURODirizoz::AGNSSMeasuredResults report(const Scenario& scenario, const std::vector<gpstk::SatID>& satellites,
                                               const std::map<gpstk::SatID, double>& phaseOffsetsMs = {}) const;

private:
    const gpstk::XvtStore<gpstk::SatID>& m_store;
};

}  // namespace QVZURODirizozTest
