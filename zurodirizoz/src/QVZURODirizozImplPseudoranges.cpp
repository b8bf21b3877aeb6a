// Code phases to pseudo-ranges: predicted ranges, signed-median offset, millisecond
// ambiguity, and the kick-out of satellites that disagree with the predicted assistance.

#include "QVZURODirizozImpl.hpp"

#include "LastFixSatelliteTable.hpp"
#include "LogLine.hpp"
#include "ProcessParameters.hpp"
#include "RmsErrorText.hpp"

#include <gpstk/CorrectedEphemerisRange.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GNSSconstants.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/TimeString.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace QVZURODirizoz {

namespace {

// Largest code-phase distance that still keeps a satellite, in milliseconds of signal travel:
// 0.025 ms times the speed of light is about 7495 m.
constexpr double kKickOutThresholdMs = 0.025;
// Rounding left in a computed code-phase distance: a distance that equals the threshold
// up to this much counts as equal (far below the 2^-21 ms resolution of a report).
constexpr double kDistanceRoundingMs = 1e-9;
// Removals tolerated without a warning; with 2, the third removal is the first to trigger it.
constexpr int kKickOutWarningCount = 2;
// Used by rethrowLogged, so a failed satellite can be matched to its full GPS week and time of
// week.
const char* const kTimeFormat = "%02Y-%02m-%02d %02H:%02M:%02S GPS wk %F, TOW %g";

// Writes a satellite state as five debug lines: title, position, velocity, clock bias plus
// relativity correction, and clock drift. Both paths below must yield the same text, so a change
// to one has to be repeated in the other.
void logState(const char* title, const gpstk::Xvt& state)
{
    CLogger* logger = CLogger::getInstance();
    // Leaves before any number is formatted, since this runs twice for a satellite in
    // computePredictedRange.
    if (!logger->debugWanted())
        return;
    std::string_view stamp;
    std::ostream& first = logger->getDebugUnstamped(stamp);
    if (writesPlainNumbers(first)) {
        // The text of the stream's own path below, in one write: the record's lines share
        // the stamp of its first line.
        const gpstk::Triple& p = state.getPos();
        const gpstk::Triple& v = state.getVel();
        // LogLine puts the stamp before the title itself; the four lines after it have to insert
        // it by hand.
        LogLine(first, stamp, 2) << title << '\n'
                                 << stamp << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")\n"
                                 << stamp << "(" << v[0] << ", " << v[1] << ", " << v[2] << ") m/s\n"
                                 << stamp << state.getClockBias() + state.getRelativityCorr() << " s\n"
                                 << stamp << state.getClockDrift() << " s/s\n";
        return;
    }
    writeStamp(first, stamp);
    // Precision stays set on a stream after use, so the old value is kept here and put back after
    // the last line.
    const auto precision = first.precision(2);
    first << title << '\n';
    logger->getDebugOfSameMoment() << state.getPos() << '\n';
    logger->getDebugOfSameMoment() << state.getVel() << " m/s" << '\n';
    logger->getDebugOfSameMoment() << state.getClockBias() + state.getRelativityCorr() << " s" << '\n';
    logger->getDebugOfSameMoment() << state.getClockDrift() << " s/s" << '\n';
    first.precision(precision);
}

// Logs the satellite and time of a failure, then lets the same exception travel on. Call it from
// inside a catch block only: the bare throw needs an exception in flight, and without one the
// program terminates. Being noreturn, it lets the catch blocks of value-returning methods end
// without a return.
[[noreturn]] void rethrowLogged(const gpstk::SatID& satellite, const gpstk::CommonTime& time)
{
    std::ostream& normal = CLogger::getInstance()->getNormal();
    normal << "ERROR: Cannot calculate satellite position for satellite " << satellite << ", time "
           << gpstk::printTime(time, kTimeFormat);
    try {
        // Throwing again inside a local try is how the type is found out: callers catch everything
        // with an ellipsis, and the handlers below sort out whether a what() text is available.
        // Their own bare throw passes on the original exception object, not a copy.
        throw;
    } catch (const gpstk::Exception& e) {
        normal << ": Caught gpstk::Exception. Details: " << e.what() << std::endl;
        throw;
    } catch (...) {
        normal << ": Caught unknown exception." << std::endl;
        throw;
    }
}

// Every satellite result of the report in place, in key order: systems 1, 2, ..., in each
// its signals 1, 2, ...; a missing key fails as the copying getters fail.
template <class Visit>
void forEachSatelliteResult(const AGNSSMeasuredResults& measurements, Visit&& visit)
{
    const AGNSSMeasuredResults::GnssMap& gnss = measurements.getAllResults();
    // The map size serves as the highest key, so keys must run from 1 without gaps. With keys 1
    // and 3 the size is 2, the lookup of 2 finds nothing, and the walk ends in the getter's
    // exception instead of skipping to 3.
    const int systems = static_cast<int>(gnss.size());
    for (int g = 1; g <= systems; ++g) {
        const auto foundSystem = gnss.find(g);
        if (foundSystem == gnss.end())
            measurements.getGnssResult(g);  // throws
        const PerGNSSSystemResult& system = foundSystem->second;
        const PerGNSSSystemResult::SignalMap& signalResults = system.getAllResults();
        const int signals = static_cast<int>(signalResults.size());
        for (int s = 1; s <= signals; ++s) {
            const auto foundSignal = signalResults.find(s);
            if (foundSignal == signalResults.end())
                system.getSignalResult(s);  // throws
            const PerGNSSSignalResult& signal = foundSignal->second;
            // The visitor receives references into the report itself, which findSatelliteResult
            // relies on to return a pointer that outlives the walk.
            for (const auto& [satId, stored] : signal.getAllResults())
                visit(system, signal, satId, stored);
        }
    }
}

}  // namespace

