/*
 * Checks how scaled values become integers: rounding or flooring to 64 bits with saturation, then
 * division by a step size and clamping to a range.
 */
#include <Wrapper.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using WrapperDll::Wrapper;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Scaling, RoundsHalfUpAndSaturates)
{
    // A half goes up, towards positive infinity: 2.5 gives 3 but -2.5 gives -2.
    // 9223372036854775808.0 is 2^63, one above the largest result, so it has to saturate. NaN
    // gives the minimum.
    struct Case {
        double x;
        std::int64_t rounded;
        std::int64_t floored;
    } cases[] = {
        {2.5, 3, 2},
        {-2.5, -2, -3},
        {-0.5, 0, -1},
        {-0.1, 0, -1},
        {1e300, kMax, kMax},
        {9223372036854775808.0, kMax, kMax},
        {-1e300, kMin, kMin},
        {-9223372036854775808.0, kMin, kMin},
        {std::nan(""), kMin, kMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wrapper::toInt64(c.x), c.rounded) << c.x;
        EXPECT_EQ(Wrapper::toInt64_floor(c.x), c.floored) << c.x;
    }
}

TEST(Scaling, StepsAboveOneAreFlooredOthersRoundedThenClamped)
{
    // -5000 / 16 = -312.5 lies far below the range and ends at -10. NaN becomes the 64-bit minimum
    // and is then raised to the lower limit, -7.
    struct Case {
        double value, step;
        std::int64_t min, max, expected;
    } cases[] = {
        {37800, 16, 0, 37799, 2362},                           // 2362.5 floored
        {9000, 900, 0, 31, 10},      {30.5, 1.0, 0, 100, 31},  // a step of exactly 1 rounds
        {0.75, 0.5, 0, 100, 2},                                // 1.5 rounded up
        {-5000, 16, -10, 10, -10},   {5000, 16, -10, 10, 10}, {std::nan(""), 0.5, -7, 7, -7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Wrapper::setIntegerWithStepSize(c.value, c.step, c.min, c.max), c.expected)
            << c.value << " / " << c.step;
}

}  // namespace
