#pragma once
// What a test reads of a fix: the distance between two positions and a copy
// of the last fix's satellite table through the public interface.

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/Position.hpp>

#include <array>

namespace QVZURODirizozTest {

// Straight-line distance in metres between two geodetic positions (WGS 84).
inline double distanceM(const QVZURODirizoz::Position& a, const QVZURODirizoz::Position& b)
{
    static const gpstk::GPSEllipsoid ellipsoid;
    const gpstk::Position pa(a.getLatitude(), a.getLongitude(), a.getAltitude(), gpstk::Position::Geodetic, &ellipsoid);
    const gpstk::Position pb(b.getLatitude(), b.getLongitude(), b.getAltitude(), gpstk::Position::Geodetic, &ellipsoid);
    return gpstk::range(pa.asECEF(), pb.asECEF());
}

struct TableCopy {
    int count = -1;
    std::array<double, 32> x{}, y{}, z{}, pseudoRange{}, residual{};
    std::array<int, 32> satNumber{}, system{}, signal{};
};

inline TableCopy copyTable()
{
    TableCopy t;
    QVZURODirizoz::QVZURODirizoz::GetSatPosAndPseudoranges(t.count, t.x.data(), t.y.data(), t.z.data(),
                                                           t.pseudoRange.data(), t.satNumber.data(), t.system.data(),
                                                           t.signal.data(), t.residual.data());
    return t;
}

}  // namespace QVZURODirizozTest
