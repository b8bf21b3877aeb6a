/*
 * Implements arithmetic, products, rotations and viewing angles for vectors of three components.
 * Angles go in and come out in degrees, with DEG converting to and from radians inside. The
 * elevation and azimuth methods take this object as the observer's position, measured from the
 * centre of the coordinate system, and use the direction from that centre as the vertical. Where a
 * zero vector leaves a direction undefined, they throw GeometryException.
 */
#include <gpstk/Triple.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

namespace gpstk
{
   namespace
   {
      constexpr double DEG = std::numbers::pi / 180.0;
   }

   Triple::Triple(const std::vector<double>& v)
   {
      if (v.size() != 3)
         throw GeometryException("Triple: a vector of " + std::to_string(v.size()) +
                                 " values cannot make a triple");
      theArray = {v[0], v[1], v[2]};
   }

   void Triple::throwIndex(std::size_t index)
   {
      throw GeometryException("Triple: index " + std::to_string(index) + " out of range 0..2");
   }

   double Triple::dot(const Triple& r) const
   {
      return theArray[0] * r.theArray[0] + theArray[1] * r.theArray[1] +
             theArray[2] * r.theArray[2];
   }

   Triple Triple::cross(const Triple& r) const
   {
      const auto& a = theArray;
      const auto& b = r.theArray;
      return Triple(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0]);
   }

   // hypot avoids the overflow and underflow that squaring very large or very small components
   // could cause.
   double Triple::mag() const { return std::hypot(theArray[0], theArray[1], theArray[2]); }

   Triple Triple::unitVector() const
   {
      const double m = mag();
      if (m == 0.0)
         throw GeometryException("Triple::unitVector: the zero vector has no direction");
      return Triple(theArray[0] / m, theArray[1] / m, theArray[2] / m);
   }

   double Triple::cosVector(const Triple& r) const
   {
      // The product is zero when either length is, so one test covers both vectors.
      const double m = mag() * r.mag();
      if (m == 0.0)
         throw GeometryException("Triple::cosVector: a vector of length zero has no angle");
      // Keep rounding from pushing the cosine outside [-1, 1] (acos would give NaN).
      return std::clamp(dot(r) / m, -1.0, 1.0);
   }

   double Triple::slantRange(const Triple& r) const { return (r - *this).mag(); }

   double Triple::elvAngle(const Triple& r) const
   {
      const Triple z = r - *this;
      if (mag() == 0.0 || z.mag() == 0.0)
         throw GeometryException("Triple::elvAngle: needs a non-zero origin and a distinct target");
      // atan2 of the vertical and horizontal parts stays accurate near the zenith.
      const Triple up = unitVector();
      // The dot product is the part of z along up, the length of the cross product the part across
      // it. A target straight overhead gives 90, one on the horizon 0, one below it a negative
      // angle.
      return std::atan2(z.dot(up), up.cross(z).mag()) / DEG;
   }

   double Triple::azAngle(const Triple& r) const
   {
      if (mag() == 0.0)
         throw GeometryException("Triple::azAngle: the origin has no horizon");
      const Triple z = r - *this;
      if (z.mag() == 0.0)
         throw GeometryException("Triple::azAngle: target and origin coincide");
      // Longitude and geocentric latitude of the observer give the local axes; e and n are the
      // east and north parts of z. On the polar axis atan2 of two zeros still returns a longitude,
      // so the axes remain defined.
      const double lon = std::atan2(theArray[1], theArray[0]);
      const double lat = std::atan2(theArray[2], std::hypot(theArray[0], theArray[1]));
      const double e = -std::sin(lon) * z[0] + std::cos(lon) * z[1];
      const double n = -std::sin(lat) * std::cos(lon) * z[0] -
                       std::sin(lat) * std::sin(lon) * z[1] + std::cos(lat) * z[2];
      if (e == 0.0 && n == 0.0)
         return 0.0;  // straight up or down: no azimuth, report north
      // With e as the first argument the angle runs clockwise from north. Due west comes out as
      // -90 and becomes 270.
      double az = std::atan2(e, n) / DEG;
      if (az < 0.0)
         az += 360.0;
      return az;
   }

   // R1, R2 and R3 turn the coordinate axes, not the vector, about the first, second and third
   // axis: R3(90) takes (1, 0, 0) to (0, -1, 0), up to rounding.
   Triple Triple::R1(double angle) const
   {
      const double c = std::cos(angle * DEG), s = std::sin(angle * DEG);
      const auto& a = theArray;
      return Triple(a[0], c * a[1] + s * a[2], -s * a[1] + c * a[2]);
   }

   // The minus sign sits in the first row here, which keeps the same sense of rotation: R2(90)
   // takes (1, 0, 0) to (0, 0, 1), up to rounding.
   Triple Triple::R2(double angle) const
   {
      const double c = std::cos(angle * DEG), s = std::sin(angle * DEG);
      const auto& a = theArray;
      return Triple(c * a[0] - s * a[2], a[1], s * a[0] + c * a[2]);
   }

   Triple Triple::R3(double angle) const
   {
      const double c = std::cos(angle * DEG), s = std::sin(angle * DEG);
      const auto& a = theArray;
      return Triple(c * a[0] + s * a[1], -s * a[0] + c * a[1], a[2]);
   }

   Triple Triple::operator-(const Triple& r) const
   {
      return Triple(theArray[0] - r.theArray[0], theArray[1] - r.theArray[1],
                    theArray[2] - r.theArray[2]);
   }

   Triple Triple::operator+(const Triple& r) const
   {
      return Triple(theArray[0] + r.theArray[0], theArray[1] + r.theArray[1],
                    theArray[2] + r.theArray[2]);
   }

   Triple Triple::operator-() const { return Triple(-theArray[0], -theArray[1], -theArray[2]); }

   // Adding a triple to itself works, as each component depends only on its own old value.
   Triple& Triple::operator+=(const Triple& r)
   {
      for (std::size_t i = 0; i < 3; ++i)
         theArray[i] += r.theArray[i];
      return *this;
   }

   Triple& Triple::operator-=(const Triple& r)
   {
      for (std::size_t i = 0; i < 3; ++i)
         theArray[i] -= r.theArray[i];
      return *this;
   }

   Triple& Triple::operator*=(double scale)
   {
      for (double& v : theArray)
         v *= scale;
      return *this;
   }

   Triple operator*(double scale, const Triple& rhs)
   {
      return Triple(scale * rhs.theArray[0], scale * rhs.theArray[1], scale * rhs.theArray[2]);
   }

   Triple operator*(const Triple& lhs, double scale) { return scale * lhs; }

   std::ostream& operator<<(std::ostream& s, const Triple& v)
   {
      return s << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
   }

}  // namespace gpstk
