#include <gpstk/OrbitEph.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/WeekSecond.hpp>

#include "EphemerisTime.hpp"
#include "KeplerOrbit.hpp"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   namespace
   {
      constexpr double gpsGM = 3.986005e14;
      constexpr double gpsOmegaE = 7.2921151467e-5;

      /// OrbitEph::alignTime, inlined for the calls of this file.
      CommonTime aligned(const OrbitEph& eph, const CommonTime& t)
      {
         return detail::alignedTo(t, eph.ctToe, eph.satID);
      }
   }

   CommonTime OrbitEph::alignTime(const CommonTime& t) const
   {
      return detail::alignedTo(t, ctToe, satID);
   }

   bool OrbitEph::isValid(const CommonTime& ct) const
   {
      if (!dataLoadedFlag)
         return false;
      const CommonTime t = aligned(*this, ct);
      CommonTime b(beginValid), e(endValid);
      b.setTimeSystem(t.getTimeSystem());
      e.setTimeSystem(t.getTimeSystem());
      return b <= t && t <= e;
   }

   void OrbitEph::adjustValidity()
   {
      if (!dataLoadedFlag)
      {
         InvalidRequest e("Required data not stored.");
         GPSTK_THROW(e);
      }
      beginValid = ctToe - 7200.0;
      endValid = ctToe + 7200.0;
   }

   double OrbitEph::gm() const { return gpsGM; }
   double OrbitEph::earthRotation() const { return gpsOmegaE; }

   double OrbitEph::toeSecondOfWeek() const
   {
      return WeekSecond::secondOfWeek(ctToe, GPS_EPOCH_JDAY);
   }

   double OrbitEph::svClockBias(const CommonTime& t) const
   {
      const double dt = aligned(*this, t) - ctToc;
      return af0 + dt * (af1 + dt * af2);
   }

   double OrbitEph::svClockDrift(const CommonTime& t) const
   {
      const double dt = aligned(*this, t) - ctToc;
      return af1 + 2.0 * af2 * dt;
   }

   namespace
   {
      detail::KeplerElements elementsOf(const OrbitEph& e, double toeSOW)
      {
         detail::KeplerElements el;
         el.M0 = e.M0;
         el.dn = e.dn;
         el.dndot = e.dndot;
         el.ecc = e.ecc;
         el.A = e.A;
         el.Adot = e.Adot;
         el.OMEGA0 = e.OMEGA0;
         el.i0 = e.i0;
         el.w = e.w;
         el.OMEGAdot = e.OMEGAdot;
         el.idot = e.idot;
         el.Cuc = e.Cuc;
         el.Cus = e.Cus;
         el.Crc = e.Crc;
         el.Crs = e.Crs;
         el.Cic = e.Cic;
         el.Cis = e.Cis;
         el.toeSOW = toeSOW;
         return el;
      }
   }

   double OrbitEph::svRelativity(const CommonTime& t) const
   {
      if (!dataLoadedFlag)
      {
         InvalidRequest e("Required data not stored.");
         GPSTK_THROW(e);
      }
      const double tk = aligned(*this, t) - ctToe;
      const detail::KeplerState st = detail::keplerState(elementsOf(*this, toeSecondOfWeek()), tk,
                                                         {gm(), earthRotation()}, isGeoOrbit());
      return detail::keplerRelativity(gm(), ecc, st.A, st.sinE);
   }

   Xvt OrbitEph::svXvt(const CommonTime& t) const
   {
      if (!dataLoadedFlag)
      {
         InvalidRequest e("Required data not stored.");
         GPSTK_THROW(e);
      }
      if (!(A > 0.0 && std::isfinite(A)) || !(ecc >= 0.0 && ecc < 1.0))
      {
         InvalidRequest e("Orbit of " + satID.toString() + " is not usable (A or e out of range)");
         GPSTK_THROW(e);
      }
      const CommonTime tt = aligned(*this, t);
      const double tk = tt - ctToe;
      const double mu = gm();
      const detail::KeplerState st = detail::keplerState(elementsOf(*this, toeSecondOfWeek()), tk,
                                                         {mu, earthRotation()}, isGeoOrbit());
      Xvt sv;
      sv.x = Triple(st.pos[0], st.pos[1], st.pos[2]);
      sv.v = Triple(st.vel[0], st.vel[1], st.vel[2]);
      const double dt = tt - ctToc;
      sv.clkbias = af0 + dt * (af1 + dt * af2);
      sv.clkdrift = af1 + 2.0 * af2 * dt;
      sv.relcorr = detail::keplerRelativity(mu, ecc, st.A, st.sinE);
      sv.health = isHealthy() ? Xvt::Healthy : Xvt::Unhealthy;
      return sv;
   }

   void OrbitEph::dumpHeader(std::ostream& s) const
   {
      s << "****************************************************************\n"
        << getNameLong() << " of " << satID << '\n';
   }

   void OrbitEph::dumpBody(std::ostream& s) const
   {
      std::ostringstream o;
      o << std::scientific << std::setprecision(12);
      o << "Toe " << detail::civilText(ctToe) << "  Toc " << detail::civilText(ctToc) << '\n'
        << "Valid " << detail::civilText(beginValid) << " to " << detail::civilText(endValid)
        << '\n'
        << "af0 " << af0 << " af1 " << af1 << " af2 " << af2 << '\n'
        << "M0 " << M0 << " dn " << dn << " ecc " << ecc << " A " << A << '\n'
        << "OMEGA0 " << OMEGA0 << " i0 " << i0 << " w " << w << '\n'
        << "OMEGAdot " << OMEGAdot << " idot " << idot << '\n'
        << "Cuc " << Cuc << " Cus " << Cus << " Crc " << Crc << " Crs " << Crs << " Cic " << Cic
        << " Cis " << Cis << '\n';
      s << o.str();
   }

   void OrbitEph::dumpTerse(std::ostream& s) const
   {
      s << satID << "  toe " << detail::civilText(ctToe) << "  valid "
        << detail::civilText(beginValid) << " to " << detail::civilText(endValid) << '\n';
   }

   void OrbitEph::dump(std::ostream& s) const
   {
      dumpHeader(s);
      dumpBody(s);
   }

   std::ostream& operator<<(std::ostream& s, const OrbitEph& eph)
   {
      eph.dump(s);
      return s;
   }
}
