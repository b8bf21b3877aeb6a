#pragma once
// WGS 84 with the rotation rate and GM of GPS broadcast orbits.

#include <gpstk/WGS84Ellipsoid.hpp>

namespace gpstk
{
   /// WGS 84 with the Earth rotation rate and GM that GPS broadcast orbits use.
   class GPSEllipsoid : public WGS84Ellipsoid
   {
   public:
      double angVelocity() const override { return 7.2921151467e-5; }
      double gm() const override { return 3.986005e14; }
      EllipsoidModel* clone() const override { return new GPSEllipsoid(*this); }
   };

}  // namespace gpstk
