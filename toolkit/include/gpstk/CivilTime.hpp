#pragma once
// Calendar date and time of day.

#include <gpstk/TimeTag.hpp>

namespace gpstk
{
   class CivilTime : public TimeTag
   {
   public:
      CivilTime(int yr = 0, int mo = 1, int dy = 1, int hr = 0, int mn = 0, double s = 0.0,
                TimeSystem ts = TimeSystem::Unknown)
         : TimeTag(ts), year(yr), month(mo), day(dy), hour(hr), minute(mn), second(s)
      {
      }

      CivilTime(const CommonTime& ct) { convertFromCommonTime(ct); }
      CivilTime& operator=(const CommonTime& ct)
      {
         convertFromCommonTime(ct);
         return *this;
      }

      /// Throws InvalidRequest for a field out of range (month 1-12, day of
      /// the month, hour 0-23, minute 0-59, second [0, 60)) or a date outside
      /// the CommonTime limits.
      CommonTime convertToCommonTime() const override;
      void convertFromCommonTime(const CommonTime& ct) override;

      /// Codes: %Y year, %m month, %d day, %H hour, %M minute, %S whole
      /// seconds, %f seconds with fraction, %P time system.
      std::string printf(const std::string& fmt) const override;
      /// "MM/DD/YYYY HH:MM:SS.sss SYS"
      std::string asString() const override;
      bool isValid() const override;
      void reset() override;

      bool operator==(const CivilTime& right) const;
      bool operator!=(const CivilTime& right) const { return !(*this == right); }
      bool operator<(const CivilTime& right) const;

      int year;
      int month;
      int day;
      int hour;
      int minute;
      double second;
   };

}  // namespace gpstk
