#include <gpstk/MJD.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/TimeConstants.hpp>

#include <cmath>

namespace gpstk
{
   bool MJD::isValid() const
   {
      return std::isfinite(mjd) && mjd >= CommonTime::BEGIN_LIMIT_JDAY - MJD_JDAY &&
             mjd < CommonTime::END_LIMIT_JDAY - MJD_JDAY + 1;
   }

   CommonTime MJD::convertToCommonTime() const
   {
      if (!isValid())
      {
         InvalidRequest e("MJD outside the representable range");
         GPSTK_THROW(e);
      }
      long double whole = std::floor(mjd);
      long double msOfDay = (mjd - whole) * MS_PER_DAY;
      long double wholeMs = std::floor(msOfDay);
      long msod = static_cast<long>(wholeMs);
      double fsod = static_cast<double>((msOfDay - wholeMs) * SEC_PER_MS);
      long day = static_cast<long>(whole) + MJD_JDAY;
      if (msod >= MS_PER_DAY)
      {
         msod = MS_PER_DAY - 1;
         fsod = std::nextafter(SEC_PER_MS, 0.0);
      }
      if (fsod >= SEC_PER_MS)
         fsod = std::nextafter(SEC_PER_MS, 0.0);
      if (fsod < 0.0)
         fsod = 0.0;
      CommonTime ct;
      ct.setInternal(day, msod, fsod, timeSystem);
      return ct;
   }

   void MJD::convertFromCommonTime(const CommonTime& ct)
   {
      long day, msod;
      double fsod;
      ct.getInternal(day, msod, fsod, timeSystem);
      mjd = static_cast<long double>(day - MJD_JDAY) +
            (static_cast<long double>(msod) + static_cast<long double>(fsod) * MS_PER_SEC) /
                MS_PER_DAY;
   }

   std::string MJD::printf(const std::string& fmt) const
   {
      return formatCodes(fmt,
                         [this](char code, FormatValue& v)
                         {
                            switch (code)
                            {
                            case 'Q': v = static_cast<double>(mjd); return true;
                            case 'P': v = timeSystem.asString(); return true;
                            default: return false;
                            }
                         });
   }

   std::string MJD::asString() const { return printf("%.6Q %P"); }

   void MJD::reset()
   {
      mjd = 0.0L;
      timeSystem = TimeSystem::Unknown;
   }

}  // namespace gpstk
