#pragma once
// GNSS measurements of a position response: per measurement a list of signals, per signal
// a list of satellites. Plain value classes copied member by member (lists deeply); the
// list getters return copies. Not thread-safe. Members named reserved are the library's own
// and not read by the server.

#include <Corvel/LbsCommon.h>

#include <cstdint>
#include <vector>

class SatelliteMeasurement {
public:
    ~SatelliteMeasurement();

    LbsCommon::Gnss_ID gnssId = LbsCommon::GPS;
    std::int32_t satelliteId = 0;
    std::int64_t reserved1 = 0;
    double value = 0.0;  // the simulated device reports the pseudo-range in metres
    double reserved2[4] = {};
};

class SignalMeasurement {
public:
    SignalMeasurement() = default;
    SignalMeasurement(const SignalMeasurement&) = default;
    SignalMeasurement& operator=(const SignalMeasurement&) = default;
    ~SignalMeasurement();

    std::vector<SatelliteMeasurement> getSatelliteMeasurement() const;

    std::int64_t signalId = 0;  // the server reads the low 32 bits
    std::vector<SatelliteMeasurement> satelliteMeasurements;
};

class GnssMeasurement {
public:
    GnssMeasurement() = default;
    GnssMeasurement(const GnssMeasurement&) = default;
    GnssMeasurement& operator=(const GnssMeasurement&) = default;
    ~GnssMeasurement();

    std::vector<SignalMeasurement> getSignalMeasurement() const;

    std::int32_t int1 = 0;  // not read by the server
    std::vector<SignalMeasurement> signalMeasurements;
};
