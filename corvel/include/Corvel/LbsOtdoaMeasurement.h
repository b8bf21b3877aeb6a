#pragma once
// OTDOA measurement of a position response: the reference-cell values and the neighbour
// cells' measurements. Plain value classes copied member by member (lists and texts
// deeply); the getters return copies. Not thread-safe. Members named reserved are the
// library's own and not read by the server.

#include <cstdint>
#include <string>
#include <vector>

class OtdoaError {
public:
    ~OtdoaError();

    std::int64_t reserved1 = 0;
    std::int32_t reserved2 = 0;
};

class OtdoaNeighborMeasurement {
public:
    OtdoaNeighborMeasurement() = default;
    OtdoaNeighborMeasurement(const OtdoaNeighborMeasurement&) = default;
    OtdoaNeighborMeasurement& operator=(const OtdoaNeighborMeasurement&) = default;
    ~OtdoaNeighborMeasurement();

    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t reserved1 = 0;
    std::int32_t int3 = 0;
    double real1 = 0.0;
    double real2 = 0.0;
    std::int32_t int4 = 0;
    std::int32_t int5 = 0;
    std::string text1;  // not read by the server
    std::int64_t reserved2 = 0;
    std::int64_t reserved3 = 0;
};

class OtdoaSignalMeasurementInformation {
public:
    OtdoaSignalMeasurementInformation() = default;
    OtdoaSignalMeasurementInformation(const OtdoaSignalMeasurementInformation&) = default;
    OtdoaSignalMeasurementInformation& operator=(const OtdoaSignalMeasurementInformation&) = default;
    ~OtdoaSignalMeasurementInformation();

    std::vector<OtdoaNeighborMeasurement> getOtdoaNeighborMeasurements() const;

    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    std::int32_t refValue1 = 0;
    std::int32_t refValue2 = 0;
    std::int64_t reserved3 = 0;
    std::string text1;  // not read by the server
    std::int32_t refValue3 = 0;
    std::int32_t refValue4 = 0;
    std::int64_t reserved4 = 0;
    std::int64_t reserved5 = 0;
    std::vector<OtdoaNeighborMeasurement> neighbourMeasurements;
};

class OtdoaMeasurement {
public:
    OtdoaMeasurement() = default;
    OtdoaMeasurement(const OtdoaMeasurement&) = default;
    OtdoaMeasurement& operator=(const OtdoaMeasurement&) = default;
    ~OtdoaMeasurement();

    OtdoaSignalMeasurementInformation getOtdoaSignalMeasurementInformation() const;

    OtdoaError error;
    OtdoaSignalMeasurementInformation signalMeasurementInformation;
};
