#pragma once
// Time systems that times are labelled with, and the offsets between them.

#include <compare>
#include <iosfwd>
#include <string>

namespace gpstk
{
   class TimeSystem
   {
   public:
      /// Numbering is part of the interface: callers store and pass these codes.
      enum Systems
      {
         Unknown = 0,  ///< no system known; no correction can involve it
         Any,          ///< matches every system (comparisons, differences)
         GPS,          ///< GPS time
         GLO,          ///< GLONASS time, handled as UTC
         GAL,          ///< Galileo system time, aligned with GPS time
         QZS,          ///< QZSS time, aligned with GPS time
         BDT,          ///< BeiDou time: GPS time minus 14 s
         UTC,          ///< Coordinated Universal Time
         count         ///< number of systems; not a system
      };

      constexpr TimeSystem(Systems sys = Unknown) noexcept : system(valid(sys) ? sys : Unknown) {}

      /// From a numeric code; codes outside the table give Unknown.
      constexpr explicit TimeSystem(int code) noexcept
         : system(valid(code) ? static_cast<Systems>(code) : Unknown)
      {
      }

      void setTimeSystem(const Systems& sys) { system = valid(sys) ? sys : Unknown; }
      constexpr Systems getTimeSystem() const noexcept { return system; }

      /// Three-letter name: "UNK", "Any", "GPS", "GLO", "GAL", "QZS", "BDT", "UTC".
      std::string asString() const;
      /// Sets the system from its name (case-insensitive); unknown names give Unknown.
      void fromString(const std::string& name);

      friend constexpr bool operator==(TimeSystem a, TimeSystem b) noexcept
      {
         return a.system == b.system;
      }
      friend constexpr std::strong_ordering operator<=>(TimeSystem a, TimeSystem b) noexcept
      {
         return static_cast<int>(a.system) <=> static_cast<int>(b.system);
      }

      /// Seconds to add to a time of `inTS` to get the same instant in `outTS`,
      /// on the given civil date (leap seconds as of that date).
      /// Throws InvalidRequest when either system is Unknown; Any gives 0.
      static double Correction(const TimeSystem& inTS, const TimeSystem& outTS, const int& year,
                               const int& month, const double& day);

      /// TAI - UTC in whole seconds on the given civil date (10 before 1972).
      static double getLeapSeconds(const int& year, const int& month, const double& day);

   private:
      static constexpr bool valid(int code) noexcept { return code >= Unknown && code < count; }

      Systems system;
   };

   std::ostream& operator<<(std::ostream& s, const TimeSystem& ts);

}  // namespace gpstk
