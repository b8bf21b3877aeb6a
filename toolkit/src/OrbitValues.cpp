#include <gpstk/OrbitValues.hpp>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace gpstk
{
   std::string nonFiniteValueText(const std::string& name, double value)
   {
      if (std::isfinite(value))
         return {};
      std::ostringstream o;
      o << name << ' ' << value << " is not finite";
      return o.str();
   }

   std::string sqrtSemiMajorAxisText(const std::string& name, double sqrtA)
   {
      std::string text = nonFiniteValueText(name, sqrtA);
      const double a = sqrtA * sqrtA;
      if (!text.empty() || (a >= MIN_ORBIT_SEMI_MAJOR_AXIS && a <= MAX_ORBIT_SEMI_MAJOR_AXIS))
         return text;
      std::ostringstream o;
      o << name << ' ' << sqrtA << " puts the semi-major axis outside " << std::setprecision(12)
        << MIN_ORBIT_SEMI_MAJOR_AXIS << " to " << MAX_ORBIT_SEMI_MAJOR_AXIS << " m";
      return o.str();
   }
}
