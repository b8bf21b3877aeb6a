#pragma once
// One set of broadcast ionospheric parameters as a navigation header carries them.

#include <string>

namespace gpstk
{
   /// One set of broadcast ionospheric parameters as a navigation file
   /// header carries them: Galileo a0..a2, or the alpha or beta set of a
   /// Klobuchar-type model.
   class IonoCorr
   {
   public:
      /// The numbering is relied on: GAL 0, GPSA 1, GPSB 2.
      enum CorrType
      {
         GAL = 0,
         GPSA,
         GPSB,
         QZSA,
         QZSB,
         BDSA,
         BDSB,
         IRNA,
         IRNB,
         Unknown
      };

      IonoCorr() = default;
      IonoCorr(CorrType t, double p0, double p1, double p2, double p3)
         : type(t), param{p0, p1, p2, p3}
      {
      }
      /// From a header name such as "GPSA" or "GAL"; unknown names give Unknown.
      explicit IonoCorr(const std::string& name) { fromString(name); }

      void fromString(const std::string& name);
      /// "GAL", "GPSA", ...
      std::string asString() const;

      CorrType type = Unknown;
      double param[4] = {0, 0, 0, 0};
   };
}
