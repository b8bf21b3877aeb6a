#include <gpstk/GloEphemerisStore.hpp>

#include <gpstk/Exception.hpp>

#include <cmath>
#include <ostream>

namespace gpstk
{
   bool GloEphemerisStore::addEphemeris(const GloEphemeris& eph)
   {
      if (!eph.isDataLoaded())
      {
         InvalidParameter e("GLONASS ephemeris holds no data");
         GPSTK_THROW(e);
      }
      return satTables[eph.getSatID()].emplace(EphTimeKey(eph.getEpochTime()), eph).second;
   }

   bool GloEphemerisStore::removeEphemeris(const SatID& sat, const CommonTime& epoch)
   {
      auto st = satTables.find(sat);
      if (st == satTables.end())
         return false;
      const bool removed = st->second.erase(EphTimeKey(epoch)) > 0;
      if (st->second.empty())
         satTables.erase(st);
      return removed;
   }

   const GloEphemeris& GloEphemerisStore::findEphemeris(const SatID& sat,
                                                        const CommonTime& t) const
   {
      auto st = satTables.find(sat);
      if (st == satTables.end())
      {
         InvalidRequest e("No ephemeris for satellite " + sat.toString());
         GPSTK_THROW(e);
      }
      const GloEphemeris* best = nullptr;
      double bestDistance = 0.0;
      for (const auto& [key, eph] : st->second)
      {
         if (!eph.isValid(t))
            continue;
         CommonTime tt(t);
         tt.setTimeSystem(eph.getEpochTime().getTimeSystem());
         const double d = std::fabs(tt - eph.getEpochTime());
         if (best == nullptr || d < bestDistance)
         {
            best = &eph;
            bestDistance = d;
         }
      }
      if (best == nullptr)
      {
         InvalidRequest e("No ephemeris of " + sat.toString() + " is valid at " + t.asString());
         GPSTK_THROW(e);
      }
      return *best;
   }

   Xvt GloEphemerisStore::getXvt(const SatID& sat, const CommonTime& t) const
   {
      return findEphemeris(sat, t).svXvt(t);
   }

   void GloEphemerisStore::edit(const CommonTime& tmin, const CommonTime& tmax)
   {
      CommonTime lo(tmin), hi(tmax);
      lo.setTimeSystem(TimeSystem::Any);
      hi.setTimeSystem(TimeSystem::Any);
      for (auto st = satTables.begin(); st != satTables.end();)
      {
         for (auto it = st->second.begin(); it != st->second.end();)
         {
            CommonTime b = it->second.getBeginningOfValidity(), e = it->second.getEndOfValidity();
            b.setTimeSystem(TimeSystem::Any);
            e.setTimeSystem(TimeSystem::Any);
            if (e < lo || b > hi)
               it = st->second.erase(it);
            else
               ++it;
         }
         st = st->second.empty() ? satTables.erase(st) : std::next(st);
      }
   }

   CommonTime GloEphemerisStore::getInitialTime() const
   {
      CommonTime best = CommonTime::END_OF_TIME;
      bool any = false;
      for (const auto& [sat, table] : satTables)
         for (const auto& [key, eph] : table)
         {
            CommonTime b = eph.getBeginningOfValidity();
            CommonTime cmp(best);
            cmp.setTimeSystem(b.getTimeSystem());
            if (!any || b < cmp)
            {
               best = b;
               any = true;
            }
         }
      return best;
   }

   CommonTime GloEphemerisStore::getFinalTime() const
   {
      CommonTime best = CommonTime::BEGINNING_OF_TIME;
      bool any = false;
      for (const auto& [sat, table] : satTables)
         for (const auto& [key, eph] : table)
         {
            CommonTime e = eph.getEndOfValidity();
            CommonTime cmp(best);
            cmp.setTimeSystem(e.getTimeSystem());
            if (!any || e > cmp)
            {
               best = e;
               any = true;
            }
         }
      return best;
   }

   bool GloEphemerisStore::isPresent(const SatID& sat) const
   {
      auto st = satTables.find(sat);
      return st != satTables.end() && !st->second.empty();
   }

   unsigned GloEphemerisStore::size() const
   {
      unsigned n = 0;
      for (const auto& [sat, table] : satTables)
         n += static_cast<unsigned>(table.size());
      return n;
   }

   unsigned GloEphemerisStore::size(const SatID& sat) const
   {
      if (sat.id == -1)
         return sat.system == SatID::systemGlonass ? size() : 0u;
      auto st = satTables.find(sat);
      return st == satTables.end() ? 0u : static_cast<unsigned>(st->second.size());
   }

   std::list<SatID> GloEphemerisStore::getSatList() const
   {
      std::list<SatID> out;
      for (const auto& [sat, table] : satTables)
         out.push_back(sat);
      return out;
   }

   std::vector<const GloEphemeris*> GloEphemerisStore::getEphemerides(const SatID& sat) const
   {
      std::vector<const GloEphemeris*> out;
      auto st = satTables.find(sat);
      if (st != satTables.end())
         for (const auto& [key, eph] : st->second)
            out.push_back(&eph);
      return out;
   }

   void GloEphemerisStore::dump(std::ostream& s, short detail) const
   {
      s << "GLONASS ephemeris store: " << size() << " ephemerides of " << satTables.size()
        << " satellites\n";
      for (const auto& [sat, table] : satTables)
      {
         s << "  " << sat << ": " << table.size() << " ephemerides\n";
         if (detail <= 0)
            continue;
         for (const auto& [key, eph] : table)
         {
            if (detail == 1)
               eph.dumpTerse(s);
            else
               eph.dump(s);
         }
      }
   }
}
