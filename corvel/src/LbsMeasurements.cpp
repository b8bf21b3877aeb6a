// The list getters and destructors of the measurement classes that the library defines.
#include <Corvel/LbsEcidMeasurement.h>
#include <Corvel/LbsGnssMeasurement.h>
#include <Corvel/LbsOtdoaMeasurement.h>
#include <Corvel/LbsRadioMeasurements.h>

// Defaulted here and not in the headers, so users of these classes link against these definitions.
// No extra cleanup runs: the members just destroy themselves.
SatelliteMeasurement::~SatelliteMeasurement() = default;
SignalMeasurement::~SignalMeasurement() = default;
GnssMeasurement::~GnssMeasurement() = default;

// Returns a copy, so the caller may change or keep it without touching the measurement. Call it
// once and hold the result: begin() and end() taken from two calls belong to two different
// vectors.
std::vector<SatelliteMeasurement> SignalMeasurement::getSatelliteMeasurement() const
{
    return satelliteMeasurements;
}

std::vector<SignalMeasurement> GnssMeasurement::getSignalMeasurement() const
{
    return signalMeasurements;
}

OtdoaError::~OtdoaError() = default;
OtdoaNeighborMeasurement::~OtdoaNeighborMeasurement() = default;
OtdoaSignalMeasurementInformation::~OtdoaSignalMeasurementInformation() = default;
OtdoaMeasurement::~OtdoaMeasurement() = default;

std::vector<OtdoaNeighborMeasurement> OtdoaSignalMeasurementInformation::getOtdoaNeighborMeasurements() const
{
    return neighbourMeasurements;
}

// Copies the whole structure with its neighbour list; chaining getOtdoaNeighborMeasurements() onto
// it copies that list a second time.
OtdoaSignalMeasurementInformation OtdoaMeasurement::getOtdoaSignalMeasurementInformation() const
{
    return signalMeasurementInformation;
}

EcidError::~EcidError() = default;
EcidMeasuredResult::~EcidMeasuredResult() = default;
EcidMeasurement::~EcidMeasurement() = default;

std::vector<EcidMeasuredResult> EcidSignalMeasurementInformation::getMeasuredResultsList() const
{
    return measuredResults;
}

wlanElement::~wlanElement() = default;
WlanMeasurementInformation::~WlanMeasurementInformation() = default;
BluetoothInformation::~BluetoothInformation() = default;

// This and the three list getters below also hand out copies; with nothing measured the result is
// an empty vector, so no separate check is needed before looping.
std::vector<wlanElement> WlanMeasurementInformation::getWlanMeasurements() const
{
    return wlanElements;
}
std::vector<lteMeasurement> LteMeasurements::getLteMeasurements() const
{
    return lteMeasurements;
}
std::vector<wcdmaMeasurement> WcdmaMeasurements::getWcdmaMeasurements() const
{
    return wcdmaMeasurements;
}
std::vector<bluetoothElement> BluetoothInformation::getBtMeasurements() const
{
    return btElements;
}
