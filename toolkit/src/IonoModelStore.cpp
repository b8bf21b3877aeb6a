#include "gpstk/IonoModelStore.hpp"

#include "gpstk/Exception.hpp"

#include <iterator>

namespace gpstk
{

   bool IonoModelStore::addIonoModel(const CommonTime& mt, const IonoModel& im)
   {
      if (!im.isValid())
         return false;
      ims.insert_or_assign(mt, im);
      return true;
   }

   const IonoModel* IonoModelStore::modelAt(const CommonTime& time) const
   {
      auto it = ims.upper_bound(time);  // first model after time
      if (it == ims.begin())
         return nullptr;
      return &std::prev(it)->second;
   }

   bool IonoModelStore::hasModel(const CommonTime& time) const { return modelAt(time) != nullptr; }

   double IonoModelStore::getCorrection(const CommonTime& time, const Position& rxgeo, double svel,
                                        double svaz) const
   {
      const IonoModel* m = modelAt(time);
      if (m == nullptr)
         throw InvalidRequest("IonoModelStore: no ionospheric model in force at " +
                              time.asString());
      return m->getCorrection(time, rxgeo, svel, svaz);
   }

   void IonoModelStore::edit(const CommonTime& tmin, const CommonTime& tmax)
   {
      for (auto it = ims.begin(); it != ims.end();)
      {
         if (it->first < tmin || tmax < it->first)
            it = ims.erase(it);
         else
            ++it;
      }
   }

}  // namespace gpstk
