#pragma once

// Time handling shared by the broadcast ephemeris kinds.

#include <gpstk/CommonTime.hpp>
#include <gpstk/SatID.hpp>

#include <string>

namespace gpstk::detail
{
   /// Throws the InvalidRequest of alignedTo for a time in `given` and an
   /// ephemeris of `sat` in `mine`.
   [[noreturn]] void refuseTimeSystem(TimeSystem given, TimeSystem mine, const SatID& sat);

   /// `t` labelled with the time system of `ref`, the reference time of the
   /// ephemeris of `sat`. Same systems and Any match; any other pair throws
   /// InvalidRequest.
   inline CommonTime alignedTo(const CommonTime& t, const CommonTime& ref, const SatID& sat)
   {
      const TimeSystem mine = ref.getTimeSystem();
      const TimeSystem given = t.getTimeSystem();
      if (given != mine && given != TimeSystem::Any && mine != TimeSystem::Any)
         refuseTimeSystem(given, mine, sat);
      CommonTime out(t);
      out.setTimeSystem(mine);
      return out;
   }

   /// "YYYY-MM-DD hh:mm:ss SYS", for the ephemeris dumps.
   std::string civilText(const CommonTime& t);
}
