#pragma once
// State of a satellite at one time: position, velocity, clock and relativity corrections.

#include <gpstk/ReferenceFrame.hpp>
#include <gpstk/Triple.hpp>

#include <iosfwd>

namespace gpstk
{
   /// State of a satellite at one time: Earth-centred position and velocity
   /// with the clock and relativity corrections of its signal.
   class Xvt
   {
   public:
      enum HealthStatus
      {
         Unused,         ///< health is not looked at
         Unknown,        ///< the source gave no health
         Uninitialized,  ///< not yet computed
         Unavailable,    ///< no state could be computed
         Degraded,       ///< usable with care
         Healthy,
         Unhealthy
      };

      Xvt() = default;

      const Triple& getPos() const { return x; }
      const Triple& getVel() const { return v; }
      double getClockBias() const { return clkbias; }
      double getClockDrift() const { return clkdrift; }
      double getRelativityCorr() const { return relcorr; }

      Triple x;               ///< position, m
      Triple v;               ///< velocity, m/s
      double clkbias = 0.0;   ///< satellite clock bias, s
      double clkdrift = 0.0;  ///< satellite clock drift, s/s
      double relcorr = 0.0;   ///< relativity correction, s
      ReferenceFrame frame;   ///< frame of x and v
      HealthStatus health = Uninitialized;
   };

   std::ostream& operator<<(std::ostream& s, Xvt::HealthStatus h);
   /// Writes "x:(..), v:(..), clk bias:.., clk drift:.., relcorr:.., health:..".
   std::ostream& operator<<(std::ostream& s, const Xvt& xvt);

}  // namespace gpstk
