#pragma once
// Shared pieces of the record fillers: pi for semicircles, the step scaling and the
// low-bit store of an integer into a narrower field.

#include <Wrapper.hpp>

#include <cstdint>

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

// Keeps the low bits of an integer wider than its field (two's complement).
template <typename Field>
Field lowBits(std::int64_t value)
{
    return static_cast<Field>(static_cast<std::uint64_t>(value));
}

}  // namespace WrapperDll
