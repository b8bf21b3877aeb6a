#include "EphemerisTime.hpp"

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>

#include <iomanip>
#include <sstream>

namespace gpstk::detail
{
   void refuseTimeSystem(TimeSystem given, TimeSystem mine, const SatID& sat)
   {
      InvalidRequest e("Time system " + given.asString() + " does not match the " +
                       mine.asString() + " ephemeris of " + sat.toString());
      GPSTK_THROW(e);
   }

   std::string civilText(const CommonTime& t)
   {
      CivilTime c(t);
      std::ostringstream o;
      o << std::setfill('0') << std::setw(4) << c.year << '-' << std::setw(2) << c.month << '-'
        << std::setw(2) << c.day << ' ' << std::setw(2) << c.hour << ':' << std::setw(2) << c.minute
        << ':' << std::setw(2) << static_cast<int>(c.second) << ' ' << t.getTimeSystem().asString();
      return o.str();
   }
}
