#include <gpstk/BDSEphemerisStore.hpp>

#include <gpstk/Exception.hpp>

namespace gpstk
{
   BDSEphemeris* BDSEphemerisStore::addEphemeris(const BDSEphemeris& eph)
   {
      return static_cast<BDSEphemeris*>(OrbitEphStore::addEphemeris(&eph));
   }

   const BDSEphemeris& BDSEphemerisStore::findEphemeris(const SatID& sat, const CommonTime& t) const
   {
      const OrbitEph* found = OrbitEphStore::findEphemeris(sat, t);
      const auto* typed = dynamic_cast<const BDSEphemeris*>(found);
      if (typed == nullptr)
      {
         InvalidRequest e("The ephemeris of " + sat.toString() + " is no BeiDou ephemeris");
         GPSTK_THROW(e);
      }
      return *typed;
   }
}
