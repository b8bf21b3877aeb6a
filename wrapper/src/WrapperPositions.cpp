// Positions on the C interface: record conversions, the reference position, the way-point
// track, random test positions and distances.

#include <Wrapper.hpp>

#include <QVZURODirizoz/GPSTOW.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/PositionCalc.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

// Goes through transformToPositionClass so that the sign flags of the record are applied before
// any geometry is done.
QVZURODirizoz::PositionCalc toPositionCalc(const _POSITION* record)
{
    const QVZURODirizoz::Position p = Wrapper::transformToPositionClass(record);
    return QVZURODirizoz::PositionCalc(p.getLatitude(), p.getLongitude(), p.getAltitude());
}

// A position of a distance operation: refused unless all three coordinates are finite.
QVZURODirizoz::PositionCalc finitePosition(const _POSITION* record, const char* tag, const char* which)
{
    // The fields are tested as stored. The sign flags are applied later and cannot change whether
    // a value is finite.
    if (!std::isfinite(record->latitude) || !std::isfinite(record->longitude) || !std::isfinite(record->altitude)) {
        std::ostringstream text;
        text << tag << " the " << which << " position is not finite (latitude " << record->latitude << ", longitude "
             << record->longitude << ", altitude " << record->altitude << ")";
        throw std::runtime_error(text.str());
    }
    return toPositionCalc(record);
}

// A distance in whole metres: refused when it is not finite or does not fit the result.
std::int64_t wholeMetres(double d, const char* tag)
{
    // 2 to the power 63 is exact as a double, while the largest int64 is not; hence the strict
    // comparison against this bound.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Uses the same rounding as toInt64, so 1234.5 is tested as 1235. The negated comparison also
    // catches NaN, which fails every comparison. Without this test toInt64 would quietly saturate
    // and return a limit as if it were a distance.
    if (!(std::fabs(std::floor(d + 0.5)) < kTwoTo63)) {
        std::ostringstream text;
        text << tag << " the distance " << d << " m does not fit a 64-bit integer";
        throw std::runtime_error(text.str());
    }
    return Wrapper::toInt64(d);
}

// The angle with its seconds cut to whole thousandths (towards zero).
QVZURODirizoz::PositionCalc::DegMinSec cutSeconds(const QVZURODirizoz::PositionCalc::DegMinSec& angle)
{
    // 12.34567 seconds become 12345.67, are cut to 12345 and end as 12.345. Degrees, minutes, axis
    // and sign are carried over unchanged.
    const double seconds = std::trunc(angle.getSeconds() * 1000.0) / 1000.0;
    return QVZURODirizoz::PositionCalc::DegMinSec(angle.getDegrees(), angle.getMinutes(), seconds, angle.isLatitude(),
                                                  angle.isNegative());
}

}  // namespace

// Latitude and altitude are stored as a magnitude with a sign flag: flag 0 negates, any other
// value keeps the number. Latitude 33.5 with flag 0 becomes -33.5. Longitude has no flag and
// carries its own sign. The record's uncertainty is not read. The pointer must be valid, as it is
// used without a check.
QVZURODirizoz::Position Wrapper::transformToPositionClass(const _POSITION* position)
{
    const double latitude = position->latitudeSign == 0 ? -position->latitude : position->latitude;
    const double altitude = position->altitudeSign == 0 ? -position->altitude : position->altitude;
    return QVZURODirizoz::Position(latitude, position->longitude, altitude, -1.0);
}

// The reverse of transformToPositionClass: negative latitude and altitude are split into flag 0
// and a magnitude, and zero gets flag 1. The six fields are written one by one, so a throw from a
// getter would leave the record partly updated.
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
    // Folds the upper half of a 0 to 360 range to negative values: 350 becomes -10, while 180
    // stays 180.
    out->longitude = longitude <= 180.0 ? longitude : longitude - 360.0;
    const double altitude = position.getAltitude();
    if (altitude < 0) {
        out->altitudeSign = 0;
        out->altitude = -altitude;
    } else {
        out->altitudeSign = 1;
        out->altitude = altitude;
    }
    // -1.0 in the record means that the position has no uncertainty to report.
    out->uncertainty = position.isRSSAvailable() ? position.getRSS() : -1.0;
}

