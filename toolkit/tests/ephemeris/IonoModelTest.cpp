// Klobuchar model: values worked out by hand from IS-GPS-200 20.3.3.5.2.5.

#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/IonoModel.hpp>

#include <gtest/gtest.h>

using namespace gpstk;

TEST(IonoModel, EmptyModelRefusesAndSetModelMakesItValid)
{
   IonoModel m;
   EXPECT_FALSE(m.isValid());
   const Position rx(0.0, 0.0, 0.0, Position::Geodetic);
   const CommonTime t = GPSWeekSecond(2000, 0.0).convertToCommonTime();
   EXPECT_THROW(m.getCorrection(t, rx, 90.0, 0.0), InvalidRequest);
   const double a[4] = {1e-8, 0, 0, 0}, b[4] = {90000, 0, 0, 0};
   m.setModel(a, b);
   EXPECT_TRUE(m.isValid());
   EXPECT_EQ(m.getAlpha()[0], 1e-8);
   EXPECT_EQ(m, IonoModel(a, b));
}

TEST(IonoModel, NightAndNoonDelays)
{
   // Receiver at 0N 0E, satellite at the zenith: psi = 0.0137/0.61 - 0.022,
   // pierce point at the receiver, F = 1 + 16 (0.03)^3.
   const double a[4] = {1e-8, 0, 0, 0}, b[4] = {90000, 0, 0, 0};
   const IonoModel m(a, b);
   const Position rx(0.0, 0.0, 0.0, Position::Geodetic);
   const double F = 1.0 + 16.0 * 0.03 * 0.03 * 0.03;
   const double c = 299792458.0;

   // Midnight local time: only the 5 ns night value.
   const CommonTime night = GPSWeekSecond(2000, 0.0).convertToCommonTime();
   EXPECT_NEAR(m.getCorrection(night, rx, 90.0, 0.0), 5e-9 * F * c, 1e-6);
   // 14:00 local time: the full amplitude adds.
   const CommonTime noon = GPSWeekSecond(2000, 50400.0).convertToCommonTime();
   EXPECT_NEAR(m.getCorrection(noon, rx, 90.0, 0.0), (5e-9 + 1e-8) * F * c, 1e-6);
   // L2 scales by (f1/f2)^2.
   const double r = 1575.42 / 1227.60;
   EXPECT_NEAR(m.getCorrection(noon, rx, 90.0, 0.0, IonoModel::L2), (5e-9 + 1e-8) * F * c * r * r,
               1e-6);
}
