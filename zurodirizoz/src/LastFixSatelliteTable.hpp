#pragma once
// Process-wide table of the satellites of the last position fix: where each satellite was,
// its corrected pseudo-range and its residual. Unsynchronised: one thread at a time.

#include <gpstk/SatID.hpp>

#include <array>

namespace QVZURODirizoz {

struct LastFixSatelliteTable {
    static constexpr int ROWS = 32;

    int count = 0;
    std::array<double, ROWS> x{};
    std::array<double, ROWS> y{};
    std::array<double, ROWS> z{};
    std::array<double, ROWS> pseudoRange{};
    std::array<int, ROWS> satNumber{};
    std::array<int, ROWS> system{};
    std::array<int, ROWS> signal{};
    std::array<double, ROWS> residual{};

    static LastFixSatelliteTable& instance();

    // Table code of a system: 0 GPS, 1 GLONASS, 2 Galileo, 3 QZSS, 4 BeiDou, -1 other.
    static int systemCode(gpstk::SatID::SatelliteSystem system);
    // Row of the satellite among the first count rows, -1 when it has none.
    int rowOf(const gpstk::SatID& satellite) const;
};

}  // namespace QVZURODirizoz
