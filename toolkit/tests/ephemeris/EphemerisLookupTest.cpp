// Which ephemeris a store serves for a time, and its failures: several
// ephemerides per satellite, the bounds of validity, ties in distance, times
// of other systems, satellites with none valid or none at all; and the
// satellites' tables kept right across additions, removals, edits and copies.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSEphemerisStore.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/GloEphemerisStore.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>
#include <gpstk/TimeSystemCorrection.hpp>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace gpstk;

namespace
{
   const CommonTime gpsToe = GPSWeekSecond(2253, 180000.0, TimeSystem::GPS).convertToCommonTime();

   CommonTime at(double seconds, TimeSystem ts = TimeSystem::GPS)
   {
      CommonTime t(gpsToe);
      t.addSeconds(seconds);
      t.setTimeSystem(ts);
      return t;
   }

   /// A plausible orbit with toe `toe`, valid from two hours before it to
   /// two hours after it; `tag` (kept as IODC) tells the ephemerides apart.
   GPSEphemeris orbit(SatID sat, const CommonTime& toe, short tag)
   {
      GPSEphemeris e;
      e.satID = sat;
      e.ctToe = toe;
      e.ctToc = toe;
      e.af0 = 2.0e-4;
      e.M0 = 2.45;
      e.ecc = 0.0199;
      e.Ahalf = 5153.688;
      e.A = e.Ahalf * e.Ahalf;
      e.i0 = 0.967;
      e.dataLoadedFlag = true;
      e.beginValid = toe - 7200.0;
      e.endValid = toe + 7200.0;
      e.IODC = tag;
      return e;
   }

   /// The text of the InvalidRequest `f` throws, or nothing when it does not throw.
   template <class F>
   std::optional<std::string> failure(F f)
   {
      try
      {
         f();
      }
      catch (InvalidRequest& e)
      {
         return e.getText();
      }
      return std::nullopt;
   }
}

