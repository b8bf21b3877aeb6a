// Times of one system turned into a satellite's system when asking the
// combined store for a state: leap seconds plus the loaded corrections.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace gpstk;

namespace
{
   std::string dataFile(const std::string& name)
   {
      return std::string(QV_TEST_DATA_DIR) + "/" + name;
   }

   CommonTime civil(int h, int m, double s, TimeSystem ts)
   {
      return CivilTime(2023, 3, 14, h, m, s, ts).convertToCommonTime();
   }

   double distance(const Xvt& a, const Xvt& b) { return (a.x - b.x).mag(); }

   CommonTime anyLabel(CommonTime t)
   {
      t.setTimeSystem(TimeSystem::Any);
      return t;
   }

   /// The store of the mixed 2023 file without its time corrections: the
   /// ephemerides alone, as the handler's CSV readers add them.
   Rinex3EphemerisStore ephemeridesOnly(const Rinex3EphemerisStore& from)
   {
      Rinex3EphemerisStore out;
      for (const SatID& sat : from.getOrbitEphStore().getSatList())
         for (const OrbitEph* e : from.getOrbitEphStore().getEphemerides(sat))
         {
            if (const auto* g = dynamic_cast<const GPSEphemeris*>(e))
               out.addEphemeris(Rinex3NavData(*g));
         }
      return out;
   }
}

TEST(TimeConversion, UtcRequestForGpsSatelliteAppliesLeapSecondsAndGput)
{
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("BRDM00DLR_S_20230730000_01D_MN.rnx"));
   const TimeSystemCorrection& gput = store.getTimeCorrMap().at("GPUT");

   const CommonTime utc = civil(1, 0, 0.0, TimeSystem::UTC);
   const CommonTime gps = store.convertTimeSystem(utc, TimeSystem::GPS);
   EXPECT_EQ(gps.getTimeSystem(), TimeSystem::GPS);
   // GPS - UTC = 18 s + A0 + A1 (t - tref), tref = week 2253, 503808 s.
   const double dt = (GPSWeekSecond(2253, 0).convertToCommonTime() + (2.0 * 86400 + 3600 + 18)) -
                     GPSWeekSecond(2253, 503808.0).convertToCommonTime();
   const double expected = 18.0 + gput.A0 + gput.A1 * dt;
   CommonTime relabelled(utc);
   relabelled.setTimeSystem(TimeSystem::GPS);
   EXPECT_NEAR(gps - relabelled, expected, 1e-11);

   const SatID g01(1, SatID::systemGPS);
   EXPECT_LT(distance(store.getXvt(g01, utc), store.getXvt(g01, gps)), 1e-6);
   // Without the 18 s the satellite would be some 70 km elsewhere.
   EXPECT_GT(distance(store.getXvt(g01, utc), store.getXvt(g01, relabelled)), 10000.0);
}

TEST(TimeConversion, WithoutGputTheConversionIsRefused)
{
   Rinex3EphemerisStore full;
   full.loadFile(dataFile("BRDM00DLR_S_20230730000_01D_MN.rnx"));
   const Rinex3EphemerisStore store = ephemeridesOnly(full);
   ASSERT_EQ(store.size(SatID::systemGPS), 6u);
   ASSERT_TRUE(store.getTimeCorrMap().empty());
   try
   {
      store.getXvt(SatID(1, SatID::systemGPS), civil(1, 0, 0.0, TimeSystem::UTC));
      FAIL() << "no exception";
   }
   catch (InvalidRequest& e)
   {
      EXPECT_EQ(e.getText(0), "Unable to convert time systems from UTC to GPS");
   }
   // A GPS time needs no correction.
   EXPECT_NO_THROW(store.getXvt(SatID(1, SatID::systemGPS), civil(1, 0, 0.0, TimeSystem::GPS)));
}

TEST(TimeConversion, FixedRelationsNeedNoCorrection)
{
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("BRDC00WRD_S_20230730000_01D_MN.rnx"));  // no header corrections
   ASSERT_TRUE(store.getTimeCorrMap().empty());
   const SatID c06(6, SatID::systemBeiDou);
   // BeiDou time is GPS time minus 14 s.
   const Xvt viaGps = store.getXvt(c06, civil(0, 30, 14.0, TimeSystem::GPS));
   const Xvt direct = store.getXvt(c06, civil(0, 30, 0.0, TimeSystem::BDT));
   EXPECT_LT(distance(viaGps, direct), 1e-6);
   // GLONASS time is UTC.
   const SatID r01(1, SatID::systemGlonass);
   EXPECT_LT(distance(store.getXvt(r01, civil(0, 20, 0.0, TimeSystem::UTC)),
                      store.getXvt(r01, civil(0, 20, 0.0, TimeSystem::GLO))),
             1e-6);
   // GLONASS from GPS time needs GPS - UTC.
   EXPECT_THROW(store.getXvt(r01, civil(0, 20, 0.0, TimeSystem::GPS)), InvalidRequest);
}

TEST(TimeConversion, ExpandDerivesCorrectionsThroughUtc)
{
   Rinex3EphemerisStore store;
   store.loadFile(dataFile("galileo.20n"));  // GAUT, GLUT, GPUT, QZUT
   const auto& map = store.getTimeCorrMap();
   ASSERT_EQ(map.count("GPGA"), 0u);
   store.expandTimeCorrMap();
   ASSERT_EQ(map.count("GPGA"), 1u);
   ASSERT_EQ(map.count("GLGP"), 1u);
   ASSERT_EQ(map.count("QZGP"), 1u);
   const TimeSystemCorrection& gput = map.at("GPUT");
   const TimeSystemCorrection& gaut = map.at("GAUT");
   const TimeSystemCorrection& gpga = map.at("GPGA");
   // GPS - GAL = (GPS - UTC) - (GAL - UTC), referred to the GPUT reference.
   const double shift = anyLabel(gput.getRefTime()) - anyLabel(gaut.getRefTime());
   EXPECT_NEAR(gpga.A0, gput.A0 - (gaut.A0 + gaut.A1 * shift), 1e-20);
   EXPECT_NEAR(gpga.A1, gput.A1 - gaut.A1, 1e-25);
   EXPECT_EQ(gpga.refWeek, gput.refWeek);
   EXPECT_EQ(gpga.refSOW, gput.refSOW);
   // Those present stay as they are.
   const std::size_t n = map.size();
   store.expandTimeCorrMap();
   EXPECT_EQ(map.size(), n);

   // The derived GPGA serves GPS times for Galileo satellites just as the chain through UTC.
   const SatID e01(1, SatID::systemGalileo);
   const CommonTime t = CivilTime(2020, 5, 29, 12, 0, 0.0, TimeSystem::GPS).convertToCommonTime();
   const CommonTime gal = store.convertTimeSystem(t, TimeSystem::GAL);
   CommonTime tl(t);
   tl.setTimeSystem(TimeSystem::GAL);
   EXPECT_NEAR(gal - tl, -gpga.A0 - gpga.A1 * (anyLabel(t) - anyLabel(gpga.getRefTime())), 1e-12);
}
