#pragma once
// Ephemeris store with typed access to its GPS ephemerides.

#include <gpstk/GPSEphemeris.hpp>
#include <gpstk/OrbitEphStore.hpp>

namespace gpstk
{
   /// Ephemeris store with typed access to GPS ephemerides. It may hold
   /// ephemerides of other systems as well (as the orbit part of a combined
   /// store does); the typed lookup answers only for GPS ones.
   class GPSEphemerisStore : public OrbitEphStore
   {
   public:
      GPSEphemerisStore() = default;
      /// A copy of every ephemeris of `other`.
      explicit GPSEphemerisStore(const OrbitEphStore& other) : OrbitEphStore(other) {}

      using OrbitEphStore::addEphemeris;
      /// Adds a copy; returns it, or nullptr when an equal one is held.
      virtual GPSEphemeris* addEphemeris(const GPSEphemeris& eph);

      /// The GPS ephemeris used for `sat` at `t`. Throws InvalidRequest
      /// when there is none, or when the one found is of another kind.
      const GPSEphemeris& findEphemeris(const SatID& sat, const CommonTime& t) const;
   };
}
