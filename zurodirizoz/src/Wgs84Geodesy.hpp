#pragma once
// WGS84 geodetic <-> ECEF conversions shared by the geodesy class and the base-station
// almanac. Angles in degrees, lengths in metres. Nothing here logs.

#include <QVZURODirizoz/Constants.hpp>

#include <gpstk/GNSSconstants.hpp>

#include <cmath>

namespace QVZURODirizoz::wgs84 {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kA = WGS84_SEMI_MAJOR_AXIS;
inline constexpr double kF = WGS84_FLATTENING;
inline constexpr double kE2 = WGS84_ECCENTRICITY_SQUARED;
inline constexpr double kEp2 = WGS84_SECOND_ECCENTRICITY_SQUARED;
// e^2 as the toolkit's WGS 84 model gives it, to 14 decimals: the value of the conversions
// that go through the toolkit's cartesian form.
inline constexpr double kE2Toolkit = gpstk::WGS84_ECC_SQUARED;
// Terms of the closed-form ECEF -> geodetic solution.
inline constexpr double kB2 = (kA * (1.0 - kF)) * (kA * (1.0 - kF));
inline constexpr double kA2MinusB2 = kA * kA - kB2;
inline constexpr double kA2Half = kA * kA / 2.0;
inline constexpr double k54B2 = 54.0 * kB2;
static_assert(kB2 == 40408299984661.445 && kA2MinusB2 == 272331606107.5547 && k54B2 == 2182048199171718.0);

struct Ecef {
    double x;
    double y;
    double z;
};

struct Geodetic {
    double latitude;
    double longitude;
    double height;
};

inline double toRadians(double degrees)
{
    return degrees / 180.0 * kPi;
}

inline double toDegrees(double radians)
{
    return radians * 180.0 / kPi;
}

inline Ecef geodeticToEcef(double latitude, double longitude, double height)
{
    const double phi = toRadians(latitude);
    const double lambda = toRadians(longitude);
    const double sinPhi = std::sin(phi);
    const double w = std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
    const double n = kA / w;
    return {(n + height) * std::cos(phi) * std::cos(lambda), (n + height) * std::cos(phi) * std::sin(lambda),
            (kA * (1.0 - kE2) / w + height) * sinPhi};
}

// Heikkinen's closed form. The Earth's centre gives NaN angles.
inline Geodetic ecefToGeodetic(const Ecef& r)
{
    const double z2 = r.z * r.z;
    const double p2 = r.x * r.x + r.y * r.y;
    const double p = std::sqrt(p2);
    const double e4 = kE2 * kE2;

    const double f = k54B2 * z2;
    const double g = p2 + (1.0 - kE2) * z2 - kE2 * kA2MinusB2;
    const double c = e4 * f * p2 / (g * g * g);
    const double s = std::cbrt(1.0 + c + std::sqrt(c * c + 2.0 * c));
    const double k = s + 1.0 / s + 1.0;
    const double bigP = f / (3.0 * k * k * g * g);
    const double q = std::sqrt(1.0 + 2.0 * e4 * bigP);
    const double r0 =
        -bigP * kE2 * p / (1.0 + q) +
        std::sqrt(kA2Half * (1.0 + 1.0 / q) - bigP * (1.0 - kE2) * z2 / (q * (1.0 + q)) - bigP * p2 / 2.0);
    const double t = p - kE2 * r0;
    const double u = std::sqrt(t * t + z2);
    const double v = std::sqrt(t * t + (1.0 - kE2) * z2);
    const double z0 = kB2 * r.z / (kA * v);

    return {toDegrees(std::atan((r.z + kEp2 * z0) / p)), toDegrees(std::atan2(r.y, r.x)), u * (1.0 - kB2 / (kA * v))};
}

}  // namespace QVZURODirizoz::wgs84
