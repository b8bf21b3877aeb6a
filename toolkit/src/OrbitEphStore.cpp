#include <gpstk/OrbitEphStore.hpp>

#include <gpstk/Exception.hpp>

#include <cmath>
#include <ostream>

namespace gpstk
{
   namespace
   {
      CommonTime anyLabel(const CommonTime& t)
      {
         CommonTime out(t);
         out.setTimeSystem(TimeSystem::Any);
         return out;
      }
   }

   OrbitEphStore::OrbitEphStore(const OrbitEphStore& other)
   {
      *this = other;
   }

   OrbitEphStore& OrbitEphStore::operator=(const OrbitEphStore& other)
   {
      if (this == &other)
         return *this;
      std::map<SatID, EphMap> copy;
      for (const auto& [sat, table] : other.satTables)
      {
         EphMap& mine = copy[sat];
         for (const auto& [key, eph] : table)
            mine.emplace(key, std::unique_ptr<OrbitEph>(eph->clone()));
      }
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
      auto st = satTables.find(eph->satID);
      if (st != satTables.end() && st->second.count(key) > 0)
         return nullptr;
      std::unique_ptr<OrbitEph> copy(eph->clone());
      OrbitEph* stored = copy.get();
      satTables[eph->satID].emplace(key, std::move(copy));
      return stored;
   }

   bool OrbitEphStore::removeEphemeris(const SatID& sat, const CommonTime& toe)
   {
      auto st = satTables.find(sat);
      if (st == satTables.end())
         return false;
      const bool removed = st->second.erase(EphTimeKey(toe)) > 0;
      if (st->second.empty())
         satTables.erase(st);
      return removed;
   }

   const OrbitEph* OrbitEphStore::findEphemeris(const SatID& sat, const CommonTime& t) const
   {
      auto st = satTables.find(sat);
      if (st == satTables.end())
      {
         InvalidRequest e("No ephemeris for satellite " + sat.toString());
         GPSTK_THROW(e);
      }
      const OrbitEph* best = nullptr;
      double bestDistance = 0.0;
      for (const auto& [key, eph] : st->second)
      {
         if (!eph->isValid(t))
            continue;
         CommonTime tt(t);
         tt.setTimeSystem(eph->ctToe.getTimeSystem());
         const double d = std::fabs(tt - eph->ctToe);
         if (best == nullptr || d < bestDistance)
         {
            best = eph.get();
            bestDistance = d;
         }
      }
      if (best == nullptr)
      {
         InvalidRequest e("No ephemeris of " + sat.toString() + " is valid at "
                          + t.asString());
         GPSTK_THROW(e);
      }
      return best;
   }

   Xvt OrbitEphStore::getXvt(const SatID& sat, const CommonTime& t) const
   {
      try
      {
         return findEphemeris(sat, t)->svXvt(t);
      }
      catch (InvalidRequest& e)
      {
         GPSTK_RETHROW(e);
      }
   }

   void OrbitEphStore::edit(const CommonTime& tmin, const CommonTime& tmax)
   {
      const CommonTime lo = anyLabel(tmin), hi = anyLabel(tmax);
      for (auto st = satTables.begin(); st != satTables.end();)
      {
         for (auto it = st->second.begin(); it != st->second.end();)
         {
            if (anyLabel(it->second->endValid) < lo || anyLabel(it->second->beginValid) > hi)
               it = st->second.erase(it);
            else
               ++it;
         }
         st = st->second.empty() ? satTables.erase(st) : std::next(st);
      }
   }

   void OrbitEphStore::clear()
   {
      satTables.clear();
   }

   CommonTime OrbitEphStore::getInitialTime() const
   {
      CommonTime best = CommonTime::END_OF_TIME;
      bool any = false;
      for (const auto& [sat, table] : satTables)
         for (const auto& [key, eph] : table)
            if (!any || anyLabel(eph->beginValid) < anyLabel(best))
            {
               best = eph->beginValid;
               any = true;
            }
      return best;
   }

   CommonTime OrbitEphStore::getFinalTime() const
   {
      CommonTime best = CommonTime::BEGINNING_OF_TIME;
      bool any = false;
      for (const auto& [sat, table] : satTables)
         for (const auto& [key, eph] : table)
            if (!any || anyLabel(eph->endValid) > anyLabel(best))
            {
               best = eph->endValid;
               any = true;
            }
      return best;
   }

   bool OrbitEphStore::isPresent(const SatID& sat) const
   {
      auto st = satTables.find(sat);
      return st != satTables.end() && !st->second.empty();
   }

   unsigned OrbitEphStore::size() const
   {
      unsigned n = 0;
      for (const auto& [sat, table] : satTables)
         n += static_cast<unsigned>(table.size());
      return n;
   }

   unsigned OrbitEphStore::size(const SatID& sat) const
   {
      if (sat.id == -1)
         return size(sat.system);
      auto st = satTables.find(sat);
      return st == satTables.end() ? 0u : static_cast<unsigned>(st->second.size());
   }

   unsigned OrbitEphStore::size(SatID::SatelliteSystem sys) const
   {
      unsigned n = 0;
      for (const auto& [sat, table] : satTables)
         if (sat.system == sys)
            n += static_cast<unsigned>(table.size());
      return n;
   }

   std::list<SatID> OrbitEphStore::getSatList() const
   {
      std::list<SatID> out;
      for (const auto& [sat, table] : satTables)
         if (!table.empty())
            out.push_back(sat);
      return out;
   }

   std::vector<const OrbitEph*> OrbitEphStore::getEphemerides(const SatID& sat) const
   {
      std::vector<const OrbitEph*> out;
      auto st = satTables.find(sat);
      if (st != satTables.end())
         for (const auto& [key, eph] : st->second)
            out.push_back(eph.get());
      return out;
   }

   void OrbitEphStore::dump(std::ostream& s, short detail) const
   {
      s << "Orbit ephemeris store: " << size() << " ephemerides of " << satTables.size()
        << " satellites\n";
      for (const auto& [sat, table] : satTables)
      {
         s << "  " << sat << ": " << table.size() << " ephemerides\n";
         if (detail <= 0)
            continue;
         for (const auto& [key, eph] : table)
         {
            if (detail == 1)
               eph->dumpTerse(s);
            else
               eph->dump(s);
         }
      }
   }
}
