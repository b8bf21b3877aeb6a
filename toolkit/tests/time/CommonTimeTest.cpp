// Arithmetic, comparison and limits of CommonTime.

#include <gpstk/CivilTime.hpp>
#include <gpstk/CommonTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/MJD.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

using namespace gpstk;

namespace
{
   // Defaults to GPS so that times built by different tests can be compared; the tests on mixed
   // systems pass their own.
   CommonTime civil(int y, int mo, int d, int h, int mi, double s, TimeSystem ts = TimeSystem::GPS)
   {
      return CivilTime(y, mo, d, h, mi, s, ts).convertToCommonTime();
   }
}

TEST(CommonTime, DefaultAndResetAreDayZeroUnknown)
{
   // Starts from a time with every part set, so that reset() has something to clear.
   CommonTime t = civil(2010, 5, 5, 5, 5, 5.0);
   t.reset();
   long day, sod;
   double fsod;
   TimeSystem ts;
   t.get(day, sod, fsod, ts);
   EXPECT_EQ(day, 0);
   EXPECT_EQ(sod, 0);
   EXPECT_EQ(fsod, 0.0);
   EXPECT_EQ(ts, TimeSystem::Unknown);
   EXPECT_EQ(CommonTime().getTimeSystem(), TimeSystem::Unknown);
}

TEST(CommonTime, AddMillisecondsCarriesAcrossMidnight)
{
   struct Case
   {
      CommonTime start;
      long ms;
      int y, mo, d, h, mi;
      double s;
   };
   // In the third row 0.25 s less 500 ms is -0.25 s, which borrows from the day before:
   // 23:59:59.75 on 29 February, 2000 being a leap year. The last row goes back three days to 29
   // December 12:00 and one millisecond more, to 11:59:59.999.
   const Case cases[] = {
       {civil(2000, 1, 1, 23, 59, 59.5), 1000, 2000, 1, 2, 0, 0, 0.5},
       {civil(2000, 12, 31, 23, 59, 59.0), 2000, 2001, 1, 1, 0, 0, 1.0},
       {civil(2000, 3, 1, 0, 0, 0.25), -500, 2000, 2, 29, 23, 59, 59.75},
       {civil(2000, 1, 1, 12, 0, 0.0), 3 * 86400000L, 2000, 1, 4, 12, 0, 0.0},
       {civil(2000, 1, 1, 12, 0, 0.0), -3 * 86400000L - 1, 1999, 12, 29, 11, 59, 59.999},
   };
   for (const auto& c : cases)
   {
      CommonTime t(c.start);
      t.addMilliseconds(c.ms);
      CivilTime r(t);
      SCOPED_TRACE(r.asString());
      EXPECT_EQ(r.year, c.y);
      EXPECT_EQ(r.month, c.mo);
      EXPECT_EQ(r.day, c.d);
      EXPECT_EQ(r.hour, c.h);
      EXPECT_EQ(r.minute, c.mi);
      EXPECT_NEAR(r.second, c.s, 1e-9);
      EXPECT_EQ(t.getTimeSystem(), TimeSystem::GPS);
      // Checks the step again by subtraction, independently of the calendar conversion. c.start is
      // still the original time because t is a copy.
      EXPECT_NEAR(t - c.start, c.ms / 1000.0, 1e-9);
   }
}

