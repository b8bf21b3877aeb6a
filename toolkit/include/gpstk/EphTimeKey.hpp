#pragma once
// Key that orders one satellite's ephemeris times by instant, whatever their system label.

#include <gpstk/CommonTime.hpp>

#include <compare>

namespace gpstk
{
   /// Orders times of one satellite's ephemerides by their instant alone,
   /// whatever system label they carry.
   struct EphTimeKey
   {
      long day = 0;
      long msod = 0;
      double fsod = 0.0;

      EphTimeKey() = default;
      explicit EphTimeKey(const CommonTime& t) { t.getInternal(day, msod, fsod); }

      auto operator<=>(const EphTimeKey&) const = default;
   };
}
