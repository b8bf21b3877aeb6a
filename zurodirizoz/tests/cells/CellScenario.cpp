/*
 * Simulates what a device reports about nearby cells and writes the matching almanac file. Antenna
 * offsets become ECEF points, the distances from device to antennas give range differences in Ts,
 * and these are rounded to report indices. The almanac and the reports must be built from the same
 * cells and reference position, or a fix would look for antennas where the report did not put
 * them.
 */
#include "CellScenario.hpp"

#include <QVZURODirizoz/BSAlmanac.hpp>

#include <cmath>
#include <fstream>

namespace cellscenario {

namespace {

constexpr double kC = 299792458.0;
constexpr double kTsPerSecond = 30720000.0;

// A template because system results and neighbour results of both OTDOA and E-CID offer the same
// id setters.
template <class Result>
void setIds(Result& result, const Cell& cell)
{
    result.setPhyCellId(cell.phycellID);
    result.setMcc(cell.mcc);
    result.setMnc(cell.mnc);
    result.setCellIdentity(cell.cellidentity);
    result.setEarfcn(cell.earfcn);
}

}  // namespace

void writeAlmanac(const std::string& fileName, const std::vector<Cell>& cells)
{
    std::ofstream file(fileName);
    file << "phycellID,mcc,mnc,cellidentity,earfcn,transmissionP,east,north,up\n";
    // 17 significant digits let a double survive the trip through text unchanged.
    file.precision(17);
    for (const Cell& c : cells)
        file << c.phycellID << "," << c.mcc << "," << c.mnc << "," << c.cellidentity << "," << c.earfcn << ",43,"
             << c.east << "," << c.north << "," << c.up << "\n";
}

Ecef offsetToEcef(const QVZURODirizoz::Position& origin, double east, double north, double up)
{
    Ecef r{};
    QVZURODirizozOtdoa::ENUtoECEF(east, north, up, origin.getLatitude(), origin.getLongitude(), origin.getAltitude(),
                                  r[0], r[1], r[2]);
    return r;
}

double distance(const Ecef& a, const Ecef& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Floor is needed rather than a plain cast, which rounds towards zero: -0.5 Ts must give 6355, not
// 6356. Outside the 1 Ts range the steps are 5 Ts, so -4098.5 gives -1 + 2260 = 2259. The result
// is not limited to the table; 20000 Ts would give 13632.
int rstdIndexOf(double ts)
{
    if (ts < -4096.0)
        return static_cast<int>(std::floor((ts + 4096.0) / 5.0)) + 2260;
    if (ts >= 4096.0)
        return static_cast<int>(std::floor((ts - 4096.0) / 5.0)) + 10452;
    return static_cast<int>(std::floor(ts)) + 6356;
}

// Positive when the neighbour is farther from the device than the reference cell.
double rstdTs(const Ecef& device, const Ecef& reference, const Ecef& neighbour)
{
    return (distance(device, neighbour) - distance(device, reference)) / kC * kTsPerSecond;
}

QVZURODirizoz::PerOtdoaSystemResult otdoaReport(const QVZURODirizoz::Position& reference, const Ecef& device,
                                                const Cell& referenceCell, const std::vector<Cell>& neighbours)
{
    QVZURODirizoz::PerOtdoaSystemResult report;
    setIds(report, referenceCell);
    const Ecef b0 = offsetToEcef(reference, referenceCell.east, referenceCell.north, referenceCell.up);
    int key = 1;
    for (const Cell& cell : neighbours) {
        QVZURODirizoz::PerOtdoaNeighborResult neighbour;
        setIds(neighbour, cell);
        neighbour.setErrorResolution(0);
        neighbour.setErrorValue(0);
        const Ecef bk = offsetToEcef(reference, cell.east, cell.north, cell.up);
        // Rounding happens here, so a report carries an error of up to half an interval even
        // though the geometry is exact.
        neighbour.setRstd(rstdIndexOf(rstdTs(device, b0, bk)));
        report.addNeighborResult(key++, neighbour);
    }
    return report;
}

QVZURODirizoz::PerEcidSystemResult ecidReport(const Cell& serving, const std::vector<Cell>& neighbours)
{
    QVZURODirizoz::PerEcidSystemResult report;
    setIds(report, serving);
    int key = 1;
    for (const Cell& cell : neighbours) {
        QVZURODirizoz::PerEcidNeighborResult neighbour;
        setIds(neighbour, cell);
        // Signal levels are the same for each neighbour; only the ids differ.
        neighbour.setRsrp(60);
        neighbour.setRsrq(20);
        report.addNeighborResult(key++, neighbour);
    }
    return report;
}

}  // namespace cellscenario
