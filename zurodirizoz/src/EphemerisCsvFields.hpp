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

// Semicircle scale of the CSV angles: the value of pi that GPS orbit arithmetic uses.
constexpr double kGpsPi = 3.1415926535898;

// The clock polynomial and the Keplerian orbit, which every system's row carries
// under the same column names; angles are given in semicircles.
template <typename Ephemeris, typename Row>
void setClockAndOrbit(Ephemeris& eph, const Row& r)
{
    eph.af0 = r.af0;
    eph.af1 = r.af1;
    eph.af2 = r.af2;
    eph.M0 = r.mo * kGpsPi;
    eph.dn = r.deltaN * kGpsPi;
    eph.ecc = r.e;
    eph.Ahalf = r.apowerHalf;
    eph.A = r.apowerHalf * r.apowerHalf;
    eph.OMEGA0 = r.omegaA0 * kGpsPi;
    eph.i0 = r.io * kGpsPi;
    eph.w = r.w * kGpsPi;
    eph.OMEGAdot = r.omegaAdot * kGpsPi;
    eph.idot = r.idot * kGpsPi;
    eph.Cuc = r.cuc;
    eph.Cus = r.cus;
    eph.Cic = r.cic;
    eph.Cis = r.cis;
    eph.Crc = r.crc;
    eph.Crs = r.crs;
}

}  // namespace QVZURODirizoz
