#include "ModelRecords.hpp"

#include "RecordScaling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace WrapperDll {

namespace {

std::int64_t steps(double value, int exponent, std::int64_t min, std::int64_t max)
{
    return scaled(value, std::pow(2.0, exponent), min, max);
}

std::int64_t whole(double value, std::int64_t min, std::int64_t max)
{
    return scaled(value, 1.0, min, max);
}

// A broadcast integer that reaches us as decimal text of integer x step: navigation files
// print it to four significant digits (43 x 2^11 as 0.8806D+05), a little off the step
// either side, so the nearest step is the broadcast value where flooring may lose one.
std::int64_t nearestSteps(double value, int exponent, std::int64_t min, std::int64_t max)
{
    return std::clamp(Wrapper::toInt64(value / std::pow(2.0, exponent)), min, max);
}

}  // namespace

_GNSS_TIME_MOD timeModelRecord(const double* a)
{
    _GNSS_TIME_MOD r{};
    r.refTime = lowBits<std::uint32_t>(steps(a[0], 4, 0, 65535));
    r.tA0 = lowBits<std::int32_t>(steps(a[1], -35, -67108864, 67108863));
    r.tA1 = lowBits<std::int32_t>(steps(a[2], -51, -4096, 4095));
    r.tA2 = lowBits<std::int32_t>(steps(a[3], -68, -64, 63));
    // RRLP numbers the identifier one lower than LPP.
    r.toIdRrlp = lowBits<std::uint16_t>(whole(a[4] - 1.0, 0, 7));
    r.toId = lowBits<std::uint16_t>(whole(a[4], 1, 15));
    r.weekNumber = lowBits<std::uint16_t>(whole(a[5], 0, 8191));
    r.deltaT = lowBits<std::int32_t>(whole(a[6], -128, 127));
    return r;
}

_UTC_MOD_1 utcModel1Record(const double* a)
{
    _UTC_MOD_1 r{};
    r.a1 = lowBits<std::int32_t>(steps(a[0], -50, -8388608, 8388607));
    r.a0 = lowBits<std::int32_t>(steps(a[1], -30, kInt32Min, kInt32Max));
    r.tot = lowBits<std::uint16_t>(steps(a[2], 12, 0, 255));
    r.wnT = lowBits<std::uint16_t>(whole(a[3], 0, 255));
    r.deltaTLs = lowBits<std::int32_t>(whole(a[4], -128, 127));
    r.wnLsf = lowBits<std::uint16_t>(whole(a[5], 0, 255));
    r.dn = lowBits<std::int32_t>(whole(a[6], -128, 127));
    r.deltaTLsf = lowBits<std::int32_t>(whole(a[7], -128, 127));
    return r;
}

_UTC_MOD_3 utcModel3Record(const double* a)
{
    _UTC_MOD_3 r{};
    r.dayOfFourYears = lowBits<std::uint16_t>(whole(a[0], 1, 1461));
    r.tauC = lowBits<std::int32_t>(steps(a[1], -31, kInt32Min, kInt32Max));
    r.b1 = 0;
    r.b2 = 0;
    r.kp = lowBits<std::int32_t>(whole(a[2], 0, 3));
    return r;
}

_UTC_MOD_5 utcModel5Record(const double* a)
{
    _UTC_MOD_5 r{};
    r.a0 = lowBits<std::int32_t>(steps(a[1], -30, kInt32Min, kInt32Max));
    r.a1 = lowBits<std::int32_t>(steps(a[0], -50, -8388608, 8388607));
    r.deltaTLs = lowBits<std::int32_t>(whole(a[2], -128, 127));
    r.wnLsf = lowBits<std::uint16_t>(whole(a[3], 0, 255));
    r.dn = lowBits<std::uint16_t>(whole(a[4], 0, 255));
    r.deltaTLsf = lowBits<std::int16_t>(whole(a[5], -128, 127));
    return r;
}

_IONO_KLUBUCHAR klobucharRecord(const double* a)
{
    // Every coefficient is a broadcast integer read from text; the alphas' steps are below 1
    // and round anyway.
    const auto field = [&](int index, int exponent) {
        return lowBits<std::int32_t>(nearestSteps(a[index], exponent, -128, 127));
    };
    _IONO_KLUBUCHAR r{};
    r.alpha0 = field(0, -30);
    r.alpha1 = field(1, -27);
    r.alpha2 = field(2, -24);
    r.alpha3 = field(3, -24);
    r.beta0 = field(4, 11);
    r.beta1 = field(5, 14);
    r.beta2 = field(6, 16);
    r.beta3 = field(7, 16);
    return r;
}

_IONO_NEQUICK neQuickRecord(const double* a)
{
    const auto flag = [&](int index) { return lowBits<std::uint16_t>(whole(a[index], 0, 1)); };
    _IONO_NEQUICK r{};
    r.ai0 = lowBits<std::int32_t>(steps(a[0], -2, 0, 2047));
    r.ai1 = lowBits<std::int32_t>(steps(a[1], -8, -1024, 1023));
    r.ai2 = lowBits<std::int32_t>(steps(a[2], -15, -8192, 8191));
    r.stormFlag1 = flag(3);
    r.stormFlag2 = flag(4);
    r.stormFlag3 = flag(5);
    r.stormFlag4 = flag(6);
    r.stormFlag5 = flag(7);
    return r;
}

}  // namespace WrapperDll
