// OTDOA, E-CID and hybrid rows of the solver.
#include "SolverSupport.hpp"
#include "SyntheticSky.hpp"

#include "gpstk/Exception.hpp"
#include "gpstk/PRSolutionOtdoa.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

   using fixtest::diagonal;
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

   const Vec3 kTruth = fixtest::geodeticToEcef(kLat, kLon, kHeight);

   /// Base stations around the receiver (east, north in metres, 30 m masts).
   const Vec3 kStations[] = {
       fixtest::offsetEnu(kLat, kLon, kHeight, 800.0, 300.0, 30.0),  // reference
       fixtest::offsetEnu(kLat, kLon, kHeight, -2500.0, 1200.0, 30.0),
       fixtest::offsetEnu(kLat, kLon, kHeight, 1500.0, -3000.0, 30.0),
       fixtest::offsetEnu(kLat, kLon, kHeight, -1800.0, -2200.0, 30.0),
       fixtest::offsetEnu(kLat, kLon, kHeight, 3500.0, 2500.0, 30.0),
   };

   /// OTDOA matrix of the reference and `neighbours` cells with exact RSTDs.
   Matrix<double> otdoaMatrix(int neighbours)
   {
      // One row per cell with x, y, z and the RSTD in metres, the reference first. kStations has
      // five entries, so at most four neighbours can be asked for.
      Matrix<double> m(neighbours + 1, 4, 0.0);
      const double toReference = fixtest::distance(kTruth, kStations[0]);
      for (int i = 0; i <= neighbours; ++i)
      {
         for (int k = 0; k < 3; ++k)
            m(i, k) = kStations[i][k];
         // The reference row carries the RSTD of index 0, which must be ignored.
         m(i, 3) = i == 0 ? -150223.151 : fixtest::distance(kTruth, kStations[i]) - toReference;
      }
      return m;
   }

   // Start vector of the solver: the position first, then zero for each clock. Length 3 means no
   // clock unknown, length 4 one satellite system.
   Vector<double> startAt(const Vec3& p, std::size_t length)
   {
      Vector<double> v(length, 0.0);
      for (int k = 0; k < 3; ++k)
         v[k] = p[k];
      return v;
   }

   // Four RSTD rows and the height row determine three unknowns. There are no satellites, hence no
   // clock to solve for.
   TEST(PRSolutionOtdoaCells, OtdoaOnlyWithHeldHeightFindsTheReceiver)
   {
      PRSolutionOtdoa solver;
      Vector<double> resid, slopes;
      // Weights are inverse variances, here for a sigma of 69 m. The fifth weight in the call
      // belongs to the height row.
      const double w = 1.0 / (69.0 * 69.0);
      // 0.01 degrees of latitude is about 1.1 km, so the solver really has to iterate; the height
      // is the true one because it is held.
      const Vec3 start = fixtest::geodeticToEcef(kLat + 0.01, kLon + 0.01, kHeight);
      const int code = solver.SimplePRSolutionOtdoa(
          fixtest::epoch(), {}, Matrix<double>(0, 4), otdoaMatrix(4), kNoEcid, true,
          diagonal({w, w, w, w, 1.0}), nullptr, 200, 1e-8, {}, startAt(start, 3), resid, slopes);
      EXPECT_EQ(code, 0);
      ASSERT_TRUE(solver.isValid());
      EXPECT_EQ(solver.Solution.size(), 3u);
      EXPECT_LT(fixtest::distance(solvedPosition(solver), kTruth), 1e-3);
      EXPECT_EQ(solver.Nsvs, 0);
      // The height row is a constraint and gets no residual of its own.
      EXPECT_EQ(resid.size(), 4u);
      EXPECT_EQ(slopes.size(), 4u);
   }

   // Two ranges and two RSTDs give just four rows for the position and one clock. This call
   // reports 0 for that, whereas RAIMCompute returns -3 when the rows only equal the unknowns.
   TEST(PRSolutionOtdoaCells, HybridOfTwoSatellitesAndTwoNeighbours)
   {
      fixtest::SyntheticStore store(kTruth, fixtest::epoch());
      std::vector<SatID> sats{SatID(4, SatID::systemGPS), SatID(9, SatID::systemGPS)};
      store.add(sats[0], 60.0, 55.0, 2e-5, 0.0, 1e-9);
      store.add(sats[1], 250.0, 35.0, -1e-5, 0.0, 0.0);
      std::vector<double> ranges;
      gpstk::CommonTime tr;
      for (const SatID& s : sats)
      {
         const auto m = store.measure(s, kTruth, fixtest::epoch(), 75.0);
         ranges.push_back(m.pseudorange);
         tr = m.receiverTime;
      }
      const double w = 1.0 / (20.0 * 20.0);
      struct Layout
      {
         const char* name;
         Matrix<double> weights;
      };
      // The size of the weight matrix decides which rows it covers: 4 x 4 for satellites and
      // neighbours, 2 x 2 for the neighbours alone. With exact measurements both must lead to the
      // same point.
      const Layout layouts[] = {{"satellites and neighbours weighted", diagonal({4.0, 4.0, w, w})},
                                {"neighbours weighted only", diagonal({w, w})}};
      for (const Layout& l : layouts)
      {
         SCOPED_TRACE(l.name);
         PRSolutionOtdoa solver;
         std::vector<SatID> used = sats;
         std::vector<SatID::SatelliteSystem> systems{SatID::systemGPS};
         Matrix<double> svp;
         // The return value is the number of satellites with an ephemeris; svp receives their
         // positions and corrected ranges for the solving call.
         ASSERT_EQ(solver.PreparePRSolutionOtdoa(tr, used, systems, ranges, &store, svp), 2);
         Vector<double> resid, slopes;
         // 400 m east and 300 m south make a start 500 m away horizontally, and 50 m too high.
         const Vec3 start = fixtest::offsetEnu(kLat, kLon, kHeight, 400.0, -300.0, 50.0);
         const int code = solver.SimplePRSolutionOtdoa(tr, used, svp, otdoaMatrix(2), kNoEcid,
                                                       false, l.weights, nullptr, 200, 1e-8,
                                                       systems, startAt(start, 4), resid, slopes);
         EXPECT_EQ(code, 0);
         ASSERT_TRUE(solver.isValid());
         EXPECT_LT(fixtest::distance(solvedPosition(solver), kTruth), 1e-3);
         EXPECT_NEAR(solver.Solution[3], 75.0, 1e-3);
         EXPECT_EQ(solver.Nsvs, 2);
         EXPECT_EQ(resid.size(), 4u);
      }
   }

   // Callers match ranges and rows by index, so a satellite without an ephemeris must keep its row
   // instead of being dropped.
   TEST(PRSolutionOtdoaCells, PrepareKeepsRowsAlignedAndMarksMissingEphemeris)
   {
      fixtest::SyntheticStore store(kTruth, fixtest::epoch());
      const SatID known(5, SatID::systemGPS), unknown(6, SatID::systemGPS);
      store.add(known, 0.0, 60.0, 3e-5, 0.0, 4e-9);
      const auto m = store.measure(known, kTruth, fixtest::epoch(), 0.0);
      // The unknown satellite comes first: if its row were skipped, the known one would move up to
      // row 0 and the checks below would fail.
      std::vector<SatID> sats{unknown, known};
      std::vector<SatID::SatelliteSystem> systems;
      Matrix<double> svp;
      PRSolutionOtdoa solver;
      EXPECT_EQ(solver.PreparePRSolutionOtdoa(m.receiverTime, sats, systems, {2.1e7, m.pseudorange},
                                              &store, svp),
                1);
      EXPECT_EQ(systems, std::vector<SatID::SatelliteSystem>{SatID::systemGPS});
      ASSERT_EQ(svp.rows(), 2u);
      // A row of zeros marks the missing ephemeris.
      for (int k = 0; k < 4; ++k)
         EXPECT_EQ(svp(0, k), 0.0);
      // The satellite position expected is the one at transmission, not at reception.
      const gpstk::CommonTime tt = store.transmitTime(known, kTruth, fixtest::epoch());
      const Vec3 at = store.positionAt(known, tt);
      EXPECT_LT(fixtest::distance({svp(1, 0), svp(1, 1), svp(1, 2)}, at), 1e-3);
      // The fourth column is the pseudorange with both satellite clock terms taken out: 3e-5 s and
      // 4e-9 s together come to about 8995 m.
      EXPECT_NEAR(svp(1, 3), m.pseudorange + fixtest::kC * (3e-5 + 4e-9), 1e-3);

      std::vector<SatID> none{unknown};
      // With no usable satellite at all the result is an error code and not a count of 0.
      EXPECT_EQ(solver.PreparePRSolutionOtdoa(m.receiverTime, none, systems, {2.1e7}, &store, svp),
                -4);
   }

   TEST(PRSolutionOtdoaCells, TooFewRowsIsNoSolution)
   {
      PRSolutionOtdoa solver;
      Vector<double> resid, slopes;
      const double w = 1.0 / 400.0;
      // Two neighbours and a free height: two rows for three unknowns.
      const int code = solver.SimplePRSolutionOtdoa(
          fixtest::epoch(), {}, Matrix<double>(0, 4), otdoaMatrix(2), kNoEcid, false,
          diagonal({w, w}), nullptr, 200, 1e-8, {}, startAt(kStations[0], 3), resid, slopes);
      EXPECT_EQ(code, -3);
      EXPECT_FALSE(solver.isValid());
   }

   // Three cells without any ranging information: the solution is their mean position
   // horizontally, with the height kept from the start vector.
   TEST(PRSolutionOtdoaCells, EcidOnlyGivesTheCellCentroidAtTheHeldHeight)
   {
      Matrix<double> ecid(3, 4, 0.0);
      Vec3 centroid{0, 0, 0};
      for (int i = 0; i < 3; ++i)
         for (int k = 0; k < 3; ++k)
         {
            // Only the first three columns are filled, and the reference cell is left out, so the
            // mean is that of stations 1 to 3.
            ecid(i, k) = kStations[i + 1][k];
            centroid[k] += kStations[i + 1][k] / 3.0;
         }
      PRSolutionOtdoa solver;
      Vector<double> resid, slopes;
      const Vec3 start = fixtest::geodeticToEcef(kLat, kLon, kHeight);
      // An OTDOA matrix with just one row holds no neighbour and so no RSTD. The single weight is
      // for the height row.
      const int code = solver.SimplePRSolutionOtdoa(
          fixtest::epoch(), {}, Matrix<double>(0, 4), Matrix<double>(1, 4, 0.0), ecid, true,
          diagonal({1.0}), nullptr, 200, 1e-8, {}, startAt(start, 3), resid, slopes);
      EXPECT_EQ(code, 0);
      ASSERT_TRUE(solver.isValid());
      const gpstk::Position got(solver.Solution[0], solver.Solution[1], solver.Solution[2]);
      const gpstk::Position mid(centroid[0], centroid[1], centroid[2]);
      // The centroid itself has another height, since the masts stand 30 m above the receiver; it
      // serves only for latitude and longitude. 1e-7 degrees is about a centimetre on the ground.
      EXPECT_NEAR(got.height(), kHeight, 1e-3);
      EXPECT_NEAR(got.geodeticLatitude(), mid.geodeticLatitude(), 1e-7);
      EXPECT_NEAR(got.longitude(), mid.longitude(), 1e-7);
      EXPECT_EQ(resid.size(), 0u);  // E-CID rows are no measurements
   }

}  // namespace
