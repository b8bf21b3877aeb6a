#include <gpstk/GalEphemerisStore.hpp>

#include <gpstk/Exception.hpp>

namespace gpstk
{
   GalEphemeris* GalEphemerisStore::addEphemeris(const GalEphemeris& eph)
   {
      return static_cast<GalEphemeris*>(OrbitEphStore::addEphemeris(&eph));
   }

   const GalEphemeris& GalEphemerisStore::findEphemeris(const SatID& sat, const CommonTime& t) const
   {
      const OrbitEph* found = OrbitEphStore::findEphemeris(sat, t);
      const auto* typed = dynamic_cast<const GalEphemeris*>(found);
      if (typed == nullptr)
      {
         InvalidRequest e("The ephemeris of " + sat.toString() + " is no Galileo ephemeris");
         GPSTK_THROW(e);
      }
      return *typed;
   }
}
