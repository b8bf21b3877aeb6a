#include <gpstk/GloEphemerisStore.hpp>

#include <gpstk/Exception.hpp>

#include <ostream>

namespace gpstk
{
   namespace
   {
      const CommonTime& epochOf(const GloEphemeris& eph) { return eph.getEpochTime(); }
      CommonTime beginOf(const GloEphemeris& eph) { return eph.getBeginningOfValidity(); }
      CommonTime endOf(const GloEphemeris& eph) { return eph.getEndOfValidity(); }
   }

   bool GloEphemerisStore::addEphemeris(const GloEphemeris& eph)
   {
      if (!eph.isDataLoaded())
      {
         InvalidParameter e("GLONASS ephemeris holds no data");
         GPSTK_THROW(e);
      }
      return satTables.insert(eph.getSatID(), EphTimeKey(eph.getEpochTime()), eph) != nullptr;
   }

   bool GloEphemerisStore::removeEphemeris(const SatID& sat, const CommonTime& epoch)
   {
      return satTables.remove(sat, epoch);
   }

   const GloEphemeris& GloEphemerisStore::findEphemeris(const SatID& sat, const CommonTime& t) const
   {
      return satTables.nearestValid(sat, t, epochOf);
   }

   Xvt GloEphemerisStore::getXvt(const SatID& sat, const CommonTime& t) const
   {
      return findEphemeris(sat, t).svXvt(t);
   }

   void GloEphemerisStore::edit(const CommonTime& tmin, const CommonTime& tmax)
   {
      satTables.edit(tmin, tmax, beginOf, endOf);
   }

   CommonTime GloEphemerisStore::getInitialTime() const { return satTables.earliest(beginOf); }

   CommonTime GloEphemerisStore::getFinalTime() const { return satTables.latest(endOf); }

   bool GloEphemerisStore::isPresent(const SatID& sat) const { return satTables.isPresent(sat); }

   unsigned GloEphemerisStore::size() const { return satTables.count(); }

   unsigned GloEphemerisStore::size(const SatID& sat) const
   {
      if (sat.id == -1)
         return sat.system == SatID::systemGlonass ? size() : 0u;
      return satTables.count(sat);
   }

   std::list<SatID> GloEphemerisStore::getSatList() const { return satTables.satList(); }

   std::vector<const GloEphemeris*> GloEphemerisStore::getEphemerides(const SatID& sat) const
   {
      return satTables.ephemerides(sat);
   }

   void GloEphemerisStore::dump(std::ostream& s, short detail) const
   {
      satTables.dump(s, detail, "GLONASS ephemeris store");
   }
}
