/*
 * Converts between Gregorian dates and Julian day numbers in integer arithmetic and answers
 * questions on leap years and month lengths.
 */
#include <gpstk/TimeConverters.hpp>

namespace gpstk
{
   long convertCalendarToJD(int year, int month, int day)
   {
      // Count years from March so the leap day ends the year.
      long a = (14 - month) / 12;
      // January and February count as months 10 and 11 of the year before: 1 January 2000 gives y
      // = 6799, m = 10 and the result 2451545.
      long y = long(year) + 4800 - a;
      long m = month + 12 * a - 3;
      return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
   }

   void convertJDtoCalendar(long jday, int& year, int& month, int& day)
   {
      long f = jday + 1401 + (((4 * jday + 274277) / 146097) * 3) / 4 - 38;
      // e counts quarter days, 1461 to a mean year of 365.25 days; g is the day within a year
      // starting in March.
      long e = 4 * f + 3;
      long g = (e % 1461) / 4;
      long h = 5 * g + 2;
      day = int((h % 153) / 5 + 1);
      month = int((h / 153 + 2) % 12 + 1);
      year = int(e / 1461 - 4716 + (12 + 2 - month) / 12);
   }

   bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

   int daysInMonth(int year, int month)
   {
      static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      if (month < 1 || month > 12)
         return 0;
      return (month == 2 && isLeapYear(year)) ? 29 : days[month - 1];
   }

}  // namespace gpstk
