#pragma once
// The CGCS2000 ellipsoid with the Earth constants of BeiDou broadcast orbits.

#include <gpstk/EllipsoidModel.hpp>

namespace gpstk
{
   /// The CGCS2000 ellipsoid and the Earth constants of BeiDou broadcast orbits.
   class BDSEllipsoid : public EllipsoidModel
   {
   public:
      double a() const override { return 6378137.0; }
      double flattening() const override { return 1.0 / 298.257222101; }
      double eccSquared() const override
      {
         const double f = flattening();
         return f * (2.0 - f);
      }
      double angVelocity() const override { return 7.2921150e-5; }
      double gm() const override { return 3.986004418e14; }
      EllipsoidModel* clone() const override { return new BDSEllipsoid(*this); }
   };

}  // namespace gpstk