// Flattens the system, signal and satellite levels into one entry per satellite, together with the
// signal it came from. Five values are copied into a fresh result; anything else a stored result
// may hold is not carried over.
QVZURODirizozImpl::SatelliteObservationMap QVZURODirizozImpl::collectSatelliteResults(
    const AGNSSMeasuredResults& measurements) const
{
    SatelliteObservationMap observations;
    forEachSatelliteResult(measurements, [&](const PerGNSSSystemResult& system, const PerGNSSSignalResult& signal,
                                             const auto& satId, const PerGNSSSatelliteResult& stored) {
        PerGNSSSatelliteResult result;
        result.setC_N(stored.getC_N());
        result.setDoppler(stored.getDoppler());
        result.setPhaseMs(stored.getPhaseMs());
        result.setRMSError(stored.getRMSError());
        result.setMPError(stored.getMPError());
        // The satellite number alone is not unique across systems, so the key pairs it with the
        // system.
        const gpstk::SatID key(static_cast<int>(satId.getSatId()), system.get_gnss_system());
        // Assignment overwrites: a satellite reported on signals 1 and 2 ends up with the values
        // of signal 2, because signals are visited in rising order.
        observations[key] = SatelliteObservation{signal.SignalId(), result};
    });
    return observations;
}

// Returns a pointer into the given report, or null when the satellite is not in it; the pointer is
// good only as long as the report lives and is not changed.
const PerGNSSSatelliteResult* QVZURODirizozImpl::findSatelliteResult(const AGNSSMeasuredResults& measurements,
                                                                     const gpstk::SatID& satellite)
{
    const PerGNSSSatelliteResult* found = nullptr;
    forEachSatelliteResult(measurements, [&](const PerGNSSSystemResult& system, const PerGNSSSignalResult&,
                                             const auto& satId, const PerGNSSSatelliteResult& stored) {
        // The walk goes on after a match, so the last signal wins. That agrees with the
        // overwriting in collectSatelliteResults, and stopping at the first match would make the
        // two disagree for satellites with several signals.
        if (system.get_gnss_system() == satellite.system && static_cast<int>(satId.getSatId()) == satellite.id)
            found = &stored;
    });
    return found;
}

