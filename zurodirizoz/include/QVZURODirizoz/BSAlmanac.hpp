#pragma once
// Base-station almanac of the OTDOA and E-CID fixes. Its records and file reading come
// with the base-station almanac reader; until then the worker never creates one.

namespace QVZURODirizozOtdoa {

class BSAlmanac {
public:
    BSAlmanac() = default;
};

} // namespace QVZURODirizozOtdoa
