#include <gpstk/GPSEphemerisStore.hpp>

#include <gpstk/Exception.hpp>

namespace gpstk
{
   GPSEphemeris* GPSEphemerisStore::addEphemeris(const GPSEphemeris& eph)
   {
      return static_cast<GPSEphemeris*>(OrbitEphStore::addEphemeris(&eph));
   }

   const GPSEphemeris& GPSEphemerisStore::findEphemeris(const SatID& sat, const CommonTime& t) const
   {
      const OrbitEph* found = OrbitEphStore::findEphemeris(sat, t);
      const auto* typed = dynamic_cast<const GPSEphemeris*>(found);
      if (typed == nullptr)
      {
         InvalidRequest e("The ephemeris of " + sat.toString() + " is no GPS ephemeris");
         GPSTK_THROW(e);
      }
      return *typed;
   }
}
