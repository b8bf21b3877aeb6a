#include <gpstk/WeekSecond.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/TimeConstants.hpp>

#include <cmath>
#include <cstdio>

namespace gpstk
{
   bool WeekSecond::isValid() const { return week >= 0 && sow >= 0.0 && sow < FULLWEEK; }

   CommonTime WeekSecond::convertToCommonTime() const
   {
      CommonTime ct;
      try
      {
         ct.setInternal(epochJDay(), 0, 0.0, timeSystem);
         ct.addDays(long(week) * DAY_PER_WEEK);
         ct.addSeconds(sow);
      }
      catch (Exception& x)
      {
         InvalidRequest e("Week " + std::to_string(week) + ", second " + std::to_string(sow) +
                          " is outside the representable range");
         GPSTK_THROW(e);
      }
      return ct;
   }

   void WeekSecond::convertFromCommonTime(const CommonTime& ct)
   {
      long day, msod;
      double fsod;
      TimeSystem ts;
      ct.getInternal(day, msod, fsod, ts);
      long days = day - epochJDay();
      if (days < 0)
      {
         InvalidRequest e("Unable to convert to week and second: time is before the epoch");
         GPSTK_THROW(e);
      }
      week = static_cast<int>(days / DAY_PER_WEEK);
      sow = double(days % DAY_PER_WEEK) * SEC_PER_DAY + msod * SEC_PER_MS + fsod;
      timeSystem = ts;
   }

   std::string WeekSecond::asString() const
   {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%04d %13.6f ", week, sow);
      return buf + timeSystem.asString();
   }

   void WeekSecond::reset()
   {
      week = 0;
      sow = 0.0;
   }

}  // namespace gpstk
