#pragma once
// Library-wide constants of the handler.

#include <gpstk/GNSSconstants.hpp>

#include <cfloat>

namespace QVZURODirizoz {

// Marker of an unset double in the handler's value classes.
inline constexpr double UNDEF_DOUBLE = DBL_MAX;

// WGS84 ellipsoid used by the handler's own geodesy.
inline constexpr double WGS84_SEMI_MAJOR_AXIS = gpstk::WGS84_A;
inline constexpr double WGS84_FLATTENING = gpstk::WGS84_FLATTENING;
// First eccentricity squared: 2f - f^2.
inline constexpr double WGS84_ECCENTRICITY_SQUARED = 2.0 * WGS84_FLATTENING - WGS84_FLATTENING * WGS84_FLATTENING;
// Second eccentricity squared: e^2 / (1 - f)^2.
inline constexpr double WGS84_SECOND_ECCENTRICITY_SQUARED =
    WGS84_ECCENTRICITY_SQUARED / ((1.0 - WGS84_FLATTENING) * (1.0 - WGS84_FLATTENING));

}  // namespace QVZURODirizoz
