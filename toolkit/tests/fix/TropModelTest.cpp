#include "gpstk/Exception.hpp"
#include "gpstk/TropModel.hpp"

#include <gtest/gtest.h>

namespace
{

   using gpstk::SimpleTropModel;

   TEST(SimpleTropModel, ZenithDelaysOfWarmHumidAir)
   {
      const SimpleTropModel m(25.0, 980.0, 50.0);
      ASSERT_TRUE(m.isValid());
      // About 2.2 m dry and 0.15 m wet at the zenith for these conditions.
      EXPECT_NEAR(m.dry_zenith_delay(), 2.24, 0.05);
      EXPECT_NEAR(m.wet_zenith_delay(), 0.146, 0.02);
      EXPECT_NEAR(m.dry_mapping_function(90.0), 1.0, 1e-12);
      EXPECT_NEAR(m.wet_mapping_function(90.0), 1.0, 1e-12);
      EXPECT_NEAR(m.correction(90.0), m.dry_zenith_delay() + m.wet_zenith_delay(), 1e-12);
   }

   TEST(SimpleTropModel, SlantDelayGrowsTowardsTheHorizonAndVanishesBelowIt)
   {
      const SimpleTropModel m(25.0, 980.0, 50.0);
      double previous = 0.0;
      for (double el : {90.0, 60.0, 30.0, 15.0, 5.0, 0.0})
      {
         const double d = m.correction(el);
         EXPECT_GT(d, previous) << "elevation " << el;
         previous = d;
      }
      // Slightly below 1/sin(30 deg): the layers curve with the Earth.
      const double ratio = m.correction(30.0) / m.correction(90.0);
      EXPECT_GT(ratio, 1.95);
      EXPECT_LT(ratio, 2.0);
      EXPECT_LT(m.correction(0.0), 40.0);
      EXPECT_EQ(m.correction(-0.1), 0.0);
      EXPECT_EQ(m.correction(-45.0), 0.0);
   }

   TEST(SimpleTropModel, WeatherOutsideThePhysicalRangeIsRefused)
   {
      struct Case
      {
         double t, p, h;
      };
      for (const Case c : {Case{25.0, 980.0, 120.0}, Case{25.0, -1.0, 50.0},
                           Case{-300.0, 980.0, 50.0}, Case{25.0, 980.0, -5.0}})
      {
         SimpleTropModel m;
         EXPECT_THROW(m.setWeather(c.t, c.p, c.h), gpstk::InvalidParameter);
         EXPECT_FALSE(m.isValid());
         EXPECT_THROW(m.correction(45.0), gpstk::Exception);
      }
      EXPECT_THROW(SimpleTropModel(25.0, 980.0, 101.0), gpstk::InvalidParameter);
   }

   TEST(SimpleTropModel, DrierAndThinnerAirDelaysLess)
   {
      const SimpleTropModel base(25.0, 980.0, 50.0);
      EXPECT_LT(SimpleTropModel(25.0, 980.0, 0.0).correction(45.0), base.correction(45.0));
      EXPECT_LT(SimpleTropModel(25.0, 700.0, 50.0).correction(45.0), base.correction(45.0));
   }

}  // namespace

namespace
{

   // The simple model's delay is its zenith delays times its mapping functions, to the bit.
   TEST(SimpleTropModel, DelayIsTheZenithDelaysTimesTheMappings)
   {
      for (const gpstk::SimpleTropModel& model :
           {gpstk::SimpleTropModel(), gpstk::SimpleTropModel(25.0, 980.0, 50.0),
            gpstk::SimpleTropModel(-30.0, 700.0, 5.0)})
         for (double elevation : {-1.0, 0.0, 0.5, 3.0, 10.0, 33.3, 60.0, 89.9, 90.0})
         {
            SCOPED_TRACE(elevation);
            const gpstk::TropModel& base = model;
            const double expected =
                elevation < 0.0
                    ? 0.0
                    : model.dry_zenith_delay() * model.dry_mapping_function(elevation) +
                          model.wet_zenith_delay() * model.wet_mapping_function(elevation);
            EXPECT_EQ(base.correction(elevation), expected);
         }
   }

}  // namespace
