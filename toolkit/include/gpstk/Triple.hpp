#pragma once
// Three doubles with vector arithmetic: a vector in 3-space or any triple of values.

#include <gpstk/GeometryException.hpp>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <vector>

namespace gpstk
{
   /// Three doubles: a vector in 3-space, or any other triple of values.
   class Triple
   {
   public:
      Triple() = default;
      Triple(double a, double b, double c) : theArray{a, b, c} {}
      virtual ~Triple() = default;
      Triple(const Triple&) = default;
      Triple& operator=(const Triple&) = default;

      /// Builds from a vector of exactly three values; throws GeometryException otherwise.
      explicit Triple(const std::vector<double>& v);
      std::vector<double> toStdVector() const { return {theArray[0], theArray[1], theArray[2]}; }

      /// Element access; an index above 2 throws GeometryException.
      double& operator[](std::size_t index) { return theArray[checked(index)]; }
      double operator[](std::size_t index) const { return theArray[checked(index)]; }
      double& operator()(std::size_t index) { return theArray[checked(index)]; }
      double operator()(std::size_t index) const { return theArray[checked(index)]; }

      std::size_t size() const { return 3; }

      double dot(const Triple& right) const;
      Triple cross(const Triple& right) const;
      /// Euclidean length.
      double mag() const;
      /// This vector scaled to length 1; throws GeometryException for the zero vector.
      Triple unitVector() const;
      /// Cosine of the angle between this and right; throws GeometryException
      /// when either has length 0.
      double cosVector(const Triple& right) const;
      /// Distance between the points this and right.
      double slantRange(const Triple& right) const;
      /// Elevation in degrees of the point right seen from the point this, the
      /// local vertical being the direction of this from the origin.
      double elvAngle(const Triple& right) const;
      /// Azimuth in degrees (0 to 360, clockwise from north) of the point right
      /// seen from the point this, in the geocentric horizon of this.
      double azAngle(const Triple& right) const;

      /// Coordinates of this vector in a frame rotated by angle (degrees)
      /// about the X, Y or Z axis (right-handed, frame rotation).
      Triple R1(double angle) const;
      Triple R2(double angle) const;
      Triple R3(double angle) const;

      bool operator==(const Triple& right) const { return theArray == right.theArray; }
      bool operator!=(const Triple& right) const { return !(*this == right); }

      Triple operator-(const Triple& right) const;
      Triple operator+(const Triple& right) const;
      Triple operator-() const;
      Triple& operator+=(const Triple& right);
      Triple& operator-=(const Triple& right);
      Triple& operator*=(double scale);

      friend Triple operator*(double scale, const Triple& rhs);
      friend Triple operator*(const Triple& lhs, double scale);

   protected:
      static std::size_t checked(std::size_t index)
      {
         if (index > 2)
            throwIndex(index);
         return index;
      }
      [[noreturn]] static void throwIndex(std::size_t index);

      std::array<double, 3> theArray{0.0, 0.0, 0.0};
   };

   /// Writes "(a, b, c)" with the stream's number format.
   std::ostream& operator<<(std::ostream& s, const Triple& v);

}  // namespace gpstk
