#include <gpstk/YumaAlmanacStore.hpp>

#include "YumaReader.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/MJD.hpp>

#include <chrono>
#include <fstream>

namespace gpstk
{
   void YumaAlmanacStore::loadFile(const std::string& filename)
   {
      std::ifstream in(filename);
      if (!in)
      {
         FileMissingException e("Cannot open Yuma almanac file '" + filename + "'");
         GPSTK_THROW(e);
      }
      for (const AlmOrbit& orbit : readYumaRecords(in, filename, referenceTime()))
         addAlmanac(orbit);
   }

   void YumaAlmanacStore::addAlmanac(const AlmOrbit& orbit) { orbits[orbit.getPRNID()] = orbit; }

   AlmOrbit YumaAlmanacStore::findAlmanac(const SatID& sat) const
   {
      const auto it = orbits.find(sat.id);
      if (it == orbits.end())
      {
         InvalidRequest e("No almanac for satellite " + std::to_string(sat.id));
         GPSTK_THROW(e);
      }
      return it->second;
   }

   AlmOrbit YumaAlmanacStore::findAlmanac(const SatID& sat, const CommonTime&) const
   {
      return findAlmanac(sat);
   }

   CommonTime YumaAlmanacStore::getInitialTime() const
   {
      CommonTime first = CommonTime::END_OF_TIME;
      bool any = false;
      for (const auto& [prn, orbit] : orbits)
      {
         const CommonTime t = orbit.getToaTime();
         if (!any || t < first)
            first = t;
         any = true;
      }
      return first;
   }

   CommonTime YumaAlmanacStore::getFinalTime() const
   {
      CommonTime last = CommonTime::BEGINNING_OF_TIME;
      bool any = false;
      for (const auto& [prn, orbit] : orbits)
      {
         const CommonTime t = orbit.getToaTime();
         if (!any || last < t)
            last = t;
         any = true;
      }
      return last;
   }

   CommonTime YumaAlmanacStore::referenceTime() const
   {
      if (!(timeOfInterest == CommonTime::BEGINNING_OF_TIME))
         return timeOfInterest;
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const long double days = std::chrono::duration<long double>(now).count() / 86400.0L;
      return MJD(40587.0L + days, TimeSystem::GPS).convertToCommonTime();
   }
}
