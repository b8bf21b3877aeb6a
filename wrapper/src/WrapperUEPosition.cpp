// UE position computation from the caller's measurement record: stamp placement, the
// handler's fix, the optional iterative search of the observation time, and the dump of
// the record to the debug log.

#include <Wrapper.hpp>

#include "MeasurementRecord.hpp"
#include "ObservationTimeSearch.hpp"

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>
#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>
#include <QVZURODirizoz/SolutionAlgorithm.hpp>

#include <charconv>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

// Computes a UE position from one measurement record and leaves a readable dump of that record in
// the debug log. Both entry points check the record, dump it, build the reference time and set the
// stamp in that order, then pass one results object to computeUEPosition, which runs either a
// single fix or a search over the observation time. That object is the state the steps share: the
// search moves its time, and each fix refills it from the record. Failures travel as exceptions
// that are logged and rethrown, and both logs are flushed at the end.
constexpr int kSearchWindowMs = 4800;

// The log lines of a UE position computation end with '\n'; both logs are flushed once when
// it ends, whichever way: the handler's flushes at the end of each fix wait for it.
template <class Body>
void guardedUEPosition(LogFile& normalLog, LogFile& debugLog, const char* tag, Body&& body)
{
    // The flush sits in a destructor so that it also runs when a rethrown exception leaves the
    // function.
    struct FlushLogs {
        LogFile& normal;
        LogFile& debug;
        ~FlushLogs()
        {
            normal.flush();
            debug.flush();
        }
    } flushLogs{normalLog, debugLog};
    // Declared after flushLogs and so destroyed before it: the hold is over by the time the two
    // closing flushes run.
    const QVZURODirizoz::CLogger::FlushHold handlerFlushes;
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

// Whether whole numbers written to the stream come out as std::to_chars writes them: decimal,
// no forced sign, no pending width.
bool writesPlainDecimals(const std::ostream& stream)
{
    // A stream with none of the base bits set also prints whole numbers in decimal, so 0 counts as
    // decimal below.
    const std::ios_base::fmtflags base = stream.flags() & std::ios_base::basefield;
    // ostream::write ignores showpos and width. With either in force, the buffered text would
    // differ from what operator<< prints.
    return (base == std::ios_base::dec || base == std::ios_base::fmtflags(0)) &&
           (stream.flags() & std::ios_base::showpos) == 0 && stream.width() == 0;
}

// Lines of a label and a whole number each, collected in a buffer that goes to the stream
// when it is full and when the lines end.
class NumberLines {
public:
    explicit NumberLines(std::ostream& stream) : m_stream(stream) {}
    NumberLines(const NumberLines&) = delete;
    NumberLines& operator=(const NumberLines&) = delete;
    // Pending text may reach the stream only here, so the object has to go out of scope before
    // anything else is written to the same stream, or the lines come out of order.
    ~NumberLines() { flush(); }

    // Makes room for label, digits and line end together before it copies anything, so a flush
    // never splits a line.
    template <class Number>
    void add(const char* label, Number value)
    {
        const std::size_t n = std::strlen(label);
        // Example: the 12 characters of "---Sat C/N: " need 12 + 24 = 36 free bytes, so the buffer
        // is written out first once m_size is above 4060. The copy below relies on labels of at
        // most 4096 - 24 = 4072 characters.
        if (sizeof m_text - m_size < n + kNumberRoom)
            flush();
        std::memcpy(m_text + m_size, label, n);
        // The error code is not looked at because the room was made above: a 64-bit number such as
        // -9223372036854775808 takes 20 characters, and the line end one more.
        char* end = std::to_chars(m_text + m_size + n, m_text + sizeof m_text, value).ptr;
        *end++ = '\n';
        m_size = static_cast<std::size_t>(end - m_text);
    }
    void flush()
    {
        if (m_size > 0)
            m_stream.write(m_text, static_cast<std::streamsize>(m_size));
        m_size = 0;
    }

private:
    static constexpr std::size_t kNumberRoom = 24;  // a number of at most 20 digits and the line end

    std::ostream& m_stream;
    char m_text[4096];  // labels are far shorter
    std::size_t m_size = 0;
};

// The GNSS part of a measurement record as lines of a label and a whole number each, in
// the order of the dump; the first line, the count of systems, under the label given.
template <class Line>
void forEachGnssLine(const _MEASUREMENTS& m, const char* countLabel, Line&& line)
{
    // The callable receives values in the fields' own types, so it has to accept several. One
    // system with one signal and two satellites gives 1 + 3 + 2 + 2 * 6 = 18 lines.
    line(countLabel, m.numGnss);
    // The nested counts come straight from the record and bound the array reads, so each must fit
    // its array. A count of zero gives no lines at that level.
    for (int i = 0; i < m.numGnss; ++i) {
        const _MEAS_GNSS_ELEMENT& gnss = m.meas_gnss_element[i];
        line("-GNSS #", i);
        line("-GNSS ID: ", gnss.gnssId);
        line("-Number of Signals: ", gnss.numSigs);
        for (int j = 0; j < gnss.numSigs; ++j) {
            const _MEAS_SIGNAL_ELEMENT& signal = gnss.meas_signal_element[j];
            line("--SIGNAL ID: ", signal.signalId);
            line("--Number of Satellites: ", signal.numSats);
            for (int k = 0; k < signal.numSats; ++k) {
                const _MEAS_SAT_ELEMENT& sat = signal.meas_sat_element[k];
                line("---Sat ID: ", sat.satId);
                line("---Sat C/N: ", sat.cno);
                line("---Sat Doppler: ", sat.doppler);
                line("---Sat codePhase: ", sat.codePhase);
                line("---Sat RMS_Error: ", sat.rmsError);
                line("---Sat multipathIndicator: ", sat.multipathIndicator);
            }
        }
    }
}

}  // namespace

