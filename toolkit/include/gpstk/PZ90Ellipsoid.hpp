#pragma once
// The PZ-90 ellipsoid with the Earth constants of GLONASS broadcast orbits.

#include <gpstk/EllipsoidModel.hpp>

namespace gpstk
{
   /// The PZ-90 ellipsoid and the Earth constants of GLONASS broadcast orbits.
   class PZ90Ellipsoid : public EllipsoidModel
   {
   public:
      double a() const override { return 6378136.0; }
      double flattening() const override { return 1.0 / 298.25784; }
      double eccSquared() const override
      {
         const double f = flattening();
         return f * (2.0 - f);
      }
      double angVelocity() const override { return 7.292115e-5; }
      double gm() const override { return 3.9860044e14; }
      EllipsoidModel* clone() const override { return new PZ90Ellipsoid(*this); }
   };

}  // namespace gpstk
