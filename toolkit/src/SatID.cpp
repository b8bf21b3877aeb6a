/*
 * Turns satellite ids into text and checks their numbers against the range of their system.
 */
#include <gpstk/SatID.hpp>

#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   namespace
   {
      // Shared by the whole program: setFill changes how every later dump pads the id.
      char fillChar = '0';
   }

   std::string SatID::convertSatelliteSystemToString(SatelliteSystem s)
   {
      switch (s)
      {
      case systemGPS: return "GPS";
      case systemGalileo: return "Galileo";
      case systemGlonass: return "GLONASS";
      case systemGeosync: return "Geosync";
      case systemLEO: return "LEO";
      case systemTransit: return "Transit";
      case systemBeiDou: return "BeiDou";
      case systemQZSS: return "QZSS";
      case systemIRNSS: return "IRNSS";
      case systemMixed: return "Mixed";
      case systemUserDefined: return "UserDefined";
      case systemUnknown: return "Unknown";
      }
      // Reached only for values outside the enumerators listed above.
      return "??";
   }

   void SatID::setFill(char c) { fillChar = c; }
   char SatID::getFill() { return fillChar; }

   void SatID::dump(std::ostream& s) const
   {
      // The fill character sticks to a stream, unlike setw, so the caller's is put back. With '0',
      // GPS 5 prints as "GPS 05".
      const char oldFill = s.fill(fillChar);
      s << convertSatelliteSystemToString(system) << " " << std::setw(2) << id;
      s.fill(oldFill);
   }

   std::string SatID::toString() const
   {
      std::ostringstream oss;
      dump(oss);
      return oss.str();
   }

   bool SatID::isValid() const
   {
      switch (system)
      {
      case systemGPS: return id > 0 && id <= 63;
      case systemMixed:
      case systemUserDefined:
      case systemUnknown: return false;
      // Relies on the accepted systems lying from systemGPS up to, but not including, systemMixed;
      // their ids run from 1 to 99.
      default: return system >= systemGPS && system < systemMixed && id > 0 && id < 100;
      }
   }

   std::ostream& operator<<(std::ostream& s, const SatID& sat)
   {
      sat.dump(s);
      return s;
   }

}  // namespace gpstk
