#pragma once
// One satellite's almanac orbit as a Yuma almanac carries it.
// Threading: a value type; no shared state.

#include <gpstk/CommonTime.hpp>
#include <gpstk/SatID.hpp>

namespace gpstk
{
   class AlmOrbit
   {
   public:
      AlmOrbit() = default;
      /// Angles in radians, rates in radians per second, clock terms in
      /// seconds; toaSOW seconds of the full week toaWeek.
      AlmOrbit(const SatID& sat, double ecc, double i_offset, double OMEGAdot, double Ahalf,
               double OMEGA0, double w, double M0, double AF0, double AF1, long toaSOW, int toaWeek,
               short SVhealth);

      SatID getSatID() const { return sat; }
      int getPRNID() const { return sat.id; }
      double getecc() const { return ecc; }
      double geti_offset() const { return i_offset; }
      double getOMEGAdot() const { return OMEGAdot; }
      /// Square root of the semi-major axis, in square-root metres.
      double getAhalf() const { return Ahalf; }
      double getA() const { return Ahalf * Ahalf; }
      double getOMEGA0() const { return OMEGA0; }
      double getw() const { return w; }
      double getM0() const { return M0; }
      double getAF0() const { return AF0; }
      double getAF1() const { return AF1; }
      long getToaSOW() const { return toaSOW; }
      int getToaWeek() const { return toaWeek; }
      short getSVHealth() const { return SVhealth; }
      /// The time of applicability in GPS time.
      CommonTime getToaTime() const;

   private:
      SatID sat;
      double ecc = 0.0;
      double i_offset = 0.0;
      double OMEGAdot = 0.0;
      double Ahalf = 0.0;
      double OMEGA0 = 0.0;
      double w = 0.0;
      double M0 = 0.0;
      double AF0 = 0.0;
      double AF1 = 0.0;
      long toaSOW = 0;
      int toaWeek = 0;
      short SVhealth = 0;
   };
}
