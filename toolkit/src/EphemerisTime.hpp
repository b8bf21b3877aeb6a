#pragma once

// Time handling shared by the broadcast ephemeris kinds.

#include <gpstk/CommonTime.hpp>
#include <gpstk/SatID.hpp>

#include <string>

namespace gpstk::detail
{
   /// `t` labelled with the time system of `ref`, the reference time of the
   /// ephemeris of `sat`. Same systems and Any match; any other pair throws
   /// InvalidRequest.
   CommonTime alignedTo(const CommonTime& t, const CommonTime& ref, const SatID& sat);

   /// "YYYY-MM-DD hh:mm:ss SYS", for the ephemeris dumps.
   std::string civilText(const CommonTime& t);
}
