#pragma once
// What the orbit and clock values of a navigation record can be: finite numbers, and a
// semi-major axis that an orbit about the Earth can have. The navigation readers refuse a
// record holding another value, with these texts in their own frame.
// Threading: stateless functions; safe from any thread.

#include <gpstk/GNSSconstants.hpp>

#include <string>

namespace gpstk
{
   /// Semi-major axes of orbits about the Earth, m. Below the Earth's equatorial radius
   /// the perigee lies inside the Earth; beyond 1e9 m (the Earth's sphere of influence
   /// ends near 9.3e8 m) the Sun, not the Earth, holds a satellite.
   inline constexpr double MIN_ORBIT_SEMI_MAJOR_AXIS = WGS84_A;
   inline constexpr double MAX_ORBIT_SEMI_MAJOR_AXIS = 1.0e9;

   /// "<name> <value> is not finite" for a value that is not finite; empty otherwise.
   std::string nonFiniteValueText(const std::string& name, double value);

   /// For the square root of a semi-major axis: the text of nonFiniteValueText, or
   /// "<name> <value> puts the semi-major axis outside 6378137 to 1000000000 m" when its
   /// square lies outside [MIN_ORBIT_SEMI_MAJOR_AXIS, MAX_ORBIT_SEMI_MAJOR_AXIS]; empty
   /// when an orbit can have it.
   std::string sqrtSemiMajorAxisText(const std::string& name, double sqrtA);
}
