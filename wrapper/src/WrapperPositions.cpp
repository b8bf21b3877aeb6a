// Positions on the C interface: record conversions, the reference position, the way-point
// track, random test positions and distances.

#include <Wrapper.hpp>

#include "Geodesy.hpp"

#include <QVZURODirizoz/GPSTOW.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

[[noreturn]] void refuseNotReady(std::ostream& normalLog, const char* tag)
{
    const std::string line = std::string(tag) + " ZAZARuriver Not Initialized!";
    normalLog << line << std::endl;
    throw std::runtime_error(line);
}

geodesy::Point toPoint(const _POSITION* record)
{
    const QVZURODirizoz::Position p = Wrapper::transformToPositionClass(record);
    return geodesy::makePoint(p.getLatitude(), p.getLongitude(), p.getAltitude());
}

// An angle with the seconds of its degree-minute-second form cut to whole thousandths.
double cutSeconds(double degrees)
{
    const double sign = degrees < 0.0 ? -1.0 : 1.0;
    const double magnitude = std::fabs(degrees);
    const double whole = std::trunc(magnitude);
    const double minutesExact = 60.0 * (magnitude - whole);
    const double minutes = std::trunc(minutesExact);
    const double seconds = std::trunc(60.0 * (minutesExact - minutes) * 1000.0) / 1000.0;
    return sign * (whole + (minutes * 60.0 + seconds) / 3600.0);
}

} // namespace

QVZURODirizoz::Position Wrapper::transformToPositionClass(const _POSITION* position)
{
    const double latitude = position->latitudeSign == 0 ? -position->latitude : position->latitude;
    const double altitude = position->altitudeSign == 0 ? -position->altitude : position->altitude;
    return QVZURODirizoz::Position(latitude, position->longitude, altitude, -1.0);
}

void Wrapper::transformToPOSITIONStruct(const QVZURODirizoz::Position& position, _POSITION* out)
{
    const double latitude = position.getLatitude();
    if (latitude < 0) {
        out->latitudeSign = 0;
        out->latitude = -latitude;
    } else {
        out->latitudeSign = 1;
        out->latitude = latitude;
    }
    const double longitude = position.getLongitude();
    out->longitude = longitude <= 180.0 ? longitude : longitude - 360.0;
    const double altitude = position.getAltitude();
    if (altitude < 0) {
        out->altitudeSign = 0;
        out->altitude = -altitude;
    } else {
        out->altitudeSign = 1;
        out->altitude = altitude;
    }
    out->uncertainty = position.isRSSAvailable() ? position.getRSS() : -1.0;
}

void Wrapper::SetReferencePosition(unsigned id, const _POSITION* position)
{
    QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, false);
    if (!handler)
        refuseNotReady(m_normalLogFile, "[Wrapper::SetReferencePosition]");
    handler->setReferencePosition(transformToPositionClass(position));
    m_debugLogFile << "[Wrapper::SetReferencePosition] done." << std::endl;
}

void Wrapper::GetReferencePosition(unsigned id, _POSITION* position)
{
    QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, false);
    if (!handler)
        refuseNotReady(m_normalLogFile, "[Wrapper::GetReferencePosition]");
    transformToPOSITIONStruct(handler->getReferencePosition(), position);
    m_debugLogFile << "[Wrapper::GetReferencePosition] done." << std::endl;
}

void Wrapper::GetUEPosition(unsigned id, _POSITION* position, unsigned startTow, unsigned currentTow)
{
    try {
        QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, false);
        if (!handler)
            refuseNotReady(m_normalLogFile, "[Wrapper::GetUEPosition]");
        const QVZURODirizoz::GPSTOW start(startTow);
        const QVZURODirizoz::GPSTOW now(currentTow);
        const QVZURODirizoz::Position track = handler->getWaypointPosition(start, now);
        const QVZURODirizoz::Position p(track.getLatitude(), track.getLongitude(), track.getAltitude(), -1.0);
        transformToPOSITIONStruct(p, position);
        m_debugLogFile << "[Wrapper::GetUEPosition] UE Latitude: " << p.getLatitude() << "; " << position->latitude
                       << std::endl;
        m_debugLogFile << "[Wrapper::GetUEPosition] UE Longitude: " << p.getLongitude() << "; "
                       << position->longitude << std::endl;
        m_debugLogFile << "[Wrapper::GetUEPosition] done." << std::endl;
    } catch (const std::exception& e) {
        m_normalLogFile << "[Wrapper::GetUEPosition] Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        m_normalLogFile << "[Wrapper::GetUEPosition] Unknown Exception caught!" << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Unknown Exception caught!" << std::endl;
        throw;
    }
}

