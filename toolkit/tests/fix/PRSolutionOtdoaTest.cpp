/*
 * Runs the satellite side of the solver on a synthetic sky: exact ranges, a faulty range,
 * failures, two systems, troposphere and a held height. Sky keeps satellites and ranges in step
 * and supplies the receive time, and RAIMCompute takes them together with weights, a store and the
 * solver's public limits. The return code and isValid are checked separately because a nonzero
 * code can still come with a usable solution. RAIMCompute also changes its arguments: rejected
 * satellites leave the satellite list, and an empty list of systems is filled in.
 */
#include "SolverSupport.hpp"
#include "SyntheticSky.hpp"

#include "gpstk/Exception.hpp"
#include "gpstk/PRSolutionOtdoa.hpp"
#include "gpstk/TropModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

   using fixtest::identity;
   using fixtest::kHeight;
   using fixtest::kLat;
   using fixtest::kLon;
   using fixtest::kNoEcid;
   using fixtest::solvedPosition;
   using fixtest::Vec3;
   using gpstk::Matrix;
   using gpstk::PRSolutionOtdoa;
   using gpstk::SatID;
   using gpstk::Vector;

   // The store is built from truth and T, so both must be declared before it. Each satellite added
   // appends one entry to sats and one to ranges; the shared index ties them together.
   struct Sky
   {
      Vec3 truth = fixtest::geodeticToEcef(kLat, kLon, kHeight);
      gpstk::CommonTime T = fixtest::epoch();
      fixtest::SyntheticStore store{truth, T};
      std::vector<SatID> sats;
      std::vector<double> ranges;
      gpstk::CommonTime Tr;

      // Azimuth/elevation pairs of up to eight well spread satellites.
      static constexpr double az[8] = {10, 75, 140, 200, 260, 320, 45, 170};
      // Paired with az by index. The lowest satellite, at 15 degrees, is the seventh, so skies of
      // up to six stay at 25 degrees or higher.
      static constexpr double el[8] = {70, 35, 50, 25, 40, 30, 15, 80};

      // Numbers the satellites from 1, so index i holds satellite i + 1. The count must not exceed
      // the eight pairs.
      void addGps(int count, double biasMetres = 30.0)
      {
         for (int i = 0; i < count; ++i)
            addSatellite(SatID(i + 1, SatID::systemGPS), az[i], el[i], biasMetres);
      }
      void addSatellite(const SatID& s, double azDeg, double elDeg, double biasMetres)
      {
         // Clock terms vary with the number so that a missing or misplaced correction spoils the
         // position: satellite 7 gets 2e-5 s and 2e-9 s, satellite 5 no offset but 4e-9 s. An
         // uncorrected 1e-5 s would be a 3 km range error.
         store.add(s, azDeg, elDeg, 1e-5 * (s.id % 5), 1e-11, 2e-9 * (s.id % 3));
         const auto m = store.measure(s, truth, T, biasMetres);
         sats.push_back(s);
         ranges.push_back(m.pseudorange);
         // The last value stands for all, which requires every satellite of a sky to be added with
         // the same bias, unless the difference is too small to matter.
         Tr = m.receiverTime;
      }
   };

   // A lone reference row means that there are no neighbour cells.
   const Matrix<double> kNoOtdoa(1, 4, 0.0);

   TEST(PRSolutionOtdoaGnss, ExactRangesGiveTheReceiverWithinMillimetres)
   {
      struct Case
      {
         int sats;
         int code;
      };
      // Four satellites equal the four unknowns, x, y, z and clock: a solution exists but nothing
      // is left over to check it, hence -3 along with a valid result. From five on RAIM can judge
      // the residuals.
      for (const Case c : {Case{4, -3}, Case{5, 0}, Case{6, 0}, Case{8, 0}})
      {
         SCOPED_TRACE(c.sats);
         Sky sky;
         sky.addGps(c.sats, 30.0);
         std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
         PRSolutionOtdoa solver;
         Vector<double> resid;
         const int code =
             solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(c.sats), &sky.store,
                                nullptr, kNoOtdoa, kNoEcid, false, resid);
         EXPECT_EQ(code, c.code);
         ASSERT_TRUE(solver.isValid());
         EXPECT_LT(fixtest::distance(solvedPosition(solver), sky.truth), 1e-3);
         ASSERT_EQ(solver.Solution.size(), 4u);
         // The clock follows the three coordinates and is in metres.
         EXPECT_NEAR(solver.Solution[3], 30.0, 1e-3);
         EXPECT_EQ(solver.Nsvs, c.sats);
         // Nothing may be rejected from exact ranges; the list would come back shorter otherwise.
         EXPECT_EQ(sky.sats.size(), static_cast<std::size_t>(c.sats));
         EXPECT_EQ(resid.size(), static_cast<std::size_t>(c.sats));
         EXPECT_LT(solver.RMSResidual, 1e-3);
         EXPECT_GT(solver.NIterations, 0);
      }
   }

   TEST(PRSolutionOtdoaGnss, PipelineSettingsConvergeDespiteTheTightLimit)
   {
      // A 1e-8 m convergence limit lies at the numerical floor of ECEF doubles;
      // the solution must still be reported as converged, not as a failure.
      for (int n : {4, 6, 8})
      {
         SCOPED_TRACE(n);
         Sky sky;
         // A bias of 1e5 m, about a third of a millisecond, which the solver must find from a
         // clock start far away.
         sky.addGps(n, 1.0e5);
         std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
         PRSolutionOtdoa solver;
         // So wide that no residual here can trigger a rejection; the case is about convergence
         // alone.
         solver.RMSLimit = 3.0e6;
         solver.SlopeLimit = 250.0;
         solver.ConvergenceLimit = 1e-8;
         solver.MaxNIterations = 300;
         solver.NSatsReject = -1;
         solver.ResidualCriterion = true;
         Vector<double> resid;
         const int code =
             solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(n, 4.0), &sky.store,
                                nullptr, kNoOtdoa, kNoEcid, false, resid);
         EXPECT_EQ(code, n == 4 ? -3 : 0);
         EXPECT_TRUE(solver.isValid());
         // Staying under the allowed 300 shows that the iteration ended by itself and was not cut
         // off.
         EXPECT_LT(solver.NIterations, 300);
         EXPECT_LT(fixtest::distance(solvedPosition(solver), sky.truth), 1e-3);
      }
   }

   TEST(PRSolutionOtdoaGnss, RaimRemovesTheOneFaultyRange)
   {
      Sky sky;
      sky.addGps(7, -120.0);
      // Index 2 is satellite 3, as numbering starts at 1. Six exact ranges remain, two more than
      // the unknowns, so the fault can be both detected and attributed.
      sky.ranges[2] += 300.0;  // satellite 3
      std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
      PRSolutionOtdoa solver;
      Vector<double> resid;
      // Limits stay at the solver's defaults.
      const int code = solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(7),
                                          &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid);
      EXPECT_EQ(code, 0);
      ASSERT_TRUE(solver.isValid());
      EXPECT_EQ(solver.Nsvs, 6);
      ASSERT_EQ(sky.sats.size(), 6u);
      // The rejected satellite is gone from the caller's own list, which therefore matches the
      // residuals again, six of each.
      EXPECT_TRUE(std::find(sky.sats.begin(), sky.sats.end(), SatID(3, SatID::systemGPS)) ==
                  sky.sats.end());
      EXPECT_EQ(resid.size(), 6u);
      EXPECT_LT(fixtest::distance(solvedPosition(solver), sky.truth), 1e-3);
      EXPECT_NEAR(solver.Solution[3], -120.0, 1e-3);
   }

   // One range is 500 m off in each case, and only the limits differ. Positive codes go with a
   // valid solution, the negative one here with none.
   TEST(PRSolutionOtdoaGnss, ResultCodesFollowTheLimits)
   {
      struct Case
      {
         const char* name;
         double rmsLimit, slopeLimit;
         // In the cases below, -1 for reject leaves the number of rejections open and 0 forbids
         // them.
         int reject, iterations;
         int code;
         bool valid;
         int used;
      };
      // In the first row RAIM drops the bad satellite and keeps six, but the slope still exceeds
      // 0.01, giving 1. In the second the bad range must stay, the RMS is above 6.5 and the code
      // is 2. The 3.0e6 limit accepts the same residuals, so all seven are used with code 0. After
      // a single iteration the step is not yet small enough: -1, and no satellite counts as used.
      const Case cases[] = {
          {"slope above its limit", 6.5, 0.01, -1, 10, 1, true, 6},
          {"no rejection allowed", 6.5, 1000.0, 0, 10, 2, true, 7},
          {"generous RMS limit keeps all", 3.0e6, 1000.0, -1, 10, 0, true, 7},
          {"one iteration cannot converge", 6.5, 1000.0, -1, 1, -1, false, 0},
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         Sky sky;
         sky.addGps(7);
         // Index 4, satellite 5.
         sky.ranges[4] += 500.0;
         std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
         PRSolutionOtdoa solver;
         solver.RMSLimit = c.rmsLimit;
         solver.SlopeLimit = c.slopeLimit;
         solver.NSatsReject = c.reject;
         solver.MaxNIterations = c.iterations;
         Vector<double> resid;
         EXPECT_EQ(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(7),
                                      &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid),
                   c.code);
         EXPECT_EQ(solver.isValid(), c.valid);
         EXPECT_EQ(solver.Nsvs, c.used);
      }
   }

   TEST(PRSolutionOtdoaGnss, FailuresWithoutSolution)
   {
      // Shared by the blocks below, each of which builds its own sky and solver so that no state
      // carries over.
      std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
      Vector<double> resid;
      {
         SCOPED_TRACE("satellite without ephemeris");
         Sky sky;
         sky.addGps(6);
         // Satellite 30 has a range but was never added to the store. The six others would
         // suffice, yet the whole call is refused with -4; the preparing step alone would have
         // returned their count.
         sky.sats.push_back(SatID(30, SatID::systemGPS));
         sky.ranges.push_back(2.2e7);
         PRSolutionOtdoa solver;
         EXPECT_EQ(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(7),
                                      &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid),
                   -4);
         EXPECT_FALSE(solver.isValid());
      }
      {
         SCOPED_TRACE("three satellites, height free");
         Sky sky;
         // Three rows for four unknowns. The code is the same -3 as for exactly four satellites,
         // so only isValid tells whether there is a solution.
         sky.addGps(3);
         PRSolutionOtdoa solver;
         EXPECT_EQ(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(3),
                                      &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid),
                   -3);
         EXPECT_FALSE(solver.isValid());
      }
      {
         SCOPED_TRACE("five satellites in one place");
         Sky sky;
         // Five rows are enough in number, but the same direction repeated makes the geometry
         // singular; that is reported as -2, not as too few rows.
         for (int i = 1; i <= 5; ++i)
            sky.addSatellite(SatID(i, SatID::systemGPS), 100.0, 45.0, 0.0);
         PRSolutionOtdoa solver;
         EXPECT_EQ(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(5),
                                      &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid),
                   -2);
         EXPECT_FALSE(solver.isValid());
      }
      {
         SCOPED_TRACE("weights that match no row layout");
         Sky sky;
         sky.addGps(5);
         PRSolutionOtdoa solver;
         // Three weights for five satellites fit no layout. This is a mistake of the caller and
         // raises instead of returning a code.
         EXPECT_THROW(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(3),
                                         &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid),
                      gpstk::InvalidParameter);
      }
   }

   // The biases of 25 m and 40 m differ by 15 m, so one common clock could not fit all eight
   // ranges.
   TEST(PRSolutionOtdoaGnss, TwoSystemsGetTheirOwnClocks)
   {
      Sky sky;
      for (int i = 0; i < 4; ++i)
         sky.addSatellite(SatID(i + 1, SatID::systemGPS), Sky::az[i], Sky::el[i], 25.0);
      for (int i = 4; i < 8; ++i)
         sky.addSatellite(SatID(i + 1, SatID::systemGalileo), Sky::az[i], Sky::el[i], 40.0);
      std::vector<SatID::SatelliteSystem> systems;  // filled from the satellites
      PRSolutionOtdoa solver;
      Vector<double> resid;
      // An empty matrix stands for no weights given.
      EXPECT_EQ(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, Matrix<double>(),
                                   &sky.store, nullptr, kNoOtdoa, kNoEcid, false, resid),
                0);
      EXPECT_EQ(systems,
                (std::vector<SatID::SatelliteSystem>{SatID::systemGPS, SatID::systemGalileo}));
      // Three coordinates and one clock per system, in the order of systems: GPS at index 3,
      // Galileo at index 4.
      ASSERT_EQ(solver.Solution.size(), 5u);
      EXPECT_LT(fixtest::distance(solvedPosition(solver), sky.truth), 1e-3);
      EXPECT_NEAR(solver.Solution[3], 25.0, 1e-3);
      EXPECT_NEAR(solver.Solution[4], 40.0, 1e-3);
   }

   // Uses the same model to delay the ranges and to correct them, so the position comes out right
   // only if the solver evaluates it at the proper elevation and with the proper sign.
   TEST(PRSolutionOtdoaGnss, TroposphereIsModelledFromTheElevation)
   {
      Sky sky;
      sky.addGps(6);
      const gpstk::SimpleTropModel trop(25.0, 980.0, 50.0);
      // Delay every range as the model says at the satellite's elevation.
      for (std::size_t i = 0; i < sky.sats.size(); ++i)
         sky.ranges[i] += trop.correction(Sky::el[i]);
      std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
      PRSolutionOtdoa solver;
      Vector<double> resid;
      EXPECT_EQ(solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, identity(6), &sky.store,
                                   &trop, kNoOtdoa, kNoEcid, false, resid),
                0);
      // The elevations seen from the solution differ from the nominal ones by
      // the satellites' motion during the flight: centimetres at most.
      EXPECT_LT(fixtest::distance(solvedPosition(solver), sky.truth), 0.05);
   }

   // Three ranges and the height row fill the four unknowns. The same three satellites with a free
   // height give no solution at all.
   TEST(PRSolutionOtdoaUnderdetermined, HeightHeldAtTheReferenceHeight)
   {
      Sky sky;
      sky.addGps(3);
      std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
      PRSolutionOtdoa solver;
      // A reference 2 to 3 km away at the receiver's height.
      const Vec3 ref = fixtest::geodeticToEcef(kLat + 0.02, kLon - 0.02, kHeight);
      // Three coordinates and one clock, the clock starting at zero. The position part supplies
      // the height that is held, so it must be set before the call.
      solver.APrioriSolution = Vector<double>(4, 0.0);
      for (int k = 0; k < 3; ++k)
         solver.APrioriSolution[k] = ref[k];
      Vector<double> resid;
      Matrix<double> w = identity(4);  // three satellites and the height row
      const int code = solver.RAIMCompute(sky.Tr, sky.sats, systems, sky.ranges, w, &sky.store,
                                          nullptr, kNoOtdoa, kNoEcid, true, resid);
      EXPECT_EQ(code, -3);  // as many rows as unknowns: a solution without RAIM
      ASSERT_TRUE(solver.isValid());
      EXPECT_LT(fixtest::distance(solvedPosition(solver), sky.truth), 1e-3);
      gpstk::Position got(solver.Solution[0], solver.Solution[1], solver.Solution[2]);
      gpstk::Position refPos(ref[0], ref[1], ref[2]);
      // The height matches the reference although the solution lies kilometres from it: what is
      // held is the height above the ellipsoid, not a plane through the reference point.
      EXPECT_NEAR(got.height(), refPos.height(), 1e-3);
   }

}  // namespace
