/*
 * Takes an ionospheric model store through its states: empty, filled with two models an hour
 * apart, edited and cleared. A correction asked of the store is compared with the one from the
 * model that should be in force, for the same receiver and direction. Times before the first model
 * must raise instead of borrowing a later model.
 */
#include "SyntheticSky.hpp"

#include "gpstk/Exception.hpp"
#include "gpstk/IonoModelStore.hpp"

#include <gtest/gtest.h>

namespace
{

   const double kAlpha[4] = {1.118e-8, 7.451e-9, -5.961e-8, -5.960e-8};
   const double kBeta[4] = {9.011e4, 1.638e4, -1.966e5, -3.932e5};

   gpstk::Position receiver()
   {
      const fixtest::Vec3 p = fixtest::geodeticToEcef(48.1, 11.5, 520.0);
      return gpstk::Position(p[0], p[1], p[2]);
   }

   TEST(IonoModelStore, UsesTheModelInForceAndRefusesTimesWithoutOne)
   {
      const gpstk::CommonTime t0 = fixtest::epoch();
      gpstk::IonoModelStore store;
      EXPECT_FALSE(store.hasModel(t0));
      EXPECT_THROW(store.getCorrection(t0, receiver(), 45.0, 90.0), gpstk::InvalidRequest);

      const gpstk::IonoModel empty;
      EXPECT_FALSE(
          store.addIonoModel(t0, empty));  // no coefficients: the correction stays unavailable
      EXPECT_EQ(store.size(), 0u);

      const gpstk::IonoModel first(kAlpha, kBeta);
      // Different coefficients let the comparison below tell which model answered.
      const double halfAlpha[4] = {kAlpha[0] / 2, kAlpha[1] / 2, kAlpha[2] / 2, kAlpha[3] / 2};
      const gpstk::IonoModel second(halfAlpha, kBeta);
      ASSERT_TRUE(store.addIonoModel(t0, first));
      ASSERT_TRUE(store.addIonoModel(t0 + 3600.0, second));
      EXPECT_EQ(store.size(), 2u);

      struct Case
      {
         double offset;
         const gpstk::IonoModel* model;
      };
      // A model takes over at its own time, inclusive, and the last one has no expiry: 9e4 s is 25
      // hours after the first and still uses the second.
      for (const Case c :
           {Case{0.0, &first}, Case{1800.0, &first}, Case{3600.0, &second}, Case{9e4, &second}})
      {
         SCOPED_TRACE(c.offset);
         const gpstk::CommonTime t = t0 + c.offset;
         EXPECT_DOUBLE_EQ(store.getCorrection(t, receiver(), 30.0, 200.0),
                          c.model->getCorrection(t, receiver(), 30.0, 200.0));
      }
      EXPECT_GT(store.getCorrection(t0, receiver(), 30.0, 200.0), 0.0);
      EXPECT_THROW(store.getCorrection(t0 - 1.0, receiver(), 30.0, 200.0), gpstk::InvalidRequest);

      // Keeps only models from t0 + 10 s onwards, which drops the first and leaves the one at t0 +
      // 3600 s.
      store.edit(t0 + 10.0, gpstk::CommonTime::END_OF_TIME);
      EXPECT_EQ(store.size(), 1u);
      store.clear();
      EXPECT_FALSE(store.hasModel(t0 + 7200.0));
   }

}  // namespace