TEST(CommonTime, AddSecondsKeepsFractionsAndCarries)
{
   CommonTime t = civil(2015, 6, 30, 23, 59, 59.0);
   // UTC had a leap second at the end of this day, but GPS time has none, so one second after
   // 23:59:59 is already 1 July.
   t.addSeconds(1);
   EXPECT_EQ(CivilTime(t).day, 1);
   EXPECT_EQ(CivilTime(t).month, 7);
   t.addSeconds(-1.0);
   EXPECT_EQ(CivilTime(t).day, 30);

   // Sub-microsecond steps accumulate without losing the whole seconds.
   CommonTime u = civil(2015, 1, 1, 0, 0, 0.0);
   for (int i = 0; i < 1000; ++i)
      u.addSeconds(1e-7);
   EXPECT_NEAR(u.getSecondOfDay(), 1e-4, 1e-12);
   // 1e-4 - 2e-4 leaves -1e-4 s, which must borrow a day and land in 2014 at second 86399.9999.
   u.addSeconds(-2e-4);
   EXPECT_EQ(CivilTime(u).year, 2014);
   EXPECT_NEAR(u.getSecondOfDay(), 86400.0 - 1e-4, 1e-9);

   CommonTime v = civil(2015, 1, 1, 0, 0, 0.0) + 86400.5;
   EXPECT_NEAR(v - civil(2015, 1, 1, 0, 0, 0.0), 86400.5, 1e-9);
   EXPECT_NEAR((v - 0.5).getSecondOfDay(), 0.0, 1e-9);
}

TEST(CommonTime, GetGivesDayNumberAndSplitSeconds)
{
   CommonTime t = MJD(58000.5L + 1.25 / 86400.0, TimeSystem::GAL);
   long day, sod;
   double fsod;
   TimeSystem ts;
   t.get(day, sod, fsod, ts);
   // The day number changes at midnight, and MJD 58000 has number 2458001. The remaining half day
   // plus 1.25 s is 43201.25 s, split into 43201 and 0.25.
   EXPECT_EQ(day, 58000 + 2400001);
   EXPECT_EQ(sod, 43201);
   // Near 58000 days a double moves in steps of about 0.6 microseconds, so where long double is no
   // wider than double nothing much tighter would hold.
   EXPECT_NEAR(fsod, 0.25, 1e-6);
   EXPECT_EQ(ts, TimeSystem::GAL);
   // Counts from midnight like get(), so noon is 2458001.5 although its Julian date is 2458001.0.
   EXPECT_NEAR(t.getDays(), 2458001.5 + 1.25 / 86400.0, 1e-9);
}

TEST(CommonTime, MixedSystemsThrowUnlessAny)
{
   CommonTime gps = civil(2020, 1, 1, 0, 0, 0.0, TimeSystem::GPS);
   CommonTime utc = civil(2020, 1, 1, 0, 0, 0.0, TimeSystem::UTC);
   CommonTime any = civil(2020, 1, 1, 0, 0, 1.0, TimeSystem::Any);

   EXPECT_THROW((void)(gps - utc), InvalidRequest);
   EXPECT_THROW((void)(gps < utc), InvalidRequest);
   EXPECT_THROW((void)(gps == utc), InvalidRequest);

   // Any matches every system tried here. This time was built one second later than the others,
   // hence the difference of 1.
   EXPECT_DOUBLE_EQ(any - gps, 1.0);
   EXPECT_TRUE(gps < any);
   // The limits of time can be compared with GPS and with UTC times alike, without a mismatch
   // being thrown.
   EXPECT_TRUE(CommonTime::BEGINNING_OF_TIME < gps);
   EXPECT_TRUE(utc < CommonTime::END_OF_TIME);
}

TEST(CommonTime, OrderingOfSameSystem)
{
   CommonTime a = civil(2020, 1, 1, 0, 0, 0.0);
   // Half a millisecond: the order has to look at the part below a millisecond too.
   CommonTime b = a + 0.0005;
   CommonTime c = a + 86400.0;
   EXPECT_TRUE(a < b && b < c);
   EXPECT_TRUE(c > a && a <= a && a >= a);
   EXPECT_TRUE(a == a + 0.0);
   EXPECT_TRUE(a != b);
   EXPECT_FALSE(b < a);
}

