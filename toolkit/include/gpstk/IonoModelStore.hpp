// Ionospheric models in force from given times on.
#pragma once

#include "gpstk/CommonTime.hpp"
#include "gpstk/IonoModel.hpp"
#include "gpstk/Position.hpp"

#include <cstddef>
#include <map>

namespace gpstk
{

   class IonoModelStore
   {
   public:
      /// Adds a model in force from `mt` on (replacing one added for the same
      /// time). A model without coefficients is not added: returns false.
      bool addIonoModel(const CommonTime& mt, const IonoModel& im);

      /// The ionospheric delay (m, L1) of the model in force at `time`: the one
      /// added for the latest time not after it. Elevation and azimuth of the
      /// satellite in degrees, `rxgeo` the receiver position. Throws
      /// gpstk::Exception when no model is in force at `time`.
      double getCorrection(const CommonTime& time, const Position& rxgeo, double svel,
                           double svaz) const;

      /// True when a model is in force at `time`.
      bool hasModel(const CommonTime& time) const;

      /// Keeps only the models added for times within [tmin, tmax].
      void edit(const CommonTime& tmin, const CommonTime& tmax);
      void clear() { ims.clear(); }
      std::size_t size() const { return ims.size(); }

   private:
      const IonoModel* modelAt(const CommonTime& time) const;

      std::map<CommonTime, IonoModel> ims;
   };

}  // namespace gpstk
