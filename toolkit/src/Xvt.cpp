#include <gpstk/Xvt.hpp>

#include <ostream>

namespace gpstk
{
   std::ostream& operator<<(std::ostream& s, Xvt::HealthStatus h)
   {
      switch (h)
      {
      case Xvt::Unused: return s << "Unused";
      case Xvt::Unknown: return s << "Unknown";
      case Xvt::Uninitialized: return s << "Uninitialized";
      case Xvt::Unavailable: return s << "Unavailable";
      case Xvt::Degraded: return s << "Degraded";
      case Xvt::Healthy: return s << "Healthy";
      case Xvt::Unhealthy: return s << "Unhealthy";
      }
      return s << "???";
   }

   std::ostream& operator<<(std::ostream& s, const Xvt& xvt)
   {
      return s << "x:" << xvt.x << ", v:" << xvt.v << ", clk bias:" << xvt.clkbias
               << ", clk drift:" << xvt.clkdrift << ", relcorr:" << xvt.relcorr
               << ", health:" << xvt.health;
   }

}  // namespace gpstk
