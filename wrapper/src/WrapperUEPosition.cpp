// UE position computation from the caller's measurement record: stamp placement, the
// handler's fix, the optional iterative search of the observation time, and the dump of
// the record to the debug log.

#include <Wrapper.hpp>

#include "MeasurementRecord.hpp"
#include "ObservationTimeSearch.hpp"

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>
#include <QVZURODirizoz/SolutionAlgorithm.hpp>

#include <iostream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

constexpr int kSearchWindowMs = 4800;

template <class Body>
void guardedUEPosition(std::ofstream& normalLog, const char* tag, Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        normalLog << tag << " Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        normalLog << tag << " Unknown Exception caught!" << std::endl;
        std::cout << "[Wrapper::GetUEPosition] Unknown Exception caught!" << std::endl;
        throw;
    }
}

} // namespace

void Wrapper::ComputeUEPosition_tod22b(unsigned id, _POSITION* result, const _POSITION* reference,
                                       std::uint64_t refMjd, std::uint64_t refMsOfDay, std::uint64_t tod22b,
                                       TIMESYSTEM timeSystem, const _MEASUREMENTS* measurements)
{
    guardedUEPosition(m_normalLogFile, "[Wrapper::ComputeUEPosition_tod22b]", [&]() {
        checkMeasurements(measurements);
        printMeasurements(measurements);
        m_debugLogFile << "tod22b: " << tod22b << std::endl;
        QVZURODirizoz::AGNSSMeasuredResults results;
        const gpstk::CommonTime referenceTime = storeRefTime(refMjd, refMsOfDay, timeSystem);
        results.setTOD_22b(static_cast<double>(tod22b), referenceTime);
        computeUEPosition(id, result, reference, results, measurements, timeSystem);
    });
}

void Wrapper::ComputeUEPosition_tow24b(unsigned id, _POSITION* result, const _POSITION* reference,
                                       std::uint64_t refMjd, std::uint64_t refMsOfDay, std::uint64_t tow24b,
                                       const _MEASUREMENTS* measurements)
{
    guardedUEPosition(m_normalLogFile, "[Wrapper::ComputeUEPosition_tow24b]", [&]() {
        checkMeasurements(measurements);
        printMeasurements(measurements);
        m_debugLogFile << "p_ref_mjd: " << refMjd << std::endl;
        m_debugLogFile << "p_ref_msod: " << refMsOfDay << std::endl;
        m_debugLogFile << "tow24b: " << tow24b << std::endl;
        std::cout << "p_numGnss: " << measurements->numGnss << std::endl;
        QVZURODirizoz::AGNSSMeasuredResults results;
        const gpstk::CommonTime referenceTime = storeRefTime(refMjd, refMsOfDay, TS_GPS);
        results.setTOW_24b(static_cast<double>(tow24b), referenceTime);
        computeUEPosition(id, result, reference, results, measurements, TS_GPS);
    });
}

void Wrapper::computeUEPosition(unsigned id, _POSITION* result, const _POSITION* reference,
                                QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                                TIMESYSTEM timeSystem)
{
    if (!readyHandler(id, false)) {
        const std::string line = "[Wrapper::ComputeUEPosition_common] ZAZARuriver Not Initialized!";
        m_normalLogFile << line << std::endl;
        throw std::runtime_error(line);
    }
    const bool found = m_iterativeFix ? ComputeUEPosition_common_iterative(id, result, reference, results,
                                                                          measurements, timeSystem, kSearchWindowMs)
                                      : ComputeUEPosition_common(id, result, reference, results, measurements,
                                                                 timeSystem);
    if (!found)
        throw std::runtime_error("[Wrapper::ComputeUEPosition_common] the handler found no valid position fix");
}

bool Wrapper::ComputeUEPosition_common(unsigned id, _POSITION* result, const _POSITION* reference,
                                       QVZURODirizoz::AGNSSMeasuredResults& results,
                                       const _MEASUREMENTS* measurements, TIMESYSTEM timeSystem)
{
    try {
        bool valid = false;
        if (QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, false)) {
            m_debugLogFile << "[Wrapper::ComputeUEPosition_common] TOD: " << results.getTOD() << std::endl;
            FillHandlerResults(results, measurements, timeSystem);
            const QVZURODirizoz::Position fix = handler->computePositionFix(
                results, QVZURODirizoz::SolutionAlgorithm::WLS, transformToPositionClass(reference));
            if (fix.isValid()) {
                transformToPOSITIONStruct(fix, result);
                valid = true;
            }
        }
        m_debugLogFile << "[Wrapper::ComputeUEPosition_common] done." << std::endl;
        return valid;
    } catch (const std::exception& e) {
        m_normalLogFile << "[Wrapper::ComputeUEPosition_common] Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::ComputeUEPosition_common] Exception caught: " << e.what() << std::endl;
        throw;
    } catch (...) {
        m_normalLogFile << "[Wrapper::ComputeUEPosition_common] Unknown Exception caught!" << std::endl;
        std::cout << "[Wrapper::ComputeUEPosition_common] Unknown Exception caught!" << std::endl;
        throw;
    }
}

bool Wrapper::ComputeUEPosition_common_iterative(unsigned id, _POSITION* result, const _POSITION* reference,
                                                 QVZURODirizoz::AGNSSMeasuredResults& results,
                                                 const _MEASUREMENTS* measurements, TIMESYSTEM timeSystem,
                                                 int window)
{
    gpstk::CommonTime kept;
    const bool found = searchObservationTime(
        results.getObsTime(), window,
        [&](const gpstk::CommonTime& t, _POSITION& fix) {
            results.setObsTime(t);
            return ComputeUEPosition_common(id, &fix, reference, results, measurements, timeSystem);
        },
        *result, kept);
    if (!found)
        return false;
    // The search's last evaluation may be a later, worse or failed one; the fix returned, its
    // uncertainty and the last-fix satellite table must all describe the kept time.
    results.setObsTime(kept);
    _POSITION again{};
    if (ComputeUEPosition_common(id, &again, reference, results, measurements, timeSystem))
        *result = again;
    return true;
}

