#include <gpstk/CivilTime.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/TimeConstants.hpp>
#include <gpstk/TimeConverters.hpp>

#include <cmath>

namespace gpstk
{
   namespace
   {
      // Years that can lie inside the CommonTime limits.
      constexpr int minYear = -4714;
      constexpr int maxYear = 4714;

      std::string describe(const CivilTime& t)
      {
         return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" +
                std::to_string(t.day) + " " + std::to_string(t.hour) + ":" +
                std::to_string(t.minute) + ":" + std::to_string(t.second);
      }
   }  // namespace

   bool CivilTime::isValid() const
   {
      return year >= minYear && year <= maxYear && month >= 1 && month <= 12 && day >= 1 &&
             day <= daysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
             minute < 60 && second >= 0.0 && second < 60.0;
   }

   CommonTime CivilTime::convertToCommonTime() const
   {
      if (!isValid())
      {
         InvalidRequest e("Invalid civil time: " + describe(*this));
         GPSTK_THROW(e);
      }
      long jday = convertCalendarToJD(year, month, day);
      long wholeSec = static_cast<long>(second);
      long ms = static_cast<long>(std::floor((second - wholeSec) * MS_PER_SEC));
      double rest = (second - wholeSec) - ms * SEC_PER_MS;
      if (rest < 0.0)
         rest = 0.0;
      if (rest >= SEC_PER_MS)
         rest = std::nextafter(SEC_PER_MS, 0.0);
      long msod = (hour * SEC_PER_HOUR + minute * SEC_PER_MIN + wholeSec) * MS_PER_SEC + ms;
      CommonTime ct;
      try
      {
         ct.setInternal(jday, msod, rest, timeSystem);
      }
      catch (InvalidParameter& p)
      {
         InvalidRequest e("Civil time outside the representable range: " + describe(*this));
         GPSTK_THROW(e);
      }
      return ct;
   }

   void CivilTime::convertFromCommonTime(const CommonTime& ct)
   {
      long jday, msod;
      double fsod;
      ct.getInternal(jday, msod, fsod, timeSystem);
      convertJDtoCalendar(jday, year, month, day);
      hour = static_cast<int>(msod / (SEC_PER_HOUR * MS_PER_SEC));
      minute = static_cast<int>((msod / (SEC_PER_MIN * MS_PER_SEC)) % 60);
      second = (msod % (SEC_PER_MIN * MS_PER_SEC)) * SEC_PER_MS + fsod;
   }

   std::string CivilTime::printf(const std::string& fmt) const
   {
      return formatCodes(fmt,
                         [this](char code, FormatValue& v)
                         {
                            switch (code)
                            {
                            case 'Y': v = long(year); return true;
                            case 'm': v = long(month); return true;
                            case 'd': v = long(day); return true;
                            case 'H': v = long(hour); return true;
                            case 'M': v = long(minute); return true;
                            case 'S': v = static_cast<long>(second); return true;
                            case 'f': v = second; return true;
                            case 'P': v = timeSystem.asString(); return true;
                            default: return false;
                            }
                         });
   }

   std::string CivilTime::asString() const { return printf("%02m/%02d/%04Y %02H:%02M:%06.3f %P"); }

   void CivilTime::reset() { *this = CivilTime(); }

   bool CivilTime::operator==(const CivilTime& right) const
   {
      return convertToCommonTime() == right.convertToCommonTime();
   }

   bool CivilTime::operator<(const CivilTime& right) const
   {
      return convertToCommonTime() < right.convertToCommonTime();
   }

}  // namespace gpstk
