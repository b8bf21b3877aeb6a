#include <gpstk/BDSEllipsoid.hpp>
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/GalileoEllipsoid.hpp>
#include <gpstk/PZ90Ellipsoid.hpp>
#include <gpstk/WGS84Ellipsoid.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
   struct Case
   {
      const char* name;
      const gpstk::EllipsoidModel& model;
      double a;
      double polarRadius;  // published semi-minor axis, 0.1 mm
      double omega;
      double gm;
   };
}

TEST(Ellipsoid, ConstantsOfEachModel)
{
   const gpstk::WGS84Ellipsoid wgs;
   const gpstk::GPSEllipsoid gps;
   const gpstk::GalileoEllipsoid gal;
   const gpstk::BDSEllipsoid bds;
   const gpstk::PZ90Ellipsoid pz;
   const Case cases[] = {
       {"WGS84", wgs, 6378137.0, 6356752.3142, 7.292115e-5, 3.986004418e14},
       {"GPS", gps, 6378137.0, 6356752.3142, 7.2921151467e-5, 3.986005e14},
       {"Galileo", gal, 6378137.0, 6356752.3142, 7.2921151467e-5, 3.986004418e14},
       {"CGCS2000", bds, 6378137.0, 6356752.3141, 7.2921150e-5, 3.986004418e14},
       {"PZ-90", pz, 6378136.0, 6356751.3618, 7.292115e-5, 3.9860044e14},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.a, c.model.a());
      EXPECT_EQ(c.a / 1000.0, c.model.a_km());
      // The eccentricity must agree with the flattening: b = a (1 - f) = a sqrt(1 - e^2).
      EXPECT_NEAR(c.polarRadius, c.a * std::sqrt(1.0 - c.model.eccSquared()), 1e-3);
      EXPECT_NEAR(c.polarRadius, c.a * (1.0 - c.model.flattening()), 1e-3);
      EXPECT_EQ(c.omega, c.model.angVelocity());
      EXPECT_EQ(c.gm, c.model.gm());
      EXPECT_EQ(299792458.0, c.model.c());
      const std::unique_ptr<gpstk::EllipsoidModel> copy(c.model.clone());
      EXPECT_EQ(c.model.gm(), copy->gm());
      EXPECT_EQ(c.model.angVelocity(), copy->angVelocity());
   }
   EXPECT_EQ(6.69437999014e-3, gps.eccSquared());
}