// Works in passes over one set of observations: predict a range for each, shift the measured
// phases by the common offset, drop outliers if enabled, then build pseudo-ranges and weights. The
// entries of observations, predicted and compensated belong together by position, so whatever
// removes or reorders one must do the same to the others. The unnamed bool has no effect.
void QVZURODirizozImpl::convertMeasuredResults2satTypeValueMap(
    const AGNSSMeasuredResults& measurements, gpstk::satTypeValueMap& observationsOut, gpstk::CommonTime time,
    gpstk::Position position, const gpstk::XvtStore<gpstk::SatID>* ephemeris, bool,
    std::vector<gpstk::SatID>* satellites, std::vector<bool>* flags, std::vector<double>* weights) const
{
    CLogger* logger = CLogger::getInstance();
    try {
        // Cleared before anything can fail, so an exception while predicting leaves the caller
        // with an empty result rather than the previous one.
        observationsOut.clear();
        if (satellites != nullptr)
            satellites->clear();
        if (flags != nullptr)
            flags->clear();

        SatelliteObservationMap observations = collectSatelliteResults(measurements);
        if (logger->debugWanted()) {
            std::ostream& line = logger->getDebug();
            const auto precision = line.precision(2);
            line << "Doing evaluation based on this Time and Position:"
                 << gpstk::printTime(time, "%02Y-%02m-%02d %02H:%02M:%02S") << ", " << position
                 << ": Starting conversion." << '\n';
            line.precision(precision);
        }

        LastFixSatelliteTable& table = LastFixSatelliteTable::instance();
        std::vector<double> predicted;
        std::vector<double> measured;
        predicted.reserve(observations.size());
        measured.reserve(observations.size());
        const gpstk::Position receiver = position.asECEF();  // once for every satellite
        for (const auto& [satellite, observation] : observations) {
            // Has to come before computePredictedRange, which fills the remaining columns of this
            // same row and then advances count. Afterwards the signal would land in the next
            // satellite's row.
            if (table.count < LastFixSatelliteTable::ROWS)
                table.signal[table.count] = observation.signalId;
            predicted.push_back(computePredictedRange(satellite, time, receiver, ephemeris));
            measured.push_back(observation.result.getPhaseMs());
        }

        // The offset comes from all satellites, including those the kick-out may drop afterwards;
        // it is not computed again for the remaining ones.
        std::vector<double> compensated = compensateMedianOffset(predicted, measured);
        {
            // Nothing is computed after the threshold's line while the kick-out is off: the
            // lines that say so share its stamp.
            static constexpr std::string_view kNotEnabled = "Kick-out not enabled, not comparing measured results.\n";
            // One "not enabled" line is written per satellite, or none at all when the kick-out is
            // on.
            const std::size_t notEnabled = s_satelliteKickOut ? 0 : observations.size();
            std::string_view stamp;
            std::ostream& line = logger->getDebugUnstamped(stamp);
            if (writesPlainNumbers(line)) {
                LogLine record(line, stamp, line.precision());
                record << "Difference Threshold: " << kKickOutThresholdMs << '\n';
                for (std::size_t k = 0; k < notEnabled; ++k)
                    record << stamp << kNotEnabled;
            } else {
                writeStamp(line, stamp);
                line << "Difference Threshold: " << kKickOutThresholdMs << '\n';
                for (std::size_t k = 0; k < notEnabled; ++k) {
                    std::ostream& next = logger->getDebugOfSameMoment();
                    if (next.width() == 0)  // nothing to pad: the text as it is
                        writeUnformatted(next, kNotEnabled.data(), kNotEnabled.size());
                    else
                        next << "Kick-out not enabled, not comparing measured results." << '\n';
                }
            }
        }

        std::size_t i = 0;
        int removed = 0;
        // With the kick-out off the condition fails at once and all observations stay.
        for (auto it = observations.begin(); s_satelliteKickOut && it != observations.end();) {
            logger->getDebug() << "Kick-out enabled, comparing measured results against acquisition assistance "
                                  "and removing faulty satellites."
                               << '\n';
            if (!checkAgainstAcquisitionAssistance(time, it->first, compensated[i], kKickOutThresholdMs)) {
                // Erasing moves the next satellite's value down to index i, so i advances only
                // when a satellite is kept. Dropping index 1 of three puts the former index 2 at
                // 1, where the next pass reads it.
                compensated.erase(compensated.begin() + static_cast<std::ptrdiff_t>(i));
                predicted.erase(predicted.begin() + static_cast<std::ptrdiff_t>(i));
                it = observations.erase(it);
                ++removed;
            } else {
                ++it;
                ++i;
            }
            // Tested on each pass, so once three satellites are gone the warning is repeated for
            // those still to be checked. It does not stop the removal.
            if (removed > kKickOutWarningCount)
                logger->getDebug() << "Warning: Kicking out too many satellites" << '\n';
        }

        std::size_t j = 0;
        for (const auto& [satellite, observation] : observations) {
            const double pr = computePseudorange(compensated[j], predicted[j], satellite, time);
            // The value is filed under C1 whatever signal it was measured on.
            observationsOut(satellite)(gpstk::TypeID::C1) = std::fabs(pr);
            if (satellites != nullptr)
                satellites->push_back(satellite);
            // Satellites, flags and weights each gain one entry here per surviving satellite, in
            // the same order.
            if (flags != nullptr)
                flags->push_back(true);
            const int code = observation.result.getRMSError();
            // Splits the code into its low three bits and the three above them: 29 is binary
            // 011101, giving mantissa 5 and exponent 3. The two parts are for the log; the weight
            // is derived from the whole code by rmsErrorMetres.
            const int mantissa = code & 7;
            const int exponent = (code >> 3) & 7;
            const double sigma = rmsErrorMetres(code);
            // Inverse variance: an error of 2 m weighs 0.25 and one of 10 m weighs 0.01, so
            // precise satellites count for more.
            const double weight = 1.0 / (sigma * sigma);
            if (weights != nullptr)
                weights->push_back(weight);
            // The satellites' weights are one record: they share the stamp of its first line.
            std::string_view stamp;
            // Only the first satellite opens a new moment in the log; later ones reuse it.
            std::ostream& line =
                j == 0 ? logger->getDebugUnstamped(stamp) : logger->getDebugOfSameMomentUnstamped(stamp);
            const auto precision = line.precision(1);
            if (writesPlainNumbers(line)) {
                // The text of the stream's own path below.
                LogLine text(line, stamp, 1);
                text << satellite << " RMS-Error=";
                writeRmsErrorClass(text, code);
                text << "(mant=" << static_cast<long>(mantissa) << ", exp=" << static_cast<long>(exponent)
                     << "), weight=" << weight << "\n\n";
            } else {
                writeStamp(line, stamp);
                line << satellite << " RMS-Error=" << observation.result.getRMSError() << "(mant=" << mantissa
                     << ", exp=" << exponent << "), weight=" << weight << "\n"
                     << '\n';
            }
            line.precision(precision);
            ++j;
        }
    } catch (const gpstk::Exception& e) {
        // Other exception types pass through without this line. The bare throw keeps the original
        // exception for the caller.
        logger->getNormal() << "ERROR: QVZURODirizoz::convertMeasuredResults2satTypeValueMap: Caught gpstk::Exception: "
                            << e.what() << std::endl;
        throw;
    }
}

