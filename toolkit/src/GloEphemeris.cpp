#include <gpstk/GloEphemeris.hpp>

#include <gpstk/Exception.hpp>

#include "EphemerisTime.hpp"
#include "GloOrbit.hpp"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   namespace
   {
      constexpr double validitySeconds = 900.0;
      constexpr double propagationLimit = 86400.0;
   }

   void GloEphemeris::setRecord(std::string svSys, short prn, const CommonTime& epoch, Triple pos,
                                Triple vel, Triple acc, double clkbias_, double gamma,
                                double mftime, short health_, short freqNum_, double ageOfInfo_,
                                double step_)
   {
      satSys = std::move(svSys);
      satID = SatID(prn, SatID::systemGlonass);
      ephTime = epoch;
      x = pos;
      v = vel;
      a = acc;
      clkbias = clkbias_;
      gammaN = gamma;
      MFtime = mftime;
      health = health_;
      freqNum = freqNum_;
      ageOfInfo = ageOfInfo_;
      step = (step_ > 0.0 && std::isfinite(step_)) ? step_ : 1.0;
      dataLoaded = true;
   }

   CommonTime GloEphemeris::getBeginningOfValidity() const { return ephTime - validitySeconds; }
   CommonTime GloEphemeris::getEndOfValidity() const { return ephTime + validitySeconds; }

   bool GloEphemeris::isValid(const CommonTime& t) const
   {
      if (!dataLoaded)
         return false;
      return std::fabs(detail::alignedTo(t, ephTime, satID) - ephTime) <= validitySeconds;
   }

   Xvt GloEphemeris::svXvt(const CommonTime& t) const
   {
      if (!dataLoaded)
      {
         InvalidRequest e("Required data not stored.");
         GPSTK_THROW(e);
      }
      const double dt = detail::alignedTo(t, ephTime, satID) - ephTime;
      if (!(std::fabs(dt) <= propagationLimit))
      {
         InvalidRequest e("GLONASS orbit of " + satID.toString() +
                          " is not propagated more than a day from its epoch");
         GPSTK_THROW(e);
      }
      detail::GloState st{{x[0], x[1], x[2]}, {v[0], v[1], v[2]}};
      const double acc[3] = {a[0], a[1], a[2]};
      const detail::GloState out = detail::gloPropagate(st, acc, dt, step);
      Xvt sv;
      sv.x = Triple(out.pos[0] * 1000.0, out.pos[1] * 1000.0, out.pos[2] * 1000.0);
      sv.v = Triple(out.vel[0] * 1000.0, out.vel[1] * 1000.0, out.vel[2] * 1000.0);
      sv.clkbias = clkbias + gammaN * dt;
      sv.clkdrift = gammaN;
      // The broadcast clock terms already contain the relativistic effect.
      sv.relcorr = 0.0;
      sv.health = (health == 0) ? Xvt::Healthy : Xvt::Unhealthy;
      return sv;
   }

   void GloEphemeris::dumpTerse(std::ostream& s) const
   {
      s << satID << "  epoch " << detail::civilText(ephTime) << "  channel " << freqNum
        << " health " << health << '\n';
   }

   void GloEphemeris::dump(std::ostream& s) const
   {
      std::ostringstream o;
      o << "****************************************************************\n"
        << "GLONASS Ephemeris of " << satID << '\n'
        << "Epoch " << detail::civilText(ephTime) << "  frame time " << MFtime << " s  age "
        << ageOfInfo << " d  channel " << freqNum << "  health " << health << '\n'
        << std::scientific << std::setprecision(12) << "Position (km)   " << x[0] << ' ' << x[1]
        << ' ' << x[2] << '\n'
        << "Velocity (km/s) " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n'
        << "Accel (km/s^2)  " << a[0] << ' ' << a[1] << ' ' << a[2] << '\n'
        << "Clock bias " << clkbias << " s  relative frequency " << gammaN << '\n';
      s << o.str();
   }

   std::ostream& operator<<(std::ostream& s, const GloEphemeris& eph)
   {
      eph.dump(s);
      return s;
   }
}
