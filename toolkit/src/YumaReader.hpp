#pragma once
// Reader of Yuma almanac text: one record of thirteen "label: value" lines per
// satellite, records apart by banner or blank lines.
// Threading: stateless functions; safe from any thread.

#include <gpstk/AlmOrbit.hpp>
#include <gpstk/CommonTime.hpp>

#include <istream>
#include <string>
#include <vector>

namespace gpstk
{
   /// Full week nearest `reference` whose low ten bits are `week10`; weeks of
   /// 1024 and above are full weeks already and are kept.
   int resolveYumaWeek(int week10, const CommonTime& reference);

   /// Reads every record of `in`. `source` names the input in error texts.
   /// Throws Exception for a malformed or incomplete record, a value that is
   /// not finite, a square root of the semi-major axis that no orbit has
   /// (gpstk/OrbitValues.hpp), a PRN outside 1 to 63 and a line of 16384 or
   /// more characters (read no further).
   std::vector<AlmOrbit> readYumaRecords(std::istream& in, const std::string& source,
                                         const CommonTime& reference);
}
