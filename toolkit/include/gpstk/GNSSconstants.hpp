#pragma once
// Physical constants of satellite navigation, each defined once for the toolkit and the
// libraries above it.

namespace gpstk
{
   /// Speed of light in vacuum, m/s (exact by the definition of the metre).
   inline constexpr double C_MPS = 299792458.0;

   /// WGS 84 semi-major axis, m.
   inline constexpr double WGS84_A = 6378137.0;
   /// WGS 84 flattening.
   inline constexpr double WGS84_FLATTENING = 1.0 / 298.257223563;
   /// WGS 84 first eccentricity squared, to the 14 decimals the toolkit's
   /// ellipsoid gives (2f - f^2 is 6.6943799901413165e-3).
   inline constexpr double WGS84_ECC_SQUARED = 6.69437999014e-3;
}
