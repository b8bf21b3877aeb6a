// Which ephemeris serves which time: validity intervals per system, the
// nearest-toe choice, duplicates and the typed views of the stores.

#include <gpstk/BDSEphemerisStore.hpp>
#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSEphemerisStore.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/GalEphemerisStore.hpp>
#include <gpstk/GloEphemerisStore.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gtest/gtest.h>

using namespace gpstk;

namespace
{
   /// A plausible GPS orbit (values of a real broadcast record).
   template <class Eph>
   Eph makeOrbit(SatID sat, const CommonTime& toe)
   {
      // Transmit time and fit length keep their defaults here, and no validity is derived. A test
      // that needs them sets them on the returned object and then calls adjustValidity().
      Eph e;
      e.satID = sat;
      e.ctToe = toe;
      e.ctToc = toe;
      e.af0 = 2.0e-4;
      e.af1 = -3.9e-12;
      e.M0 = 2.45;
      e.dn = 4.3e-9;
      e.ecc = 0.0199;
      e.Ahalf = 5153.688;
      // A and Ahalf are separate fields, so they have to be set to agree: 5153.688 squared is
      // about 26 560 500 m.
      e.A = e.Ahalf * e.Ahalf;
      e.OMEGA0 = -2.73;
      e.i0 = 0.967;
      e.w = -1.318;
      e.OMEGAdot = -7.8e-9;
      // Fields filled in by hand need the flag set by hand too; the last test shows that an
      // ephemeris left as constructed is neither valid nor evaluated.
      e.dataLoadedFlag = true;
      return e;
   }

   // Second 180000 of the week is two days and 7200 s, so Tuesday 02:00. It is a multiple of 7200
   // s, which the cut-over cases below rely on.
   const CommonTime gpsToe = GPSWeekSecond(2253, 180000.0, TimeSystem::GPS).convertToCommonTime();

   // Works on a copy because addSeconds() changes its object; the result keeps the time system of
   // t, and a negative s goes back in time.
   CommonTime shifted(const CommonTime& t, double s)
   {
      CommonTime out(t);
      out.addSeconds(s);
      return out;
   }
}

TEST(EphemerisValidity, GpsRunsFromTransmitTimeToHalfTheFitPastToe)
{
   GPSEphemeris e = makeOrbit<GPSEphemeris>(SatID(2, SatID::systemGPS), gpsToe);
   // The fit length stays at its default, which the checks below show to end the validity 7200 s
   // past toe. Both ends belong to the interval: exactly -7200 s and +7200 s are valid, one second
   // beyond is not.
   e.transmitTime = shifted(gpsToe, -7200.0);
   e.adjustValidity();
   EXPECT_FALSE(e.isValid(shifted(gpsToe, -7201.0)));
   EXPECT_TRUE(e.isValid(shifted(gpsToe, -7200.0)));
   EXPECT_TRUE(e.isValid(shifted(gpsToe, 7200.0)));
   EXPECT_FALSE(e.isValid(shifted(gpsToe, 7201.0)));

   // Transmit time equal to toe, as the handler's CSV rows give it.
   e.transmitTime = gpsToe;
   // Half of six hours is 10800 s, the new end. The start moves to toe itself, since the transmit
   // time already lies on a two-hour boundary.
   e.fitDuration = 6;
   // The interval is stored in the object, so it has to be derived again after the transmit time
   // or fit length changes.
   e.adjustValidity();
   EXPECT_FALSE(e.isValid(shifted(gpsToe, -1.0)));
   EXPECT_TRUE(e.isValid(shifted(gpsToe, 10800.0)));
   EXPECT_FALSE(e.isValid(shifted(gpsToe, 10801.0)));
}

