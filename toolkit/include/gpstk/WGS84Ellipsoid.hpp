#pragma once
// The WGS 84 ellipsoid with its defining constants.

#include <gpstk/EllipsoidModel.hpp>

namespace gpstk
{
   /// The WGS 84 ellipsoid with its defining constants.
   class WGS84Ellipsoid : public EllipsoidModel
   {
   public:
      double a() const override { return 6378137.0; }
      double flattening() const override { return 1.0 / 298.257223563; }
      double eccSquared() const override { return 6.69437999014e-3; }
      double angVelocity() const override { return 7.292115e-5; }
      double gm() const override { return 3.986004418e14; }
      EllipsoidModel* clone() const override { return new WGS84Ellipsoid(*this); }
   };

}  // namespace gpstk
