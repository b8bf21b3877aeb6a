#pragma once
// Interface of an Earth model: ellipsoid, rotation rate, GM and the speed of light.

#include <gpstk/GNSSconstants.hpp>

#include <cmath>

namespace gpstk
{
   /// Constants of an Earth model: the reference ellipsoid, the Earth's
   /// rotation and gravitational constant, and the speed of light.
   class EllipsoidModel
   {
   public:
      virtual ~EllipsoidModel() = default;

      /// Semi-major axis, m.
      virtual double a() const = 0;
      double a_km() const { return a() / 1000.0; }
      /// Flattening (a - b) / a.
      virtual double flattening() const = 0;
      /// First eccentricity squared.
      virtual double eccSquared() const = 0;
      double eccentricity() const { return std::sqrt(eccSquared()); }
      /// Angular velocity of the Earth, rad/s.
      virtual double angVelocity() const = 0;
      /// Gravitational constant GM, m^3/s^2.
      virtual double gm() const = 0;
      double gm_km() const { return gm() / 1.0e9; }
      /// Speed of light, m/s.
      virtual double c() const { return C_MPS; }
      double c_km() const { return c() / 1000.0; }

      virtual EllipsoidModel* clone() const = 0;
   };

}  // namespace gpstk
