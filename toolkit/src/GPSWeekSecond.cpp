#include <gpstk/GPSWeekSecond.hpp>

namespace gpstk
{
   std::string GPSWeekSecond::printf(const std::string& fmt) const
   {
      return formatCodes(fmt,
                         [this](char code, FormatValue& v)
                         {
                            switch (code)
                            {
                            case 'F': v = long(week); return true;
                            case 'G': v = long(week % 1024); return true;
                            case 'w': v = long(getDayOfWeek()); return true;
                            case 'g': v = sow; return true;
                            case 'P': v = timeSystem.asString(); return true;
                            default: return false;
                            }
                         });
   }

}  // namespace gpstk
