#pragma once
// Day numbers and unit factors shared by the time representations.
// Day numbers count days that begin at midnight; a date's day number equals
// its Julian day number (JD at noon of that date).

namespace gpstk
{
   /// Day number minus MJD of the same day.
   constexpr long MJD_JDAY = 2400001L;
   /// Day number and MJD of the GPS epoch, 1980-01-06.
   constexpr long GPS_EPOCH_JDAY = 2444245L;
   constexpr long GPS_EPOCH_MJD = 44244L;
   /// Day number and MJD of the BeiDou epoch, 2006-01-01.
   constexpr long BDS_EPOCH_JDAY = 2453737L;
   constexpr long BDS_EPOCH_MJD = 53736L;

   constexpr long SEC_PER_DAY = 86400L;
   constexpr double DAY_PER_SEC = 1.0 / SEC_PER_DAY;
   constexpr long MS_PER_SEC = 1000L;
   constexpr double SEC_PER_MS = 1.0 / MS_PER_SEC;
   constexpr long MS_PER_DAY = MS_PER_SEC * SEC_PER_DAY;
   constexpr long SEC_PER_HOUR = 3600L;
   constexpr long SEC_PER_MIN = 60L;
   constexpr long DAY_PER_WEEK = 7L;
   constexpr long FULLWEEK = SEC_PER_DAY * DAY_PER_WEEK;
   constexpr double JD_TO_MJD = 2400000.5;

}  // namespace gpstk