void Wrapper::GetRandomPosition(unsigned id, const _POSITION* centreRecord, _POSITION* out, unsigned radius,
                                double altitude, double angle, double randomRadius)
{
    if (!readyHandler(id, false))
        refuseNotReady(m_normalLogFile, "[Wrapper::GetRandomPosition]");
    const geodesy::Point centre = toPoint(centreRecord);
    const double limit = static_cast<double>(radius);
    for (int attempt = 0; attempt < 10; ++attempt) {
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random Radius: " << randomRadius << std::endl;
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random Angle: " << angle << std::endl;
        const geodesy::Ecef c = geodesy::toEcef(centre);
        const geodesy::Point shifted = geodesy::fromEcef(
            geodesy::Ecef{c.x + randomRadius * std::cos(angle), c.y + randomRadius * std::sin(angle), c.z});
        const geodesy::Point candidate =
            geodesy::makePoint(cutSeconds(shifted.latitude), cutSeconds(shifted.longitude), altitude);
        const double d = geodesy::distance2D(centre, candidate);
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random UE Distance: " << d << std::endl;
        if (d <= limit) {
            const QVZURODirizoz::Position p(candidate.latitude, candidate.longitude, candidate.altitude, -1.0);
            transformToPOSITIONStruct(p, out);
            m_debugLogFile << "[Wrapper::GetRandomPosition] Random UE Latitude: " << p.getLatitude() << "; "
                           << out->latitude << std::endl;
            m_debugLogFile << "[Wrapper::GetRandomPosition] Random UE Longitude: " << p.getLongitude() << "; "
                           << out->longitude << std::endl;
            m_debugLogFile << "[Wrapper::GetRandomPosition] done." << std::endl;
            return;
        }
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random Position out of Radius, try again" << std::endl;
    }
    m_debugLogFile << "[Wrapper::GetRandomPosition] done." << std::endl;
    // Every attempt repeats the same inputs: a miss is final, and is reported as a failure.
    throw std::runtime_error("[Wrapper::GetRandomPosition] Random Position out of Radius: the position at "
                             + std::to_string(randomRadius) + " m lies beyond the radius of " + std::to_string(radius)
                             + " m");
}

std::int64_t Wrapper::ComputeDistance2D(const _POSITION* a, const _POSITION* b)
{
    const double d = geodesy::distance2D(toPoint(a), toPoint(b));
    m_debugLogFile << "[Wrapper::ComputeDistances2D] done." << std::endl;
    return toInt64(d);
}

std::int64_t Wrapper::ComputeDistance3D(const _POSITION* a, const _POSITION* b)
{
    const double d = geodesy::distance3D(toPoint(a), toPoint(b));
    m_debugLogFile << "[Wrapper::ComputeDistances3D] done." << std::endl;
    return toInt64(d);
}

void Wrapper::ComputeDistances2D(const _POSITION* a, const _POSITION* b, _LOCATION_2D_ERROR* out)
{
    const geodesy::Enu v = geodesy::enuOf(toPoint(a), toPoint(b));
    out->east = v.east;
    out->north = v.north;
    m_debugLogFile << "[Wrapper::ComputeDistances2D] East: " << v.east << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances2D] North: " << v.north << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances2D] done." << std::endl;
}

void Wrapper::ComputeDistances3D(const _POSITION* a, const _POSITION* b, _LOCATION_3D_ERROR* out)
{
    const geodesy::Enu v = geodesy::enuOf(toPoint(a), toPoint(b));
    out->east = v.east;
    out->north = v.north;
    out->height = v.up;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] East: " << v.east << "; " << out->east << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] North: " << v.north << "; " << out->north << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] Height: " << v.up << "; " << out->height << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] done." << std::endl;
}

} // namespace WrapperDll