TEST(CommonTime, LimitsAndBadValuesThrowWithoutChange)
{
   // Works on a copy, which must still equal the limit after the refused step.
   CommonTime end = CommonTime::END_OF_TIME;
   EXPECT_THROW(end.addDays(1), InvalidRequest);
   EXPECT_EQ(end, CommonTime::END_OF_TIME);

   CommonTime begin = CommonTime::BEGINNING_OF_TIME;
   EXPECT_THROW(begin.addMilliseconds(-1), InvalidRequest);
   EXPECT_EQ(begin, CommonTime::BEGINNING_OF_TIME);

   CommonTime t = civil(2020, 1, 1, 0, 0, 0.0);
   const CommonTime before = t;
   // NaN and 1e300 cannot become a whole number of seconds. The extremes of long are where
   // carrying, or negating the smallest value, would overflow.
   EXPECT_THROW(t.addSeconds(std::numeric_limits<double>::quiet_NaN()), InvalidRequest);
   EXPECT_THROW(t.addSeconds(1e300), InvalidRequest);
   EXPECT_THROW(t.addSeconds(std::numeric_limits<long>::max()), InvalidRequest);
   EXPECT_THROW(t.addMilliseconds(std::numeric_limits<long>::min()), InvalidRequest);
   // One comparison serves all four calls: a throw halfway through an update would leave t
   // altered.
   EXPECT_EQ(t, before);

   // The day may not be negative, the second of day ends at 86399, and the fraction stays below 1.
   EXPECT_THROW(t.set(-1L, 0L, 0.0), InvalidParameter);
   EXPECT_THROW(t.set(2450000L, 86400L, 0.0), InvalidParameter);
   EXPECT_THROW(t.set(2450000L, 0L, 1.0), InvalidParameter);
   // setInternal() counts whole milliseconds in its second argument, so the remainder has to stay
   // below 0.001 s.
   EXPECT_THROW(t.setInternal(2450000L, 0L, 0.001), InvalidParameter);
   EXPECT_EQ(t, before);
}

TEST(CommonTime, TextForms)
{
   // MJD 51544.5 is noon of day 2451545, and noon is 43200000 milliseconds into the day.
   CommonTime t = MJD(51544.5L, TimeSystem::GPS);
   EXPECT_EQ(t.asString(), "2451545 43200000 0.000000000000000 GPS");
   std::ostringstream s;
   s << std::fixed;
   s.precision(9);
   // asString() gives fifteen decimals, whereas << follows the precision of the stream, here nine.
   s << t;
   EXPECT_EQ(s.str(), "2451545 43200000 0.000000000 GPS");
}

TEST(CommonTime, MismatchNamesTheOperationAndTheSystems)
{
   const CommonTime gps = civil(2020, 1, 1, 0, 0, 0.0, TimeSystem::GPS);
   const CommonTime gal = civil(2020, 1, 1, 0, 0, 0.0, TimeSystem::GAL);
   const CommonTime unk = civil(2020, 1, 1, 0, 0, 0.0, TimeSystem::Unknown);
   const std::string compared = "CommonTime objects not in same time system, cannot be compared ";
   const std::string differenced =
       "CommonTime objects not in same time system, cannot be differenced ";
   struct Case
   {
      const char* what;
      std::function<void()> operation;
      std::string text;
   };
   // The order of names in the message is part of the check. > and <= report their operands
   // exchanged, so gps > unk gives (UNK, GPS), while <, >=, == and != keep them as written.
   const Case cases[] = {
       {"difference", [&] { (void)(gps - gal); }, differenced + "(GPS, GAL)"},
       {"difference, reversed", [&] { (void)(gal - gps); }, differenced + "(GAL, GPS)"},
       {"less", [&] { (void)(gps < unk); }, compared + "(GPS, UNK)"},
       {"greater", [&] { (void)(gps > unk); }, compared + "(UNK, GPS)"},
       {"at most", [&] { (void)(gal <= gps); }, compared + "(GPS, GAL)"},
       {"at least", [&] { (void)(gal >= gps); }, compared + "(GAL, GPS)"},
       {"equal", [&] { (void)(unk == gal); }, compared + "(UNK, GAL)"},
       {"not equal", [&] { (void)(gal != unk); }, compared + "(GAL, UNK)"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      // EXPECT_THROW would check the type but not the text, so the exception is caught by hand.
      // ADD_FAILURE records a missing throw and lets the other cases run.
      try
      {
         c.operation();
         ADD_FAILURE() << "no exception";
      }
      catch (InvalidRequest& e)
      {
         EXPECT_EQ(e.getText(), c.text);
      }
   }
}
