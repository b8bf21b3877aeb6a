#pragma once
// Gregorian calendar date <-> day number (days that begin at midnight,
// equal to the Julian day number of the date).

namespace gpstk
{
   /// Day number of a proleptic Gregorian date. The date is not checked.
   long convertCalendarToJD(int year, int month, int day);

   /// Date of a day number >= 0.
   void convertJDtoCalendar(long jday, int& year, int& month, int& day);

   bool isLeapYear(int year);

   /// Days in the month (1 to 12) of the year; 0 for other months.
   int daysInMonth(int year, int month);

}  // namespace gpstk
