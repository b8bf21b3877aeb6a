// The members of the position response that the library defines.
#include <Corvel/LbsPositionResponse.h>

#include <cfloat>

// Marks all three position slots as not set. -DBL_MAX lies far outside any real latitude,
// longitude or altitude, so it cannot be confused with a valid 0.0.
LbsPositionResponse::LbsPositionResponse()
{
    for (int i = 0; i < 3; ++i) {
        m_latitude[i] = -DBL_MAX;
        m_longitude[i] = -DBL_MAX;
        m_altitude[i] = -DBL_MAX;
    }
    m_fixSatInfo.reserved = -1;
}

LbsPositionResponse::~LbsPositionResponse() = default;

std::uint64_t LbsPositionResponse::getUtcReferenceTime() const
{
    return m_utcReferenceTime;
}
// An index of 3 or more yields the same -DBL_MAX as an unset slot, so a caller cannot tell the two
// apart. A negative int passed here converts to a large unsigned value and takes that branch too.
double LbsPositionResponse::getLatitude(unsigned index) const
{
    return index < 3 ? m_latitude[index] : -DBL_MAX;
}
double LbsPositionResponse::getLongitude(unsigned index) const
{
    return index < 3 ? m_longitude[index] : -DBL_MAX;
}
double LbsPositionResponse::getAltitude(unsigned index) const
{
    return index < 3 ? m_altitude[index] : -DBL_MAX;
}
std::int64_t LbsPositionResponse::getResponseTime() const
{
    return m_responseTime;
}
double LbsPositionResponse::getScenStartToFixElapsedTime() const
{
    return m_scenStartToFixElapsedTime;
}
// The full list is copied on each call; keep the result in a local when reading several entries.
std::vector<GnssMeasurement> LbsPositionResponse::getGnssMeasurement() const
{
    return m_gnssMeasurements;
}
OtdoaMeasurement LbsPositionResponse::getOtdoaMeasurement() const
{
    return m_otdoaMeasurement;
}
EcidMeasurement LbsPositionResponse::getEcidMeasurement() const
{
    return m_ecidMeasurement;
}
WlanMeasurementInformation LbsPositionResponse::getWlanMeasurement() const
{
    return m_wlanMeasurement;
}
LteMeasurements LbsPositionResponse::getLteMeasurement() const
{
    return m_lteMeasurement;
}

void LbsPositionResponse::setUtcReferenceTime(std::uint64_t value)
{
    m_utcReferenceTime = value;
}

// Fills one slot with its three coordinates together, so a slot is not left half set. An index of
// 3 or more is ignored without notice, and the values themselves are not range-checked.
void LbsPositionResponse::setPosition(unsigned index, double latitude, double longitude, double altitude)
{
    if (index < 3) {
        m_latitude[index] = latitude;
        m_longitude[index] = longitude;
        m_altitude[index] = altitude;
    }
}

void LbsPositionResponse::setResponseTime(std::int64_t value)
{
    m_responseTime = value;
}
void LbsPositionResponse::setScenStartToFixElapsedTime(double value)
{
    m_scenStartToFixElapsedTime = value;
}
// Replaces the earlier list and does not append to it. The argument is taken by value and then
// moved, so a caller that passes a temporary or uses std::move avoids copying the list.
void LbsPositionResponse::setGnssMeasurement(std::vector<GnssMeasurement> value)
{
    m_gnssMeasurements = std::move(value);
}
void LbsPositionResponse::setOtdoaMeasurement(OtdoaMeasurement value)
{
    m_otdoaMeasurement = std::move(value);
}
void LbsPositionResponse::setEcidMeasurement(EcidMeasurement value)
{
    m_ecidMeasurement = std::move(value);
}
void LbsPositionResponse::setWlanMeasurement(WlanMeasurementInformation value)
{
    m_wlanMeasurement = std::move(value);
}
void LbsPositionResponse::setLteMeasurement(LteMeasurements value)
{
    m_lteMeasurement = std::move(value);
}
void LbsPositionResponse::setPositioningError(std::string value)
{
    m_positioningError = std::move(value);
}