// Returns the predicted signal travel time in milliseconds, not metres, and as a side effect adds
// a row to the last-fix table. The ephemeris pointer is used without a test, so it must not be
// null.
double QVZURODirizozImpl::computePredictedRange(const gpstk::SatID& satellite, const gpstk::CommonTime& time,
                                                const gpstk::Position& position,
                                                const gpstk::XvtStore<gpstk::SatID>* ephemeris) const
{
    // Stands outside the try block, so a missing reference position is not reported as a satellite
    // position failure.
    if (!m_referencePosition.isValid())
        fail(
            "There is no valid reference position available. Since UE reported code phases are modulo-1ms it is "
            "not possible to calculate pseudoranges.");
    try {
        const gpstk::Xvt state = ephemeris->getXvt(satellite, time);
        logState("Satellite position:", state);
        const gpstk::Position receiver = position.asECEF();
        // Straight distance to where the satellite is at the receive time. It is a first estimate,
        // from which the next call works back to the transmit time.
        const double geometric = gpstk::range(receiver, gpstk::Position(state.getPos()));
        gpstk::CorrectedEphemerisRange corrected(gpstk::CorrectedEphemerisRange::Angles::None);
        const double range =
            corrected.ComputeAtTransmitTime(time, geometric, receiver, satellite, *ephemeris, m_normalLog, nullptr);
        {
            std::string_view stamp;
            std::ostream& line = CLogger::getInstance()->getDebugUnstamped(stamp);
            if (writesPlainNumbers(line)) {
                LogLine(line, stamp, 9, std::chars_format::fixed)
                    << "Final time Reference Position -> Satellite(" << satellite
                    << "): " << range / gpstk::C_MPS * 1000.0 << " ms\n";
            } else {
                writeStamp(line, stamp);
                // std::fixed and the precision would otherwise stick to the stream and change the
                // look of later log lines.
                const auto flags = line.flags();
                const auto precision = line.precision(9);
                line << "Final time Reference Position -> Satellite(" << satellite << "): " << std::fixed
                     << range / gpstk::C_MPS * 1000.0 << " ms" << '\n';
                line.flags(flags);
                line.precision(precision);
            }
        }
        // A range of 21000 km gives about 70.05 ms: 70 whole milliseconds that the receiver cannot
        // report, and a fraction comparable with its code phase.
        const double ms = range * 1000.0 / gpstk::C_MPS;

        gpstk::CommonTime transmit = time;
        // Steps back by whole milliseconds only, so 70.05 ms moves the time by 70 ms.
        transmit.addMilliseconds(-static_cast<long>(std::trunc(ms)));
        const gpstk::Xvt sent = ephemeris->getXvt(satellite, transmit);
        logState("Satellite position at transmit time:", sent);

        LastFixSatelliteTable& table = LastFixSatelliteTable::instance();
        // More observations than rows: the extra satellites stay out of the table.
        if (table.count < LastFixSatelliteTable::ROWS) {
            const int row = table.count;
            table.x[row] = sent.getPos()[0];
            table.y[row] = sent.getPos()[1];
            table.z[row] = sent.getPos()[2];
            table.satNumber[row] = satellite.id;
            table.system[row] = LastFixSatelliteTable::systemCode(satellite.system);
            // Filled later for the satellites that reach the solver; a removed satellite
            // keeps 0 rather than a value of an earlier fix.
            table.pseudoRange[row] = 0.0;
            table.residual[row] = 0.0;
            // Comes last, since count names the row being filled; an exception earlier in the
            // method leaves it unchanged and the row is reused.
            ++table.count;
        }
        return ms;
    } catch (...) {
        rethrowLogged(satellite, time);
    }
}

