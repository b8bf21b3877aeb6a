// Integer conversions behind every 3GPP-scaled field of the C records.

#include <Wrapper.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace WrapperDll {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

// r is integral or NaN; NaN fails both range tests and ends at the lower bound.
std::int64_t saturate(double r)
{
    if (r >= kTwoTo63)
        return std::numeric_limits<std::int64_t>::max();
    if (!(r >= -kTwoTo63))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

}  // namespace

std::int64_t Wrapper::toInt64(double x)
{
    return saturate(std::floor(x + 0.5));
}

std::int64_t Wrapper::toInt64_floor(double x)
{
    return saturate(std::floor(x));
}

std::int64_t Wrapper::setIntegerWithStepSize(double value, double step, std::int64_t min, std::int64_t max)
{
    const double q = value / step;
    const std::int64_t n = step > 1.0 ? toInt64_floor(q) : toInt64(q);
    if (n < min)
        return min;
    if (n > max)
        return max;
    return n;
}

}  // namespace WrapperDll
