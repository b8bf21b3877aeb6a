/*
 * Prints a CommonTime by a format string, filling the codes with civil, MJD or GPS week values of
 * that time. The values are prepared up front; the lambda handed to formatWith then picks one by
 * letter, and codes with a letter it refuses stay in the text as written.
 */
#include <gpstk/TimeString.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/MJD.hpp>
#include <gpstk/TimeConstants.hpp>

#include "TimeFormat.hpp"

namespace gpstk
{
   std::string printTime(const CommonTime& t, std::string_view fmt)
   {
      const CivilTime civil(t);
      const MJD mjd(t);

      long day, msod;
      double fsod;
      TimeSystem ts;
      t.getInternal(day, msod, fsod, ts);
      // Floor division so that times before the epoch get negative weeks.
      long days = day - GPS_EPOCH_JDAY;
      // Integer division truncates towards zero, so negative days are rounded by hand: one day
      // before the epoch gives week -1 and, below, dow 6 rather than week 0 and dow -1.
      long week = days >= 0 ? days / DAY_PER_WEEK : -((-days + DAY_PER_WEEK - 1) / DAY_PER_WEEK);
      long dow = days - week * DAY_PER_WEEK;
      double sow = double(dow) * SEC_PER_DAY + msod * SEC_PER_MS + fsod;

      return detail::formatWith(fmt,
                                [&](char code, TimeTag::FormatValue& v)
                                {
                                   switch (code)
                                   {
                                   case 'Y': v = long(civil.year); return true;
                                   case 'm': v = long(civil.month); return true;
                                   case 'd': v = long(civil.day); return true;
                                   case 'H': v = long(civil.hour); return true;
                                   case 'M': v = long(civil.minute); return true;
                                   // Cut, not rounded: 59.9 gives 59.
                                   case 'S': v = static_cast<long>(civil.second); return true;
                                   case 'f': v = civil.second; return true;
                                   case 'F': v = week; return true;
                                   // Adding 1024 before the second remainder keeps the result in
                                   // 0..1023 for negative weeks too: -1 gives 1023.
                                   case 'G': v = ((week % 1024) + 1024) % 1024; return true;
                                   case 'w': v = dow; return true;
                                   case 'g': v = sow; return true;
                                   case 'Q': v = static_cast<double>(mjd.mjd); return true;
                                   case 'P': v = ts.asString(); return true;
                                   default: return false;
                                   }
                                });
   }

}  // namespace gpstk