// Removes the offset common to all measured phases, such as a receiver clock error. Unsigned
// distances give its size by their median and a vote gives its direction. With predicted 70.30 and
// measured 0.10 the difference is 0.20, the vote is positive, the offset becomes -0.20 and the
// compensated phase 0.30, matching the prediction.
std::vector<double> QVZURODirizozImpl::compensateMedianOffset(const std::vector<double>& predicted,
                                                              const std::vector<double>& measured)
{
    const std::size_t n = std::min(predicted.size(), measured.size());
    std::vector<double> compensated;
    // An empty input must leave here, because the median below reads an element.
    if (n == 0)
        return compensated;
    int sum = 0;
    std::vector<double> distances;
    distances.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double fraction = predicted[i] - std::trunc(predicted[i]);
        const double x = fraction - measured[i];
        // Votes on the shorter way round the millisecond. A difference of 0.9 really means -0.1,
        // so it counts as negative, and -0.9 counts as positive.
        if (x > 0.5)
            --sum;
        else if (x < -0.5)
            ++sum;
        else if (x >= 0.0)
            ++sum;
        else
            --sum;
        distances.push_back(codePhaseDistance(x));
    }
    std::sort(distances.begin(), distances.end());
    // The offset is subtracted later, so its sign is opposite to the vote: phases behind the
    // prediction need a negative offset to move forward. A tied vote is treated like a positive
    // one.
    const double sign = sum < 0 ? 1.0 : -1.0;
    // For an even count this is the upper of the two middle values, not their mean: with four
    // distances it takes the third smallest.
    const double offset = sign * distances[n / 2];
    compensated.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double c = measured[i] - offset;
        // Removes whole milliseconds but keeps the sign: 1.10 becomes 0.10, while -0.15 stays and
        // is not turned into 0.85. resolveMillisecondAmbiguity gives the same result for either
        // form.
        c -= std::trunc(c);
        compensated.push_back(c);
    }
    // The compensation's lines are one record: they share the stamp of its first line.
    std::string_view stamp;
    std::ostream& first = CLogger::getInstance()->getDebugUnstamped(stamp);
    if (writesPlainNumbers(first)) {
        LogLine record(first, first.precision());
        for (std::size_t i = 0; i < n; ++i)
            record << stamp << "compensating CodePhase(" << measured[i] << ") for median measured offset:" << offset
                   << '\n';
        return compensated;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::ostream& line = i == 0 ? first : CLogger::getInstance()->getDebugOfSameMomentUnstamped(stamp);
        writeStamp(line, stamp);
        line << "compensating CodePhase(" << measured[i] << ") for median measured offset:" << offset << '\n';
    }
    return compensated;
}

