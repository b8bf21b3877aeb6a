#include "CellScenario.hpp"

#include <QVZURODirizoz/BSAlmanac.hpp>

#include <gpstk/CorrectedEphemerisRange.hpp>
#include <gpstk/Position.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

namespace cellscenario {

namespace {

constexpr double kC = 299792458.0;
constexpr double kTsPerSecond = 30720000.0;

template <class Result>
void setIds(Result& result, const Cell& cell)
{
    result.setPhyCellId(cell.phycellID);
    result.setMcc(cell.mcc);
    result.setMnc(cell.mnc);
    result.setCellIdentity(cell.cellidentity);
    result.setEarfcn(cell.earfcn);
}

gpstk::Position receiverOf(const Ecef& device)
{
    return gpstk::Position(device[0], device[1], device[2], gpstk::Position::Cartesian);
}

} // namespace

void writeAlmanac(const std::string& fileName, const std::vector<Cell>& cells)
{
    std::ofstream file(fileName);
    file << "phycellID,mcc,mnc,cellidentity,earfcn,transmissionP,east,north,up\n";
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

int rstdIndexOf(double ts)
{
    if (ts < -4096.0)
        return static_cast<int>(std::floor((ts + 4096.0) / 5.0)) + 2260;
    if (ts >= 4096.0)
        return static_cast<int>(std::floor((ts - 4096.0) / 5.0)) + 10452;
    return static_cast<int>(std::floor(ts)) + 6356;
}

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
        neighbour.setRsrp(60);
        neighbour.setRsrq(20);
        report.addNeighborResult(key++, neighbour);
    }
    return report;
}

QVZURODirizoz::PerGNSSSystemResult gpsReport(const gpstk::XvtStore<gpstk::SatID>& store, const std::vector<int>& prns,
                                             const Ecef& device, const gpstk::CommonTime& time, double biasMetres)
{
    QVZURODirizoz::PerGNSSSignalResult signal;
    signal.SignalId(0);
    for (int prn : prns) {
        gpstk::CorrectedEphemerisRange range;
        const double corrected =
            range.ComputeAtTransmitTime(time, receiverOf(device), gpstk::SatID(prn, gpstk::SatID::systemGPS), store);
        const double ms = (corrected + biasMetres) / kC * 1000.0;
        QVZURODirizoz::PerGNSSSatelliteResult result;
        result.setC_N(45.0);
        result.setPhaseMs(ms - std::floor(ms));
        result.setMPError(QVZURODirizoz::MPERROR_LOW);
        result.setRMSError(static_cast<QVZURODirizoz::t_RMSError>(10));
        signal.addSatelliteResult(QVZURODirizoz::SatID(static_cast<unsigned int>(prn)), result);
    }
    QVZURODirizoz::PerGNSSSystemResult system;
    system.set_gnss_system(gpstk::SatID::systemGPS);
    system.addSignalResult(1, signal);
    return system;
}

std::vector<int> gpsByElevation(const gpstk::XvtStore<gpstk::SatID>& store, const Ecef& device,
                                const gpstk::CommonTime& time)
{
    std::vector<std::pair<double, int>> seen;
    for (int prn = 1; prn <= 32; ++prn) {
        const gpstk::SatID sat(prn, gpstk::SatID::systemGPS);
        if (!store.isPresent(sat))
            continue;
        gpstk::CorrectedEphemerisRange range;
        try {
            range.ComputeAtTransmitTime(time, receiverOf(device), sat, store);
        } catch (...) {
            continue;
        }
        if (range.elevationGeodetic > 10.0)
            seen.emplace_back(range.elevationGeodetic, prn);
    }
    std::sort(seen.rbegin(), seen.rend());
    std::vector<int> prns;
    for (const auto& entry : seen)
        prns.push_back(entry.second);
    return prns;
}

} // namespace cellscenario
