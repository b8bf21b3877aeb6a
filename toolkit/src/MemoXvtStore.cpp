#include <gpstk/MemoXvtStore.hpp>

#include <gpstk/Exception.hpp>

#include <algorithm>
#include <bit>
#include <ostream>

namespace gpstk
{

   Xvt MemoXvtStore::getXvt(const SatID& id, const CommonTime& t) const
   {
      long day = 0, msod = 0;
      double fsod = 0.0;
      TimeSystem system;
      t.getInternal(day, msod, fsod, system);
      const std::uint64_t fraction = std::bit_cast<std::uint64_t>(fsod);
      Satellite* const end = satellites.data() + satelliteCount;
      Satellite* sat = std::find_if(satellites.data(), end,
                                    [&id](const Satellite& s)
                                    { return s.id.id == id.id && s.id.system == id.system; });
      if (sat != end)
      {
         for (int i = sat->last; i >= 0; i = served[i].next)
         {
            const Served& s = served[i];
            if (s.day == day && s.msod == msod && s.fsod == fraction && s.system == system)
               return s.state;
         }
      }
      // A failure is not kept: it is raised again when asked again.
      const Xvt state = source.getXvt(id, t);
      if (servedCount == kServed || (sat == end && satelliteCount == kSatellites))
         return state;
      if (sat == end)
      {
         *sat = Satellite{id, -1};
         ++satelliteCount;
      }
      served[servedCount] = Served{day, msod, fraction, system, sat->last, state};
      sat->last = servedCount++;
      return state;
   }

   void MemoXvtStore::dump(std::ostream& s, short detail) const { source.dump(s, detail); }

   void MemoXvtStore::edit(const CommonTime&, const CommonTime&)
   {
      InvalidRequest e("MemoXvtStore is a read-only view");
      GPSTK_THROW(e);
   }

   void MemoXvtStore::clear()
   {
      InvalidRequest e("MemoXvtStore is a read-only view");
      GPSTK_THROW(e);
   }

}  // namespace gpstk
