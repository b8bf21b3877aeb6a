#pragma once
// Field conversions shared by the GPS, Galileo and BeiDou ephemeris CSV rows.

#include <gpstk/OrbitValues.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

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

// The fifteen orbit columns in the order of the rows that give them after toe (the GPS
// AGNSS rows and the BeiDou rows), read into the row's fields of the same names.
template <typename Reader, typename Row>
void readOrbitColumns(Reader& in, Row& r)
{
    r.w = in.readF64("w");
    r.deltaN = in.readF64("deltaN");
    r.mo = in.readF64("mo");
    r.omegaAdot = in.readF64("omegaAdot");
    r.e = in.readF64("E");
    r.idot = in.readF64("idot");
    r.apowerHalf = in.readF64("apowerHalf");
    r.io = in.readF64("io");
    r.omegaA0 = in.readF64("omegaA0");
    r.crs = in.readF64("crs");
    r.cis = in.readF64("cis");
    r.cus = in.readF64("cus");
    r.crc = in.readF64("crc");
    r.cic = in.readF64("cic");
    r.cuc = in.readF64("cuc");
}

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

// Refuses a row whose clock or orbit, as setClockAndOrbit stored it in `eph`, holds a value
// that is not finite or a semi-major axis that no orbit has: throws std::runtime_error
// ("QVZURODirizoz::initialize: <system> ephemeris of satellite <n>: <column> <value> ...",
// the value as the column gives it).
template <typename Ephemeris, typename Row>
void requireUsableClockAndOrbit(const Ephemeris& eph, const Row& r, const char* system)
{
    const auto refuse = [&](const std::string& text) {
        if (!text.empty())
            throw std::runtime_error("QVZURODirizoz::initialize: " + std::string(system) + " ephemeris of satellite " +
                                     std::to_string(r.satId) + ": " + text);
    };
    // A column value is finite once read; its product with the semicircle scale may not be.
    const std::initializer_list<std::pair<const char*, std::pair<double, double>>> columns = {
        {"af0", {r.af0, eph.af0}},
        {"af1", {r.af1, eph.af1}},
        {"af2", {r.af2, eph.af2}},
        {"mo", {r.mo, eph.M0}},
        {"deltaN", {r.deltaN, eph.dn}},
        {"E", {r.e, eph.ecc}},
        {"omegaA0", {r.omegaA0, eph.OMEGA0}},
        {"io", {r.io, eph.i0}},
        {"w", {r.w, eph.w}},
        {"omegaAdot", {r.omegaAdot, eph.OMEGAdot}},
        {"idot", {r.idot, eph.idot}},
        {"cuc", {r.cuc, eph.Cuc}},
        {"cus", {r.cus, eph.Cus}},
        {"cic", {r.cic, eph.Cic}},
        {"cis", {r.cis, eph.Cis}},
        {"crc", {r.crc, eph.Crc}},
        {"crs", {r.crs, eph.Crs}},
    };
    for (const auto& [column, values] : columns) {
        refuse(gpstk::nonFiniteValueText(column, values.first));
        if (!std::isfinite(values.second)) {
            std::ostringstream text;
            text << column << ' ' << values.first << " gives a value that is not finite";
            refuse(text.str());
        }
    }
    refuse(gpstk::sqrtSemiMajorAxisText("apowerHalf", r.apowerHalf));
}

}  // namespace QVZURODirizoz
