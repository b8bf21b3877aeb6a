// Conversions between CommonTime and the civil, MJD and week/second forms.

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/CivilTime.hpp>
#include <gpstk/CommonTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/MJD.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace gpstk;

// Checks that calendar dates, Modified Julian Dates and week/second pairs survive the trip into
// CommonTime and back, and that input outside their range is refused. A test builds one
// representation, turns it into a CommonTime by convertToCommonTime() or implicit conversion, and
// reads that back through a representation or through the day, second-of-day and fraction parts
// that get() returns. The closing test holds WeekSecond::secondOfWeek against the GPS and BeiDou
// week classes, failures included. The tests share no state, so their order does not matter.
TEST(MJDConversion, Mjd51544IsStartOf2000)
{
   CommonTime ct = MJD(51544.0L).convertToCommonTime();
   CivilTime c(ct);
   EXPECT_EQ(c.year, 2000);
   EXPECT_EQ(c.month, 1);
   EXPECT_EQ(c.day, 1);
   EXPECT_EQ(c.hour, 0);
   EXPECT_EQ(c.minute, 0);
   EXPECT_DOUBLE_EQ(c.second, 0.0);

   long day, sod;
   double fsod;
   TimeSystem ts;
   ct.get(day, sod, fsod, ts);
   // get() counts whole days by the Julian day reached at noon: midnight of this date is 51544 +
   // 2400000.5 = 2451544.5, while the day part is the integer 2451545.
   EXPECT_EQ(day, 2451545);  // MJD + 2400001
   EXPECT_EQ(sod, 0);
   EXPECT_EQ(ts, TimeSystem::Unknown);
}

TEST(MJDConversion, FractionOfDayAndRoundTrip)
{
   CommonTime ct = MJD(58000.5L, TimeSystem::GPS);
   EXPECT_DOUBLE_EQ(ct.getSecondOfDay(), 43200.0);
   EXPECT_EQ(ct.getTimeSystem(), TimeSystem::GPS);
   MJD back(ct);
   EXPECT_DOUBLE_EQ(static_cast<double>(back.mjd), 58000.5);

   // Millisecond of day through the day fraction, as callers build it.
   CommonTime t = MJD(51544.0L + 45015250 / 8.64e7);
   // The tolerance covers the rounding of a day count with a fraction: where long double is no
   // wider than double, neighbouring values near 51544 are 2^-37 day apart, about 0.6
   // microseconds.
   EXPECT_NEAR(t.getSecondOfDay(), 45015.25, 1e-5);
}

TEST(MJDConversion, OutOfRangeThrows)
{
   // By the offset of 2400001 this is day -1, just below the start of the day count; the next
   // value lies far beyond its upper end.
   EXPECT_THROW(MJD(-2400002.0L).convertToCommonTime(), InvalidRequest);
   EXPECT_THROW(MJD(1e12L).convertToCommonTime(), InvalidRequest);
}

TEST(CivilConversion, RoundTripsThroughCommonTime)
{
   struct Case
   {
      int y, mo, d, h, mi;
      double s;
   };
   // The rows sit on calendar edges: 2016-02-29 is a leap day, 1900-03-01 follows a 28-day
   // February because 1900 is no leap year, and 23:59:59.999 would expose rounding that spills
   // into the next day.
   const Case cases[] = {
       {2000, 1, 1, 12, 30, 15.25}, {1980, 1, 6, 23, 59, 59.999}, {2016, 2, 29, 0, 0, 0.0},
       {2017, 1, 1, 0, 0, 0.0},     {1900, 3, 1, 6, 7, 8.5},      {2100, 12, 31, 23, 59, 59.5},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.y);
      CivilTime in(c.y, c.mo, c.d, c.h, c.mi, c.s, TimeSystem::UTC);
      CivilTime out(in.convertToCommonTime());
      EXPECT_EQ(out.year, c.y);
      EXPECT_EQ(out.month, c.mo);
      EXPECT_EQ(out.day, c.d);
      EXPECT_EQ(out.hour, c.h);
      EXPECT_EQ(out.minute, c.mi);
      EXPECT_NEAR(out.second, c.s, 1e-9);
      EXPECT_EQ(out.getTimeSystem(), TimeSystem::UTC);
   }
}

TEST(CivilConversion, DayNumbersMatchMjd)
{
   // (1980-01-06 23:59:59.999) is still MJD 44244.
   CommonTime ct = CivilTime(1980, 1, 6, 23, 59, 59.999).convertToCommonTime();
   long day, sod;
   double fsod;
   ct.get(day, sod, fsod);
   // The day part is 2444245, so the subtraction gives 44244.5 and the cast drops the half.
   EXPECT_EQ(static_cast<long>(day - 2400000.5), 44244);
   EXPECT_EQ(sod, 86399);
   EXPECT_NEAR(fsod, 0.999, 1e-9);
}

TEST(CivilConversion, InvalidFieldsThrow)
{
   // The array is built outside EXPECT_THROW, so the constructor has to accept impossible fields;
   // the refusal belongs to convertToCommonTime(). The upper limits are exclusive: hour 24, minute
   // 60 and second 60.0 are refused.
   const CivilTime bad[] = {
       {2000, 13, 1},
       {2000, 0, 1},
       {2000, 1, 0},
       {2001, 2, 29},
       {2000, 1, 1, 24},
       {2000, 1, 1, 0, 60},
       {2000, 1, 1, 0, 0, 60.0},
       {2000, 1, 1, 0, 0, -0.5},
   };
   for (const auto& c : bad)
   {
      SCOPED_TRACE(c.asString());
      EXPECT_THROW(c.convertToCommonTime(), InvalidRequest);
   }
}

