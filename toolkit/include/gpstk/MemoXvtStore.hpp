#pragma once
// A view of a satellite-state store that keeps the states it has served: a state asked for
// again, for the same satellite at the same time (bit for bit), is the one served before.
// For the span of one computation over a store that does not change meanwhile; not
// thread-safe. It keeps a fix's worth of states in itself; past that it serves without
// keeping.

#include <gpstk/SatID.hpp>
#include <gpstk/XvtStore.hpp>

#include <array>
#include <cstdint>

namespace gpstk
{

   class MemoXvtStore : public XvtStore<SatID>
   {
   public:
      explicit MemoXvtStore(const XvtStore<SatID>& store) : source(store) {}

      /// The store the states come from.
      const XvtStore<SatID>& store() const { return source; }

      Xvt getXvt(const SatID& id, const CommonTime& t) const override;
      void dump(std::ostream& s = std::cout, short detail = 0) const override;
      /// The view is read-only: edit() and clear() throw InvalidRequest.
      void edit(const CommonTime& tmin, const CommonTime& tmax = CommonTime::END_OF_TIME) override;
      void clear() override;
      TimeSystem getTimeSystem() const override { return source.getTimeSystem(); }
      CommonTime getInitialTime() const override { return source.getInitialTime(); }
      CommonTime getFinalTime() const override { return source.getFinalTime(); }
      bool hasVelocity() const override { return source.hasVelocity(); }
      bool isPresent(const SatID& id) const override { return source.isPresent(id); }

   private:
      struct Served
      {
         long day;
         long msod;
         std::uint64_t fsod;  // the bits of the fraction
         TimeSystem system;
         int next;  // the satellite's previous state served, -1 after its first
         Xvt state;
      };
      struct Satellite
      {
         SatID id;
         int last;  // its latest state served
      };

      static constexpr int kSatellites = 32;
      static constexpr int kServed = 128;

      const XvtStore<SatID>& source;
      mutable std::array<Satellite, kSatellites> satellites;
      mutable std::array<Served, kServed> served;
      mutable int satelliteCount = 0;
      mutable int servedCount = 0;
   };

}  // namespace gpstk
