#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>

#include <gpstk/GPSWeekSecond.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace QVZURODirizoz {

const double AGNSSMeasuredResults::TOD_MIN_SEC = 0.0;
const double AGNSSMeasuredResults::TOD_MAX_SEC = 3.6e6 - DBL_EPSILON;
const double AGNSSMeasuredResults::TOW_MIN_SEC = 0.0;
const double AGNSSMeasuredResults::TOW_MAX_SEC = 1.44e7 - DBL_EPSILON;
const double AGPSMeasuredResults::TOW_MIN_SEC = 0.0;
const double AGPSMeasuredResults::TOW_MAX_SEC = 1.44e7 - DBL_EPSILON;
const double AGPSMeasuredResults::PerSatelliteResult::MIN_CODEPHASE = 0.0;
const double AGPSMeasuredResults::PerSatelliteResult::MAX_CODEPHASE = 1023 - DBL_EPSILON;

namespace {

[[noreturn]] void outOfRange(const char* what, double value, double max)
{
    std::ostringstream text;
    text << "Value Out Of Range: The " << what << " '" << value << "' is outside the valid range [" << 0 << ";" << max
         << "]";
    throw std::runtime_error(text.str());
}

// The instant whose millisecond within a period (counted from the reference's midnight)
// is `ms`, nearest to the reference.
gpstk::CommonTime nearestInPeriod(double ms, const gpstk::CommonTime& reference, std::int32_t periodMs)
{
    const std::int32_t refMs = static_cast<std::int32_t>(reference.getSecondOfDay() * 1000.0);
    const double period = periodMs;
    const double frac = ms / period;
    const double refFrac = static_cast<double>(refMs % periodMs) / period;
    std::int32_t roll = 0;
    if (refFrac > frac && refFrac - frac > 0.5)
        roll = 1;
    if (frac > refFrac && frac - refFrac > 0.5)
        roll = -1;
    const std::int32_t periodStart = (refMs / periodMs + roll) * periodMs;

    gpstk::CommonTime result;
    result.addDays(static_cast<long>(reference.getDays()));
    result.addMilliseconds(periodStart);
    result.addMilliseconds(static_cast<long>(ms));
    result.setTimeSystem(reference.getTimeSystem());
    return result;
}

}  // namespace

void AGNSSMeasuredResults::setTOD(double tod, const gpstk::CommonTime& reference)
{
    if (!(tod >= 0.0 && tod <= TOD_MAX_SEC))
        outOfRange("GPS TOD", tod, TOD_MAX_SEC);
    gpstk::CommonTime result;
    result.addDays(static_cast<long>(reference.getDays()));
    // 64-bit product: the millisecond count of the whole range does not fit 32 bits.
    result.addMilliseconds(static_cast<long>(std::trunc(tod)) * 1000L);
    result.setTimeSystem(reference.getTimeSystem());
    m_obsTime = result;
}

void AGNSSMeasuredResults::setTOD_22b(double tod, const gpstk::CommonTime& reference)
{
    if (!(tod >= 0.0 && tod <= TOD_MAX_SEC))
        outOfRange("TOD", tod, TOD_MAX_SEC);
    m_obsTime = nearestInPeriod(tod, reference, 3600000);
}

void AGNSSMeasuredResults::setTOW_24b(double tow, const gpstk::CommonTime& reference)
{
    if (!(tow >= 0.0 && tow <= TOW_MAX_SEC))
        outOfRange("GPS TOW", tow, TOW_MAX_SEC);
    m_obsTime = nearestInPeriod(tow, reference, 14400000);
}

void AGNSSMeasuredResults::addGnssResult(int key, const PerGNSSSystemResult& result)
{
    m_gnssResults[key] = result;
}

void AGNSSMeasuredResults::addGnssResult(int key, PerGNSSSystemResult&& result)
{
    m_gnssResults[key] = std::move(result);
}

PerGNSSSystemResult AGNSSMeasuredResults::getGnssResult(int key) const
{
    const auto found = m_gnssResults.find(key);
    if (found == m_gnssResults.end())
        throw std::runtime_error("AGNSSMeasuredResults::getGnssResult: Cannot find any result for gnss ID " +
                                 std::to_string(key));
    return found->second;
}

void AGNSSMeasuredResults::clear()
{
    m_obsTime.reset();
    m_gnssResults.clear();
}

std::ostream& operator<<(std::ostream& os, const AGNSSMeasuredResults& results)
{
    const PerGNSSSignalResult signal = results.getGnssResult(1).getSignalResult(1);
    os << "AGNSS Measured Results at GNSS TOD " << results.getTOD() << ":" << std::endl;
    for (const auto& [satId, result] : signal.getAllResults())
        os << "Satellite #" << satId << ": " << result;
    return os;
}

void AGPSMeasuredResults::PerSatelliteResult::setPhase(double chips)
{
    if (!(chips >= 0.0 && chips <= MAX_CODEPHASE)) {
        std::ostringstream text;
        text << "AGPSMeasureResults::PerSatelliteResult::setPhase: The GPS code phase '" << chips
             << "' is outside the valid range [" << MIN_CODEPHASE << ";" << MAX_CODEPHASE << "] and cannot be set";
        throw std::runtime_error(text.str());
    }
    m_codePhaseMs = chips / 1023.0;
}

bool AGPSMeasuredResults::PerSatelliteResult::isValid() const
{
    return m_cn0 >= 0.0 && m_cn0 <= MAX_CODEPHASE && m_mpError >= MPERROR_NOT_MEASURED && m_mpError <= MPERROR_HIGH &&
           m_rmsError >= RMSERROR_MIN && m_rmsError <= RMSERROR_MAX;
}

void AGPSMeasuredResults::addSatelliteResult(const SatID& satId, const PerSatelliteResult& result)
{
    if (m_gnssResults.empty())
        m_gnssResults[1] = PerGNSSSystemResult();
    if (getGnssResult(1).getAllResults().empty()) {
        PerGNSSSystemResult system = getGnssResult(1);
        system.addSignalResult(1, PerGNSSSignalResult());
        m_gnssResults[1] = system;
    }
    PerGNSSSystemResult system = getGnssResult(1);
    PerGNSSSignalResult signal = system.getSignalResult(1);
    signal.addSatelliteResult(satId, result);
    system.addSignalResult(1, signal);
    system.set_gnss_system(gpstk::SatID::systemGPS);
    m_gnssResults[1] = system;
}

AGPSMeasuredResults::PerSatelliteResult AGPSMeasuredResults::getSatelliteResult(const SatID& satId) const
{
    return PerSatelliteResult(getGnssResult(1).getSignalResult(1).getSatelliteResult(satId));
}

const PerGNSSSignalResult::SatelliteMap& AGPSMeasuredResults::getAllResults() const
{
    getGnssResult(1).getSignalResult(1);  // throws the texts of the missing keys
    return m_gnssResults.at(1).getAllResults().at(1).getAllResults();
}

void AGPSMeasuredResults::setTOW(double tow, const gpstk::CommonTime& reference)
{
    if (!(tow >= 0.0 && tow <= TOW_MAX_SEC))
        outOfRange("GPS TOW", tow, TOW_MAX_SEC);
    gpstk::GPSWeekSecond week(reference);
    week.setSOW(tow);
    gpstk::CommonTime result = week.convertToCommonTime();
    result.setTimeSystem(gpstk::TimeSystem::GPS);
    m_obsTime = result;
}

double AGPSMeasuredResults::getTOW() const
{
    return gpstk::GPSWeekSecond(m_obsTime).getSOW();
}

}  // namespace QVZURODirizoz
