#include "gpstk/TypeID.hpp"

#include <array>
#include <ostream>

namespace gpstk
{

   std::string TypeID::asString() const
   {
      static constexpr std::array<const char*, Last> names = {
          "UnknownType", "C1",    "C2",     "P1",      "P2",        "L1",     "L2",
          "D1",          "D2",    "S1",     "S2",      "rho",       "dtSat",  "rel",
          "ionoL1",      "tropo", "instC1", "prefitC", "elevation", "azimuth"};
      return names[type >= Unknown && type < Last ? type : Unknown];
   }

   std::ostream& operator<<(std::ostream& s, const TypeID& t) { return s << t.asString(); }

}  // namespace gpstk