void Wrapper::printMeasurements(const _MEASUREMENTS* m)
{
    std::ostream& log = m_debugLogFile;
    log << "MEASUREMENTS:" << std::endl;
    log << "Number of GNSS Systems: " << m->numGnss << std::endl;
    for (int i = 0; i < m->numGnss; ++i) {
        const _MEAS_GNSS_ELEMENT& gnss = m->meas_gnss_element[i];
        log << "-GNSS #" << i << std::endl;
        log << "-GNSS ID: " << gnss.gnssId << std::endl;
        log << "-Number of Signals: " << gnss.numSigs << std::endl;
        for (int j = 0; j < gnss.numSigs; ++j) {
            const _MEAS_SIGNAL_ELEMENT& signal = gnss.meas_signal_element[j];
            log << "--SIGNAL ID: " << signal.signalId << std::endl;
            log << "--Number of Satellites: " << signal.numSats << std::endl;
            for (int k = 0; k < signal.numSats; ++k) {
                const _MEAS_SAT_ELEMENT& sat = signal.meas_sat_element[k];
                log << "---Sat ID: " << sat.satId << std::endl;
                log << "---Sat C/N: " << sat.cno << std::endl;
                log << "---Sat Doppler: " << sat.doppler << std::endl;
                log << "---Sat codePhase: " << sat.codePhase << std::endl;
                log << "---Sat RMS_Error: " << sat.rmsError << std::endl;
                log << "---Sat multipathIndicator: " << sat.multipathIndicator << std::endl;
            }
        }
    }
    if (m->otdoaPresent) {
        const _MEAS_OTDOA_ELEMENT& o = m->meas_otdoa_element;
        const char* head = "-p_meas->meas_otdoa_element->";
        log << "-OTDOA Measurements present" << std::endl;
        log << head << "cellidentity: " << o.cellidentity << std::endl;
        log << head << "earfcn: " << o.earfcn << std::endl;
        log << head << "mcc: " << o.mcc << std::endl;
        log << head << "mnc: " << o.mnc << std::endl;
        log << head << "physCellId: " << o.physCellId << std::endl;
        log << head << "systemFrameNumber: " << o.systemFrameNumber << std::endl;
        log << head << "errorNumSamples: " << o.errorNumSamples << std::endl;
        log << head << "errorResolution: " << o.errorResolution << std::endl;
        log << head << "errorValue: " << o.errorValue << std::endl;
        log << "-Number of neighbors: " << o.numNeighbors << std::endl;
        for (int n = 0; n < o.numNeighbors; ++n) {
            const _MEAS_OTDOA_NEIGHCELL& c = o.meas_neighcell[n];
            const std::string cell = "--p_meas->meas_otdoa_element->meas_neighcell[" + std::to_string(n);
            log << "-Neighbor: " << n << std::endl;
            log << cell << "].cellidentity: " << c.cellidentity << std::endl;
            log << cell << "].earfcn: " << c.earfcn << std::endl;
            log << cell << "].mcc: " << c.mcc << std::endl;
            log << cell << "].mnc: " << c.mnc << std::endl;
            log << cell << "].physCellId: " << c.physCellId << std::endl;
            log << cell << "].errorNumSamples: " << c.errorNumSamples << std::endl;
            log << cell << "].errorResolution: " << c.errorResolution << std::endl;
            log << cell << "].errorValue: " << c.errorValue << std::endl;
            log << cell << "].rstd: " << c.rstd << std::endl;
        }
    }
    if (m->ecidPresent) {
        const _MEAS_ECID_ELEMENT& e = m->meas_ecid_element;
        const char* head = "-p_meas->meas_ecid_element->";
        log << "-ECID Measurements present" << std::endl;
        log << head << "cellidentity: " << e.cellidentity << std::endl;
        log << head << "earfcn: " << e.earfcn << std::endl;
        log << head << "mcc: " << e.mcc << std::endl;
        log << head << "mnc: " << e.mnc << std::endl;
        log << head << "physCellId: " << e.physCellId << std::endl;
        log << head << "systemFrameNumber: " << e.systemFrameNumber << std::endl;
        log << head << "rsrp: " << e.rsrp << std::endl;
        log << head << "rsrq: " << e.rsrq << std::endl;
        log << head << "uerxtxtimediff: " << e.uerxtxtimediff << std::endl;
        log << "-Number of neighbors: " << e.numNeighbors << std::endl;
        for (int n = 0; n < e.numNeighbors; ++n) {
            const _MEAS_ECID_NEIGHCELL& c = e.meas_neighcell[n];
            const std::string cell = "--p_meas->meas_ecid_element->meas_neighcell[" + std::to_string(n);
            log << "-Neighbor: " << n << std::endl;
            log << cell << "].cellidentity: " << c.cellidentity << std::endl;
            log << cell << "].earfcn: " << c.earfcn << std::endl;
            log << cell << "].mcc: " << c.mcc << std::endl;
            log << cell << "].mnc: " << c.mnc << std::endl;
            log << cell << "].physCellId: " << c.physCellId << std::endl;
            log << cell << "].rsrp: " << c.rsrp << std::endl;
            log << cell << "].rsrq: " << c.rsrq << std::endl;
            log << cell << "].uerxtxtimediff: " << c.uerxtxtimediff << std::endl;
        }
    }
}

} // namespace WrapperDll
