#pragma once
// Modified Julian Date with the fraction of the day.

#include <gpstk/TimeTag.hpp>

namespace gpstk
{
   class MJD : public TimeTag
   {
   public:
      MJD(long double m = 0.0L, TimeSystem ts = TimeSystem::Unknown) : TimeTag(ts), mjd(m) {}

      MJD(const CommonTime& ct) { convertFromCommonTime(ct); }
      MJD& operator=(const CommonTime& ct)
      {
         convertFromCommonTime(ct);
         return *this;
      }

      /// Throws InvalidRequest for a value that is not finite or lies outside
      /// the CommonTime limits.
      CommonTime convertToCommonTime() const override;
      void convertFromCommonTime(const CommonTime& ct) override;

      /// Codes: %Q MJD with fraction, %P time system.
      std::string printf(const std::string& fmt) const override;
      /// MJD with 6 decimals and the time system.
      std::string asString() const override;
      bool isValid() const override;
      void reset() override;

      bool operator==(const MJD& right) const
      {
         return mjd == right.mjd && timeSystem == right.timeSystem;
      }
      bool operator<(const MJD& right) const { return mjd < right.mjd; }

      long double mjd;
   };

}  // namespace gpstk
