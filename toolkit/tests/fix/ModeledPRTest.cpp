/*
 * Models pseudoranges for a synthetic sky and checks which satellites are kept, what each
 * correction contributes and what remains as prefit residual. Sky places satellites by azimuth and
 * elevation and derives their measurements from known clocks, a known receiver bias and no
 * atmosphere, so the expected sums can be written down. A model must be given a position through
 * Prepare before it processes observations. processModel works on the observation map itself,
 * while modelResults fills only the model's own vectors, and the two must agree exactly.
 */
#include "SyntheticSky.hpp"

#include "gpstk/ModeledPR.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

   using fixtest::Vec3;
   using gpstk::SatID;
   using gpstk::TypeID;

   const double kAlpha[4] = {1.118e-8, 7.451e-9, -5.961e-8, -5.960e-8};
   const double kBeta[4] = {9.011e4, 1.638e4, -1.966e5, -3.932e5};

   // Members initialize in the order they are declared: rxPos and store read rx, and store also
   // reads T, so those must stay ahead of them.
   struct Sky
   {
      Vec3 rx = fixtest::geodeticToEcef(48.1, 11.5, 520.0);
      gpstk::Position rxPos{rx[0], rx[1], rx[2]};
      gpstk::CommonTime T = fixtest::epoch();
      fixtest::SyntheticStore store{rx, T};
      gpstk::satTypeValueMap obs;
      gpstk::CommonTime tr;
      // Receiver clock bias in metres; 45 m is about 150 ns.
      double bias = 45.0;

      void add(int id, double az, double el)
      {
         const SatID s(id, SatID::systemGPS);
         // The clock offset grows with the number, so satellites cannot be swapped unnoticed:
         // number 1 is 1e-5 s or about 2998 m off, number 2 twice that.
         store.add(s, az, el, 1e-5 * id, 0.0, 1e-9);
         const auto m = store.measure(s, rx, T, bias);
         obs[s][TypeID::C1] = m.pseudorange;
         // Overwritten by each call; one value serves for the whole sky because T and the bias are
         // the same for every satellite added.
         tr = m.receiverTime;
      }
   };

   TEST(ModeledPR, ModelsEachSatelliteAndRejectsWhatItCannot)
   {
      Sky sky;
      sky.add(1, 20.0, 60.0);
      sky.add(2, 120.0, 30.0);
      sky.add(3, 220.0, 8.0);                                   // below a 10 deg mask
      sky.add(4, 300.0, -5.0);                                  // below the horizon
      sky.obs[SatID(5, SatID::systemGPS)][TypeID::C1] = 2.2e7;  // no ephemeris
      sky.obs[SatID(6, SatID::systemGPS)][TypeID::P1] = 2.2e7;  // no C1

      gpstk::IonoModelStore iono;
      // Must come after the calls to add, which set tr. The model is in force from tr onwards,
      // exactly the time asked for below.
      iono.addIonoModel(sky.tr, gpstk::IonoModel(kAlpha, kBeta));
      const gpstk::SimpleTropModel trop(25.0, 980.0, 50.0);
      struct Case
      {
         double minElev;
         std::vector<int> modelled;
      };
      // Lowering the mask from 10 to 0 degrees admits satellite 3 at 8 degrees. Satellite 4 at -5
      // degrees stays out, as do the two that lack an ephemeris or a C1 value.
      for (const Case& c : {Case{10.0, {1, 2}}, Case{0.0, {1, 2, 3}}})
      {
         SCOPED_TRACE(c.minElev);
         gpstk::ModeledPR model(iono, trop, sky.store, TypeID::C1, true);
         ASSERT_EQ(model.Prepare(sky.rxPos), 0);
         model.setMinElev(c.minElev);
         // A copy, because processModel removes the rejected satellites from the map and writes
         // its results into it; sky.obs is needed again for the next case.
         gpstk::satTypeValueMap data = sky.obs;
         model.processModel(sky.tr, data);

         // The results alone: the same vectors, the observations untouched.
         gpstk::ModeledPR results(iono, trop, sky.store, TypeID::C1, true);
         ASSERT_EQ(results.Prepare(sky.rxPos), 0);
         results.setMinElev(c.minElev);
         const gpstk::satTypeValueMap untouched = sky.obs;
         results.modelResults(sky.tr, untouched);
         EXPECT_EQ(untouched.numSats(), 6u);
         EXPECT_EQ(untouched.getValue(SatID(1, SatID::systemGPS), TypeID::C1),
                   sky.obs.getValue(SatID(1, SatID::systemGPS), TypeID::C1));
         EXPECT_EQ(results.availableSV, model.availableSV);
         EXPECT_EQ(results.rejectedSV, model.rejectedSV);
         // These members share one type, so a single loop over member pointers can compare them.
         // Equality is exact: both calls have to do the same arithmetic.
         for (const auto member :
              {&gpstk::ModeledPR::observedPseudorange, &gpstk::ModeledPR::geometricRho,
               &gpstk::ModeledPR::svClockBiases, &gpstk::ModeledPR::svRelativity,
               &gpstk::ModeledPR::ionoCorrections, &gpstk::ModeledPR::tropoCorrections,
               &gpstk::ModeledPR::svTGD, &gpstk::ModeledPR::modeledPseudorange,
               &gpstk::ModeledPR::prefitResiduals, &gpstk::ModeledPR::elevationSV,
               &gpstk::ModeledPR::azimuthSV})
            EXPECT_EQ(results.*member, model.*member);
         EXPECT_EQ(results.svTxTime, model.svTxTime);

         std::vector<int> ids;
         for (const SatID& s : model.availableSV)
            ids.push_back(s.id);
         EXPECT_EQ(ids, c.modelled);
         // Every one of the six observed satellites ends up in one list or the other: four are
         // rejected with the 10 degree mask and three with none.
         EXPECT_EQ(model.rejectedSV.size(), 6 - c.modelled.size());
         EXPECT_EQ(data.numSats(), c.modelled.size());
         for (std::size_t i = 0; i < ids.size(); ++i)
         {
            SCOPED_TRACE(ids[i]);
            // The measurements carry no atmosphere: once the modelled delays are
            // taken back out, what is left of the prefit residual is the receiver clock
            // (to the range change during the 150 ns the receiver clock is ahead).
            EXPECT_NEAR(
                model.prefitResiduals[i] - model.ionoCorrections[i] - model.tropoCorrections[i],
                sky.bias, 1e-3);
            // The satellite terms are in metres and are added to the observed range, since a
            // satellite clock that runs ahead makes the range look short. What is then left over
            // the geometric range is the receiver bias.
            EXPECT_NEAR(
                model.observedPseudorange[i] + model.svClockBiases[i] + model.svRelativity[i],
                model.geometricRho[i] + sky.bias, 1e-3);
            // Corrections are stored with a negative sign and are part of the residual: delays
            // modelled as 5 m and 3 m would bring a 45 m bias down to a residual of 37 m.
            EXPECT_LT(model.ionoCorrections[i], 0.0);
            EXPECT_LT(model.tropoCorrections[i], -2.0);
            EXPECT_EQ(model.svTGD[i], 0.0);  // the test store keeps no broadcast group delay
            EXPECT_DOUBLE_EQ(data.getValue(model.availableSV[i], TypeID::prefitC),
                             model.prefitResiduals[i]);
            // The flight time is about the pseudorange over the speed of light, 73 ms for 2.2e7 m.
            // The millisecond of tolerance covers the clock offsets, which reach only some tens of
            // microseconds.
            EXPECT_NEAR(sky.tr - model.svTxTime[i], model.observedPseudorange[i] / fixtest::kC,
                        1e-3);
         }
      }
   }

   // The store itself raises when it has no model; here that must neither escape nor cost the
   // satellite its place.
   TEST(ModeledPR, WithoutIonosphericModelTheCorrectionIsZero)
   {
      Sky sky;
      sky.add(7, 90.0, 50.0);
      gpstk::IonoModelStore iono;
      const gpstk::SimpleTropModel trop(25.0, 980.0, 50.0);
      // Given as the number 1, which is the value of C1.
      gpstk::ModeledPR model(iono, trop, sky.store, TypeID(1), true);
      ASSERT_EQ(model.Prepare(sky.rxPos), 0);
      gpstk::satTypeValueMap data = sky.obs;
      model.processModel(sky.tr, data);
      ASSERT_EQ(model.availableSV.size(), 1u);
      EXPECT_EQ(model.ionoCorrections[0], 0.0);
   }

   // The centre of the Earth is no usable receiver position. Processing afterwards must be
   // harmless: the satellite goes to the rejected list and its observation leaves the map.
   TEST(ModeledPR, UnusablePositionFailsPrepareAndModelsNothing)
   {
      Sky sky;
      sky.add(1, 20.0, 60.0);
      gpstk::IonoModelStore iono;
      const gpstk::SimpleTropModel trop;
      gpstk::ModeledPR model(iono, trop, sky.store, TypeID::C1);
      EXPECT_EQ(model.Prepare(gpstk::Position(0.0, 0.0, 0.0)), -1);
      gpstk::satTypeValueMap data = sky.obs;
      model.processModel(sky.tr, data);
      EXPECT_TRUE(model.availableSV.empty());
      EXPECT_EQ(model.rejectedSV.size(), 1u);
      EXPECT_EQ(data.numSats(), 0u);
   }

}  // namespace
