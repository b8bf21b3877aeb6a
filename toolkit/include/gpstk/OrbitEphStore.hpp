#pragma once
// Store of Keplerian broadcast ephemerides, chosen by nearest valid toe.

#include <gpstk/OrbitEph.hpp>
#include <gpstk/SatEphTables.hpp>
#include <gpstk/SatID.hpp>
#include <gpstk/XvtStore.hpp>

#include <list>
#include <memory>
#include <vector>

namespace gpstk
{
   /// Broadcast ephemerides of the Keplerian kind (GPS, Galileo, BeiDou)
   /// of any number of satellites, each kept once per time of ephemeris.
   /// For a time, the valid ephemeris with the nearest toe is used.
   class OrbitEphStore : public XvtStore<SatID>
   {
   public:
      OrbitEphStore() = default;
      OrbitEphStore(const OrbitEphStore& other);
      OrbitEphStore& operator=(const OrbitEphStore& other);
      OrbitEphStore(OrbitEphStore&&) noexcept = default;
      OrbitEphStore& operator=(OrbitEphStore&&) noexcept = default;
      ~OrbitEphStore() override = default;

      /// State of `sat` at `t` from the chosen ephemeris; Xvt::health says
      /// whether the ephemeris's health allows use. Throws InvalidRequest
      /// when no ephemeris of `sat` is valid at `t`.
      Xvt getXvt(const SatID& sat, const CommonTime& t) const override;

      /// detail 0: counts per satellite; 1: one line per ephemeris;
      /// 2 and more: every ephemeris in full.
      void dump(std::ostream& s = std::cout, short detail = 0) const override;

      /// Removes the ephemerides whose validity ends before tmin or begins after tmax.
      void edit(const CommonTime& tmin, const CommonTime& tmax = CommonTime::END_OF_TIME) override;
      void clear() override;
      TimeSystem getTimeSystem() const override { return TimeSystem::Any; }
      /// Earliest begin and latest end of validity over all ephemerides.
      CommonTime getInitialTime() const override;
      CommonTime getFinalTime() const override;
      bool hasVelocity() const override { return true; }
      bool isPresent(const SatID& sat) const override;

      /// Adds a copy of `eph` (its data must be loaded). An ephemeris with
      /// the satellite and toe of one already held is not added. Returns the
      /// stored copy, or nullptr when nothing was added.
      virtual OrbitEph* addEphemeris(const OrbitEph* eph);

      /// Removes the ephemeris of `sat` with time of ephemeris `toe`.
      bool removeEphemeris(const SatID& sat, const CommonTime& toe);

      /// The ephemeris used for `sat` at `t`: among those valid at `t`, the
      /// one whose toe is nearest. Throws InvalidRequest when there is none.
      const OrbitEph* findEphemeris(const SatID& sat, const CommonTime& t) const;

      /// Number of ephemerides in all.
      unsigned size() const;
      /// Number of ephemerides of `sat`; with a satellite number of -1, of
      /// the whole system of `sat`.
      unsigned size(const SatID& sat) const;
      unsigned size(SatID::SatelliteSystem sys) const;

      std::list<SatID> getSatList() const;
      /// Every ephemeris of `sat` in order of toe.
      std::vector<const OrbitEph*> getEphemerides(const SatID& sat) const;

   protected:
      SatEphTables<std::unique_ptr<OrbitEph>> satTables;
   };
}
