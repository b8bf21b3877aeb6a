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

   void WeekSecond::beforeEpoch()
   {
      InvalidRequest e("Unable to convert to week and second: time is before the epoch");
      GPSTK_THROW(e);
   }

   void WeekSecond::convertFromCommonTime(const CommonTime& ct)
   {
      long day, msod;
      double fsod;
      TimeSystem ts;
      ct.getInternal(day, msod, fsod, ts);
      const long epoch = epochJDay();
      sow = secondOfWeek(ct, epoch);
      week = static_cast<int>((day - epoch) / DAY_PER_WEEK);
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
