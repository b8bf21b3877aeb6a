#pragma once
// BeiDou week (from 2006-01-01) and seconds of week.

#include <gpstk/TimeConstants.hpp>
#include <gpstk/WeekSecond.hpp>

namespace gpstk
{
   class BDSWeekSecond : public WeekSecond
   {
   public:
      BDSWeekSecond(unsigned int w = 0, double s = 0.0, TimeSystem ts = TimeSystem::BDT)
         : WeekSecond(w, s, ts)
      {
      }

      BDSWeekSecond(const CommonTime& ct) { convertFromCommonTime(ct); }
      BDSWeekSecond& operator=(const CommonTime& ct)
      {
         convertFromCommonTime(ct);
         return *this;
      }

      long epochJDay() const override { return BDS_EPOCH_JDAY; }

      /// Codes: %D week, %w day of week, %g seconds of week, %P time system.
      std::string printf(const std::string& fmt) const override;
   };

}  // namespace gpstk
