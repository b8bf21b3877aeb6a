#pragma once
// Identifier of one satellite: its system and its number within it.

#include <iosfwd>
#include <string>

namespace gpstk
{
   /// Identifies one satellite: its number within its satellite system.
   /// Ordered by system first, then by number.
   class SatID
   {
   public:
      enum SatelliteSystem
      {
         systemGPS = 1,
         systemGalileo,
         systemGlonass,
         systemGeosync,
         systemLEO,
         systemTransit,
         systemBeiDou,
         systemQZSS,
         systemIRNSS,
         systemMixed,
         systemUserDefined,
         systemUnknown
      };

      /// An unset identifier: number -1, system GPS.
      SatID() = default;
      SatID(int p, SatelliteSystem s) : id(p), system(s) {}
      /// Number p of a GPS satellite.
      explicit SatID(int p) : id(p) {}
      /// The unset number -1 of system s.
      explicit SatID(SatelliteSystem s) : system(s) {}

      /// Name of a satellite system ("GPS", "Galileo", "GLONASS", "BeiDou", ...).
      static std::string convertSatelliteSystemToString(SatelliteSystem s);

      /// Fill character used for the number in the text form (default '0').
      static void setFill(char c);
      static char getFill();

      /// Writes the text form, for example "GPS 05".
      void dump(std::ostream& s) const;
      std::string toString() const;

      /// True for a plausible number of a known system: GPS 1 to 63, the
      /// other systems 1 to 99; false for systemMixed, systemUserDefined
      /// and systemUnknown.
      bool isValid() const;

      bool operator==(const SatID& right) const { return system == right.system && id == right.id; }
      bool operator!=(const SatID& right) const { return !(*this == right); }
      bool operator<(const SatID& right) const
      {
         if (system != right.system)
            return system < right.system;
         return id < right.id;
      }
      bool operator>(const SatID& right) const { return right < *this; }
      bool operator<=(const SatID& right) const { return !(right < *this); }
      bool operator>=(const SatID& right) const { return !(*this < right); }

      int id = -1;
      SatelliteSystem system = systemGPS;
   };

   std::ostream& operator<<(std::ostream& s, const SatID& sat);

}  // namespace gpstk
