#include <gpstk/OrbitEphStore.hpp>

#include <gpstk/Exception.hpp>

#include <ostream>

namespace gpstk
{
   namespace
   {
      constexpr auto toeOf = [](const OrbitEph& eph) -> const CommonTime& { return eph.ctToe; };
      const CommonTime& beginOf(const OrbitEph& eph) { return eph.beginValid; }
      const CommonTime& endOf(const OrbitEph& eph) { return eph.endValid; }
   }

   OrbitEphStore::OrbitEphStore(const OrbitEphStore& other) { *this = other; }

   OrbitEphStore& OrbitEphStore::operator=(const OrbitEphStore& other)
   {
      if (this == &other)
         return *this;
      decltype(satTables) copy;
      for (const auto& st : other.satTables.bySat())
         for (const auto& [key, eph] : st.table)
            copy.insert(st.sat, key, std::unique_ptr<OrbitEph>(eph->clone()));
      satTables = std::move(copy);
      return *this;
   }

   OrbitEph* OrbitEphStore::addEphemeris(const OrbitEph* eph)
   {
      if (eph == nullptr)
      {
         InvalidParameter e("Null ephemeris");
         GPSTK_THROW(e);
      }
      if (!eph->dataLoadedFlag)
      {
         InvalidParameter e("Ephemeris of " + eph->satID.toString() + " holds no data");
         GPSTK_THROW(e);
      }
      const EphTimeKey key(eph->ctToe);
      if (satTables.contains(eph->satID, key))
         return nullptr;
      return satTables.insert(eph->satID, key, std::unique_ptr<OrbitEph>(eph->clone()));
   }

   bool OrbitEphStore::removeEphemeris(const SatID& sat, const CommonTime& toe)
   {
      return satTables.remove(sat, toe);
   }

   const OrbitEph* OrbitEphStore::findEphemeris(const SatID& sat, const CommonTime& t) const
   {
      return &satTables.nearestValid(sat, t, toeOf);
   }

   Xvt OrbitEphStore::getXvt(const SatID& sat, const CommonTime& t) const
   {
      try
      {
         return satTables.nearestValid(sat, t, toeOf).svXvt(t);
      }
      catch (InvalidRequest& e)
      {
         GPSTK_RETHROW(e);
      }
   }

   void OrbitEphStore::edit(const CommonTime& tmin, const CommonTime& tmax)
   {
      satTables.edit(tmin, tmax, beginOf, endOf);
   }

   void OrbitEphStore::clear() { satTables.clear(); }

   CommonTime OrbitEphStore::getInitialTime() const { return satTables.earliest(beginOf); }

   CommonTime OrbitEphStore::getFinalTime() const { return satTables.latest(endOf); }

   bool OrbitEphStore::isPresent(const SatID& sat) const { return satTables.isPresent(sat); }

   unsigned OrbitEphStore::size() const { return satTables.count(); }

   unsigned OrbitEphStore::size(const SatID& sat) const
   {
      if (sat.id == -1)
         return size(sat.system);
      return satTables.count(sat);
   }

   unsigned OrbitEphStore::size(SatID::SatelliteSystem sys) const { return satTables.count(sys); }

   std::list<SatID> OrbitEphStore::getSatList() const { return satTables.satList(); }

   std::vector<const OrbitEph*> OrbitEphStore::getEphemerides(const SatID& sat) const
   {
      return satTables.ephemerides(sat);
   }

   void OrbitEphStore::dump(std::ostream& s, short detail) const
   {
      satTables.dump(s, detail, "Orbit ephemeris store");
   }
}
