/*
 * Checks the range computation against a synthetic sky whose satellite geometry and clock terms
 * are known in advance. Each test builds its own fixture, calls the transmit-time or receive-time
 * form, and compares the returned range or the fields left in the range object with values taken
 * from the store. The transmit-time form has to solve for the signal's departure, while the
 * receive-time form uses the satellite state at reception.
 */
#include "SyntheticSky.hpp"

#include "gpstk/CorrectedEphemerisRange.hpp"
#include "gpstk/Exception.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

   using fixtest::Vec3;
   using gpstk::SatID;

   struct Fixture
   {
      // Members initialise in declaration order: rxPos and store read rx, and store also reads T,
      // so both must stay above them.
      Vec3 rx = fixtest::geodeticToEcef(48.1, 11.5, 520.0);
      gpstk::Position rxPos{rx[0], rx[1], rx[2]};
      gpstk::CommonTime T = fixtest::epoch();
      fixtest::SyntheticStore store{rx, T};
      SatID sat{12, SatID::systemGPS};
      Fixture() { store.add(sat, 135.0, 40.0, 2.5e-4, 1e-11, 3e-9); }
   };

   TEST(CorrectedEphemerisRange, FindsTheTransmitTimeAndCorrectsTheClocks)
   {
      Fixture f;
      const gpstk::CommonTime tt = f.store.transmitTime(f.sat, f.rx, f.T);
      const double geometric = fixtest::kC * (f.T - tt);
      // Starting guesses far from the truth still settle on the same transmit time.
      for (double guess : {geometric, geometric + 3.0e5, 0.0})
      {
         SCOPED_TRACE(guess);
         gpstk::CorrectedEphemerisRange cer;
         const double r = cer.ComputeAtTransmitTime(f.T, guess, f.rxPos, f.sat, f.store);
         EXPECT_NEAR(cer.rawrange, geometric, 1e-4);
         EXPECT_NEAR(cer.transmit - tt, 0.0, 1e-12);
         // The drift counts from f.T, so it is negative here: a 0.07 s flight gives -7e-13 s,
         // about 0.2 mm, which the 1e-6 m tolerance below still detects.
         const double clock = 2.5e-4 + 1e-11 * (tt - f.T);
         EXPECT_NEAR(cer.svclkbias, clock * fixtest::kC, 1e-6);
         EXPECT_NEAR(cer.relativity, 3e-9 * fixtest::kC, 1e-9);
         EXPECT_NEAR(r, cer.rawrange - cer.svclkbias - cer.relativity, 1e-9);
         // The satellite moved a few hundred metres during the flight.
         EXPECT_NEAR(cer.elevationGeodetic, 40.0, 0.05);
         EXPECT_NEAR(cer.azimuthGeodetic, 135.0, 0.05);
         EXPECT_NEAR(cer.cosines.mag(), 1.0, 1e-12);
      }
   }

   TEST(CorrectedEphemerisRange, SevenArgumentFormTracesAndAgrees)
   {
      Fixture f;
      gpstk::CorrectedEphemerisRange plain, traced;
      const double a = plain.ComputeAtTransmitTime(f.T, 2.2e7, f.rxPos, f.sat, f.store);
      std::ostringstream diag, trace;
      const double b =
          traced.ComputeAtTransmitTime(f.T, 2.2e7, f.rxPos, f.sat, f.store, diag, &trace);
      const double c =
          traced.ComputeAtTransmitTime(f.T, 2.2e7, f.rxPos, f.sat, f.store, &diag, nullptr);
      // Exact equality is intended, since tracing must not alter the arithmetic.
      EXPECT_EQ(a, b);
      EXPECT_EQ(a, c);
      EXPECT_TRUE(diag.str().empty());
      EXPECT_NE(trace.str().find("round 1"), std::string::npos);
   }

   TEST(CorrectedEphemerisRange, UnknownSatelliteThrowsTheStoresException)
   {
      Fixture f;
      gpstk::CorrectedEphemerisRange cer;
      std::ostringstream diag;
      // Satellite 13 was never added to the store; only 12 was.
      EXPECT_THROW(cer.ComputeAtTransmitTime(f.T, 2.2e7, f.rxPos, SatID(13, SatID::systemGPS),
                                             f.store, diag, nullptr),
                   gpstk::InvalidRequest);
      EXPECT_THROW(cer.ComputeAtReceiveTime(f.T, f.rxPos, SatID(13, SatID::systemGPS), f.store),
                   gpstk::Exception);
   }

   TEST(CorrectedEphemerisRange, ReceiveTimeFormUsesTheStateAtTheReceiveTime)
   {
      Fixture f;
      gpstk::CorrectedEphemerisRange cer;
      cer.ComputeAtReceiveTime(f.T, f.rxPos, f.sat, f.store);
      EXPECT_NEAR(cer.rawrange, fixtest::distance(f.store.positionAt(f.sat, f.T), f.rx), 1e-6);
      // The tolerance is far tighter than the 0.05 degrees above because no flight-time motion
      // enters at f.T.
      EXPECT_NEAR(cer.elevationGeodetic, 40.0, 1e-6);
   }

}  // namespace
