#include "KeplerOrbit.hpp"

#include <gpstk/GNSSconstants.hpp>

#include <bit>
#include <cmath>
#include <cstdint>

namespace gpstk::detail
{
   namespace
   {
      constexpr double geoTilt = -5.0 * 3.14159265358979323846 / 180.0;
   }

   KeplerState keplerState(const KeplerElements& el, double tk, const KeplerConstants& k,
                           bool geoRotation)
   {
      KeplerState st{};
      const double A = el.A + el.Adot * tk;
      const double n0 = std::sqrt(k.GM / (el.A * el.A * el.A));
      const double n = n0 + el.dn + 0.5 * el.dndot * tk;
      const double M = el.M0 + n * tk;

      // Kepler's equation by Newton iteration. A last step too small to move E leaves
      // the sine and cosine of its start valid for the E found.
      double E = M;
      double lastE = 0.0, lastSin = 0.0, lastCos = 0.0;
      for (int i = 0; i < 30; ++i)
      {
         lastE = E;
         lastSin = std::sin(E);
         lastCos = std::cos(E);
         const double f = E - el.ecc * lastSin - M;
         const double dE = f / (1.0 - el.ecc * lastCos);
         E -= dE;
         if (std::fabs(dE) < 1e-15)
            break;
      }
      // Compared bit for bit: sin(-0) and sin(+0) differ.
      const bool reuse = std::bit_cast<std::uint64_t>(E) == std::bit_cast<std::uint64_t>(lastE);
      const double sinE = reuse ? lastSin : std::sin(E), cosE = reuse ? lastCos : std::cos(E);
      const double oneMinusECosE = 1.0 - el.ecc * cosE;
      const double sq1me2 = std::sqrt(1.0 - el.ecc * el.ecc);
      const double nu = std::atan2(sq1me2 * sinE, cosE - el.ecc);
      const double phi = nu + el.w;
      const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);

      const double du = el.Cus * s2 + el.Cuc * c2;
      const double dr = el.Crs * s2 + el.Crc * c2;
      const double di = el.Cis * s2 + el.Cic * c2;
      const double u = phi + du;
      const double r = A * oneMinusECosE + dr;
      const double inc = el.i0 + el.idot * tk + di;

      // Rates.
      const double Edot = n / oneMinusECosE;
      const double nudot = Edot * sq1me2 / oneMinusECosE;
      const double udot = nudot * (1.0 + 2.0 * (el.Cus * c2 - el.Cuc * s2));
      const double rdot = A * el.ecc * sinE * Edot + el.Adot * oneMinusECosE +
                          2.0 * nudot * (el.Crs * c2 - el.Crc * s2);
      const double idotk = el.idot + 2.0 * nudot * (el.Cis * c2 - el.Cic * s2);

      const double xp = r * std::cos(u), yp = r * std::sin(u);
      const double xpd = rdot * std::cos(u) - r * udot * std::sin(u);
      const double ypd = rdot * std::sin(u) + r * udot * std::cos(u);

      // Node longitude: the GEO form leaves out the Earth rotation during tk.
      double Om, Omdot;
      if (geoRotation)
      {
         Om = el.OMEGA0 + el.OMEGAdot * tk - k.omegaE * el.toeSOW;
         Omdot = el.OMEGAdot;
      }
      else
      {
         Om = el.OMEGA0 + (el.OMEGAdot - k.omegaE) * tk - k.omegaE * el.toeSOW;
         Omdot = el.OMEGAdot - k.omegaE;
      }
      const double sO = std::sin(Om), cO = std::cos(Om);
      const double si = std::sin(inc), ci = std::cos(inc);

      const double x = xp * cO - yp * ci * sO;
      const double y = xp * sO + yp * ci * cO;
      const double z = yp * si;
      const double vx = xpd * cO - ypd * ci * sO + yp * si * sO * idotk - y * Omdot;
      const double vy = xpd * sO + ypd * ci * cO - yp * si * cO * idotk + x * Omdot;
      const double vz = ypd * si + yp * ci * idotk;

      if (!geoRotation)
      {
         st.pos[0] = x;
         st.pos[1] = y;
         st.pos[2] = z;
         st.vel[0] = vx;
         st.vel[1] = vy;
         st.vel[2] = vz;
      }
      else
      {
         // Rx(-5 deg), then Rz(omegaE * tk); both as frame rotations.
         const double cx = std::cos(geoTilt), sx = std::sin(geoTilt);
         const double y1 = cx * y + sx * z;
         const double z1 = -sx * y + cx * z;
         const double vy1 = cx * vy + sx * vz;
         const double vz1 = -sx * vy + cx * vz;
         const double a = k.omegaE * tk;
         const double ca = std::cos(a), sa = std::sin(a);
         st.pos[0] = ca * x + sa * y1;
         st.pos[1] = -sa * x + ca * y1;
         st.pos[2] = z1;
         // d/dt of the rotated vector: rotated velocity plus the rotation rate term.
         st.vel[0] = ca * vx + sa * vy1 + k.omegaE * (-sa * x + ca * y1);
         st.vel[1] = -sa * vx + ca * vy1 + k.omegaE * (-ca * x - sa * y1);
         st.vel[2] = vz1;
      }
      st.E = E;
      st.sinE = sinE;
      st.A = A;
      return st;
   }

   double keplerRelativity(double GM, double ecc, double A, double sinE)
   {
      const double F = -2.0 * std::sqrt(GM) / (C_MPS * C_MPS);
      return F * ecc * std::sqrt(A) * sinE;
   }
}
