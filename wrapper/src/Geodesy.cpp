/*
 * Validates geodetic points, converts them to and from earth-centred Cartesian coordinates, and
 * derives local offsets and distances. The distances and offsets all go through toEcef, so they
 * share one ellipsoid. Angles are in degrees except inside enuOf.
 */
#include "Geodesy.hpp"

#include <gpstk/Position.hpp>
#include <gpstk/Triple.hpp>

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace WrapperDll::geodesy {

namespace {

constexpr double kA = 6378137.0;
constexpr double kF = 0.0033528106647474805;
// Squared eccentricity from the flattening, 2f - f², about 0.00669438; both converters expect this
// rather than the flattening.
constexpr double kE2 = 2.0 * kF - kF * kF;
constexpr double kPi = 3.141592653589793;

[[noreturn]] void refuse(const char* what, double value, double low, double high)
{
    std::ostringstream text;
    text << "PositionCalc: The value '" << value << "' is not a valid " << what
         << ". Valid values must be in range [" << low << ";" << high << "]";
    throw std::runtime_error(text.str());
}

} // namespace

Point makePoint(double latitude, double longitude, double altitude)
{
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // too.
    if (!(latitude >= -90.0 && latitude <= 90.0))
        refuse("latitude", latitude, -90.0, 90.0);
    if (!(longitude >= -180.0 && longitude <= 360.0))
        refuse("longitude", longitude, -180.0, 360.0);
    // Folds the upper half into negative longitudes: 270 becomes -90 and 360 becomes 0, while 180
    // stays.
    if (longitude > 180.0)
        longitude -= 360.0;
    if (!std::isfinite(altitude))
        throw std::runtime_error("PositionCalc: the altitude is not a finite number");
    return Point{latitude, longitude, altitude};
}

Ecef toEcef(const Point& p)
{
    gpstk::Triple xyz;
    gpstk::Position::convertGeodeticToCartesian(gpstk::Triple(p.latitude, p.longitude, p.altitude), xyz, kA, kE2);
    return Ecef{xyz[0], xyz[1], xyz[2]};
}

Point fromEcef(const Ecef& e)
{
    gpstk::Triple llh;
    gpstk::Position::convertCartesianToGeodetic(gpstk::Triple(e.x, e.y, e.z), llh, kA, kE2);
    double longitude = llh[1];
    // Same folding as in makePoint, so converted points follow the same longitude convention.
    if (longitude > 180.0)
        longitude -= 360.0;
    return Point{llh[0], longitude, llh[2]};
}

Enu enuOf(const Point& p, const Point& origin)
{
    const Ecef a = toEcef(p);
    const Ecef o = toEcef(origin);
    const double dx = a.x - o.x, dy = a.y - o.y, dz = a.z - o.z;
    const double phi = origin.latitude * kPi / 180.0;
    const double lambda = origin.longitude * kPi / 180.0;
    const double sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda), cl = std::cos(lambda);
    // Rotates the Cartesian difference into the origin's axes. At latitude 0, longitude 0 it
    // reduces to east = dy, north = dz, up = dx.
    return Enu{-sl * dx + cl * dy, -sp * cl * dx - sp * sl * dy + cp * dz, cp * cl * dx + cp * sl * dy + sp * dz};
}

// Straight-line distance through space, altitudes included, not a path along the surface.
double distance3D(const Point& a, const Point& b)
{
    const Ecef x = toEcef(a), y = toEcef(b);
    return std::sqrt((x.x - y.x) * (x.x - y.x) + (x.y - y.y) * (x.y - y.y) + (x.z - y.z) * (x.z - y.z));
}

double distance2D(const Point& a, const Point& b)
{
    // Measured in the tangent plane at b with the up part dropped, so swapping a and b can change
    // the result slightly.
    const Enu v = enuOf(a, b);
    return std::sqrt(v.east * v.east + v.north * v.north);
}

} // namespace WrapperDll::geodesy
