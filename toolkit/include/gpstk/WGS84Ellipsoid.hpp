#pragma once
// The WGS 84 ellipsoid with its defining constants.

#include <gpstk/EllipsoidModel.hpp>

namespace gpstk
{
   /// The WGS 84 ellipsoid with its defining constants.
   class WGS84Ellipsoid : public EllipsoidModel
   {
   public:
      double a() const override { return WGS84_A; }
      double flattening() const override { return WGS84_FLATTENING; }
      double eccSquared() const override { return WGS84_ECC_SQUARED; }
      double angVelocity() const override { return 7.292115e-5; }
      double gm() const override { return 3.986004418e14; }
      EllipsoidModel* clone() const override { return new WGS84Ellipsoid(*this); }
   };

}  // namespace gpstk
