#pragma once
// Klobuchar ionospheric model of the GPS broadcast message.

#include <gpstk/CommonTime.hpp>
#include <gpstk/Position.hpp>

namespace gpstk
{
   /// Klobuchar ionospheric model of the GPS broadcast message.
   class IonoModel
   {
   public:
      enum Frequency
      {
         L1,
         L2,
         L5
      };

      /// A model holding no coefficients (not valid).
      IonoModel() = default;
      /// alpha in s, s/semicircle, s/semicircle^2, s/semicircle^3; beta in
      /// s, s/semicircle, ... as broadcast.
      IonoModel(const double a[4], const double b[4]) { setModel(a, b); }

      void setModel(const double a[4], const double b[4]);
      bool isValid() const { return valid; }

      /// Slant delay in metres at `freq` for a signal from azimuth `svaz` and
      /// elevation `svel` (degrees) received at `rxgeo` at GPS time `time`.
      /// Throws InvalidRequest when the model holds no coefficients.
      double getCorrection(const CommonTime& time, const Position& rxgeo, double svel, double svaz,
                           Frequency freq = L1) const;

      const double* getAlpha() const { return alpha; }
      const double* getBeta() const { return beta; }

      bool operator==(const IonoModel& right) const;
      bool operator!=(const IonoModel& right) const { return !(*this == right); }

   private:
      double alpha[4] = {0, 0, 0, 0};
      double beta[4] = {0, 0, 0, 0};
      bool valid = false;
   };
}
