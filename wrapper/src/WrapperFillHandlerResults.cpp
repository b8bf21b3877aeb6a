// Copy of the caller's measurement record into the handler's measured results: GNSS code
// measurements with their scalings, the OTDOA and E-CID cell sets.

#include <Wrapper.hpp>

#include "MeasurementRecord.hpp"

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>
#include <QVZURODirizoz/CellMeasurementResults.hpp>
#include <QVZURODirizoz/PerGNSSResults.hpp>
#include <QVZURODirizoz/PerGNSSSatelliteResult.hpp>
#include <QVZURODirizoz/SatID.hpp>

#include <iostream>
#include <stdexcept>
#include <utility>

namespace WrapperDll {

namespace {

// Builds one system entry from the inside out: satellites go into a signal result, signals into
// the system, and the finished system is returned by value. The record is only read. A numSigs or
// numSats of zero or less skips its loop, so the entry can come back with no signals or with
// signals that hold no satellites.
QVZURODirizoz::PerGNSSSystemResult systemResult(const _MEAS_GNSS_ELEMENT& gnss)
{
    QVZURODirizoz::PerGNSSSystemResult system;
    for (int j = 0; j < gnss.numSigs; ++j) {
        const _MEAS_SIGNAL_ELEMENT& signal = gnss.meas_signal_element[j];
        QVZURODirizoz::PerGNSSSignalResult signalResult;
        signalResult.SignalId(signal.signalId);
        for (int k = 0; k < signal.numSats; ++k) {
            const _MEAS_SAT_ELEMENT& sat = signal.meas_sat_element[k];
            QVZURODirizoz::PerGNSSSatelliteResult satResult;
            // Only doppler and codePhase carry a scale factor. cno is widened as it stands, and
            // the two indicators are cast straight to the handler's enums with no range check
            // here.
            satResult.setC_N(static_cast<double>(sat.cno));
            satResult.setDoppler(static_cast<double>(sat.doppler) * kDopplerFactor);
            satResult.setPhaseMs(static_cast<double>(sat.codePhase) * kCodePhaseFactor);
            satResult.setMPError(static_cast<QVZURODirizoz::t_MPError>(sat.multipathIndicator));
            satResult.setRMSError(static_cast<QVZURODirizoz::t_RMSError>(sat.rmsError));
            // Unsigned arithmetic: -1 becomes 0, the largest value wraps; both are refused.
            const QVZURODirizoz::SatID satId(static_cast<unsigned int>(sat.satId) + 1u);
            // The returned value is dropped. The call stands before addSatelliteResult so that a
            // refused id throws before the satellite is stored.
            satId.getSatId();
            signalResult.addSatelliteResult(satId, satResult);
        }
        // Signals are keyed by their position counted from 1, not by signalId: the element at
        // index 0 gets key 1. signalResult is rebuilt on the next pass, so it can be moved from
        // here.
        system.addSignalResult(j + 1, std::move(signalResult));
    }
    system.set_gnss_system(static_cast<gpstk::SatID::SatelliteSystem>(satelliteSystemOf(gnss.gnssId)));
    return system;
}

// A template because the set and neighbour types of both cell methods offer the same five setters
// without a shared base being needed. The unsigned record values become int, so a value above
// INT_MAX would turn negative.
template <class Cell>
void setCellIdentity(Cell& target, unsigned physCellId, unsigned mnc, unsigned mcc, unsigned earfcn,
                     unsigned cellIdentity)
{
    target.setPhyCellId(static_cast<int>(physCellId));
    target.setMnc(static_cast<int>(mnc));
    target.setMcc(static_cast<int>(mcc));
    target.setEarfcn(static_cast<int>(earfcn));
    target.setCellIdentity(static_cast<int>(cellIdentity));
}

// Neighbours are gathered first, then the set's own identity fields are filled from the outer
// element, through the same helper.
QVZURODirizoz::PerOtdoaSystemResult otdoaResult(const _MEAS_OTDOA_ELEMENT& o)
{
    QVZURODirizoz::PerOtdoaSystemResult set;
    for (int n = 0; n < o.numNeighbors; ++n) {
        const _MEAS_OTDOA_NEIGHCELL& c = o.meas_neighcell[n];
        QVZURODirizoz::PerOtdoaNeighborResult neighbour;
        setCellIdentity(neighbour, c.physCellId, c.mnc, c.mcc, c.earfcn, c.cellidentity);
        neighbour.setErrorResolution(c.errorResolution);
        neighbour.setErrorValue(c.errorValue);
        neighbour.setRstd(c.rstd);
        // Neighbour keys count from 1 in record order, as the signal and system keys do.
        set.addNeighborResult(n + 1, neighbour);
    }
    setCellIdentity(set, o.physCellId, o.mnc, o.mcc, o.earfcn, o.cellidentity);
    return set;
}

// Same shape as otdoaResult, with rsrq, rsrp and the time difference passed on unscaled.
QVZURODirizoz::PerEcidSystemResult ecidResult(const _MEAS_ECID_ELEMENT& e)
{
    QVZURODirizoz::PerEcidSystemResult set;
    for (int n = 0; n < e.numNeighbors; ++n) {
        const _MEAS_ECID_NEIGHCELL& c = e.meas_neighcell[n];
        QVZURODirizoz::PerEcidNeighborResult neighbour;
        setCellIdentity(neighbour, c.physCellId, c.mnc, c.mcc, c.earfcn, c.cellidentity);
        neighbour.setRsrq(c.rsrq);
        neighbour.setRsrp(c.rsrp);
        neighbour.setUeRxTxTimeDiff(c.uerxtxtimediff);
        set.addNeighborResult(n + 1, neighbour);
    }
    setCellIdentity(set, e.physCellId, e.mnc, e.mcc, e.earfcn, e.cellidentity);
    return set;
}

}  // namespace

// Adds to results and does not empty it first. If an element is refused part way, the systems
// added before it stay in results, so a caller that catches the exception holds a partly filled
// object. The time system argument is unnamed and has no effect.
void Wrapper::FillHandlerResults(QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                                 TIMESYSTEM)
{
    try {
        // The counts were checked against the record's capacities before.
        for (int i = 0; i < measurements->numGnss; ++i)
            results.addGnssResult(i + 1, systemResult(measurements->meas_gnss_element[i]));
        // The cell elements are read only when their presence flag is set, so their content does
        // not matter otherwise.
        if (measurements->otdoaPresent)
            results.addOtdoaResult(otdoaResult(measurements->meas_otdoa_element));
        if (measurements->ecidPresent)
            results.addEcidResult(ecidResult(measurements->meas_ecid_element));
    } catch (const std::exception& e) {
        // The failure is written to the log and the console, then rethrown unchanged, so the
        // caller still sees the original exception type.
        m_normalLogFile << "[Wrapper::FillHandlerResults] Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        m_normalLogFile << "[Wrapper::FillHandlerResults] Unknown Exception caught!" << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Unknown Exception caught!" << std::endl;
        throw;
    }
}

}  // namespace WrapperDll
