#pragma once
// Time system of a reference time handed to the handler.

#include <cstdint>

namespace QVZURODirizoz {

enum TIMESYS : std::int32_t {
    TIMESYS_GPS = 0,      // GPS time
    TIMESYS_GLONASS = 1,  // GLONASS time
    TIMESYS_GALILEO = 2,  // Galileo system time
    TIMESYS_BEIDOU = 3,   // BeiDou time
    TIMESYS_UTC = 4       // UTC
};

}  // namespace QVZURODirizoz