// Stamps the results with a time of day in the time system the caller names; the same system later
// goes to FillHandlerResults.
void Wrapper::ComputeUEPosition_tod22b(unsigned id, _POSITION* result, const _POSITION* reference, std::uint64_t refMjd,
                                       std::uint64_t refMsOfDay, std::uint64_t tod22b, TIMESYSTEM timeSystem,
                                       const _MEASUREMENTS* measurements)
{
    guardedUEPosition(m_normalLogFile, m_debugLogFile, "[Wrapper::ComputeUEPosition_tod22b]", [&]() {
        // Goes first because the dump dereferences the pointer and loops by the record's counts.
        checkMeasurements(measurements);
        printMeasurements(measurements);
        m_debugLogFile << "tod22b: " << tod22b << '\n';
        QVZURODirizoz::AGNSSMeasuredResults results;
        const gpstk::CommonTime referenceTime = storeRefTime(refMjd, refMsOfDay, timeSystem);
        results.setTOD_22b(static_cast<double>(tod22b), referenceTime);
        computeUEPosition(id, result, reference, results, measurements, timeSystem);
    });
}

// The counterpart for a time of week. The time system is fixed to TS_GPS, both for the reference
// time and for filling the results.
void Wrapper::ComputeUEPosition_tow24b(unsigned id, _POSITION* result, const _POSITION* reference, std::uint64_t refMjd,
                                       std::uint64_t refMsOfDay, std::uint64_t tow24b,
                                       const _MEASUREMENTS* measurements)
{
    guardedUEPosition(m_normalLogFile, m_debugLogFile, "[Wrapper::ComputeUEPosition_tow24b]", [&]() {
        checkMeasurements(measurements);
        printMeasurements(measurements);
        m_debugLogFile << "p_ref_mjd: " << refMjd << '\n';
        m_debugLogFile << "p_ref_msod: " << refMsOfDay << '\n';
        m_debugLogFile << "tow24b: " << tow24b << '\n';
        std::cout << "p_numGnss: " << measurements->numGnss << '\n';
        QVZURODirizoz::AGNSSMeasuredResults results;
        const gpstk::CommonTime referenceTime = storeRefTime(refMjd, refMsOfDay, TS_GPS);
        results.setTOW_24b(static_cast<double>(tow24b), referenceTime);
        computeUEPosition(id, result, reference, results, measurements, TS_GPS);
    });
}

