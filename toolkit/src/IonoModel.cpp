#include <gpstk/IonoModel.hpp>

#include <gpstk/Exception.hpp>
#include <gpstk/GNSSconstants.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <cmath>

namespace gpstk
{
   namespace
   {
      constexpr double pi = 3.1415926535898;
      constexpr double fL1 = 1575.42e6, fL2 = 1227.60e6, fL5 = 1176.45e6;
   }

   void IonoModel::setModel(const double a[4], const double b[4])
   {
      for (int i = 0; i < 4; ++i)
      {
         alpha[i] = a[i];
         beta[i] = b[i];
      }
      valid = true;
   }

   bool IonoModel::operator==(const IonoModel& r) const
   {
      if (valid != r.valid)
         return false;
      for (int i = 0; i < 4; ++i)
         if (alpha[i] != r.alpha[i] || beta[i] != r.beta[i])
            return false;
      return true;
   }

   double IonoModel::getCorrection(const CommonTime& time, const Position& rxgeo, double svel,
                                   double svaz, Frequency freq) const
   {
      if (!valid)
      {
         InvalidRequest e("Ionospheric model holds no coefficients");
         GPSTK_THROW(e);
      }
      // Klobuchar single-frequency model; angles in semicircles.
      const double E = svel / 180.0;
      const double A = svaz * pi / 180.0;
      const double phiU = rxgeo.getGeodeticLatitude() / 180.0;
      const double lamU = rxgeo.getLongitude() / 180.0;

      const double psi = 0.0137 / (E + 0.11) - 0.022;
      double phiI = phiU + psi * std::cos(A);
      if (phiI > 0.416)
         phiI = 0.416;
      else if (phiI < -0.416)
         phiI = -0.416;
      const double lamI = lamU + psi * std::sin(A) / std::cos(phiI * pi);
      const double phiM = phiI + 0.064 * std::cos((lamI - 1.617) * pi);

      double t = 43200.0 * lamI + GPSWeekSecond(time).getSOW();
      t = std::fmod(t, 86400.0);
      if (t < 0.0)
         t += 86400.0;

      double amp = alpha[0] + phiM * (alpha[1] + phiM * (alpha[2] + phiM * alpha[3]));
      if (amp < 0.0)
         amp = 0.0;
      double per = beta[0] + phiM * (beta[1] + phiM * (beta[2] + phiM * beta[3]));
      if (per < 72000.0)
         per = 72000.0;

      const double x = 2.0 * pi * (t - 50400.0) / per;
      const double F = 1.0 + 16.0 * std::pow(0.53 - E, 3.0);
      double delay = 5.0e-9;
      if (std::fabs(x) < 1.57)
         delay += amp * (1.0 - x * x / 2.0 + x * x * x * x / 24.0);
      delay *= F * C_MPS;

      double f = fL1;
      if (freq == L2)
         f = fL2;
      else if (freq == L5)
         f = fL5;
      return delay * (fL1 / f) * (fL1 / f);
   }
}
