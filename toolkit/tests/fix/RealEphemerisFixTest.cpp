// The fix layer over broadcast ephemerides read from a RINEX file.
#include "SyntheticSky.hpp"

#include "gpstk/CivilTime.hpp"
#include "gpstk/CorrectedEphemerisRange.hpp"
#include "gpstk/ModeledPR.hpp"
#include "gpstk/PRSolutionOtdoa.hpp"
#include "gpstk/Rinex3EphemerisStore.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

   using fixtest::Vec3;
   using gpstk::SatID;

   // Reads a broadcast navigation file, simulates pseudoranges from its orbits to a known
   // receiver, and checks that the fix layer recovers what went in. The fixture picks the
   // satellites above the horizon at one epoch, and both tests build on that list, the site and
   // the time. One test runs the solver on ranges with a clock offset; the other compares single
   // corrected ranges and the modelled group delays with the simulation.
   class RealEphemeris : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // A fatal failure here keeps the test bodies from running on an empty store.
         ASSERT_GT(store.loadFile(std::string(QV_TEST_DATA_DIR) + "/brdc3050_1200.12n"), 0);
         const gpstk::Position rxPos(rx[0], rx[1], rx[2]);
         // Going up by PRN leaves the list sorted, which the group delay check relies on.
         for (int prn = 1; prn <= 32; ++prn)
         {
            const SatID s(prn, SatID::systemGPS);
            if (!store.isPresent(s))
               continue;
            const gpstk::Position sat(store.getXvt(s, T).x);
            if (rxPos.elevationGeodetic(sat) > 0.0)
               visible.push_back(s);
         }
      }

      gpstk::Rinex3EphemerisStore store;
      Vec3 rx = fixtest::geodeticToEcef(48.1, 11.5, 520.0);
      gpstk::CommonTime T = gpstk::CivilTime(2012, 10, 31, 12, 30, 0.0, gpstk::TimeSystem::GPS);
      std::vector<SatID> visible;
   };

   TEST_F(RealEphemeris, RaimSolutionFromSimulatedRangesLandsOnTheReceiver)
   {
      // Position and one clock make four unknowns, so six satellites leave at least two spare
      // rows.
      ASSERT_GE(visible.size(), 6u);
      std::vector<SatID> sats = visible;
      std::vector<double> ranges;
      gpstk::CommonTime tr;
      for (const SatID& s : sats)
      {
         const auto m = fixtest::measure(store, s, rx, T, 1234.5);
         ranges.push_back(m.pseudorange);
         tr = m.receiverTime;
      }
      std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
      gpstk::PRSolutionOtdoa solver;
      gpstk::Vector<double> resid;
      const int code = solver.RAIMCompute(tr, sats, systems, ranges, gpstk::Matrix<double>(),
                                          &store, nullptr, gpstk::Matrix<double>(1, 4, 0.0),
                                          gpstk::Matrix<double>(0, 4), false, resid);
      EXPECT_EQ(code, 0);
      ASSERT_TRUE(solver.isValid());
      // Equal counts show that RAIM rejected no satellite from consistent ranges.
      EXPECT_EQ(solver.Nsvs, static_cast<int>(visible.size()));
      EXPECT_LT(fixtest::distance({solver.Solution[0], solver.Solution[1], solver.Solution[2]}, rx),
                1e-3);
      EXPECT_NEAR(solver.Solution[3], 1234.5, 1e-3);
   }

   TEST_F(RealEphemeris, CorrectedRangeAndModellerAgreeWithTheSimulation)
   {
      ASSERT_FALSE(visible.empty());
      const gpstk::Position rxPos(rx[0], rx[1], rx[2]);
      gpstk::satTypeValueMap obs;
      for (const SatID& s : visible)
      {
         // With a zero clock offset, T is both the true time and the receiver's time, so it can be
         // passed on as it is.
         const auto m = fixtest::measure(store, s, rx, T, 0.0);
         gpstk::CorrectedEphemerisRange cer;
         const double corrected = cer.ComputeAtTransmitTime(T, m.pseudorange, rxPos, s, store);
         EXPECT_NEAR(corrected, m.pseudorange, 1e-4) << s;
         EXPECT_NEAR(cer.rawrange, fixtest::kC * (T - fixtest::transmitTime(store, s, rx, T)), 1e-4)
             << s;
         obs[s][gpstk::TypeID::C1] = m.pseudorange;
      }
      gpstk::IonoModelStore iono;
      const gpstk::SimpleTropModel trop(25.0, 980.0, 50.0);
      gpstk::ModeledPR model(iono, trop, store, gpstk::TypeID::C1, true);
      ASSERT_EQ(model.Prepare(rxPos), 0);
      // The fixture admits satellites barely above the horizon; a higher mask would drop them and
      // break the count below.
      model.setMinElev(0.0);
      model.processModel(T, obs);
      ASSERT_EQ(model.availableSV.size(), visible.size());
      int withGroupDelay = 0;
      for (std::size_t i = 0; i < visible.size(); ++i)
      {
         const double tgd = store.getGPSEphemerisStore().findEphemeris(visible[i], T).Tgd;
         // The delay is stored in seconds and modelled in metres with the sign turned: -1e-8 s
         // gives about +3 m.
         EXPECT_NEAR(model.svTGD[i], -tgd * fixtest::kC, 1e-9);
         withGroupDelay += tgd != 0.0;
      }
      // If every delay were zero, the comparison above would prove nothing about sign or scale.
      EXPECT_GT(withGroupDelay, 0);
   }

}  // namespace
