#pragma once
// E-CID measurement of a position response: the measured results of the serving cell and
// its neighbours. Plain value classes copied member by member (the list deeply); the
// getter returns a copy. Not thread-safe. Members named reserved are the library's own and
// not read by the server.

#include <cstdint>
#include <vector>

class EcidError {
public:
    ~EcidError();

    std::int64_t reserved1 = 0;
    std::int32_t reserved2 = 0;
};

class EcidMeasuredResult {
public:
    ~EcidMeasuredResult();

    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    std::int64_t reserved1 = 0;
    double real1 = 0.0;
    double real2 = 0.0;
    double real3 = 0.0;
    double real4 = 0.0;
    std::int32_t int5 = 0;
    double real5 = 0.0;
    double real6 = 0.0;
    std::int32_t reserved2[3] = {};
    bool servingCell = false;  // the serving cell's result
};

class EcidSignalMeasurementInformation {
public:
    EcidSignalMeasurementInformation() = default;
    EcidSignalMeasurementInformation(const EcidSignalMeasurementInformation&) = default;
    EcidSignalMeasurementInformation& operator=(const EcidSignalMeasurementInformation&) = default;

    std::vector<EcidMeasuredResult> getMeasuredResultsList() const;

    std::vector<EcidMeasuredResult> measuredResults;
};

class EcidMeasurement {
public:
    EcidMeasurement() = default;
    EcidMeasurement(const EcidMeasurement&) = default;
    EcidMeasurement& operator=(const EcidMeasurement&) = default;
    ~EcidMeasurement();

    EcidSignalMeasurementInformation signalMeasurementInformation;
    EcidError error;
};
