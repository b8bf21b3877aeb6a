#pragma once
// Text of a time through format codes.

#include <gpstk/CommonTime.hpp>

#include <string>
#include <string_view>

namespace gpstk
{
   /// Replaces, in `fmt`, codes of the form "%[flags][width][.precision]<letter>":
   ///   %Y year  %m month  %d day  %H hour  %M minute  %S whole seconds
   ///   %f seconds with fraction  %F full GPS week  %G GPS week modulo 1024
   ///   %w GPS day of week  %g GPS seconds of week  %Q MJD  %P time system
   /// Whole numbers are printed as integers, the others in fixed point (so
   /// "%g" gives six decimals by default); "%%" gives "%"; unknown codes stay
   /// as written. Weeks before the GPS epoch are negative. Never throws.
   std::string printTime(const CommonTime& t, std::string_view fmt);

}  // namespace gpstk
