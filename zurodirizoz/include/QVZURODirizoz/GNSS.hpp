#pragma once
// Constellation selector of the handler; also the index of the worker's assistance stores.

#include <cstdint>

namespace QVZURODirizoz {

enum GNSS : std::int32_t { GNSS_GPS = 0, GNSS_GLONASS = 1, GNSS_GALILEO = 2, GNSS_BEIDOU = 3 };

}  // namespace QVZURODirizoz
