/*
 * Routes TimeTag formatting to detail::formatWith and streams a tag as the text its asString
 * returns.
 */
#include <gpstk/TimeTag.hpp>

#include "TimeFormat.hpp"

#include <ostream>

namespace gpstk
{
   std::string TimeTag::formatCodes(const std::string& fmt, const FormatLookup& lookup)
   {
      return detail::formatWith(fmt, lookup);
   }

   std::ostream& operator<<(std::ostream& s, const TimeTag& t) { return s << t.asString(); }

}  // namespace gpstk