// A collected transmit time lies some seconds to minutes after the real cut-over: the
// validity starts at the even two-hour boundary before it when toc lies on one, else at
// the 30 s frame boundary before it.
TEST(EphemerisValidity, GpsValidityStartsAtTheCutOverBeforeTheTransmitTime)
{
   const CommonTime midnight = shifted(gpsToe, -7200.0);  // toe 02:00, toc on the boundary
   // Rounding goes down, also before midnight: -60 s gives -7200 s, not 0. A toc of 01:59:44
   // (offset -16 s) is off the two-hour grid, so the 30 s grid applies: 47 s gives 30 s, and 4290
   // s, being 143 frames, stays where it is.
   struct Case
   {
      const char* what;
      double tocOffset;  ///< toc - toe, s
      double transmit;   ///< transmit time - midnight, s
      double begin;      ///< expected start of validity - midnight, s
   } cases[] = {
       {"18 s after the cut-over", 0.0, 18.0, 0.0},
       {"on the cut-over", 0.0, 0.0, 0.0},
       {"an hour and a half late", 0.0, 5400.0, 0.0},
       {"before midnight", 0.0, -60.0, -7200.0},
       {"toc off the boundary", -16.0, 18.0, 0.0},
       {"toc off the boundary, mid-frame", -16.0, 47.0, 30.0},
       {"toc off the boundary, on a frame", -16.0, 4290.0, 4290.0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      GPSEphemeris e = makeOrbit<GPSEphemeris>(SatID(1, SatID::systemGPS), gpsToe);
      // makeOrbit() set toc equal to toe; the offset has to be in place before adjustValidity(),
      // which chooses between the two grids by it.
      e.ctToc = shifted(gpsToe, c.tocOffset);
      e.transmitTime = shifted(midnight, c.transmit);
      e.adjustValidity();
      EXPECT_EQ(e.beginValid, shifted(midnight, c.begin));
      EXPECT_TRUE(e.isValid(shifted(midnight, c.begin)));
      EXPECT_FALSE(e.isValid(shifted(midnight, c.begin - 1.0)));
      // The end depends on toe and the fit length, so a late or early transmit time leaves it
      // alone.
      EXPECT_EQ(e.endValid, shifted(gpsToe, 7200.0));
   }

   // A satellite tracked six seconds before the first collected transmit time is served.
   GPSEphemerisStore store;
   GPSEphemeris e = makeOrbit<GPSEphemeris>(SatID(1, SatID::systemGPS), gpsToe);
   e.transmitTime = shifted(midnight, 18.0);
   e.adjustValidity();
   // addEphemeris() returns a pointer, null when the ephemeris was not taken. Its validity was
   // rounded back from 18 s to midnight, which is why the request at 12 s succeeds.
   ASSERT_NE(store.addEphemeris(e), nullptr);
   EXPECT_NO_THROW(store.findEphemeris(SatID(1, SatID::systemGPS), shifted(midnight, 12.0)));
}

TEST(EphemerisValidity, GalileoAndBeiDouServeTwoHoursAroundToe)
{
   CommonTime galToe(gpsToe);
   // This changes the label and not the day or second, so toe still reads 02:00, now in Galileo
   // time.
   galToe.setTimeSystem(TimeSystem::GAL);
   GalEphemeris g = makeOrbit<GalEphemeris>(SatID(1, SatID::systemGalileo), galToe);
   // No transmit time is set for either system; the expected window is symmetric about toe.
   g.adjustValidity();
   CommonTime bdsToe(gpsToe);
   bdsToe.setTimeSystem(TimeSystem::BDT);
   BDSEphemeris b = makeOrbit<BDSEphemeris>(SatID(6, SatID::systemBeiDou), bdsToe);
   b.adjustValidity();
   for (const OrbitEph* e : {static_cast<const OrbitEph*>(&g), static_cast<const OrbitEph*>(&b)})
   {
      EXPECT_FALSE(e->isValid(shifted(e->ctToe, -7201.0))) << e->getName();
      EXPECT_TRUE(e->isValid(shifted(e->ctToe, -7200.0))) << e->getName();
      EXPECT_TRUE(e->isValid(shifted(e->ctToe, 7200.0))) << e->getName();
      EXPECT_FALSE(e->isValid(shifted(e->ctToe, 7201.0))) << e->getName();
   }
}

TEST(EphemerisValidity, GlonassServes900SecondsAroundItsEpoch)
{
   const CommonTime epoch =
       CivilTime(2023, 3, 14, 0, 15, 0.0, TimeSystem::GLO).convertToCommonTime();
   GloEphemeris e;
   // Position goes in as km and velocity as km/s, while the states read back below are in metres.
   // The trailing numbers start with the clock bias and include the frequency number 1.
   e.setRecord("R", 1, epoch, Triple(5763.751, 11834.326, 21858.871), Triple(-1.299, 2.694, -1.115),
               Triple(0, 0, 0), 2.47e-5, 0.0, 0.0, 0, 1, 0.0);
   EXPECT_TRUE(e.isValid(shifted(epoch, -900.0)));
   EXPECT_TRUE(e.isValid(shifted(epoch, 900.0)));
   EXPECT_FALSE(e.isValid(shifted(epoch, 900.5)));
   GloEphemerisStore store;
   // This store reports success as a bool, and the same satellite and epoch a second time gives
   // false without changing the size.
   EXPECT_TRUE(store.addEphemeris(e));
   EXPECT_FALSE(store.addEphemeris(e));
   EXPECT_EQ(store.size(), 1u);
   EXPECT_THROW(store.getXvt(SatID(1, SatID::systemGlonass), shifted(epoch, 901.0)),
                InvalidRequest);
   // The state at the epoch is the broadcast one, in metres.
   const Xvt x = store.getXvt(SatID(1, SatID::systemGlonass), epoch);
   EXPECT_DOUBLE_EQ(x.x[0], 5763751.0);
   EXPECT_DOUBLE_EQ(x.v[2], -1115.0);
   EXPECT_DOUBLE_EQ(x.clkbias, 2.47e-5);
   // The integration is not carried on without bound.
   EXPECT_THROW(e.svXvt(shifted(epoch, 2 * 86400.0)), InvalidRequest);
}

TEST(EphemerisValidity, StoreChoosesTheValidEphemerisWithTheNearestToe)
{
   GPSEphemerisStore store;
   const SatID sat(2, SatID::systemGPS);
   // The two intervals are -7200 to 7200 s and 0 to 14400 s from the first toe. Between 0 and 7200
   // s both are valid, and the distance to toe decides.
   for (double offset : {0.0, 7200.0})
   {
      GPSEphemeris e = makeOrbit<GPSEphemeris>(sat, shifted(gpsToe, offset));
      // The issue number serves as a label for the lookups: 0 for the first ephemeris, 7200 / 3600
      // = 2 for the second.
      e.IODC = static_cast<short>(offset / 3600.0);
      e.transmitTime = shifted(e.ctToe, -7200.0);
      e.adjustValidity();
      ASSERT_NE(store.addEphemeris(e), nullptr);
   }
   // The midpoint is 3600 s: at 3599 s the first toe is 3599 s away and the second 3601 s; two
   // seconds later it is the other way round.
   EXPECT_EQ(store.findEphemeris(sat, shifted(gpsToe, 3599.0)).IODC, 0);
   EXPECT_EQ(store.findEphemeris(sat, shifted(gpsToe, 3601.0)).IODC, 2);
   EXPECT_EQ(store.findEphemeris(sat, shifted(gpsToe, -7200.0)).IODC, 0);
   EXPECT_THROW(store.findEphemeris(sat, shifted(gpsToe, 14401.0)), InvalidRequest);
   EXPECT_THROW(store.findEphemeris(SatID(3, SatID::systemGPS), gpsToe), InvalidRequest);

   // The same toe again is not added.
   GPSEphemeris again = makeOrbit<GPSEphemeris>(sat, gpsToe);
   // Its transmit time was never set, unlike that of the stored one; equal satellite and toe are
   // enough to make it a duplicate.
   again.adjustValidity();
   EXPECT_EQ(store.addEphemeris(again), nullptr);
   EXPECT_EQ(store.size(), 2u);
   // The number -1 stands for all satellites of the system.
   EXPECT_EQ(store.size(SatID(-1, SatID::systemGPS)), 2u);
   EXPECT_EQ(store.size(SatID(-1, SatID::systemGalileo)), 0u);
   EXPECT_TRUE(store.removeEphemeris(sat, gpsToe));
   EXPECT_EQ(store.size(), 1u);
}

TEST(EphemerisValidity, TypedViewsAnswerOnlyForTheirKind)
{
   Rinex3EphemerisStore rin;
   rin.loadFile(std::string(QV_TEST_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx");
   const SatID e01(1, SatID::systemGalileo);
   const CommonTime t = CivilTime(2023, 3, 14, 0, 14, 0.0, TimeSystem::GAL).convertToCommonTime();

   // The orbit part typed as GPS store holds Galileo too, but answers only for GPS.
   EXPECT_THROW(rin.getGPSEphemerisStore().findEphemeris(e01, t), InvalidRequest);

   const GalEphemerisStore gal(rin.getOrbitEphStore());
   EXPECT_EQ(gal.size(SatID(-1, SatID::systemGalileo)), rin.size(SatID::systemGalileo));
   const GalEphemeris& near = gal.findEphemeris(e01, t);
   EXPECT_EQ(GPSWeekSecond(near.ctToe).getSOW(), 173400.0);  // 00:10
   EXPECT_EQ(near.IODnav, 33);
   // The records are ten minutes apart: 00:14 is nearer to 00:10, and 00:16 is nearer to 00:20,
   // second 174000.
   EXPECT_EQ(GPSWeekSecond(gal.findEphemeris(e01, shifted(t, 120.0)).ctToe).getSOW(), 174000.0);

   const BDSEphemerisStore bds(rin.getOrbitEphStore());
   const CommonTime tb = CivilTime(2023, 3, 14, 0, 30, 0.0, TimeSystem::BDT).convertToCommonTime();
   const BDSEphemeris& c05 = bds.findEphemeris(SatID(5, SatID::systemBeiDou), tb);
   EXPECT_TRUE(c05.isGeoOrbit());
   EXPECT_DOUBLE_EQ(c05.Tgd13, 0.0);
   EXPECT_DOUBLE_EQ(c05.Tgd23, -9.4e-9);
   EXPECT_FALSE(c05.isHealthy());
   EXPECT_FALSE(bds.findEphemeris(SatID(6, SatID::systemBeiDou), tb).isGeoOrbit());
}

TEST(EphemerisValidity, TimeOfAnotherSystemIsRefusedByTheEphemeris)
{
   GPSEphemeris e = makeOrbit<GPSEphemeris>(SatID(2, SatID::systemGPS), gpsToe);
   e.adjustValidity();
   // The clock reading stays that of toe, so the refusal comes from the time system and not from
   // the distance to toe.
   CommonTime utc(gpsToe);
   utc.setTimeSystem(TimeSystem::UTC);
   EXPECT_THROW(e.svXvt(utc), InvalidRequest);
   CommonTime any(gpsToe);
   // Any matches whatever system the ephemeris uses.
   any.setTimeSystem(TimeSystem::Any);
   EXPECT_NO_THROW(e.svXvt(any));
   GPSEphemeris empty;
   EXPECT_THROW(empty.svXvt(gpsToe), InvalidRequest);
   EXPECT_FALSE(empty.isValid(gpsToe));
}
