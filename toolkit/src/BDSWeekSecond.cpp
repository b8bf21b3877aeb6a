#include <gpstk/BDSWeekSecond.hpp>

namespace gpstk
{
   std::string BDSWeekSecond::printf(const std::string& fmt) const
   {
      return formatCodes(fmt,
                         [this](char code, FormatValue& v)
                         {
                            switch (code)
                            {
                            case 'D': v = long(week); return true;
                            case 'w': v = long(getDayOfWeek()); return true;
                            case 'g': v = sow; return true;
                            case 'P': v = timeSystem.asString(); return true;
                            default: return false;
                            }
                         });
   }

}  // namespace gpstk
