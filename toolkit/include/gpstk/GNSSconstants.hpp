#pragma once
// Physical constants of satellite navigation, each defined once for the toolkit and the
// libraries above it.

namespace gpstk
{
   /// Speed of light in vacuum, m/s (exact by the definition of the metre).
   inline constexpr double C_MPS = 299792458.0;
}
