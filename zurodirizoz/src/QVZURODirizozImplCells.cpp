// The worker's base-station almanac and the LTE cell measurements of the position fix.

#include "QVZURODirizozImpl.hpp"

#include "CellMatching.hpp"
#include "Wgs84Geodesy.hpp"

#include <gpstk/GNSSconstants.hpp>
#include <gpstk/Position.hpp>
#include <gpstk/Triple.hpp>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace QVZURODirizoz {

namespace {

// Builds the matrices the position fix works on from reported LTE cells, one row per cell with the
// ECEF coordinates of its base station in metres. Both measurement readers collect the cell of the
// system result first and its neighbours after it, then look every cell up in the worker's
// almanac, so the almanac has to be set before neighbours can be processed. OTDOA also turns its
// time differences into distances in column 3, while ECID leaves that column at zero. One cell
// without a matching station fails the whole call.
constexpr double kBasicTimeUnitsPerSecond = 30720000.0;  // Ts = 1 / (15000 * 2048) s

// Works for the system results and their neighbours alike, as both offer the same getters. The
// initializer is positional, so its order must follow the members of CellIds.
template <class Cell>
cells::CellIds idsOf(const Cell& cell)
{
    return {cell.getMnc(), cell.getMcc(), cell.getPhyCellId(), cell.getCellIdentity(), cell.getEarfcn()};
}

// ECEF X, Y, Z of the first almanac record that matches each cell, into columns 0 to 2.
template <class Match>
gpstk::Matrix<double> baseStationRows(const std::vector<QVZURODirizozOtdoa::BSAlmanac::BSAlmanacRecord>& almanac,
                                      const std::vector<cells::CellIds>& cellList, Match match)
{
    // Row i belongs to cellList[i]. Column 3 stays zero here for the caller to fill.
    gpstk::Matrix<double> rows(cellList.size(), 4, 0.0);
    for (std::size_t i = 0; i < cellList.size(); ++i) {
        const auto* record = cells::findBaseStation(almanac, cellList[i], match);
        if (record == nullptr) {
            // A skipped cell would leave a row of zeros, which reads as a station at the Earth's
            // centre, so the search stops here instead.
            const std::string text = cells::noBaseStationText(cellList[i]);
            CLogger::getInstance()->getNormal() << "ERROR: " << text << std::flush;
            throw std::runtime_error(text);
        }
        // The toolkit expects latitude and longitude in degrees and the height in metres, in this
        // order.
        const gpstk::Triple llh(record->latitude, record->longitude, record->height);
        gpstk::Triple xyz;
        gpstk::Position::convertGeodeticToCartesian(llh, xyz, wgs84::kA, wgs84::kE2Toolkit);
        rows(i, 0) = xyz[0];
        rows(i, 1) = xyz[1];
        rows(i, 2) = xyz[2];
    }
    return rows;
}

}  // namespace

void QVZURODirizozImpl::setOTDOAAlmanac(const std::string& fileName, Position reference)
{
    // Built first, so that a failure keeps the previous almanac.
    auto almanac = std::make_unique<QVZURODirizozOtdoa::BSAlmanac>(fileName, reference);
    m_bsAlmanac = std::move(almanac);
    CLogger::getInstance()->getDebug() << "OTDOA Almanac initialized" << '\n';
}

// Returns the middle of the interval an index stands for, in Ts. Steps are 1 Ts wide in the centre
// and 5 Ts wide outside: 6355 gives -0.5, 6356 gives 0.5, 2259 gives -4098.5 and 10452 gives
// 4098.5.
double QVZURODirizozImpl::rstdIndexToTs(int index)
{
    // A double keeps the arithmetic below in floating point throughout.
    const double k = index;
    if (index <= 2259)
        return -4096.0 + 5.0 * (k - 2259.0) - 2.5;
    if (index <= 10451)
        return (k - 6355.0) - 0.5;
    return 4096.0 + 5.0 * (k - 10452.0) + 2.5;
}

