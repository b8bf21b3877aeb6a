#pragma once

#include <gpstk/CommonTime.hpp>

#include <string>

namespace gpstk
{
   /// Store of Yuma almanacs. Only its frame exists yet: construction with
   /// the time of interest, clear and size; loading a file reports that
   /// the reader is not available.
   class YumaAlmanacStore
   {
   public:
      explicit YumaAlmanacStore(const CommonTime& timeOfInterest = CommonTime::BEGINNING_OF_TIME)
         : timeOfInterest(timeOfInterest) {}

      /// Throws UnimplementedException: Yuma reading is not built yet.
      void loadFile(const std::string& filename);

      void clear() { count = 0; }
      unsigned size() const { return count; }

      const CommonTime& getTimeOfInterest() const { return timeOfInterest; }
      /// END_OF_TIME and BEGINNING_OF_TIME while empty.
      CommonTime getInitialTime() const { return CommonTime::END_OF_TIME; }
      CommonTime getFinalTime() const { return CommonTime::BEGINNING_OF_TIME; }

   private:
      CommonTime timeOfInterest;
      unsigned count = 0;
   };
}
