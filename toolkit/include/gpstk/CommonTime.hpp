#pragma once
// The time every representation converts through: a day number (days that
// begin at midnight; equal to the Julian day number of the date), the
// millisecond of that day, the fraction of a millisecond in seconds, and
// the time system the value is labelled with.

#include <gpstk/TimeConstants.hpp>
#include <gpstk/TimeSystem.hpp>

#include <cmath>
#include <concepts>
#include <iosfwd>
#include <string>

namespace gpstk
{
   class CommonTime
   {
   public:
      /// Earliest and latest day numbers (4713 BCE to about 4713 CE).
      static constexpr long BEGIN_LIMIT_JDAY = 0L;
      static constexpr long END_LIMIT_JDAY = 3442448L;

      /// Earliest and latest representable times, in time system Any.
      static const CommonTime BEGINNING_OF_TIME;
      static const CommonTime END_OF_TIME;

      /// Tolerance on the fractional seconds when comparing.
      static constexpr double eps = 4.0 * 2.220446049250313e-16;

      /// Day 0, 00:00:00 in the given system (the reset state).
      constexpr explicit CommonTime(TimeSystem ts = TimeSystem::Unknown) noexcept
         : m_day(0), m_msod(0), m_fsod(0.0), m_timeSystem(ts)
      {
      }

      /// From day number, whole seconds of day and fraction of a second.
      /// Throws InvalidParameter for values out of range.
      CommonTime(long day, long sod, double fsod, TimeSystem ts = TimeSystem::Unknown);

      // Setters; each throws InvalidParameter when a value is out of range
      // and leaves the object unchanged then.

      /// day number, whole seconds of day [0, 86400), fraction [0, 1).
      CommonTime& set(long day, long sod, double fsod = 0.0, TimeSystem ts = TimeSystem::Unknown);
      /// day number, seconds of day [0, 86400).
      CommonTime& set(long day, double sod, TimeSystem ts = TimeSystem::Unknown);
      /// day number with the fraction of the day.
      CommonTime& set(double day, TimeSystem ts = TimeSystem::Unknown);
      /// day number, millisecond of day [0, 86400000), fraction of a millisecond
      /// in seconds [0, 0.001).
      CommonTime& setInternal(long day, long msod, double fsod,
                              TimeSystem ts = TimeSystem::Unknown);

      CommonTime& setTimeSystem(const TimeSystem& ts)
      {
         m_timeSystem = ts;
         return *this;
      }

      // Getters.

      /// day number, whole seconds of day, fraction of a second.
      void get(long& day, long& sod, double& fsod, TimeSystem& ts) const;
      void get(long& day, long& sod, double& fsod) const;
      /// day number, seconds of day.
      void get(long& day, double& sod, TimeSystem& ts) const;
      void get(long& day, double& sod) const;
      /// day number with the fraction of the day.
      void get(double& day, TimeSystem& ts) const;
      void get(double& day) const;
      void getInternal(long& day, long& msod, double& fsod, TimeSystem& ts) const
      {
         getInternal(day, msod, fsod);
         ts = m_timeSystem;
      }
      void getInternal(long& day, long& msod, double& fsod) const
      {
         day = m_day;
         msod = m_msod;
         fsod = m_fsod;
      }

      /// Day number with the fraction of the day.
      double getDays() const { return m_day + getSecondOfDay() * DAY_PER_SEC; }
      /// Seconds since midnight.
      double getSecondOfDay() const { return m_msod * SEC_PER_MS + m_fsod; }
      TimeSystem getTimeSystem() const { return m_timeSystem; }

      // Arithmetic. Results carry across days. A result outside the limits
      // throws InvalidRequest and leaves the object unchanged.

      CommonTime& addSeconds(double seconds);
      /// Whole seconds, exactly.
      template <std::integral I>
      CommonTime& addSeconds(I seconds)
      {
         return addWholeSeconds(static_cast<long>(seconds));
      }
      CommonTime& addDays(long days);
      CommonTime& addMilliseconds(long ms);

      /// Seconds from `right` to this time. Throws InvalidRequest when the two
      /// are in different systems and neither is Any.
      double operator-(const CommonTime& right) const
      {
         if (!systemsMatch(right))
            checkSystems(right, "differenced");
         return double(m_day - right.m_day) * SEC_PER_DAY +
                double(m_msod - right.m_msod) * SEC_PER_MS + (m_fsod - right.m_fsod);
      }
      CommonTime operator+(double seconds) const { return CommonTime(*this).addSeconds(seconds); }
      CommonTime operator-(double seconds) const { return CommonTime(*this).addSeconds(-seconds); }
      CommonTime& operator+=(double seconds) { return addSeconds(seconds); }
      CommonTime& operator-=(double seconds) { return addSeconds(-seconds); }

      // Comparisons throw InvalidRequest when the two are in different
      // systems and neither is Any.
      bool operator==(const CommonTime& right) const
      {
         if (!systemsMatch(right))
            checkSystems(right, "compared");
         return m_day == right.m_day && m_msod == right.m_msod &&
                std::fabs(m_fsod - right.m_fsod) < eps;
      }
      bool operator!=(const CommonTime& right) const { return !(*this == right); }
      bool operator<(const CommonTime& right) const
      {
         if (!systemsMatch(right))
            checkSystems(right, "compared");
         if (m_day != right.m_day)
            return m_day < right.m_day;
         if (m_msod != right.m_msod)
            return m_msod < right.m_msod;
         return m_fsod < right.m_fsod && std::fabs(m_fsod - right.m_fsod) >= eps;
      }
      bool operator>(const CommonTime& right) const { return right < *this; }
      bool operator<=(const CommonTime& right) const { return !(right < *this); }
      bool operator>=(const CommonTime& right) const { return !(*this < right); }

      /// Back to day 0, 00:00:00, time system Unknown.
      void reset() { *this = CommonTime(); }

      /// "<day> <msod> <fsod> <system>", fraction with 15 decimals.
      std::string asString() const;

   private:
      struct Raw
      {
      };
      constexpr CommonTime(Raw, long day, long msod, double fsod, TimeSystem ts) noexcept
         : m_day(day), m_msod(msod), m_fsod(fsod), m_timeSystem(ts)
      {
      }

      CommonTime& addWholeSeconds(long seconds);
      /// True when the systems allow comparing and differencing.
      bool systemsMatch(const CommonTime& right) const
      {
         return m_timeSystem == right.m_timeSystem || m_timeSystem == TimeSystem::Any ||
                right.m_timeSystem == TimeSystem::Any;
      }
      /// Throws InvalidRequest when the systems do not allow `what`.
      void checkSystems(const CommonTime& right, const char* what) const;

      long m_day;
      long m_msod;
      double m_fsod;
      TimeSystem m_timeSystem;
   };

   inline const CommonTime CommonTime::BEGINNING_OF_TIME{
       CommonTime::Raw{}, CommonTime::BEGIN_LIMIT_JDAY, 0, 0.0, TimeSystem::Any};
   inline const CommonTime CommonTime::END_OF_TIME{CommonTime::Raw{}, CommonTime::END_LIMIT_JDAY, 0,
                                                   0.0, TimeSystem::Any};

   /// Day, millisecond of day and fraction as plain numbers; the fraction is
   /// written with the stream's own number formatting.
   std::ostream& operator<<(std::ostream& s, const CommonTime& t);

}  // namespace gpstk
