#pragma once
// Ephemeris store with typed access to its BeiDou ephemerides.

#include <gpstk/BDSEphemeris.hpp>
#include <gpstk/OrbitEphStore.hpp>

namespace gpstk
{
   /// Ephemeris store with typed access to BeiDou ephemerides. It may hold
   /// ephemerides of other systems as well (as the orbit part of a combined
   /// store does); the typed lookup answers only for BeiDou ones.
   class BDSEphemerisStore : public OrbitEphStore
   {
   public:
      BDSEphemerisStore() = default;
      /// A copy of every ephemeris of `other`.
      explicit BDSEphemerisStore(const OrbitEphStore& other) : OrbitEphStore(other) {}

      using OrbitEphStore::addEphemeris;
      /// Adds a copy; returns it, or nullptr when an equal one is held.
      virtual BDSEphemeris* addEphemeris(const BDSEphemeris& eph);

      /// The BeiDou ephemeris used for `sat` at `t`. Throws InvalidRequest
      /// when there is none, or when the one found is of another kind.
      const BDSEphemeris& findEphemeris(const SatID& sat, const CommonTime& t) const;
   };
}
