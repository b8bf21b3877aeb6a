// Offsets between time systems and the leap-second table.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/TimeSystem.hpp>

#include <gtest/gtest.h>

using namespace gpstk;

// Checks the codes and names of the time systems, the seconds that separate them on a given date,
// and the leap-second table. A correction is the amount to add to a time labelled in the first
// system to get the label in the second, so swapping the systems reverses its sign. Unknown is
// refused on either side.
TEST(TimeSystem, CodesAndNames)
{
   struct Case
   {
      TimeSystem::Systems sys;
      int code;
      const char* name;
   };
   const Case cases[] = {
       {TimeSystem::Unknown, 0, "UNK"}, {TimeSystem::Any, 1, "Any"}, {TimeSystem::GPS, 2, "GPS"},
       {TimeSystem::GLO, 3, "GLO"},     {TimeSystem::GAL, 4, "GAL"}, {TimeSystem::QZS, 5, "QZS"},
       {TimeSystem::BDT, 6, "BDT"},     {TimeSystem::UTC, 7, "UTC"},
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(static_cast<int>(c.sys), c.code);
      EXPECT_EQ(TimeSystem(c.code), TimeSystem(c.sys));
      EXPECT_EQ(TimeSystem(c.sys).asString(), c.name);
      TimeSystem parsed;
      parsed.fromString(c.name);
      EXPECT_EQ(parsed, c.sys);
   }
   // Codes outside 0 to 7 fall back to Unknown instead of throwing.
   EXPECT_EQ(TimeSystem(8), TimeSystem::Unknown);
   EXPECT_EQ(TimeSystem(-1), TimeSystem::Unknown);
}

TEST(TimeSystem, CorrectionTable)
{
   struct Case
   {
      TimeSystem::Systems in, out;
      int y, m;
      double d;
      double expected;
   };
   // A leap second takes effect with the first day of the new period: 17 s on 2016-12-31, 18 s on
   // 2017-01-01. Later dates such as 2030 keep the last value. Offsets combine, so UTC to BDT in
   // 2020 is 18 - 14 = 4. GLO runs level with UTC, GAL level with GPS, and Any yields 0.
   const Case cases[] = {
       {TimeSystem::UTC, TimeSystem::GPS, 2016, 12, 31, 17.0},
       {TimeSystem::UTC, TimeSystem::GPS, 2017, 1, 1, 18.0},
       {TimeSystem::GPS, TimeSystem::UTC, 2017, 1, 1, -18.0},
       {TimeSystem::UTC, TimeSystem::GPS, 2000, 1, 1, 13.0},
       {TimeSystem::UTC, TimeSystem::GPS, 1980, 1, 6, 0.0},
       {TimeSystem::UTC, TimeSystem::GPS, 2015, 6, 30, 16.0},
       {TimeSystem::UTC, TimeSystem::GPS, 2015, 7, 1, 17.0},
       {TimeSystem::UTC, TimeSystem::GPS, 2030, 1, 1, 18.0},
       {TimeSystem::GPS, TimeSystem::BDT, 2020, 1, 1, -14.0},
       {TimeSystem::BDT, TimeSystem::GPS, 2020, 1, 1, 14.0},
       {TimeSystem::UTC, TimeSystem::BDT, 2020, 1, 1, 4.0},
       {TimeSystem::UTC, TimeSystem::GLO, 2020, 1, 1, 0.0},
       {TimeSystem::GLO, TimeSystem::GPS, 2020, 1, 1, 18.0},
       {TimeSystem::GAL, TimeSystem::GPS, 2020, 1, 1, 0.0},
       {TimeSystem::QZS, TimeSystem::UTC, 2020, 1, 1, -18.0},
       {TimeSystem::Any, TimeSystem::UTC, 2020, 1, 1, 0.0},
       {TimeSystem::GPS, TimeSystem::GPS, 2020, 1, 1, 0.0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(TimeSystem(c.in).asString() + "->" + TimeSystem(c.out).asString() + " " +
                   std::to_string(c.y) + "-" + std::to_string(c.m));
      EXPECT_DOUBLE_EQ(TimeSystem::Correction(c.in, c.out, c.y, c.m, c.d), c.expected);
   }
}

TEST(TimeSystem, UnknownCannotBeCorrected)
{
   // Unknown is in the list because equal systems otherwise give 0, as the GPS to GPS row above
   // shows; the refusal has to come before that shortcut.
   for (auto other : {TimeSystem::GPS, TimeSystem::UTC, TimeSystem::Unknown})
   {
      try
      {
         TimeSystem::Correction(TimeSystem::Unknown, other, 2020, 1, 1.0);
         FAIL() << "no exception";
      }
      catch (const InvalidRequest& e)
      {
         EXPECT_EQ(e.getText(0), "Cannot compute correction for TimeSystem::Unknown");
      }
      EXPECT_THROW(TimeSystem::Correction(other, TimeSystem::Unknown, 2020, 1, 1.0), Exception);
   }
}

TEST(TimeSystem, BdtIsGpsMinus14Seconds)
{
   // The same instant labelled in both systems.
   CommonTime gps = CivilTime(2019, 3, 10, 12, 0, 0.0, TimeSystem::GPS);
   CommonTime bdt = gps;
   // Both steps are needed: the correction moves the count by -14 s, and setTimeSystem() then
   // changes the label alone. 12:00:00 GPS becomes 11:59:46 BDT.
   bdt.addSeconds(TimeSystem::Correction(TimeSystem::GPS, TimeSystem::BDT, 2019, 3, 10.0));
   bdt.setTimeSystem(TimeSystem::BDT);
   CivilTime c(bdt);
   EXPECT_EQ(c.hour, 11);
   EXPECT_EQ(c.minute, 59);
   EXPECT_DOUBLE_EQ(c.second, 46.0);
   EXPECT_EQ(c.getTimeSystem(), TimeSystem::BDT);
}

TEST(TimeSystem, LeapSecondsAreTaiMinusUtc)
{
   EXPECT_EQ(TimeSystem::getLeapSeconds(1971, 12, 31.0), 10.0);
   EXPECT_EQ(TimeSystem::getLeapSeconds(1972, 7, 1.0), 11.0);
   // GPS time stays 19 s behind TAI, so this 36 matches the 17 s from UTC to GPS in the correction
   // table, and 37 in 2017 matches 18.
   EXPECT_EQ(TimeSystem::getLeapSeconds(2016, 12, 31.0), 36.0);
   EXPECT_EQ(TimeSystem::getLeapSeconds(2017, 1, 1.0), 37.0);
}