TEST(EphemerisLookup, NearestValidToeOverSeveralEphemerides)
{
   const SatID g01(1, SatID::systemGPS), g02(2, SatID::systemGPS), g05(5, SatID::systemGPS);
   GPSEphemerisStore store;
   // Added out of order; toes 0, 1, 2 and 4 hours after gpsToe.
   for (const double hours : {2.0, 0.0, 4.0, 1.0})
      ASSERT_NE(store.addEphemeris(orbit(g01, at(hours * 3600.0), static_cast<short>(hours))),
                nullptr);
   // One that serves only a day later.
   ASSERT_NE(store.addEphemeris(orbit(g02, at(86400.0), 9)), nullptr);

   struct Case
   {
      const char* what;
      SatID sat;
      double seconds;  ///< after gpsToe
      TimeSystem ts;
      int tag;  ///< of the ephemeris served, -1 when none is
      std::string error;
   };
   const auto noneValid = [](const SatID& sat, const CommonTime& t)
   { return "No ephemeris of " + sat.toString() + " is valid at " + t.asString(); };
   const Case cases[] = {
       {"first instant of the first", g01, -7200.0, TimeSystem::GPS, 0, ""},
       {"before the first", g01, -7200.001, TimeSystem::GPS, -1, noneValid(g01, at(-7200.001))},
       {"nearer the first", g01, 1799.999, TimeSystem::GPS, 0, ""},
       {"tie of the first two: the earlier", g01, 1800.0, TimeSystem::GPS, 0, ""},
       {"nearer the second", g01, 1800.001, TimeSystem::GPS, 1, ""},
       {"tie of the second and third", g01, 5400.0, TimeSystem::GPS, 1, ""},
       {"on the third toe", g01, 7200.0, TimeSystem::GPS, 2, ""},
       {"tie of the third and the last", g01, 10800.0, TimeSystem::GPS, 2, ""},
       {"nearer the last", g01, 10800.5, TimeSystem::GPS, 4, ""},
       {"last instant of the last", g01, 21600.0, TimeSystem::GPS, 4, ""},
       {"within the tolerance of the end", g01, 21600.0 + 1e-16, TimeSystem::GPS, 4, ""},
       {"after the last", g01, 21600.0 + 1e-9, TimeSystem::GPS, -1,
        noneValid(g01, at(21600.0 + 1e-9))},
       {"time labelled Any", g01, 1800.001, TimeSystem::Any, 1, ""},
       {"time of another system", g01, 1800.0, TimeSystem::UTC, -1,
        "Time system UTC does not match the GPS ephemeris of GPS 01"},
       {"time of an unknown system", g01, 1800.0, TimeSystem::Unknown, -1,
        "Time system UNK does not match the GPS ephemeris of GPS 01"},
       {"none valid yet", g02, 0.0, TimeSystem::GPS, -1, noneValid(g02, at(0.0))},
       {"valid a day later", g02, 86400.0 + 7200.0, TimeSystem::GPS, 9, ""},
       {"satellite without ephemerides", g05, 0.0, TimeSystem::GPS, -1,
        "No ephemeris for satellite GPS 05"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      const CommonTime t = at(c.seconds, c.ts);
      if (c.tag < 0)
      {
         EXPECT_EQ(failure([&] { store.findEphemeris(c.sat, t); }), c.error);
         EXPECT_EQ(failure([&] { store.getXvt(c.sat, t); }), c.error);
         continue;
      }
      const GPSEphemeris& eph = store.findEphemeris(c.sat, t);
      EXPECT_EQ(eph.IODC, c.tag);
      const Xvt state = store.getXvt(c.sat, t);
      const Xvt direct = eph.svXvt(t);
      EXPECT_EQ(state.x[0], direct.x[0]);
      EXPECT_EQ(state.clkbias, direct.clkbias);
   }
}

TEST(EphemerisLookup, ClockOfAnotherSystemThanToeFailsTheState)
{
   GPSEphemerisStore store;
   const SatID g03(3, SatID::systemGPS);
   GPSEphemeris e = orbit(g03, gpsToe, 0);
   e.ctToc.setTimeSystem(TimeSystem::UTC);
   ASSERT_NE(store.addEphemeris(e), nullptr);
   EXPECT_EQ(store.findEphemeris(g03, at(60.0)).IODC, 0);
   EXPECT_EQ(failure([&] { store.getXvt(g03, at(60.0)); }),
             "CommonTime objects not in same time system, cannot be differenced (GPS, UTC)");
}

TEST(EphemerisLookup, SatellitesOfEverySystemInAnyOrder)
{
   // Numbers around the edges of the systems' ranges, added in no order.
   const std::vector<SatID> sats = {
       SatID(31, SatID::systemGPS),    SatID(7, SatID::systemBeiDou),
       SatID(1, SatID::systemGPS),     SatID(36, SatID::systemGalileo),
       SatID(-5, SatID::systemGPS),    SatID(0, SatID::systemGalileo),
       SatID(63, SatID::systemBeiDou), SatID(2, SatID::systemGPS),
       SatID(199, SatID::systemQZSS),  SatID(1, SatID::systemGalileo),
       SatID(32, SatID::systemGPS),    SatID(0, SatID::systemGPS),
   };
   GPSEphemerisStore store;
   short tag = 0;
   for (const SatID& sat : sats)
   {
      GPSEphemeris e = orbit(sat, gpsToe, tag++);
      ASSERT_NE(store.addEphemeris(e), nullptr);
      ASSERT_NE(store.addEphemeris(orbit(sat, at(3600.0), tag++)), nullptr);
   }
   const std::set<SatID> ordered(sats.begin(), sats.end());
   const std::list<SatID> listed = store.getSatList();
   EXPECT_TRUE(std::equal(listed.begin(), listed.end(), ordered.begin(), ordered.end()));
   EXPECT_EQ(store.size(), 2u * sats.size());
   EXPECT_EQ(store.size(SatID(-1, SatID::systemGPS)), 12u);
   EXPECT_EQ(store.size(SatID::systemGalileo), 6u);

   for (std::size_t i = 0; i < sats.size(); ++i)
   {
      SCOPED_TRACE(sats[i].toString());
      EXPECT_TRUE(store.isPresent(sats[i]));
      EXPECT_EQ(store.size(sats[i]), 2u);
      EXPECT_EQ(store.findEphemeris(sats[i], at(60.0)).IODC, static_cast<short>(2 * i));
      EXPECT_EQ(store.findEphemeris(sats[i], at(3000.0)).IODC, static_cast<short>(2 * i + 1));
      const std::vector<const OrbitEph*> both = store.getEphemerides(sats[i]);
      ASSERT_EQ(both.size(), 2u);
      EXPECT_EQ(both[0]->ctToe, gpsToe);
      EXPECT_EQ(both[1]->ctToe, at(3600.0));
   }
   for (const SatID& absent : {SatID(3, SatID::systemGPS), SatID(31, SatID::systemGalileo),
                               SatID(-1, SatID::systemBeiDou), SatID(1, SatID::systemGlonass)})
   {
      SCOPED_TRACE(absent.toString());
      EXPECT_FALSE(store.isPresent(absent));
      EXPECT_TRUE(store.getEphemerides(absent).empty());
      EXPECT_EQ(failure([&] { store.findEphemeris(absent, gpsToe); }),
                "No ephemeris for satellite " + absent.toString());
   }

   // Removing a satellite's last ephemeris removes the satellite.
   const SatID g02(2, SatID::systemGPS);
   EXPECT_TRUE(store.removeEphemeris(g02, gpsToe));
   EXPECT_FALSE(store.removeEphemeris(g02, gpsToe));
   EXPECT_EQ(store.findEphemeris(g02, at(60.0)).IODC, 15);
   EXPECT_TRUE(store.removeEphemeris(g02, at(3600.0)));
   EXPECT_FALSE(store.isPresent(g02));
   EXPECT_EQ(store.getSatList().size(), sats.size() - 1);
   EXPECT_EQ(failure([&] { store.findEphemeris(g02, at(60.0)); }),
             "No ephemeris for satellite GPS 02");
   // And it can come back.
   ASSERT_NE(store.addEphemeris(orbit(g02, gpsToe, 99)), nullptr);
   EXPECT_EQ(store.findEphemeris(g02, at(3000.0)).IODC, 99);
   EXPECT_EQ(store.getSatList().size(), sats.size());
}

TEST(EphemerisLookup, EditKeepsTheRestServed)
{
   const SatID g01(1, SatID::systemGPS), g09(9, SatID::systemGPS);
   GPSEphemerisStore store;
   for (const double hours : {0.0, 2.0, 4.0, 6.0})
      ASSERT_NE(store.addEphemeris(orbit(g01, at(hours * 3600.0), static_cast<short>(hours))),
                nullptr);
   ASSERT_NE(store.addEphemeris(orbit(g09, gpsToe, 0)), nullptr);
   const auto toeHours = [&]
   {
      std::vector<double> hours;
      for (const OrbitEph* e : store.getEphemerides(g01))
         hours.push_back((e->ctToe - gpsToe) / 3600.0);
      return hours;
   };
   EXPECT_EQ(toeHours(), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));

   // One from the middle goes and comes back.
   EXPECT_TRUE(store.removeEphemeris(g01, at(4.0 * 3600.0)));
   EXPECT_EQ(toeHours(), (std::vector<double>{0.0, 2.0, 6.0}));
   EXPECT_EQ(store.findEphemeris(g01, at(4.0 * 3600.0)).IODC, 2);
   ASSERT_NE(store.addEphemeris(orbit(g01, at(4.0 * 3600.0), 4)), nullptr);
   EXPECT_EQ(toeHours(), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
   EXPECT_EQ(store.findEphemeris(g01, at(4.0 * 3600.0)).IODC, 4);

   // Keeps what is valid somewhere in [3 h, 5 h]: toes 2, 4 and 6 hours of G01.
   store.edit(at(3.0 * 3600.0), at(5.0 * 3600.0));
   EXPECT_EQ(store.size(), 3u);
   EXPECT_FALSE(store.isPresent(g09));
   EXPECT_EQ(store.getSatList(), std::list<SatID>{g01});
   EXPECT_EQ(store.findEphemeris(g01, at(3.0 * 3600.0 - 1.0)).IODC, 2);
   EXPECT_EQ(store.findEphemeris(g01, at(5.0 * 3600.0 + 1.0)).IODC, 6);
   EXPECT_EQ(failure([&] { store.findEphemeris(g01, at(-1.0)); }),
             "No ephemeris of GPS 01 is valid at " + at(-1.0).asString());
   EXPECT_EQ(store.getInitialTime(), at(0.0));
   EXPECT_EQ(store.getFinalTime(), at(8.0 * 3600.0));
   EXPECT_EQ(toeHours(), (std::vector<double>{2.0, 4.0, 6.0}));
}

TEST(EphemerisLookup, CopiesServeTheirOwnEphemerides)
{
   const SatID g01(1, SatID::systemGPS);
   std::unique_ptr<GPSEphemerisStore> original = std::make_unique<GPSEphemerisStore>();
   for (const double hours : {0.0, 2.0})
      ASSERT_NE(original->addEphemeris(orbit(g01, at(hours * 3600.0), static_cast<short>(hours))),
                nullptr);
   GPSEphemerisStore assigned;
   assigned = *original;
   GPSEphemerisStore copied(*original);
   const GPSEphemeris* inOriginal = &original->findEphemeris(g01, at(7000.0));
   original.reset();
   for (const GPSEphemerisStore* store : {&assigned, &copied})
   {
      const GPSEphemeris& served = store->findEphemeris(g01, at(7000.0));
      EXPECT_NE(&served, inOriginal);
      EXPECT_EQ(served.IODC, 2);
      EXPECT_EQ(store->getEphemerides(g01).size(), 2u);
   }

   const SatID r01(1, SatID::systemGlonass);
   const CommonTime epoch = CivilTime(2023, 3, 14, 0, 15, 0.0, TimeSystem::GLO);
   auto glonass = std::make_unique<GloEphemerisStore>();
   for (const double minutes : {0.0, 30.0})
   {
      GloEphemeris e;
      e.setRecord("R", 1, epoch + minutes * 60.0, Triple(5763.751, 11834.326, 21858.871),
                  Triple(-1.299, 2.694, -1.115), Triple(0, 0, 0), 2.47e-5, 0.0, 0.0, 0, 1, 0.0);
      ASSERT_TRUE(glonass->addEphemeris(e));
   }
   GloEphemerisStore gloAssigned;
   gloAssigned = *glonass;
   GloEphemerisStore gloCopied(*glonass);
   glonass.reset();
   for (const GloEphemerisStore* store : {&gloAssigned, &gloCopied})
   {
      EXPECT_EQ(store->findEphemeris(r01, epoch + 1000.0).getEpochTime(), epoch + 1800.0);
      EXPECT_EQ(store->findEphemeris(r01, epoch + 800.0).getEpochTime(), epoch);
      const std::vector<const GloEphemeris*> both = store->getEphemerides(r01);
      ASSERT_EQ(both.size(), 2u);
      EXPECT_EQ(both[1]->getEpochTime(), epoch + 1800.0);
   }
}

TEST(EphemerisLookup, CombinedStoreLabelsOrConvertsTheTime)
{
   Rinex3EphemerisStore rin;
   rin.loadFile(std::string(QV_TEST_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx");
   // With GPS - UTC held, UTC and GLONASS times convert as well; unknown ones still fail.
   TimeSystemCorrection gput("GPUT");
   gput.A0 = 2.0e-9;
   gput.refWeek = 2253;
   gput.refSOW = 172800.0;
   rin.addTimeCorr(gput);
   struct Case
   {
      SatID sat;
      TimeSystem own;
   };
   const Case cases[] = {
       {SatID(2, SatID::systemGPS), TimeSystem::GPS},
       {SatID(1, SatID::systemGalileo), TimeSystem::GAL},
       {SatID(6, SatID::systemBeiDou), TimeSystem::BDT},
   };
   const CommonTime when = CivilTime(2023, 3, 14, 1, 10, 0.0, TimeSystem::GPS);
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.sat.toString());
      CommonTime own(when);
      own.setTimeSystem(c.own);
      const Xvt reference = rin.getOrbitEphStore().getXvt(c.sat, own);
      // In the satellite's own system or in Any the time is only labelled anew.
      for (const TimeSystem ts : {c.own, TimeSystem(TimeSystem::Any)})
      {
         CommonTime t(when);
         t.setTimeSystem(ts);
         const Xvt x = rin.getXvt(c.sat, t);
         EXPECT_EQ(x.x[0], reference.x[0]);
         EXPECT_EQ(x.x[2], reference.x[2]);
         EXPECT_EQ(x.clkbias, reference.clkbias);
      }
      // Another system is converted first, or fails as the conversion does.
      for (const TimeSystem ts : {TimeSystem(TimeSystem::GPS), TimeSystem(TimeSystem::UTC),
                                  TimeSystem(TimeSystem::GLO), TimeSystem(TimeSystem::Unknown)})
      {
         if (ts == c.own)
            continue;
         SCOPED_TRACE(ts.asString());
         CommonTime t(when);
         t.setTimeSystem(ts);
         CommonTime converted;
         const std::optional<std::string> refused =
             failure([&] { converted = rin.convertTimeSystem(t, c.own); });
         if (refused)
         {
            EXPECT_EQ(failure([&] { rin.getXvt(c.sat, t); }), refused);
            continue;
         }
         const Xvt x = rin.getXvt(c.sat, t);
         const Xvt expected = rin.getOrbitEphStore().getXvt(c.sat, converted);
         EXPECT_EQ(x.x[0], expected.x[0]);
         EXPECT_EQ(x.clkbias, expected.clkbias);
      }
   }
}