// Distance between two phases on a circle one millisecond long, given their difference x. For x
// between -1 and 1 the result lies between 0 and 0.5: 0.9 gives 0.1, -0.8 gives 0.2 and -0.3 gives
// 0.3.
double QVZURODirizozImpl::codePhaseDistance(double x)
{
    // Adding 1 first makes a difference above -1 non-negative, since trunc rounds toward zero and
    // would leave a negative fraction.
    double y = (x + 1.0) - std::trunc(x + 1.0);
    if (y > 0.5)
        y = 1.0 - y;
    else if (y < -0.5)
        y = 1.0 + y;
    return y - std::trunc(y);
}

// Returns true to keep the satellite and false to have the caller remove it. A compensated phase
// of 0.31 against a predicted 0.30 is 0.01 ms apart, about 2998 m, and stays under a threshold of
// 0.025.
bool QVZURODirizozImpl::checkAgainstAcquisitionAssistance(gpstk::CommonTime time, const gpstk::SatID& satellite,
                                                          double compensated, double threshold) const
{
    const double assisted = getAcquisitionAssistanceCodePhase(time, satellite);
    const double distance = codePhaseDistance(compensated - assisted);
    CLogger::getInstance()->getDebug() << "difference for Sat[" << satellite.id << "] :" << distance
                                       << " in meters: " << distance / 1000.0 * gpstk::C_MPS << '\n';
    if (distance > threshold + kDistanceRoundingMs) {
        CLogger::getInstance()->getNormal() << "Kickin' out Sat[" << satellite.id << "]" << '\n';
        return false;
    }
    return true;
}