// Only latitude, longitude and altitude with their flags reach the handler; an uncertainty in the
// record is dropped by the conversion.
void Wrapper::SetReferencePosition(unsigned id, const _POSITION* position)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, false, "[Wrapper::SetReferencePosition]");
    handler.setReferencePosition(transformToPositionClass(position));
    m_debugLogFile << "[Wrapper::SetReferencePosition] done." << std::endl;
}

void Wrapper::GetReferencePosition(unsigned id, _POSITION* position)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, false, "[Wrapper::GetReferencePosition]");
    const QVZURODirizoz::Position reference = handler.getReferencePosition();
    // Unset coordinates (DBL_MAX) are no position: refused, the record untouched.
    if (!reference.isValid())
        throw std::runtime_error("[Wrapper::GetReferencePosition] no reference position has been set");
    transformToPOSITIONStruct(reference, position);
    m_debugLogFile << "[Wrapper::GetReferencePosition] done." << std::endl;
}

// Asks the handler for the track position between two times of week and writes it to the record.
// The record is written only after the handler has answered, so a failure in the checks or the
// track leaves it untouched. Exceptions are logged and passed on.
void Wrapper::GetUEPosition(unsigned id, _POSITION* position, unsigned startTow, unsigned currentTow)
{
    try {
        QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, false, "[Wrapper::GetUEPosition]");
        const QVZURODirizoz::GPSTOW start(startTow);
        const QVZURODirizoz::GPSTOW now(currentTow);
        const QVZURODirizoz::Position track = handler.getWaypointPosition(start, now);
        // Rebuilt from the three coordinates alone, so nothing else the track position may carry
        // gets into the record.
        const QVZURODirizoz::Position p(track.getLatitude(), track.getLongitude(), track.getAltitude(), -1.0);
        transformToPOSITIONStruct(p, position);
        // The signed value and the record field are logged side by side. South of the equator they
        // differ in sign, for example -33.5 and 33.5, because the record holds the magnitude.
        m_debugLogFile << "[Wrapper::GetUEPosition] UE Latitude: " << p.getLatitude() << "; " << position->latitude
                       << std::endl;
        m_debugLogFile << "[Wrapper::GetUEPosition] UE Longitude: " << p.getLongitude() << "; " << position->longitude
                       << std::endl;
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

// Draws no random numbers itself: the caller supplies angle, in radians as std::cos expects, and
// randomRadius in metres. The shifted point is brought to the given altitude, cut to the
// resolution of the seconds and accepted if it lies within radius of the centre. out is written
// only on acceptance.
void Wrapper::GetRandomPosition(unsigned id, const _POSITION* centreRecord, _POSITION* out, unsigned radius,
                                double altitude, double angle, double randomRadius)
{
    // The returned handler is not used; the call is made for its check alone.
    requireReadyHandler(id, false, "[Wrapper::GetRandomPosition]");
    const QVZURODirizoz::PositionCalc centre = toPositionCalc(centreRecord);
    const double limit = static_cast<double>(radius);
    for (int attempt = 0; attempt < 10; ++attempt) {
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random Radius: " << randomRadius << std::endl;
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random Angle: " << angle << std::endl;
        // The offset is applied in the ECEF X-Y plane.
        const QVZURODirizoz::PositionCalc::Cartesian c = centre.getEcef();
        // Z is kept, so the shift is not level with the ground in general. At latitude 0 and
        // longitude 0 the X axis points straight up: angle 0 would raise the point and leave its
        // latitude and longitude as they were. This is why the distance is measured below and not
        // taken from randomRadius.
        const QVZURODirizoz::PositionCalc shifted(QVZURODirizoz::PositionCalc::Cartesian(
            c.getX() + randomRadius * std::cos(angle), c.getY() + randomRadius * std::sin(angle), c.getZ()));
        // Replaces the height that the shift produced with the requested altitude.
        const QVZURODirizoz::PositionCalc rebuilt(shifted.getLatitudeDegMinSec(), shifted.getLongitudeDegMinSec(),
                                                  altitude);
        // A thousandth of a second of latitude is about 3 cm on the ground, so the cut moves the
        // point slightly.
        const QVZURODirizoz::PositionCalc candidate(cutSeconds(rebuilt.getLatitudeDegMinSec()),
                                                    cutSeconds(rebuilt.getLongitudeDegMinSec()), altitude);
        // Measured on the cut position, so the limit applies to exactly what is returned.
        const double d = centre.computeDistance2D(candidate);
        m_debugLogFile << "[Wrapper::GetRandomPosition] Random UE Distance: " << d << std::endl;
        // The limit itself is accepted. A NaN distance fails the comparison and counts as a miss.
        if (d <= limit) {
            const QVZURODirizoz::Position p(candidate.getLatitude(), candidate.getLongitude(), candidate.getAltitude(),
                                            -1.0);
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
    throw std::runtime_error("[Wrapper::GetRandomPosition] Random Position out of Radius: the position at " +
                             std::to_string(randomRadius) + " m lies beyond the radius of " + std::to_string(radius) +
                             " m");
}

// Both positions are checked for finite coordinates before the distance is taken, and the result
// is rounded to the nearest metre, with halves going up.
std::int64_t Wrapper::ComputeDistance2D(const _POSITION* a, const _POSITION* b)
{
    const char* tag = "[Wrapper::ComputeDistance2D]";
    const double d = finitePosition(a, tag, "first").computeDistance2D(finitePosition(b, tag, "second"));
    m_debugLogFile << "[Wrapper::ComputeDistances2D] done." << std::endl;
    return wholeMetres(d, tag);
}

// Differs from ComputeDistance2D only in the distance function; the checks, the rounding and the
// refusals are the same.
std::int64_t Wrapper::ComputeDistance3D(const _POSITION* a, const _POSITION* b)
{
    const char* tag = "[Wrapper::ComputeDistance3D]";
    const double d = finitePosition(a, tag, "first").computeDistance3D(finitePosition(b, tag, "second"));
    m_debugLogFile << "[Wrapper::ComputeDistances3D] done." << std::endl;
    return wholeMetres(d, tag);
}

// ENU vectors come as (Up, East, North).
void Wrapper::ComputeDistances2D(const _POSITION* a, const _POSITION* b, _LOCATION_2D_ERROR* out)
{
    const char* tag = "[Wrapper::ComputeDistances2D]";
    // The vector is formed from the first position towards its argument's frame call, so swapping
    // a and b is not a neutral change.
    const QVZURODirizoz::PositionCalc::Cartesian v =
        finitePosition(a, tag, "first").getEnu(finitePosition(b, tag, "second"));
    // Y is east and Z is north in this order of components; the up part in X is left out of the
    // two-dimensional result.
    out->east = v.getY();
    out->north = v.getZ();
    m_debugLogFile << "[Wrapper::ComputeDistances2D] East: " << v.getY() << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances2D] North: " << v.getZ() << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances2D] done." << std::endl;
}

// As ComputeDistances2D, but the up component is kept as height. Both inputs are checked before
// out is written, so a refusal leaves the record alone.
void Wrapper::ComputeDistances3D(const _POSITION* a, const _POSITION* b, _LOCATION_3D_ERROR* out)
{
    const char* tag = "[Wrapper::ComputeDistances3D]";
    const QVZURODirizoz::PositionCalc::Cartesian v =
        finitePosition(a, tag, "first").getEnu(finitePosition(b, tag, "second"));
    // The usual reading of X as east would be wrong here: X holds the height.
    out->east = v.getY();
    out->north = v.getZ();
    out->height = v.getX();
    m_debugLogFile << "[Wrapper::ComputeDistances3D] East: " << v.getY() << "; " << out->east << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] North: " << v.getZ() << "; " << out->north << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] Height: " << v.getX() << "; " << out->height << std::endl;
    m_debugLogFile << "[Wrapper::ComputeDistances3D] done." << std::endl;
}

}  // namespace WrapperDll
