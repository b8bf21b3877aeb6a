#pragma once
// Ephemeris store with typed access to its Galileo ephemerides.

#include <gpstk/GalEphemeris.hpp>
#include <gpstk/OrbitEphStore.hpp>

namespace gpstk
{
   /// Ephemeris store with typed access to Galileo ephemerides. It may hold
   /// ephemerides of other systems as well (as the orbit part of a combined
   /// store does); the typed lookup answers only for Galileo ones.
   class GalEphemerisStore : public OrbitEphStore
   {
   public:
      GalEphemerisStore() = default;
      /// A copy of every ephemeris of `other`.
      explicit GalEphemerisStore(const OrbitEphStore& other) : OrbitEphStore(other) {}

      using OrbitEphStore::addEphemeris;
      /// Adds a copy; returns it, or nullptr when an equal one is held.
      virtual GalEphemeris* addEphemeris(const GalEphemeris& eph);

      /// The Galileo ephemeris used for `sat` at `t`. Throws InvalidRequest
      /// when there is none, or when the one found is of another kind.
      const GalEphemeris& findEphemeris(const SatID& sat, const CommonTime& t) const;
   };
}
