#pragma once
// Field conversions shared by the GPS, Galileo and BeiDou ephemeris CSV rows.

#include <cstdint>
#include <limits>

namespace QVZURODirizoz {

// The low 16 bits of a column, as the toolkit's short fields hold them.
inline short low16(std::uint32_t value)
{
    return static_cast<short>(static_cast<std::uint16_t>(value));
}

// Whole seconds toward zero, held within the 32-bit range of the HOW time.
inline long truncatedSeconds(double seconds)
{
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (!(seconds > lo))
        return static_cast<long>(lo);
    if (!(seconds < hi))
        return static_cast<long>(hi);
    return static_cast<long>(seconds);
}

} // namespace QVZURODirizoz
