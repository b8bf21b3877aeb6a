#include <gpstk/CommonTime.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/TimeConstants.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace gpstk
{
   namespace
   {
      [[noreturn]] void badParameter(const std::string& text)
      {
         InvalidParameter e(text);
         GPSTK_THROW(e);
      }

      [[noreturn]] void badRequest(const std::string& text)
      {
         InvalidRequest e(text);
         GPSTK_THROW(e);
      }

      long floorDiv(long a, long b)
      {
         long q = a / b;
         if ((a % b != 0) && ((a < 0) != (b < 0)))
            --q;
         return q;
      }

      // Largest span between two representable times, in seconds.
      constexpr double maxSpanSeconds =
          double(CommonTime::END_LIMIT_JDAY - CommonTime::BEGIN_LIMIT_JDAY + 1) * SEC_PER_DAY;

      /// Adds to the fields of a time and normalises them; `seconds` is a few
      /// milliseconds at most. Throws InvalidRequest (fields unchanged) when
      /// the result leaves the limits.
      void addTo(long& day, long& msod, double& fsod, long days, long ms, double seconds)
      {
         // Whole milliseconds of the fractional part, the rest stays in seconds.
         double frac = fsod + seconds;
         double carryMs = std::floor(frac * MS_PER_SEC);
         frac -= carryMs * SEC_PER_MS;
         long extraMs = static_cast<long>(carryMs);
         if (frac < 0.0)
         {
            frac += SEC_PER_MS;
            --extraMs;
         }
         if (frac >= SEC_PER_MS)
         {
            frac -= SEC_PER_MS;
            ++extraMs;
         }
         if (frac < 0.0)
            frac = 0.0;

         long totalMs = msod + ms + extraMs;
         long dayCarry = floorDiv(totalMs, MS_PER_DAY);
         long newMs = totalMs - dayCarry * MS_PER_DAY;
         long newDay = day + days + dayCarry;
         if (newDay < CommonTime::BEGIN_LIMIT_JDAY || newDay > CommonTime::END_LIMIT_JDAY)
            badRequest("Addition would leave object out of bounds");
         day = newDay;
         msod = newMs;
         fsod = frac;
      }
   }  // namespace

   CommonTime::CommonTime(long day, long sod, double fsod, TimeSystem ts) : CommonTime(ts)
   {
      set(day, sod, fsod, ts);
   }

   CommonTime& CommonTime::set(long day, long sod, double fsod, TimeSystem ts)
   {
      if (day < BEGIN_LIMIT_JDAY || day > END_LIMIT_JDAY)
         badParameter("Invalid day: " + std::to_string(day));
      if (sod < 0 || sod >= SEC_PER_DAY)
         badParameter("Invalid second of day: " + std::to_string(sod));
      if (!(fsod >= 0.0 && fsod < 1.0))
         badParameter("Invalid fractional second: " + std::to_string(fsod));
      long ms = static_cast<long>(std::floor(fsod * MS_PER_SEC));
      double rest = fsod - ms * SEC_PER_MS;
      if (rest < 0.0)
         rest = 0.0;
      if (rest >= SEC_PER_MS)
         rest = std::nextafter(SEC_PER_MS, 0.0);
      m_day = day;
      m_msod = sod * MS_PER_SEC + ms;
      m_fsod = rest;
      m_timeSystem = ts;
      return *this;
   }

   CommonTime& CommonTime::set(long day, double sod, TimeSystem ts)
   {
      if (!(sod >= 0.0 && sod < SEC_PER_DAY))
         badParameter("Invalid second of day: " + std::to_string(sod));
      long whole = static_cast<long>(sod);
      return set(day, whole, sod - whole, ts);
   }

   CommonTime& CommonTime::set(double day, TimeSystem ts)
   {
      if (!(day >= BEGIN_LIMIT_JDAY && day < END_LIMIT_JDAY + 1.0))
         badParameter("Invalid day: " + std::to_string(day));
      long whole = static_cast<long>(day);
      double sod = (day - whole) * SEC_PER_DAY;
      if (sod >= SEC_PER_DAY)
         sod = std::nextafter(double(SEC_PER_DAY), 0.0);
      return set(whole, sod, ts);
   }

   CommonTime& CommonTime::setInternal(long day, long msod, double fsod, TimeSystem ts)
   {
      if (day < BEGIN_LIMIT_JDAY || day > END_LIMIT_JDAY)
         badParameter("Invalid day: " + std::to_string(day));
      if (msod < 0 || msod >= MS_PER_DAY)
         badParameter("Invalid millisecond of day: " + std::to_string(msod));
      if (!(fsod >= 0.0 && fsod < SEC_PER_MS))
         badParameter("Invalid fractional millisecond: " + std::to_string(fsod));
      m_day = day;
      m_msod = msod;
      m_fsod = fsod;
      m_timeSystem = ts;
      return *this;
   }

   void CommonTime::get(long& day, long& sod, double& fsod, TimeSystem& ts) const
   {
      day = m_day;
      sod = m_msod / MS_PER_SEC;
      fsod = (m_msod % MS_PER_SEC) * SEC_PER_MS + m_fsod;
      ts = m_timeSystem;
   }

   void CommonTime::get(long& day, long& sod, double& fsod) const
   {
      TimeSystem ts;
      get(day, sod, fsod, ts);
   }

   void CommonTime::get(long& day, double& sod, TimeSystem& ts) const
   {
      day = m_day;
      sod = getSecondOfDay();
      ts = m_timeSystem;
   }

   void CommonTime::get(long& day, double& sod) const
   {
      TimeSystem ts;
      get(day, sod, ts);
   }

   void CommonTime::get(double& day, TimeSystem& ts) const
   {
      day = getDays();
      ts = m_timeSystem;
   }

   void CommonTime::get(double& day) const { day = getDays(); }

   CommonTime& CommonTime::addSeconds(double seconds)
   {
      if (!std::isfinite(seconds) || std::fabs(seconds) > maxSpanSeconds)
         badRequest("Addition would leave object out of bounds");
      // Whole milliseconds travel as integers to keep the fraction exact.
      double wholeMs = std::trunc(seconds * MS_PER_SEC);
      addTo(m_day, m_msod, m_fsod, 0, static_cast<long>(wholeMs), seconds - wholeMs * SEC_PER_MS);
      return *this;
   }

   CommonTime& CommonTime::addWholeSeconds(long seconds)
   {
      const long maxSeconds = static_cast<long>(maxSpanSeconds);
      if (seconds > maxSeconds || seconds < -maxSeconds)
         badRequest("Addition would leave object out of bounds");
      addTo(m_day, m_msod, m_fsod, floorDiv(seconds, SEC_PER_DAY),
            (seconds - floorDiv(seconds, SEC_PER_DAY) * SEC_PER_DAY) * MS_PER_SEC, 0.0);
      return *this;
   }

   CommonTime& CommonTime::addDays(long days)
   {
      if (days > END_LIMIT_JDAY || days < -END_LIMIT_JDAY)
         badRequest("Addition would leave object out of bounds");
      addTo(m_day, m_msod, m_fsod, days, 0, 0.0);
      return *this;
   }

   CommonTime& CommonTime::addMilliseconds(long ms)
   {
      const long maxMs = static_cast<long>(maxSpanSeconds) * MS_PER_SEC;
      if (ms > maxMs || ms < -maxMs)
         badRequest("Addition would leave object out of bounds");
      addTo(m_day, m_msod, m_fsod, floorDiv(ms, MS_PER_DAY),
            ms - floorDiv(ms, MS_PER_DAY) * MS_PER_DAY, 0.0);
      return *this;
   }

   void CommonTime::checkSystems(const CommonTime& right, const char* what) const
   {
      if (m_timeSystem != right.m_timeSystem && m_timeSystem != TimeSystem::Any &&
          right.m_timeSystem != TimeSystem::Any)
      {
         badRequest(std::string("CommonTime objects not in same time system, cannot be ") + what +
                    " (" + m_timeSystem.asString() + ", " + right.m_timeSystem.asString() + ")");
      }
   }

   std::string CommonTime::asString() const
   {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%07ld %08ld %17.15f ", m_day, m_msod, m_fsod);
      return buf + m_timeSystem.asString();
   }

   std::ostream& operator<<(std::ostream& s, const CommonTime& t)
   {
      long day, msod;
      double fsod;
      TimeSystem ts;
      t.getInternal(day, msod, fsod, ts);
      return s << day << ' ' << msod << ' ' << fsod << ' ' << ts;
   }

}  // namespace gpstk
