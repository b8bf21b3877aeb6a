/*
 * Builds and throws InvalidRequest errors for a satellite without any ephemeris and for one
 * without a valid ephemeris at a time.
 */
#include <gpstk/SatEphTables.hpp>

namespace gpstk::eph_tables
{
   void noEphemeris(const SatID& sat)
   {
      InvalidRequest e("No ephemeris for satellite " + sat.toString());
      GPSTK_THROW(e);
   }

   void noneValid(const SatID& sat, const CommonTime& t)
   {
      InvalidRequest e("No ephemeris of " + sat.toString() + " is valid at " + t.asString());
      GPSTK_THROW(e);
   }
}
