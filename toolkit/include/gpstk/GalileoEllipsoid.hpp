#pragma once
// The Earth constants of Galileo broadcast orbits (GTRF, close to WGS 84).

#include <gpstk/WGS84Ellipsoid.hpp>

namespace gpstk
{
   /// The Earth constants of Galileo broadcast orbits (GTRF, close to WGS 84).
   class GalileoEllipsoid : public WGS84Ellipsoid
   {
   public:
      double angVelocity() const override { return 7.2921151467e-5; }
      double gm() const override { return 3.986004418e14; }
      EllipsoidModel* clone() const override { return new GalileoEllipsoid(*this); }
   };

}  // namespace gpstk
