#include <gpstk/GalEphemeris.hpp>

#include <gpstk/Exception.hpp>

#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   void GalEphemeris::adjustValidity() { OrbitEph::adjustValidity(); }

   double GalEphemeris::gm() const { return 3.986004418e14; }
   double GalEphemeris::earthRotation() const { return 7.2921151467e-5; }

   void GalEphemeris::dumpBody(std::ostream& s) const
   {
      OrbitEph::dumpBody(s);
      std::ostringstream o;
      o << "IODnav " << IODnav << " health " << health << " SISA " << accuracy << " m BGD E5a "
        << std::scientific << std::setprecision(6) << Tgda << " E5b " << Tgdb << std::defaultfloat
        << " sources " << datasources << '\n';
      s << o.str();
   }

   void GalEphemeris::dumpTerse(std::ostream& s) const
   {
      std::ostringstream o;
      OrbitEph::dumpTerse(o);
      std::string line = o.str();
      if (!line.empty() && line.back() == '\n')
         line.pop_back();
      s << line << "  IODnav " << IODnav << " health " << health << '\n';
   }
}
