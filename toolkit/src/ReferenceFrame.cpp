#include <gpstk/ReferenceFrame.hpp>

#include <ostream>

namespace gpstk
{
   std::string ReferenceFrame::asString() const
   {
      switch (frame)
      {
      case Unknown: return "Unknown";
      case WGS84: return "WGS84";
      case PZ90: return "PZ90";
      case ITRF: return "ITRF";
      case CGCS2000: return "CGCS2000";
      case GTRF: return "GTRF";
      }
      return "Unknown";
   }

   std::ostream& operator<<(std::ostream& s, const ReferenceFrame& f) { return s << f.asString(); }

}  // namespace gpstk
