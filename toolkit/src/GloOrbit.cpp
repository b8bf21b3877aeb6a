#include "GloOrbit.hpp"

#include <cmath>

namespace gpstk::detail
{
   namespace
   {
      // PZ-90 constants in km.
      constexpr double GM = 398600.44;  // km^3/s^2
      constexpr double ae = 6378.136;   // km
      constexpr double J2 = 1082625.75e-9;
      constexpr double omega = 7.292115e-5;  // rad/s

      void rk4Step(double y[6], const double acc[3], double h)
      {
         double k1[6], k2[6], k3[6], k4[6], t[6];
         gloDerivative(y, acc, k1);
         for (int i = 0; i < 6; ++i)
            t[i] = y[i] + 0.5 * h * k1[i];
         gloDerivative(t, acc, k2);
         for (int i = 0; i < 6; ++i)
            t[i] = y[i] + 0.5 * h * k2[i];
         gloDerivative(t, acc, k3);
         for (int i = 0; i < 6; ++i)
            t[i] = y[i] + h * k3[i];
         gloDerivative(t, acc, k4);
         for (int i = 0; i < 6; ++i)
            y[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
      }
   }

   void gloDerivative(const double y[6], const double acc[3], double d[6])
   {
      const double x = y[0], yy = y[1], z = y[2];
      const double r2 = x * x + yy * yy + z * z;
      const double r = std::sqrt(r2);
      const double mu = GM / (r2 * r);                           // GM / r^3
      const double j = 1.5 * J2 * GM * ae * ae / (r2 * r2 * r);  // 3/2 J2 GM ae^2 / r^5
      const double z2r2 = 5.0 * z * z / r2;
      d[0] = y[3];
      d[1] = y[4];
      d[2] = y[5];
      d[3] = -mu * x - j * x * (1.0 - z2r2) + omega * omega * x + 2.0 * omega * y[4] + acc[0];
      d[4] = -mu * yy - j * yy * (1.0 - z2r2) + omega * omega * yy - 2.0 * omega * y[3] + acc[1];
      d[5] = -mu * z - j * z * (3.0 - z2r2) + acc[2];
   }

   GloState gloPropagate(const GloState& start, const double acc[3], double dt, double step)
   {
      double y[6] = {start.pos[0], start.pos[1], start.pos[2],
                     start.vel[0], start.vel[1], start.vel[2]};
      const double h = (dt < 0 ? -std::fabs(step) : std::fabs(step));
      double left = dt;
      while (std::fabs(left) > 1e-12)
      {
         const double s = (std::fabs(left) < std::fabs(h)) ? left : h;
         rk4Step(y, acc, s);
         left -= s;
      }
      return GloState{{y[0], y[1], y[2]}, {y[3], y[4], y[5]}};
   }
}