TEST(WeekSecondConversion, GpsWeekOf2000)
{
   CommonTime ct = CivilTime(2000, 1, 1, 0, 0, 13.0, TimeSystem::GPS);
   GPSWeekSecond ws(ct);
   EXPECT_EQ(ws.week, 1042);
   // 2000-01-01 was a Saturday, day 6 of a week that starts on Sunday: 6 * 86400 + 13 = 518413.
   EXPECT_DOUBLE_EQ(ws.sow, 518413.0);
   EXPECT_EQ(ws.getTimeSystem(), TimeSystem::GPS);

   CommonTime back = GPSWeekSecond(1042, 518413.0, TimeSystem::GPS);
   EXPECT_EQ(back, ct);
}

TEST(WeekSecondConversion, EpochsAndCarries)
{
   CivilTime gpsEpoch(GPSWeekSecond(0, 0.0).convertToCommonTime());
   EXPECT_EQ(gpsEpoch.year, 1980);
   EXPECT_EQ(gpsEpoch.month, 1);
   EXPECT_EQ(gpsEpoch.day, 6);

   CivilTime bdsEpoch(BDSWeekSecond(0, 0.0).convertToCommonTime());
   EXPECT_EQ(bdsEpoch.year, 2006);
   EXPECT_EQ(bdsEpoch.month, 1);
   EXPECT_EQ(bdsEpoch.day, 1);
   EXPECT_EQ(bdsEpoch.getTimeSystem(), TimeSystem::BDT);

   // The BeiDou week is the GPS week minus 1356 at the same label.
   CommonTime t = CivilTime(2020, 5, 17, 3, 0, 0.0, TimeSystem::GPS);
   EXPECT_EQ(GPSWeekSecond(t).week - BDSWeekSecond(t).week, 1356);
   // The two epochs are 9492 days apart, exactly 1356 weeks, so the seconds of week agree. The
   // conversion keeps the label as it stands and does not apply the 14 s between GPS and BeiDou
   // time.
   EXPECT_DOUBLE_EQ(GPSWeekSecond(t).sow, BDSWeekSecond(t).sow);

   // Seconds beyond the week carry into the next one.
   GPSWeekSecond next(GPSWeekSecond(2000, 604800.0 + 10.0).convertToCommonTime());
   EXPECT_EQ(next.week, 2001);
   EXPECT_DOUBLE_EQ(next.sow, 10.0);
}

TEST(WeekSecondConversion, BeforeEpochThrows)
{
   CommonTime early = CivilTime(1979, 12, 31);
   // The braces matter: with parentheses the statement would declare a new variable named early
   // instead of converting the existing one, and nothing would throw.
   EXPECT_THROW(GPSWeekSecond{early}, InvalidRequest);
   EXPECT_THROW(BDSWeekSecond{CivilTime(2005, 12, 31).convertToCommonTime()}, InvalidRequest);
}

TEST(WeekSecondConversion, SecondOfWeekAloneMatchesTheWeekForms)
{
   struct Case
   {
      const char* what;
      CommonTime t;
   };
   const Case cases[] = {
       {"GPS epoch", GPSWeekSecond(0, 0.0).convertToCommonTime()},
       {"BeiDou epoch", BDSWeekSecond(0, 0.0).convertToCommonTime()},
       {"last instant of a week",
        CivilTime(2023, 3, 18, 23, 59, 59.999999, TimeSystem::GPS).convertToCommonTime()},
       {"fraction of a millisecond",
        GPSWeekSecond(2253, 180000.0004567, TimeSystem::BDT).convertToCommonTime()},
       {"far future", CivilTime(2400, 2, 29, 12, 0, 0.5, TimeSystem::UTC).convertToCommonTime()},
   };
   // The seconds of week exactly, or the text of the failure.
   const auto outcome = [](const auto& sow)
   {
      std::ostringstream o;
      try
      {
         // Hexadecimal output shows the double exactly, so two equal strings mean equal values,
         // not merely values that round to the same decimals.
         o << std::hexfloat << sow();
      }
      catch (InvalidRequest& e)
      {
         o << e.getText();
      }
      return o.str();
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(outcome([&] { return WeekSecond::secondOfWeek(c.t, GPS_EPOCH_JDAY); }),
                outcome([&] { return GPSWeekSecond(c.t).getSOW(); }));
      // The GPS epoch precedes the BeiDou epoch, so for that case both sides yield the failure
      // text, which must match as well.
      EXPECT_EQ(outcome([&] { return WeekSecond::secondOfWeek(c.t, BDS_EPOCH_JDAY); }),
                outcome([&] { return BDSWeekSecond(c.t).getSOW(); }));
   }
   const CommonTime early = CivilTime(2005, 12, 31, 23, 59, 59.0).convertToCommonTime();
   // The comparisons in the loop would accept any wording that both sides share; this one fixes
   // the wording itself, one second before the BeiDou epoch.
   EXPECT_EQ(outcome([&] { return WeekSecond::secondOfWeek(early, BDS_EPOCH_JDAY); }),
             "Unable to convert to week and second: time is before the epoch");
}
