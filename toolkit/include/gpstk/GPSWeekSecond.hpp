#pragma once
// Full GPS week (from 1980-01-06) and seconds of week.

#include <gpstk/TimeConstants.hpp>
#include <gpstk/WeekSecond.hpp>

namespace gpstk
{
   class GPSWeekSecond : public WeekSecond
   {
   public:
      GPSWeekSecond(unsigned int w = 0, double s = 0.0, TimeSystem ts = TimeSystem::GPS)
         : WeekSecond(w, s, ts)
      {
      }

      GPSWeekSecond(const CommonTime& ct) { convertFromCommonTime(ct); }
      GPSWeekSecond& operator=(const CommonTime& ct)
      {
         convertFromCommonTime(ct);
         return *this;
      }

      long epochJDay() const override { return GPS_EPOCH_JDAY; }

      /// Codes: %F full week, %G week modulo 1024, %w day of week,
      /// %g seconds of week, %P time system.
      std::string printf(const std::string& fmt) const override;
   };

}  // namespace gpstk
