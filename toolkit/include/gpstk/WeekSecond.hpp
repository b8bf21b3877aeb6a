#pragma once
// Week number and seconds of week counted from a system's epoch.

#include <gpstk/TimeTag.hpp>

namespace gpstk
{
   class WeekSecond : public TimeTag
   {
   public:
      WeekSecond(unsigned int w = 0, double s = 0.0, TimeSystem ts = TimeSystem::Unknown)
         : TimeTag(ts), week(static_cast<int>(w)), sow(s)
      {
      }

      /// Seconds of week that do not fit in [0, 604800) carry into other
      /// weeks. Throws InvalidRequest for a result outside the CommonTime
      /// limits or a non-finite second.
      CommonTime convertToCommonTime() const override;
      /// Throws InvalidRequest for a time before the epoch.
      void convertFromCommonTime(const CommonTime& ct) override;

      std::string asString() const override;
      bool isValid() const override;
      void reset() override;

      /// Day number of the start of week 0.
      virtual long epochJDay() const = 0;

      /// Seconds of week of `ct` in weeks that begin with day `epochDay`, as
      /// convertFromCommonTime gives them. Throws InvalidRequest for a time
      /// before that day.
      static double secondOfWeek(const CommonTime& ct, long epochDay)
      {
         long day, msod;
         double fsod;
         ct.getInternal(day, msod, fsod);
         const long days = day - epochDay;
         if (days < 0)
            beforeEpoch();
         return double(days % DAY_PER_WEEK) * SEC_PER_DAY + msod * SEC_PER_MS + fsod;
      }

      int getWeek() const { return week; }
      double getSOW() const { return sow; }
      void setWeek(int w) { week = w; }
      void setSOW(double s) { sow = s; }
      /// Day of week, 0 (Sunday) to 6.
      int getDayOfWeek() const { return static_cast<int>(sow / SECONDS_PER_DAY); }
      /// Seconds of the day.
      double getSOD() const { return sow - SECONDS_PER_DAY * getDayOfWeek(); }

      bool operator==(const WeekSecond& right) const
      {
         return week == right.week && sow == right.sow && timeSystem == right.timeSystem;
      }
      bool operator!=(const WeekSecond& right) const { return !(*this == right); }
      bool operator<(const WeekSecond& right) const
      {
         return week < right.week || (week == right.week && sow < right.sow);
      }

      int week;
      double sow;

   protected:
      static constexpr double SECONDS_PER_DAY = 86400.0;

   private:
      [[noreturn]] static void beforeEpoch();
   };

}  // namespace gpstk