// Turns a false from either strategy into an exception, so a normal return from an entry point
// means that a fix was found.
void Wrapper::computeUEPosition(unsigned id, _POSITION* result, const _POSITION* reference,
                                QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                                TIMESYSTEM timeSystem)
{
    // Without this step a missing handler would only make ComputeUEPosition_common return false,
    // and the caller would read that no valid fix was found.
    requireReadyHandler(id, false, "[Wrapper::ComputeUEPosition_common]");
    const bool found = m_iterativeFix
                           ? ComputeUEPosition_common_iterative(id, result, reference, results, measurements,
                                                                timeSystem, kSearchWindowMs)
                           : ComputeUEPosition_common(id, result, reference, results, measurements, timeSystem);
    if (!found)
        throw std::runtime_error("[Wrapper::ComputeUEPosition_common] the handler found no valid position fix");
}

// Computes one fix at the time held in results. It writes *result only for a valid fix; with no
// handler or no valid fix it returns false and leaves *result alone. An exception is logged here
// and again by guardedUEPosition, since both rethrow.
bool Wrapper::ComputeUEPosition_common(unsigned id, _POSITION* result, const _POSITION* reference,
                                       QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                                       TIMESYSTEM timeSystem)
{
    try {
        bool valid = false;
        if (QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, false)) {
            m_debugLogFile << "[Wrapper::ComputeUEPosition_common] TOD: " << results.getTOD() << '\n';
            FillHandlerResults(results, measurements, timeSystem);
            const QVZURODirizoz::Position fix = handler->computePositionFix(
                results, QVZURODirizoz::SolutionAlgorithm::WLS, transformToPositionClass(reference));
            if (fix.isValid()) {
                transformToPOSITIONStruct(fix, result);
                valid = true;
            }
        }
        m_debugLogFile << "[Wrapper::ComputeUEPosition_common] done." << '\n';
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

// Runs a full ComputeUEPosition_common for each time the search tries, then repeats the fix at the
// time it kept. After a success, results is left at that time.
bool Wrapper::ComputeUEPosition_common_iterative(unsigned id, _POSITION* result, const _POSITION* reference,
                                                 QVZURODirizoz::AGNSSMeasuredResults& results,
                                                 const _MEASUREMENTS* measurements, TIMESYSTEM timeSystem, int window)
{
    gpstk::CommonTime kept;
    const bool found = searchObservationTime(
        results.getObsTime(), window,
        [&](const gpstk::CommonTime& t, _POSITION& fix) {
            // The trials share one results object, so each has to set its own time before the fix,
            // and the time of the last trial stays behind in it.
            results.setObsTime(t);
            return ComputeUEPosition_common(id, &fix, reference, results, measurements, timeSystem);
        },
        *result, kept);
    if (!found)
        return false;
    // The search's last evaluation may be a later, worse or failed one; the fix returned, its
    // uncertainty and the last-fix satellite table must all describe the kept time.
    results.setObsTime(kept);
    // The repeat writes to a record of its own: should it find no valid fix, *result keeps the one
    // from the search and the method still returns true.
    _POSITION again{};
    if (ComputeUEPosition_common(id, &again, reference, results, measurements, timeSystem))
        *result = again;
    return true;
}

namespace {

// The identity lines that an OTDOA or E-CID cell and each of its neighbours log alike.
template <class Cell>
void logCellIdentity(std::ostream& log, const std::string& prefix, const Cell& c)
{
    // The prefix brings its own punctuation, up to the "->" or "]." before the field name.
    log << prefix << "cellidentity: " << c.cellidentity << '\n';
    log << prefix << "earfcn: " << c.earfcn << '\n';
    log << prefix << "mcc: " << c.mcc << '\n';
    log << prefix << "mnc: " << c.mnc << '\n';
    log << prefix << "physCellId: " << c.physCellId << '\n';
}

}  // namespace

void Wrapper::printMeasurements(const _MEASUREMENTS* m)
{
    std::ostream& log = m_debugLogFile;
    // Both branches give the same text. The buffered one is taken only when the stream's settings
    // would leave the numbers plain.
    if (writesPlainDecimals(log)) {
        // The same lines, collected for few writes; the head goes with the first.
        NumberLines lines(log);
        // The buffer lives in this block alone, so its destructor writes the rest before any OTDOA
        // text goes to the same log.
        forEachGnssLine(*m, "MEASUREMENTS:\nNumber of GNSS Systems: ", [&](const char* label, auto value) {
            lines.add(label, value);
        });
    } else {
        log << "MEASUREMENTS:" << '\n';
        forEachGnssLine(
            *m, "Number of GNSS Systems: ", [&](const char* label, auto value) { log << label << value << '\n'; });
    }
    // OTDOA and E-CID have flags of their own, so a record can log both, one or neither.
    if (m->otdoaPresent) {
        const _MEAS_OTDOA_ELEMENT& o = m->meas_otdoa_element;
        const char* head = "-p_meas->meas_otdoa_element->";
        log << "-OTDOA Measurements present" << '\n';
        logCellIdentity(log, head, o);
        log << head << "systemFrameNumber: " << o.systemFrameNumber << '\n';
        log << head << "errorNumSamples: " << o.errorNumSamples << '\n';
        log << head << "errorResolution: " << o.errorResolution << '\n';
        log << head << "errorValue: " << o.errorValue << '\n';
        log << "-Number of neighbors: " << o.numNeighbors << '\n';
        for (int n = 0; n < o.numNeighbors; ++n) {
            const _MEAS_OTDOA_NEIGHCELL& c = o.meas_neighcell[n];
            // The bracket stays open because each use adds "]." itself: for n = 0 a line starts
            // with "--p_meas->meas_otdoa_element->meas_neighcell[0].cellidentity: ".
            const std::string cell = "--p_meas->meas_otdoa_element->meas_neighcell[" + std::to_string(n);
            log << "-Neighbor: " << n << '\n';
            logCellIdentity(log, cell + "].", c);
            log << cell << "].errorNumSamples: " << c.errorNumSamples << '\n';
            log << cell << "].errorResolution: " << c.errorResolution << '\n';
            log << cell << "].errorValue: " << c.errorValue << '\n';
            log << cell << "].rstd: " << c.rstd << '\n';
        }
    }
    if (m->ecidPresent) {
        const _MEAS_ECID_ELEMENT& e = m->meas_ecid_element;
        const char* head = "-p_meas->meas_ecid_element->";
        log << "-ECID Measurements present" << '\n';
        logCellIdentity(log, head, e);
        log << head << "systemFrameNumber: " << e.systemFrameNumber << '\n';
        log << head << "rsrp: " << e.rsrp << '\n';
        log << head << "rsrq: " << e.rsrq << '\n';
        log << head << "uerxtxtimediff: " << e.uerxtxtimediff << '\n';
        log << "-Number of neighbors: " << e.numNeighbors << '\n';
        for (int n = 0; n < e.numNeighbors; ++n) {
            const _MEAS_ECID_NEIGHCELL& c = e.meas_neighcell[n];
            const std::string cell = "--p_meas->meas_ecid_element->meas_neighcell[" + std::to_string(n);
            log << "-Neighbor: " << n << '\n';
            logCellIdentity(log, cell + "].", c);
            log << cell << "].rsrp: " << c.rsrp << '\n';
            log << cell << "].rsrq: " << c.rsrq << '\n';
            log << cell << "].uerxtxtimediff: " << c.uerxtxtimediff << '\n';
        }
    }
}

}  // namespace WrapperDll
