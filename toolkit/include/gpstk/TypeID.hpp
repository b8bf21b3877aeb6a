// Identifiers of the observables and modelled values kept per satellite.
#pragma once

#include <iosfwd>
#include <string>

namespace gpstk
{

   class TypeID
   {
   public:
      /// Observable kinds. C1 (value 1) is the L1 C/A code pseudo-range in metres.
      enum ValueType
      {
         Unknown = 0,
         C1,
         C2,
         P1,
         P2,
         L1,
         L2,
         D1,
         D2,
         S1,
         S2,
         rho,
         dtSat,
         rel,
         ionoL1,
         tropo,
         instC1,
         prefitC,
         elevation,
         azimuth,
         Last
      };

      TypeID() = default;
      TypeID(ValueType vt) : type(vt) {}
      /// From the numeric value; values outside the enumeration give Unknown.
      explicit TypeID(int vt)
         : type(vt > Unknown && vt < Last ? static_cast<ValueType>(vt) : Unknown)
      {
      }

      std::string asString() const;

      bool operator==(const TypeID& o) const { return type == o.type; }
      bool operator!=(const TypeID& o) const { return type != o.type; }
      bool operator<(const TypeID& o) const { return type < o.type; }

      ValueType type = Unknown;
   };

   std::ostream& operator<<(std::ostream& s, const TypeID& t);

}  // namespace gpstk
