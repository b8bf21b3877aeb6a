#pragma once
// Per-satellite tables of ephemerides keyed by time, with the nearest-valid look-up.

#include <gpstk/CommonTime.hpp>
#include <gpstk/EphTimeKey.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/SatID.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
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

      /// The failures of SatEphTables::nearestValid.
      [[noreturn]] void noEphemeris(const SatID& sat);
      [[noreturn]] void noneValid(const SatID& sat, const CommonTime& t);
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

      /// The ephemerides of one satellite: `table` holds them, `inOrder`
      /// points at them in the table's order.
      struct SatTable
      {
         SatID sat;
         Table table;
         std::vector<const Eph*> inOrder;

         explicit SatTable(const SatID& id) : sat(id) {}
         SatTable(const SatTable& other) : sat(other.sat), table(other.table) { relist(); }
         SatTable(SatTable&&) noexcept = default;
         SatTable& operator=(const SatTable& other)
         {
            if (this != &other)
            {
               sat = other.sat;
               table = other.table;
               relist();
            }
            return *this;
         }
         SatTable& operator=(SatTable&&) noexcept = default;

         /// Points `inOrder` at the ephemerides `table` holds now.
         void relist()
         {
            inOrder.clear();
            inOrder.reserve(table.size());
            for (const auto& [key, value] : table)
               inOrder.push_back(&eph_tables::held(value));
         }
      };
      /// In the order of the satellites.
      using Sats = std::vector<SatTable>;

      const Sats& bySat() const { return tables; }

      bool contains(const SatID& sat, const EphTimeKey& key) const
      {
         const SatTable* st = find(sat);
         return st != nullptr && st->table.count(key) > 0;
      }

      /// Stores `value` under `sat` and `key` unless that place is taken;
      /// returns the stored ephemeris, or nullptr when nothing was stored.
      Eph* insert(const SatID& sat, const EphTimeKey& key, Held value)
      {
         const std::uint64_t k = orderOf(sat);
         const std::ptrdiff_t index = lowerBound(k);
         if (index == std::ssize(order) || order[index] != k)
         {
            order.reserve(order.size() + 1);  // the second insertion cannot fail then
            tables.insert(tables.begin() + index, SatTable(sat));
            order.insert(order.begin() + index, k);
         }
         SatTable& st = tables[index];
         st.inOrder.reserve(st.table.size() + 1);  // the listing cannot fail then
         auto [it, added] = st.table.emplace(key, std::move(value));
         if (!added)
            return nullptr;
         Eph* const eph = &eph_tables::held(it->second);
         // Usually the latest: files list a satellite's ephemerides in time.
         const auto place = std::next(it) == st.table.end()
                                ? st.inOrder.end()
                                : st.inOrder.begin() + std::distance(st.table.begin(), it);
         st.inOrder.insert(place, eph);
         return eph;
      }

      bool remove(const SatID& sat, const CommonTime& time)
      {
         const std::ptrdiff_t index = indexOf(sat);
         if (index < 0)
            return false;
         SatTable& st = tables[index];
         const auto it = st.table.find(EphTimeKey(time));
         const bool removed = it != st.table.end();
         if (removed)
         {
            st.inOrder.erase(
                std::find(st.inOrder.begin(), st.inOrder.end(), &eph_tables::held(it->second)));
            st.table.erase(it);
         }
         if (st.table.empty())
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
         const SatTable* st = find(sat);
         return st != nullptr && !st->table.empty();
      }

      unsigned count() const
      {
         unsigned n = 0;
         for (const SatTable& st : tables)
            n += static_cast<unsigned>(st.table.size());
         return n;
      }

      unsigned count(const SatID& sat) const
      {
         const SatTable* st = find(sat);
         return st == nullptr ? 0u : static_cast<unsigned>(st->table.size());
      }

      unsigned count(SatID::SatelliteSystem sys) const
      {
         unsigned n = 0;
         for (const SatTable& st : tables)
            if (st.sat.system == sys)
               n += static_cast<unsigned>(st.table.size());
         return n;
      }

      std::list<SatID> satList() const
      {
         std::list<SatID> out;
         for (const SatTable& st : tables)
            if (!st.table.empty())
               out.push_back(st.sat);
         return out;
      }

      /// Every ephemeris of `sat` in order of reference time.
      std::vector<const Eph*> ephemerides(const SatID& sat) const
      {
         const SatTable* st = find(sat);
         return st == nullptr ? std::vector<const Eph*>() : st->inOrder;
      }

      /// Among the ephemerides of `sat` valid at `t`, the one whose
      /// reference time `ref(eph)` is nearest; of two as near, the earlier.
      /// Throws InvalidRequest when there is none.
      template <class RefTime>
      const Eph& nearestValid(const SatID& sat, const CommonTime& t, RefTime ref) const
      {
         const SatTable* st = find(sat);
         if (st == nullptr)
            eph_tables::noEphemeris(sat);
         const Eph* best = nullptr;
         double bestDistance = 0.0;
         for (const Eph* eph : st->inOrder)
         {
            if (!eph->isValid(t))
               continue;
            const CommonTime& refTime = ref(*eph);
            CommonTime tt(t);
            tt.setTimeSystem(refTime.getTimeSystem());
            const double d = std::fabs(tt - refTime);
            if (best == nullptr || d < bestDistance)
            {
               best = eph;
               bestDistance = d;
            }
         }
         if (best == nullptr)
            eph_tables::noneValid(sat, t);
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
            SatTable& st = tables[index];
            bool erased = false;
            for (auto it = st.table.begin(); it != st.table.end();)
            {
               const Eph& eph = eph_tables::held(it->second);
               if (anyLabel(end(eph)) < lo || anyLabel(begin(eph)) > hi)
               {
                  it = st.table.erase(it);
                  erased = true;
               }
               else
                  ++it;
            }
            if (st.table.empty())
               eraseSat(index);
            else
            {
               if (erased)
                  st.relist();
               ++index;
            }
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
         for (const SatTable& st : tables)
         {
            s << "  " << st.sat << ": " << st.table.size() << " ephemerides\n";
            if (detail <= 0)
               continue;
            for (const Eph* eph : st.inOrder)
            {
               if (detail == 1)
                  eph->dumpTerse(s);
               else
                  eph->dump(s);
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

      /// Place of the first key of `order` not below `k`.
      std::ptrdiff_t lowerBound(std::uint64_t k) const
      {
         std::size_t n = order.size();
         if (n == 0)
            return 0;
         const std::uint64_t* base = order.data();
         while (n > 1)
         {
            const std::size_t half = n / 2;
            base = base[half] < k ? base + half : base;
            n -= half;
         }
         return (base - order.data()) + (*base < k ? 1 : 0);
      }

      /// Place of `sat` in `tables`, -1 when it has none.
      std::ptrdiff_t indexOf(const SatID& sat) const
      {
         const std::uint64_t k = orderOf(sat);
         const std::ptrdiff_t index = lowerBound(k);
         return (index == std::ssize(order) || order[index] != k) ? -1 : index;
      }

      const SatTable* find(const SatID& sat) const
      {
         const std::ptrdiff_t index = indexOf(sat);
         return index < 0 ? nullptr : &tables[index];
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
         for (const SatTable& st : tables)
            for (const Eph* eph : st.inOrder)
            {
               const CommonTime candidate = bound(*eph);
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
