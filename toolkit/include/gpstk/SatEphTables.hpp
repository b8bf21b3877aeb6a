#pragma once
// Per-satellite tables of ephemerides keyed by time, with the nearest-valid look-up.

#include <gpstk/CommonTime.hpp>
#include <gpstk/EphTimeKey.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/SatID.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace gpstk
{
   namespace eph_tables
   {
      template <class T>
      const T& held(const T& value)
      {
         return value;
      }

      template <class T>
      T& held(T& value)
      {
         return value;
      }

      template <class T>
      const T& held(const std::unique_ptr<T>& owner)
      {
         return *owner;
      }

      template <class T>
      T& held(std::unique_ptr<T>& owner)
      {
         return *owner;
      }

      inline CommonTime anyLabel(const CommonTime& t)
      {
         CommonTime out(t);
         out.setTimeSystem(TimeSystem::Any);
         return out;
      }
   }

   /// Ephemerides of any number of satellites, each kept once per
   /// reference time. `Held` is what is stored: the ephemeris itself or an
   /// owning pointer to it. Lookups that need an ephemeris's reference time
   /// or validity bounds take them as callables on the ephemeris.
   template <class Held>
   class SatEphTables
   {
   public:
      using Eph = std::remove_cvref_t<decltype(eph_tables::held(std::declval<const Held&>()))>;
      /// One satellite's ephemerides; a table's nodes, and so the
      /// ephemerides, stay in place while the tables around them change.
      using Table = std::map<EphTimeKey, Held>;
      struct SatTable
      {
         SatID sat;
         Table table;
      };
      /// In the order of the satellites.
      using Sats = std::vector<SatTable>;

      const Sats& bySat() const { return tables; }

      bool contains(const SatID& sat, const EphTimeKey& key) const
      {
         const Table* table = find(sat);
         return table != nullptr && table->count(key) > 0;
      }

      /// Stores `value` under `sat` and `key` unless that place is taken;
      /// returns the stored ephemeris, or nullptr when nothing was stored.
      Eph* insert(const SatID& sat, const EphTimeKey& key, Held value)
      {
         const std::uint64_t k = orderOf(sat);
         const auto index = std::lower_bound(order.begin(), order.end(), k) - order.begin();
         if (index == std::ssize(order) || order[index] != k)
         {
            order.reserve(order.size() + 1);  // the second insertion cannot fail then
            tables.insert(tables.begin() + index, SatTable{sat, Table()});
            order.insert(order.begin() + index, k);
         }
         auto [it, added] = tables[index].table.emplace(key, std::move(value));
         return added ? &eph_tables::held(it->second) : nullptr;
      }

      bool remove(const SatID& sat, const CommonTime& time)
      {
         const auto index = indexOf(sat);
         if (index < 0)
            return false;
         Table& table = tables[index].table;
         const bool removed = table.erase(EphTimeKey(time)) > 0;
         if (table.empty())
            eraseSat(index);
         return removed;
      }

      void clear()
      {
         tables.clear();
         order.clear();
      }

      bool isPresent(const SatID& sat) const
      {
         const Table* table = find(sat);
         return table != nullptr && !table->empty();
      }

      unsigned count() const
      {
         unsigned n = 0;
         for (const auto& [sat, table] : tables)
            n += static_cast<unsigned>(table.size());
         return n;
      }

      unsigned count(const SatID& sat) const
      {
         const Table* table = find(sat);
         return table == nullptr ? 0u : static_cast<unsigned>(table->size());
      }

      unsigned count(SatID::SatelliteSystem sys) const
      {
         unsigned n = 0;
         for (const auto& [sat, table] : tables)
            if (sat.system == sys)
               n += static_cast<unsigned>(table.size());
         return n;
      }

      std::list<SatID> satList() const
      {
         std::list<SatID> out;
         for (const auto& [sat, table] : tables)
            if (!table.empty())
               out.push_back(sat);
         return out;
      }

      /// Every ephemeris of `sat` in order of reference time.
      std::vector<const Eph*> ephemerides(const SatID& sat) const
      {
         std::vector<const Eph*> out;
         if (const Table* table = find(sat))
            for (const auto& [key, value] : *table)
               out.push_back(&eph_tables::held(value));
         return out;
      }

      /// Among the ephemerides of `sat` valid at `t`, the one whose
      /// reference time `ref(eph)` is nearest. Throws InvalidRequest when
      /// there is none.
      template <class RefTime>
      const Eph& nearestValid(const SatID& sat, const CommonTime& t, RefTime ref) const
      {
         const Table* table = find(sat);
         if (table == nullptr)
         {
            InvalidRequest e("No ephemeris for satellite " + sat.toString());
            GPSTK_THROW(e);
         }
         const Eph* best = nullptr;
         double bestDistance = 0.0;
         for (const auto& [key, value] : *table)
         {
            const Eph& eph = eph_tables::held(value);
            if (!eph.isValid(t))
               continue;
            const CommonTime& refTime = ref(eph);
            CommonTime tt(t);
            tt.setTimeSystem(refTime.getTimeSystem());
            const double d = std::fabs(tt - refTime);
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

      /// Removes the ephemerides whose validity ends before tmin or begins
      /// after tmax, whatever system labels the times carry.
      template <class Begin, class End>
      void edit(const CommonTime& tmin, const CommonTime& tmax, Begin begin, End end)
      {
         using eph_tables::anyLabel;
         const CommonTime lo = anyLabel(tmin), hi = anyLabel(tmax);
         for (std::ptrdiff_t index = 0; index < std::ssize(tables);)
         {
            Table& table = tables[index].table;
            for (auto it = table.begin(); it != table.end();)
            {
               const Eph& eph = eph_tables::held(it->second);
               if (anyLabel(end(eph)) < lo || anyLabel(begin(eph)) > hi)
                  it = table.erase(it);
               else
                  ++it;
            }
            if (table.empty())
               eraseSat(index);
            else
               ++index;
         }
      }

      /// The earliest `bound(eph)` over all ephemerides; END_OF_TIME when
      /// there are none.
      template <class Bound>
      CommonTime earliest(Bound bound) const
      {
         return extreme(bound, CommonTime::END_OF_TIME,
                        [](const CommonTime& a, const CommonTime& b) { return a < b; });
      }

      /// The latest `bound(eph)` over all ephemerides; BEGINNING_OF_TIME
      /// when there are none.
      template <class Bound>
      CommonTime latest(Bound bound) const
      {
         return extreme(bound, CommonTime::BEGINNING_OF_TIME,
                        [](const CommonTime& a, const CommonTime& b) { return a > b; });
      }

      /// `title`, then the count per satellite; detail 1 adds one line per
      /// ephemeris, 2 and more every ephemeris in full.
      void dump(std::ostream& s, short detail, const std::string& title) const
      {
         s << title << ": " << count() << " ephemerides of " << tables.size() << " satellites\n";
         for (const auto& [sat, table] : tables)
         {
            s << "  " << sat << ": " << table.size() << " ephemerides\n";
            if (detail <= 0)
               continue;
            for (const auto& [key, value] : table)
            {
               if (detail == 1)
                  eph_tables::held(value).dumpTerse(s);
               else
                  eph_tables::held(value).dump(s);
            }
         }
      }

   private:
      /// A key that orders satellites as SatID does: system, then number.
      static std::uint64_t orderOf(const SatID& sat)
      {
         const auto biased = [](int v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; };
         return (std::uint64_t{biased(static_cast<int>(sat.system))} << 32) | biased(sat.id);
      }

      /// Position of `sat` in `tables`, -1 when it has none.
      std::ptrdiff_t indexOf(const SatID& sat) const
      {
         const std::uint64_t k = orderOf(sat);
         const auto at = std::lower_bound(order.begin(), order.end(), k);
         return (at == order.end() || *at != k) ? -1 : at - order.begin();
      }

      const Table* find(const SatID& sat) const
      {
         const auto index = indexOf(sat);
         return index < 0 ? nullptr : &tables[index].table;
      }

      void eraseSat(std::ptrdiff_t index)
      {
         tables.erase(tables.begin() + index);
         order.erase(order.begin() + index);
      }

      template <class Bound, class Before>
      CommonTime extreme(Bound bound, const CommonTime& none, Before before) const
      {
         using eph_tables::anyLabel;
         CommonTime best = none;
         bool any = false;
         for (const auto& [sat, table] : tables)
            for (const auto& [key, value] : table)
            {
               const CommonTime candidate = bound(eph_tables::held(value));
               if (!any || before(anyLabel(candidate), anyLabel(best)))
               {
                  best = candidate;
                  any = true;
               }
            }
         return best;
      }

      Sats tables;
      /// orderOf each satellite of `tables`, in the same places.
      std::vector<std::uint64_t> order;
   };
}
