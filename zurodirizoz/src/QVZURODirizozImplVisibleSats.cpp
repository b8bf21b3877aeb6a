// Reference times from MJD and millisecond of day, and the satellites above the horizon.

#include "QVZURODirizozImpl.hpp"
#include "ToolkitSystem.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/MJD.hpp>

#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace QVZURODirizoz {

namespace {

// Highest satellite number looked at: the largest number a handler SatID holds, which
// covers the numbering of every constellation.
constexpr int kHighestSatelliteNumber = 64;

}  // namespace

gpstk::CommonTime QVZURODirizozImpl::convertAGNSSTime2GPSTKTime(int mjd, int msOfDay, TIMESYS timeSystem) const
{
    if (mjd == -1)
        fail(
            "QVZURODirizozImpl::convertAGNSSTime2GPSTKTime: Invalid p_ref_mjday, please use funcitons which define "
            "explicit mjday");
    gpstk::TimeSystem system;
    switch (timeSystem) {
    case TIMESYS_GPS: system = gpstk::TimeSystem::GPS; break;
    case TIMESYS_GLONASS: system = gpstk::TimeSystem::GLO; break;
    case TIMESYS_GALILEO: system = gpstk::TimeSystem::GAL; break;
    case TIMESYS_BEIDOU: system = gpstk::TimeSystem::BDT; break;
    case TIMESYS_UTC: system = gpstk::TimeSystem::UTC; break;
    default: return gpstk::CommonTime();
    }
    // The day through its MJD, then the milliseconds added exactly (a fractional MJD would
    // round them); a value beyond one day moves into the following days.
    gpstk::CommonTime time = gpstk::MJD(static_cast<long double>(mjd)).convertToCommonTime();
    time.addMilliseconds(msOfDay);
    time.setTimeSystem(system);
    return time;
}

void QVZURODirizozImpl::getVisibleSats(GNSS gnss, int mjd, int msOfDay, TIMESYS timeSystem, const Position& position,
                                       int** list, int& count) const
{
    CLogger* logger = CLogger::getInstance();
    logger->getDebug() << "In getVisibleSats: p_gnss: " << static_cast<int>(gnss) << "; p_ref_mjday: " << mjd
                       << "; p_ref_msod:" << msOfDay << ";p_timesys: " << static_cast<int>(timeSystem)
                       << "; p_referencePosition: " << position << std::endl;

    static const gpstk::GPSEllipsoid ellipsoid;
    const gpstk::Position receiver(position.getLatitude(), position.getLongitude(), position.getAltitude(),
                                   gpstk::Position::Geodetic, &ellipsoid);
    const gpstk::SatID::SatelliteSystem system = toolkitSystem(gnss);
    const gpstk::CommonTime time = convertAGNSSTime2GPSTKTime(mjd, msOfDay, timeSystem);

    std::vector<std::pair<int, int>> visible;  // number, rounded elevation
    for (int number = 0; number <= kHighestSatelliteNumber; ++number) {
        const gpstk::SatID satellite(number, system);
        if (!m_rinEphemeris->isPresent(satellite))
            continue;
        try {
            const gpstk::Position where(m_rinEphemeris->getXvt(satellite, time));
            const double elevation = receiver.elevation(where);
            if (elevation > 0.0)
                visible.emplace_back(number, static_cast<int>(elevation + 0.5));
        } catch (const gpstk::Exception&) {
            std::ostringstream text;
            text << "QVZURODirizozImpl::getVisibleSats: No entry in Rinex file for this SVID: " << satellite
                 << " at this time: " << time << "\n";
            logger->getNormal() << "ERROR: " << text.str() << std::endl;
        }
    }

    const int n = static_cast<int>(visible.size());
    int* out = new int[static_cast<std::size_t>(n)];
    // Highest rounded elevation first; the lower number wins a tie.
    for (int i = 0; i < n; ++i) {
        int best = -1;
        int bestElevation = -1;
        for (int k = 0; k < n; ++k)
            if (visible[k].second > bestElevation) {
                best = k;
                bestElevation = visible[k].second;
            }
        out[i] = visible[best].first;
        visible[best].second = -1;
    }
    *list = out;
    count = n;
}

}  // namespace QVZURODirizoz
