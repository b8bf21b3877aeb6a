#pragma once
// Store of GLONASS broadcast ephemerides, chosen by nearest valid epoch.

#include <gpstk/GloEphemeris.hpp>
#include <gpstk/SatEphTables.hpp>
#include <gpstk/XvtStore.hpp>

#include <list>
#include <vector>

namespace gpstk
{
   /// GLONASS broadcast ephemerides of any number of satellites, each kept
   /// once per epoch. For a time, the ephemeris valid at it (within 900 s of
   /// its epoch) with the nearest epoch is used.
   class GloEphemerisStore : public XvtStore<SatID>
   {
   public:
      GloEphemerisStore() = default;
      ~GloEphemerisStore() override = default;

      /// State of `sat` at `t` (m, m/s). Throws InvalidRequest when no
      /// ephemeris of `sat` is valid at `t`.
      Xvt getXvt(const SatID& sat, const CommonTime& t) const override;
      void dump(std::ostream& s = std::cout, short detail = 0) const override;
      void edit(const CommonTime& tmin, const CommonTime& tmax = CommonTime::END_OF_TIME) override;
      void clear() override { satTables.clear(); }
      TimeSystem getTimeSystem() const override { return TimeSystem::GLO; }
      CommonTime getInitialTime() const override;
      CommonTime getFinalTime() const override;
      bool hasVelocity() const override { return true; }
      bool isPresent(const SatID& sat) const override;

      /// Adds a copy (its data must be set). An ephemeris with the
      /// satellite and epoch of one already held is not added; the result
      /// says whether it was.
      bool addEphemeris(const GloEphemeris& eph);
      bool removeEphemeris(const SatID& sat, const CommonTime& epoch);

      /// Throws InvalidRequest when none is valid at `t`.
      const GloEphemeris& findEphemeris(const SatID& sat, const CommonTime& t) const;

      unsigned size() const;
      /// With a satellite number of -1: every GLONASS ephemeris.
      unsigned size(const SatID& sat) const;
      std::list<SatID> getSatList() const;
      std::vector<const GloEphemeris*> getEphemerides(const SatID& sat) const;

   private:
      SatEphTables<GloEphemeris> satTables;
   };
}
