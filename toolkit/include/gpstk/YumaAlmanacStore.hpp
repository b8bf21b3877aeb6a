#pragma once
// Store of the almanac orbits read from Yuma almanac files, one per PRN.
// Threading: not synchronised; share a store between threads only read-only.

#include <gpstk/AlmOrbit.hpp>
#include <gpstk/CommonTime.hpp>
#include <gpstk/SatID.hpp>

#include <map>
#include <string>

namespace gpstk
{
   class YumaAlmanacStore
   {
   public:
      /// Ten-bit weeks of a file are resolved to the full week nearest the
      /// time of interest; while that is BEGINNING_OF_TIME, nearest the
      /// system clock at loading.
      explicit YumaAlmanacStore(const CommonTime& timeOfInterest = CommonTime::BEGINNING_OF_TIME)
         : timeOfInterest(timeOfInterest)
      {
      }

      /// Adds every record of the file; a later record of a PRN replaces the
      /// earlier one. Throws FileMissingException for an unreadable file and
      /// Exception for a malformed one (nothing of that file is then added).
      void loadFile(const std::string& filename);

      /// Adds or replaces the orbit of its satellite.
      void addAlmanac(const AlmOrbit& orbit);

      /// The orbit of the satellite's PRN. Throws InvalidRequest when absent.
      AlmOrbit findAlmanac(const SatID& sat) const;
      /// The same at time t: a store holds one orbit per PRN, whatever time is asked for.
      AlmOrbit findAlmanac(const SatID& sat, const CommonTime& t) const;
      bool isPresent(const SatID& sat) const { return orbits.count(sat.id) != 0; }

      void clear() { orbits.clear(); }
      unsigned size() const { return static_cast<unsigned>(orbits.size()); }

      const CommonTime& getTimeOfInterest() const { return timeOfInterest; }
      /// Earliest and latest time of applicability; END_OF_TIME and
      /// BEGINNING_OF_TIME while empty.
      CommonTime getInitialTime() const;
      CommonTime getFinalTime() const;

   private:
      CommonTime referenceTime() const;

      CommonTime timeOfInterest;
      std::map<int, AlmOrbit> orbits;
   };
}