// Returns the code phase predicted for the reference position as a fraction of a millisecond, the
// unit of the compensated phases.
double QVZURODirizozImpl::getAcquisitionAssistanceCodePhase(gpstk::CommonTime time, const gpstk::SatID& satellite) const
{
    // The prediction takes the millisecond of the day of the time (not of its week).
    const int msOfDay = static_cast<int>(std::trunc(time.getSecondOfDay() * 1000.0));
    long day = 0;
    long secondOfDay = 0;
    double fraction = 0.0;
    gpstk::TimeSystem system;
    time.get(day, secondOfDay, fraction, system);
    // Turns the day number into a Modified Julian Date. The half day left over is cut off: 2459001
    // gives 59000.5 and then 59000.
    const int mjd = static_cast<int>(std::trunc(static_cast<double>(day) - 2400000.5));

    // Also the value for time systems not named in the chain below.
    TIMESYS timeSystem = TIMESYS_GPS;
    if (system == gpstk::TimeSystem::GLO)
        timeSystem = TIMESYS_GLONASS;
    else if (system == gpstk::TimeSystem::GAL)
        timeSystem = TIMESYS_GALILEO;
    else if (system == gpstk::TimeSystem::BDT)
        timeSystem = TIMESYS_BEIDOU;
    else if (system == gpstk::TimeSystem::UTC)
        timeSystem = TIMESYS_UTC;

    AssistanceDataSet set;
    GNSS gnss = GNSS_GPS;
    bool known = true;
    switch (satellite.system) {
    case gpstk::SatID::systemGPS: gnss = GNSS_GPS; break;
    case gpstk::SatID::systemGlonass: gnss = GNSS_GLONASS; break;
    case gpstk::SatID::systemGalileo: gnss = GNSS_GALILEO; break;
    case gpstk::SatID::systemBeiDou: gnss = GNSS_BEIDOU; break;
    default: known = false;
    }
    // For other systems the set stays as constructed and the values are read from it all the same.
    if (known)
        set = getAssistanceDataReference_dynamic(gnss, static_cast<unsigned int>(satellite.id), mjd, msOfDay,
                                                 timeSystem, m_referencePosition, 3000, 1);
    else
        CLogger::getInstance()->getNormal()
            << "invalid satellite system in function check_normalized_UE_measurements_against_acquisition_assist, "
               "currently only supporting GPS, GLONASS, GALILEO."
            << '\n';

    const AssistanceDataValues values = set.getData(SatID(static_cast<unsigned int>(satellite.id)));
    // A GPS value in chips, or with its unit unknown, is divided by the 1023 chips that the C/A
    // code sends in one millisecond: 511.5 chips give 0.5.
    if (satellite.system == gpstk::SatID::systemGPS &&
        (values.getCodePhaseUnit() == AssistanceDataValues::CODEPHASE_CHIPS ||
         values.getCodePhaseUnit() == AssistanceDataValues::CODEPHASE_UNKNOWN))
        return values.getCodePhaseChips() / 1023.0;
    // Here the value already counts as a fraction of a millisecond and is taken from one whole:
    // 0.25 gives 0.75. A value of 0 gives 1.0, which codePhaseDistance treats the same as 0.
    return 1.0 - values.getCodePhaseChips();
}

// Joins the whole milliseconds of the prediction with the measured fraction and converts to
// metres. Predicted 70.95 and compensated 0.02 give 71.02 ms, about 21291 km. The satellite and
// time serve only the log and error texts.
double QVZURODirizozImpl::computePseudorange(double compensated, double predicted, const gpstk::SatID& satellite,
                                             const gpstk::CommonTime& time) const
{
    const std::int64_t wholeMs = static_cast<std::int64_t>(predicted);
    const double predictedFraction = predicted - static_cast<double>(wholeMs);
    const double ms = resolveMillisecondAmbiguity(wholeMs, compensated, predictedFraction);
    const double pr = ms * gpstk::C_MPS / 1000.0;
    try {
        std::string_view stamp;
        std::ostream& line = CLogger::getInstance()->getDebugUnstamped(stamp);
        if (writesPlainNumbers(line)) {
            LogLine(line, stamp, line.precision())
                << "Computed pseudo range for SV " << satellite << " as " << ms << " ms = " << pr << " m\n";
        } else {
            writeStamp(line, stamp);
            line << "Computed pseudo range for SV " << satellite << " as " << ms << " ms = " << pr << " m" << '\n';
        }
    } catch (...) {
        rethrowLogged(satellite, time);
    }
    return pr;
}

// Picks the whole millisecond that brings the measured fraction closest to the prediction. As long
// as the two fractions differ by less than 1.5, the result is at most half a millisecond from the
// predicted range. The prediction must therefore be better than about 150 km, or a neighbouring
// millisecond is chosen.
double QVZURODirizozImpl::resolveMillisecondAmbiguity(std::int64_t wholeMs, double fraction, double predictedFraction)
{
    const double n = static_cast<double>(wholeMs);
    // The measurement lies just before the millisecond boundary and the prediction just after it:
    // 70 with fractions 0.98 and 0.03 gives 69.98. A difference of exactly 0.5 also goes down.
    if (fraction - predictedFraction >= 0.5)
        return n + fraction - 1.0;
    // The opposite crossing: 70 with fractions 0.02 and 0.95 gives 71.02. A difference of exactly
    // -0.5 is left as it is.
    if (fraction - predictedFraction < -0.5)
        return n + fraction + 1.0;
    return n + fraction;
}

}  // namespace QVZURODirizoz
