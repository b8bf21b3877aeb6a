#pragma once
// Shared pieces of the record fillers: pi for semicircles, the step scaling, the checked
// store of an integer into its field and the low-bit store into a narrower one.

#include <Wrapper.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace WrapperDll {

// Pi as the interface documents define it for semicircles.
inline constexpr double kSemicirclePi = 3.1415926535898;

inline constexpr std::int64_t kInt32Min = -2147483648LL;
inline constexpr std::int64_t kInt32Max = 2147483647LL;

// value in steps of step, clamped to [min, max] (floored for steps above 1, else rounded).
inline std::int64_t scaled(double value, double step, std::int64_t min, std::int64_t max)
{
    return Wrapper::setIntegerWithStepSize(value, step, min, max);
}

// value in a field of type Field; a value the field cannot hold is refused with a text
// that names the field (never stored as its low bits).
template <typename Field>
Field fitted(std::int64_t value, const std::string& field)
{
    constexpr auto lo = static_cast<std::int64_t>(std::numeric_limits<Field>::min());
    constexpr auto hi = static_cast<std::int64_t>(std::numeric_limits<Field>::max());
    if (value < lo || value > hi)
        throw std::range_error(field + " " + std::to_string(value) + " does not fit its " +
                               std::to_string(8 * sizeof(Field)) + "-bit field (" + std::to_string(lo) + ".." +
                               std::to_string(hi) + ")");
    return static_cast<Field>(value);
}

// Keeps the low bits of an integer wider than its field (two's complement).
template <typename Field>
Field lowBits(std::int64_t value)
{
    return static_cast<Field>(static_cast<std::uint64_t>(value));
}

}  // namespace WrapperDll
