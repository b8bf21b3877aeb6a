#include <gpstk/BDSEphemeris.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/WeekSecond.hpp>

#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   void BDSEphemeris::adjustValidity() { OrbitEph::adjustValidity(); }

   double BDSEphemeris::gm() const { return 3.986004418e14; }
   double BDSEphemeris::earthRotation() const { return 7.2921150e-5; }

   bool BDSEphemeris::isGeoSatellite(int prn)
   {
      return (prn >= 1 && prn <= 5) || (prn >= 59 && prn <= 63);
   }

   bool BDSEphemeris::isGeoOrbit() const { return isGeoSatellite(satID.id); }

   double BDSEphemeris::toeSecondOfWeek() const
   {
      return WeekSecond::secondOfWeek(ctToe, BDS_EPOCH_JDAY);
   }

   void BDSEphemeris::dumpBody(std::ostream& s) const
   {
      OrbitEph::dumpBody(s);
      std::ostringstream o;
      o << "AODE " << IODE << " AODC " << IODC << " health " << health << " URA " << accuracy
        << " m TGD1 " << std::scientific << std::setprecision(6) << Tgd13 << " TGD2 " << Tgd23
        << std::defaultfloat << (isGeoOrbit() ? " GEO" : "") << '\n';
      s << o.str();
   }

   void BDSEphemeris::dumpTerse(std::ostream& s) const
   {
      std::ostringstream o;
      OrbitEph::dumpTerse(o);
      std::string line = o.str();
      if (!line.empty() && line.back() == '\n')
         line.pop_back();
      s << line << "  AODE " << IODE << " health " << health << '\n';
   }
}