// The reference points into the held almanac, which the next successful setOTDOAAlmanac replaces,
// so use it at once rather than keep it. The dereference relies on fail not returning.
const QVZURODirizozOtdoa::BSAlmanac& QVZURODirizozImpl::baseStationAlmanac() const
{
    if (!m_bsAlmanac)
        fail(
            "QVZURODirizoz::computePositionFix: There is no base station almanac for the reported cells; "
            "setOTDOAAlmanac has not been called or failed.");
    return *m_bsAlmanac;
}

// Appends one sigma per neighbour to whatever sigmas already holds, and none for the first row.
// The sigmas are added before the almanac lookup, so they remain there if that lookup throws.
gpstk::Matrix<double> QVZURODirizozImpl::getOtdoaNeighbors(const AGNSSMeasuredResults& measurements,
                                                           std::vector<int>& sigmas) const
{
    CLogger* logger = CLogger::getInstance();
    const PerOtdoaSystemResult otdoa = measurements.getOtdoaResult();
    std::vector<cells::CellIds> cellList{idsOf(otdoa)};
    std::vector<int> rstd{0};

    logger->getDebug() << "in OTDOA iteration" << '\n';
    const PerOtdoaSystemResult::NeighborMap neighbors = otdoa.getAllResults();
    logger->getDebug() << "neighbor.size" << neighbors.size() << '\n';
    for (const auto& [key, neighbor] : neighbors) {
        logger->getDebug() << "in neighbor iteration" << '\n';
        rstd.push_back(neighbor.getRstd());
        cellList.push_back(idsOf(neighbor));
        // Reset for each neighbour, so one bad resolution is not reported again for the next.
        bool invalidResolution = false;
        sigmas.push_back(cells::otdoaSigma(static_cast<std::int16_t>(neighbor.getErrorResolution()),
                                           static_cast<std::int16_t>(neighbor.getErrorValue()), invalidResolution));
        if (invalidResolution)
            logger->getNormal() << "ERROR: Invalid value for error resolution, only values 0, 1, 2 and 3 are allowed. "
                                   "Assuming 30m resolution"
                                << std::endl;
    }
    // Without neighbours the almanac is not touched, so a missing one is no failure here. The
    // result is a single zero row, unlike the empty matrix of the ECID counterpart.
    if (neighbors.empty())
        return gpstk::Matrix<double>(1, 4, 0.0);

    gpstk::Matrix<double> rows = baseStationRows(baseStationAlmanac().getAlm(), cellList, cells::otdoaMatches);
    // Ts become seconds and then metres, about 9.76 m per Ts: index 6356 is 0.5 Ts, or roughly
    // 4.88 m.
    for (std::size_t i = 0; i < cellList.size(); ++i)
        rows(i, 3) = rstdIndexToTs(rstd[i]) / kBasicTimeUnitsPerSecond * gpstk::C_MPS;
    return rows;
}

gpstk::Matrix<double> QVZURODirizozImpl::getEcidNeighbors(const AGNSSMeasuredResults& measurements) const
{
    CLogger* logger = CLogger::getInstance();
    const PerEcidSystemResult ecid = measurements.getEcidResult();
    std::vector<cells::CellIds> cellList{idsOf(ecid)};
    // Collected with the cells; the solution does not use them.
    std::vector<int> rsrq;
    std::vector<int> rsrp;
    std::vector<int> rxTx;

    logger->getDebug() << "in ECID iteration" << '\n';
    const PerEcidSystemResult::NeighborMap neighbors = ecid.getAllResults();
    logger->getDebug() << "neighbor.size" << neighbors.size() << '\n';
    for (const auto& [key, neighbor] : neighbors) {
        logger->getDebug() << "in neighbor iteration" << '\n';
        rsrq.push_back(neighbor.getRsrq());
        rsrp.push_back(neighbor.getRsrp());
        rxTx.push_back(neighbor.getUeRxTxTimeDiff());
        cellList.push_back(idsOf(neighbor));
    }
    // Zero rows tell the caller that there is nothing to solve, again without needing an almanac.
    if (neighbors.empty())
        return gpstk::Matrix<double>(0, 4, 0.0);
    return baseStationRows(baseStationAlmanac().getAlm(), cellList, cells::ecidMatches);
}

}  // namespace QVZURODirizoz
