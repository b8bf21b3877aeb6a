#pragma once
// The layout of the full fix line (FETCh:GNSS:MEASurement:FIXes?) as its writers lay it out:
// groups of fields in line order, each field with its meaning and unit. The programming
// manual's field table is written from it, and the reply tests check the writers against it.
//
// Threading: immutable data built on first use; safe from any thread.

#include <string>
#include <vector>

namespace Taviron {

struct SFixLineField {
    std::string name;  // what the value is
    std::string unit;  // its unit or form; "" for a plain count or text
};

struct SFixLineGroup {
    std::string name;
    std::string repeat;           // "" once, else how often the group comes ("per neighbour cell")
    bool afterSeparator = false;  // the group begins after ";;,"
    std::vector<SFixLineField> fields;
};

}  // namespace Taviron
