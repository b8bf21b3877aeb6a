// The position fix in stages: the request checks, the reference position, the measurement
// rows, the refusal of too few rows, the modelling, the solver, and the fix with its
// last-fix table rows.

#include "QVZURODirizozImpl.hpp"

#include "HybridResultCode.hpp"
#include "LastFixSatelliteTable.hpp"
#include "LogLine.hpp"
#include "Wgs84Geodesy.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/GNSSconstants.hpp>
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/MemoXvtStore.hpp>
#include <gpstk/PRSolutionOtdoa.hpp>
#include <gpstk/SimpleTropModel.hpp>
#include <gpstk/TimeString.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

namespace QVZURODirizoz {

namespace {

// Turns one set of measured results into a position. The measurements become FixRows, the modeller
// reduces their satellite part to ModelledRanges, the solver makes a SolverRun of both, and
// reportFix converts its Cartesian solution to the returned geodetic Position. chooseReference has
// to run before solve, which takes its starting point from the member stored there. The last-fix
// table is emptied at the start, gets corrected ranges during modelling, and gets residuals and
// receiver clocks in reportFix. A refused or failed fix ends in an exception, not in an invalid
// position.
constexpr double kRmsLimit = 3000000.0;
// Going over this limit or the RMS limit above makes the result suspect (codes 1 and 2), but
// readResultCode still accepts it as a fix.
constexpr double kSlopeLimit = 250.0;
constexpr double kConvergenceLimit = 1e-8;
// Applies through the solver's MaxNIterations. The text for code -1 in readResultCode spells the
// number out, so the two change together.
constexpr int kMaxIterations = 300;
// Handed directly to the hybrid call in solve, which does not take kMaxIterations as its argument.
constexpr int kHybridIterations = 200;
const char* const kStars = "*************************************************************************";
const char* const kWeekFormat = "%02Y-%02m-%02d %02H:%02M:%02S GPS wk %F, TOW %g";
const char* const kDateFormat = "%02Y-%02m-%02d %02H:%02M:%02S";
// Used for the reference and for the fix alike, so that the distance between them compares
// positions on the same ellipsoid.
const gpstk::GPSEllipsoid kEllipsoid;

std::string geodeticText(const gpstk::Position& position)
{
    // The elements come in the order latitude, longitude, height, as in "48.137 degN 11.575 degE
    // 520.000 m". The unit letters are fixed, so a western longitude shows as a negative degE
    // value.
    const gpstk::Position geodetic = position.asGeodetic();
    // The text of the stream below, its three numbers formatted here.
    static constexpr const char* kUnits[] = {" degN ", " degE ", " m"};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        // Large enough for any finite double in fixed notation: at most 309 digits before the
        // point, the point, 3 decimals and a sign make 314 characters.
        char number[512];
        const std::size_t n = logNumberText(geodetic[i], std::chars_format::fixed, 3, number, sizeof number);
        // If one number cannot be formatted this way, the text collected so far is dropped and the
        // stream writes the whole position, so the two ways are never mixed in one result.
        if (n == 0) {
            std::ostringstream os;
            os.imbue(logNumberLocale());  // the classic texts, formatted fast
            os << std::fixed << std::setprecision(3) << geodetic;
            return os.str();
        }
        text.append(number, n).append(kUnits[i]);
    }
    return text;
}

// Reads a RAIM result code into the report; true when the solution is usable.
bool readResultCode(int code, const gpstk::PRSolutionOtdoa& solver, std::ostream& report)
{
    if (code == 0) {
        report << "Perfect RAIM Solution found, used " << solver.Nsvs << " Satellites for Solution.";
        return true;
    }
    // A positive code means that a solution exists but is doubtful. It is returned as usable, and
    // the doubt survives only in the report text.
    if (code > 0) {
        report << "Suspect RAIM Solution found: ";
        if (code == 1)
            report << "Slope (" << solver.MaxSlope << ") too large (limit " << solver.SlopeLimit << ")";
        else if (code == 2)
            report << "RMS residual (" << solver.RMSResidual << ") exceeds limit (" << solver.RMSLimit << ")";
        else
            report << "Unknown reason: " << code;
        return true;
    }
    // Has to be tested before the switch: -3 with a valid solver is an accepted four-satellite
    // fix, so case -3 below is reached only when the solver holds no valid solution.
    if (code == -3 && solver.isValid()) {
        report << "Only 4-sat RAIM Solution found";
        return true;
    }
    report << "PRsolution::RAIMCompute failed: ";
    switch (code) {
    case -4: report << "ephemeris is not found for one or more satellites"; break;
    case -3:
        report << "not enough good data (> 4) to form a (RAIM) solution and there is no valid 4 satellite solution";
        break;
    case -2: report << "singular problem, no solution is possible"; break;
    case -1:
        report << "Algorithm failed to converge after " << solver.NIterations << " iterations (limit "
               << "300"
               << ")";
        break;
    default: report << "Unknown reason: " << code;
    }
    return false;
}

}  // namespace

// A satellite of the report leaves the fix in one of three places, and only there:
//  1. the kick-out (measurementRows, in convertMeasuredResults2satTypeValueMap), when it is
//     switched on: its code phase disagrees with the predicted assistance by more than the
//     threshold;
//  2. the modeller (modelPseudoranges): no valid ephemeris at its transmit time, or an
//     elevation below the minimum (0 degrees);
//  3. RAIM (solve, in RAIMCompute): the solver rejects it; the satellite list then holds
//     only the satellites of the solution.
// A satellite the ephemerides cannot place at all fails the whole fix instead (the
// predicted range of the kick-out stage throws).
Position QVZURODirizozImpl::computePositionFix(const AGNSSMeasuredResults& measurements,
                                               const SolutionAlgorithm& algorithm, const Position& reference) const
{
    // Emptied even before the request is checked, so that a refused request does not leave the
    // rows of the previous fix behind.
    LastFixSatelliteTable::instance().count = 0;
    const bool weighted = checkFixRequest(algorithm);

    CLogger* logger = CLogger::getInstance();
    Position result;
    try {
        const gpstk::CommonTime obsTime = measurements.getObsTime();
        // Written twice; dumps into a null sink are not formatted at all.
        const std::string weekText = logger->debugWanted() ? gpstk::printTime(obsTime, kWeekFormat) : std::string();
        logEvaluationHead(measurements, obsTime, weekText);
        // Needed by the conversion of the measurements and by the modeller. The call also stores
        // the reference in the worker, and solve reads it from there.
        const gpstk::Position referencePos = chooseReference(reference, obsTime);

        // The kick-out, the modeller and the solver ask again for states found before: one
        // memo serves every stage, for this fix only.
        const gpstk::MemoXvtStore ephemeris(*m_rinEphemeris);
        // Publishes the memo through m_fixStates for the length of this block. The assignment in
        // the initializer yields the member itself, so the reference is bound to m_fixStates and
        // not to a copy of the pointer.
        struct FixStates {
            const gpstk::XvtStore<gpstk::SatID>*& states;
            // Runs on an exception too. The guard is declared after the memo and therefore
            // destroyed before it, so the member does not keep pointing to a memo that is gone.
            ~FixStates() { states = nullptr; }
        } fixStates{m_fixStates = &ephemeris};
        const FixRows rows = measurementRows(measurements, obsTime, referencePos, ephemeris);
        refuseTooFewRows(rows);

        // Fixed weather of 25 degrees Celsius, 980 mbar and 50 % humidity. The modeller and the
        // solver share this one object, so both work with the same troposphere.
        gpstk::SimpleTropModel tropModel(25.0, 980.0, 50.0);
        if (logger->debugWanted())
            logger->getDebug() << "Creating ionospheric modeler for " << weekText << '\n';
        // Without satellites the modelling is skipped and the default value has to count as
        // usable, because a fix from OTDOA rows alone still goes on to the solver.
        ModelledRanges ranges;
        if (rows.nSat > 0)
            ranges = modelPseudoranges(ModellingInput{referencePos, obsTime, tropModel, rows.observations, measurements,
                                                      ephemeris, rows.nOtdoa, rows.nEcid});

        // When the ranges are unusable the solver is not run and only the report is set; run.fix
        // keeps its initial value and leads to failFix below.
        SolverRun run;
        if (!ranges.usable()) {
            std::ostringstream text;
            text << " >>>> Invalid data set for doing a position fix. Probably too few satellites ("
                 << ranges.satellites.size() << ") remained after modeling.";
            run.report = text.str();
        } else {
            run = solve(ranges, rows, weighted, obsTime, tropModel, ephemeris);
        }
        const std::string report = ranges.report + run.report;
        // failFix throws, so reportFix is reached only with a solution in run.
        if (!run.fix)
            failFix(run, referencePos, report);
        result = reportFix(run, ranges, measurements, referencePos, reference.isValid(), report);
    } catch (const gpstk::Exception& e) {
        // Only toolkit exceptions are logged here. The std::runtime_error of a refusal or of
        // failFix passes by without a second message, and the rethrow keeps the type of the caught
        // exception.
        logger->getNormal() << "ERROR: QVZURODirizoz::computePositionFix: Caught gpstk::Exception during computation. "
                               "Details: "
                            << e.getText(0) << std::endl;
        throw;
    }

    // The closing banner is one record: its lines share the stamp of its first.
    logger->getDebug() << kStars << '\n';
    logger->getDebugOfSameMoment() << "******************* Pseudo-Range evaluation done ************************"
                                   << '\n';
    logger->getDebugOfSameMoment() << kStars << '\n';
    return result;
}

// Tells whether the satellite weights are to be used: false for ALG and LLS, true for WLS. It runs
// before anything is computed, so an uninitialized worker or an unknown algorithm is refused
// early.
bool QVZURODirizozImpl::checkFixRequest(const SolutionAlgorithm& algorithm) const
{
    if (!m_isInitialized)
        fail(
            "QVZURODirizoz::computePositionFix: QVZURODirizoz::initialize() has not yet been called, failed to read "
            "data files or the data files contained data for less than 4 satellites.");
    if (algorithm == SolutionAlgorithm::ALG || algorithm == SolutionAlgorithm::LLS)
        return false;
    if (algorithm == SolutionAlgorithm::WLS)
        return true;
    std::ostringstream text;
    text << "QVZURODirizoz::computePositionFix: Unknown position solution algorithm " << algorithm;
    // Ends the function by throwing, which is why no return value follows.
    fail(text.str());
}

// Writes the opening of the log record for one fix and changes no state of the fix. weekText is
// empty when debug output is off, so its line is left out then.
void QVZURODirizozImpl::logEvaluationHead(const AGNSSMeasuredResults& measurements, const gpstk::CommonTime& obsTime,
                                          const std::string& weekText) const
{
    CLogger* logger = CLogger::getInstance();
    // Dumps into a null sink are not formatted at all.
    const bool dump = logger->debugWanted();
    // The head is one record: its lines share the stamp of its first.
    logger->getDebug() << kStars << '\n';
    logger->getDebugOfSameMoment() << "******************* EVALUATION of Pseudo-Ranges *************************"
                                   << '\n';
    logger->getDebugOfSameMoment() << kStars << '\n';
    logger->getDebugOfSameMoment() << "GNSS Time=" << m_rinEphemeris->getFinalTime() << '\n';
    logger->getDebugOfSameMoment() << "Res TOW           : " << measurements.getTOD() << '\n';
    if (dump)
        logger->getDebugOfSameMoment() << "Observation time  : " << weekText << '\n';
    logger->getDebugOfSameMoment() << "ObsTime  : " << obsTime << '\n';
}

// A valid reference from the caller replaces the stored one and stays for later fixes; an invalid
// one falls back to what is stored. If fix 1 brings a reference and fix 2 brings none, fix 2
// starts from that same reference, not from the position found by fix 1.
gpstk::Position QVZURODirizozImpl::chooseReference(const Position& reference, const gpstk::CommonTime& obsTime) const
{
    if (reference.isValid())
        m_referencePosition = reference;
    if (!m_referencePosition.isValid())
        fail("QVZURODirizoz::computePositionFix: There is no reference position available.");
    const gpstk::Position referencePos(m_referencePosition.getLatitude(), m_referencePosition.getLongitude(),
                                       m_referencePosition.getAltitude(), gpstk::Position::Geodetic, &kEllipsoid);
    CLogger* logger = CLogger::getInstance();
    // Checked first so that the two time texts are not formatted for a log that nobody receives.
    if (logger->debugWanted()) {
        std::ostream& line = logger->getDebug();
        const auto flags = line.flags();
        const auto precision = line.precision(9);
        line << "Starting iteration at Time " << gpstk::printTime(obsTime, kDateFormat) << ", " << std::fixed << obsTime
             << "\n"
             << '\n';
        // std::fixed and precision 9 would otherwise stay on the logger's stream and change the
        // numbers of later messages.
        line.flags(flags);
        line.precision(precision);
    }
    return referencePos;
}

// Collects the three kinds of measurement with their counts. Later stages decide by these counts,
// so they are taken after the conversion: satellites dropped by the kick-out are no longer in
// nSat.
FixRows QVZURODirizozImpl::measurementRows(const AGNSSMeasuredResults& measurements, const gpstk::CommonTime& obsTime,
                                           const gpstk::Position& referencePos,
                                           const gpstk::XvtStore<gpstk::SatID>& ephemeris) const
{
    CLogger* logger = CLogger::getInstance();
    FixRows rows;
    // Without measured results the conversion is not called, the observation map stays empty and
    // nSat becomes 0.
    if (!measurements.getAllResults().empty())
        convertMeasuredResults2satTypeValueMap(measurements, rows.observations, obsTime, referencePos, &ephemeris,
                                               true);
    rows.otdoa = getOtdoaNeighbors(measurements, rows.sigmas);
    // One less than the number of matrix rows, so a matrix of 4 rows counts as 3 measurements and
    // a single row as none. ECID rows below are counted in full.
    rows.nOtdoa = static_cast<int>(rows.otdoa.rows()) - 1;
    if (rows.nOtdoa > 0)
        logger->getDebug() << "OTDOA measurements present" << '\n';
    rows.ecid = getEcidNeighbors(measurements);
    rows.nEcid = static_cast<int>(rows.ecid.rows());
    rows.nSat = static_cast<int>(rows.observations.size());

    if ((rows.nOtdoa > 0 || rows.nEcid >= 1) && rows.nSat > 0)
        logger->getDebug() << "OTDOA or ECID measurements present and Sat measurements present. Hybrid mode" << '\n';
    // Looks at the observations that are left, so a system whose satellites were all dropped is
    // not announced. The answers serve the log only.
    const auto anyOf = [&rows](gpstk::SatID::SatelliteSystem system) {
        return std::any_of(rows.observations.begin(), rows.observations.end(),
                           [system](const auto& entry) { return entry.first.system == system; });
    };
    if (anyOf(gpstk::SatID::systemGlonass))
        logger->getDebug() << "GLONASS measurements present." << '\n';
    if (anyOf(gpstk::SatID::systemBeiDou))
        logger->getDebug() << "BEIDOU measurements present." << '\n';
    if (anyOf(gpstk::SatID::systemGalileo))
        logger->getDebug() << "GALILEO measurements present." << '\n';
    return rows;
}

// Stops a hopeless fix before any modelling is done. The three tests cover satellites without
// OTDOA, OTDOA without satellites, and the mixture; with neither kind present the first one
// refuses.
void QVZURODirizozImpl::refuseTooFewRows(const FixRows& rows) const
{
    // A refusal leaves no rows of a fix that was never made.
    const auto refuse = [](const std::string& text) {
        LastFixSatelliteTable::instance().count = 0;
        fail(text);
    };
    // ECID rows do not help here: 2 satellites and 1 ECID row are refused.
    if (rows.nOtdoa == 0 && rows.nSat < 3)
        refuse(
            "QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range there "
            "are " +
            std::to_string(rows.nSat) + " pseudo-ranges but for a position fix at least 3 are needed");
    if (rows.nSat == 0 && rows.nOtdoa < 3)
        refuse(
            "QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range there "
            "are " +
            std::to_string(rows.nOtdoa) + " neighbor measurements but for a position fix at least 3 are needed");
    // With at least one row of each kind, only 1 satellite, 1 OTDOA row and no ECID row can fail
    // this; one ECID row more makes 3 and passes.
    if (rows.nSat > 0 && rows.nOtdoa > 0 && rows.nSat + rows.nOtdoa + rows.nEcid < 3)
        refuse(
            "QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range and "
            "neighbors there are " +
            std::to_string(rows.nSat) + ";" + std::to_string(rows.nOtdoa) +
            " pseudo-ranges but for a position fix at least 3 are needed");
}

// Builds the weight matrix and the starting point, picks the RAIM or the hybrid solver, and packs
// the outcome into a SolverRun. It changes ranges: the weights are rewritten here, and RAIM may
// shorten the satellite list that reportFix reads afterwards.
SolverRun QVZURODirizozImpl::solve(ModelledRanges& ranges, const FixRows& rows, bool weighted,
                                   const gpstk::CommonTime& obsTime, gpstk::TropModel& tropModel,
                                   const gpstk::XvtStore<gpstk::SatID>& ephemeris) const
{
    CLogger* logger = CLogger::getInstance();
    // Weights: GNSS (weighted only), OTDOA, then the held height when under-determined.
    std::vector<double>& weights = ranges.weights;
    if (!weighted)
        weights.clear();
    // The weight is the inverse square of the sigma, so a sigma of 10 gives 0.01. The cast makes
    // the product a double, and the second bound keeps the loop inside a sigma list shorter than
    // the row count.
    for (int i = 0; i < rows.nOtdoa && i < static_cast<int>(rows.sigmas.size()); ++i)
        weights.push_back(1.0 / (static_cast<double>(rows.sigmas[i]) * rows.sigmas[i]));
    const int nSats = static_cast<int>(ranges.satellites.size());
    const int nSystems = static_cast<int>(ranges.systems.size());
    // The unknowns are three coordinates and one clock for each system. Four satellites of one
    // system give 4 >= 1 + 3 and are enough; four satellites of two systems give 4 >= 5 and are
    // not. With fewer than two satellites the fix counts as under-determined however many other
    // rows there are, so OTDOA alone is too.
    const bool underdetermined = !(nSats >= 2 && nSats + rows.nOtdoa + rows.nEcid >= nSystems + 3);
    if (nSats > 0 && rows.nOtdoa > 0)
        logger->getDebug() << "OTDOA+GNSS Hybrid Pos Calc" << '\n';
    if (underdetermined)
        weights.push_back(1.0);
    // Only the diagonal is filled, which treats the measurements as uncorrelated. With no weights
    // at all the matrix is 0 by 0.
    gpstk::Matrix<double> invMC(weights.size(), weights.size(), 0.0);
    for (std::size_t i = 0; i < weights.size(); ++i)
        invMC(i, i) = weights[i];
    if (logger->debugWanted()) {
        std::string_view stamp;
        std::ostream& line = logger->getDebugUnstamped(stamp);
        if (writesPlainNumbers(line)) {
            // The text of the stream's own path below, the line and the matrix (of the same
            // stamp) in one write.
            LogLine matrix(line, stamp, 9, std::chars_format::fixed);
            matrix << "InverseCorrMatrix(" << static_cast<long>(invMC.rows()) << "," << static_cast<long>(invMC.cols())
                   << ")\n"
                   << stamp;
            // Separators go before each element but the first, so rows end without a trailing
            // blank and only the last line break is added after the loop.
            for (std::size_t i = 0; i < invMC.rows(); ++i) {
                if (i > 0)
                    matrix << '\n';
                for (std::size_t j = 0; j < invMC.cols(); ++j) {
                    if (j > 0)
                        matrix << ' ';
                    matrix << invMC(i, j);
                }
            }
            matrix << '\n';
        } else {
            writeStamp(line, stamp);
            const auto flags = line.flags();
            const auto precision = line.precision(9);
            line << "InverseCorrMatrix(" << invMC.rows() << "," << invMC.cols() << ")" << '\n';
            logger->getDebugOfSameMoment() << std::fixed << invMC << '\n';
            line.flags(flags);
            line.precision(precision);
        }
    }

    gpstk::PRSolutionOtdoa solver;
    solver.RMSLimit = kRmsLimit;
    solver.SlopeLimit = kSlopeLimit;
    solver.ConvergenceLimit = kConvergenceLimit;
    solver.MaxNIterations = kMaxIterations;
    solver.NSatsReject = -1;
    solver.ResidualCriterion = true;
    // Taken from the stored reference, so chooseReference must have run for this fix. The solver
    // works in Cartesian coordinates, hence the conversion.
    gpstk::Triple llh(m_referencePosition.getLatitude(), m_referencePosition.getLongitude(),
                      m_referencePosition.getAltitude());
    gpstk::Triple xyz;
    gpstk::Position::convertGeodeticToCartesian(llh, xyz, wgs84::kA, wgs84::kE2Toolkit);
    // Holds x, y, z and then one clock for each system, starting at 0; two systems give 5
    // elements. The order matches the solution that reportFix takes apart.
    gpstk::Vector<double> start(static_cast<std::size_t>(nSystems + 3), 0.0);
    start[0] = xyz[0];
    start[1] = xyz[1];
    start[2] = xyz[2];
    solver.APrioriSolution = start;

    SolverRun run;
    int code = 0;
    // RAIM is used only for satellites alone. A single OTDOA or ECID row sends the fix to the
    // hybrid solver, even when there are enough satellites.
    if (!ranges.satellites.empty() && rows.nOtdoa == 0 && rows.nEcid == 0) {
        code = solver.RAIMCompute(obsTime, ranges.satellites, ranges.systems, ranges.pseudoRanges, invMC, &ephemeris,
                                  &tropModel, rows.otdoa, rows.ecid, underdetermined, run.residuals);
    } else {
        // Stays empty for a fix without satellites, since there are no positions to prepare.
        gpstk::Matrix<double> satellitePositions;
        if (!ranges.satellites.empty())
            solver.PreparePRSolutionOtdoa(obsTime, ranges.satellites, ranges.systems, ranges.pseudoRanges, &ephemeris,
                                          satellitePositions);
        gpstk::Vector<double> slopes;
        // Translates the hybrid outcome into the code scheme of RAIM, so that readResultCode can
        // judge both paths.
        code = hybridResultCode(
            solver.SimplePRSolutionOtdoa(obsTime, ranges.satellites, satellitePositions, rows.otdoa, rows.ecid,
                                         underdetermined, invMC, &tropModel, kHybridIterations, kConvergenceLimit,
                                         ranges.systems, start, run.residuals, slopes),
            solver);
    }
    std::ostringstream report;
    run.fix = readResultCode(code, solver, report);
    run.report = report.str();
    run.satellitesUsed = solver.Nsvs;
    // Without a fix, the solution, iteration count and RSS keep their initial values, and failFix
    // logs them as they are.
    if (run.fix) {
        run.solution = solver.Solution;
        run.iterations = solver.NIterations;
        run.rss = solver.RMSResidual;
    }
    return run;
}

// Logs the failure and always leaves by an exception: details go to the debug log, the reason to
// the normal log and into the exception text.
void QVZURODirizozImpl::failFix(const SolverRun& run, const gpstk::Position& referencePos,
                                const std::string& report) const
{
    CLogger* logger = CLogger::getInstance();
    logger->getDebug() << '\n';
    {
        std::ostream& line = logger->getDebug();
        const auto flags = line.flags();
        const auto precision = line.precision();
        line << " >>>> Position Fix FAILED after " << run.iterations << " iterations with RSS of " << std::scientific
             << std::setprecision(6) << run.rss << '\n';
        line.flags(flags);
        line.precision(precision);
    }
    logger->getDebug() << "      - reference position " << geodeticText(referencePos) << '\n';
    logger->getNormal() << '\n';
    logger->getNormal() << " >>>> FAILED Position Solution: " << report << '\n';
    logger->getNormal() << '\n';
    throw std::runtime_error(" >>>> FAILED Position Solution: " + report);
}

// Converts the solution to the returned position and completes the last-fix table. The satellite
// list must be the one solve left behind, because residuals are matched to it by index.
Position QVZURODirizozImpl::reportFix(const SolverRun& run, const ModelledRanges& ranges,
                                      const AGNSSMeasuredResults& measurements, const gpstk::Position& referencePos,
                                      bool referenceGiven, const std::string& report) const
{
    CLogger* logger = CLogger::getInstance();
    LastFixSatelliteTable& table = LastFixSatelliteTable::instance();
    const gpstk::Vector<double>& solution = run.solution;
    const gpstk::Position fix(solution[0], solution[1], solution[2], gpstk::Position::Cartesian, &kEllipsoid);
    // A solution without a clock element is reported with clock 0 instead of being read past its
    // end.
    const double clock1 = solution.size() > 3 ? solution[3] : 0.0;
    // The residuals' lines are one record: they share the stamp of its first line, and on the
    // plain path they are collected for one write.
    std::string_view stamp;
    std::ostream* first = nullptr;
    std::optional<LogLine> record;
    for (std::size_t i = 0; i < run.residuals.size(); ++i) {
        if (i == 0) {
            first = &logger->getDebugUnstamped(stamp);
            // The first line decides for the whole loop whether the lines are collected or
            // streamed. The record takes over the stream's current precision, so both ways show
            // the same number of digits.
            if (writesPlainNumbers(*first))
                record.emplace(*first, first->precision());
            else
                writeStamp(*first, stamp);
        }
        if (record) {
            LogLine& text = *record;
            text << stamp << "Resids[";
            text.width(2) << static_cast<long>(i) << "]: ";
            text.width(14) << run.residuals[i] << '\n';
        } else {
            std::ostream& line = i == 0 ? *first : logger->getDebugOfSameMoment();
            line << "Resids[" << std::setw(2) << i << "]: " << std::setw(14) << run.residuals[i] << '\n';
        }
        // Residual i belongs to satellite i of the solver's list.
        if (static_cast<int>(i) < run.satellitesUsed && i < ranges.satellites.size()) {
            // Residuals beyond the used satellites belong to other rows and are only logged. A
            // negative row means that the table does not hold the satellite.
            const int row = table.rowOf(ranges.satellites[i]);
            if (row >= 0)
                table.residual[row] = run.residuals[i];
        }
    }
    record.reset();  // written before the lines below
    // Straight-line distance in metres, not a distance along the ground, so a difference in height
    // counts too.
    const double distance = gpstk::range(referencePos, fix);
    logger->getDebug() << '\n';
    if (logger->debugWanted()) {
        std::ostream& line = logger->getDebug();
        const auto flags = line.flags();
        const auto precision = line.precision();
        line << " >>>> Position Fix: " << geodeticText(fix) << " after " << run.iterations << " iterations with RSS of "
             << std::scientific << std::setprecision(6) << run.rss << std::fixed << '\n';
        line.flags(flags);
        line.precision(precision);
        logger->getDebug() << "      - reference position " << geodeticText(referencePos) << '\n';
    }
    logger->getDebug() << "      - distance from reference position " << distance << " m" << '\n';
    logger->getDebug() << "      - receiver clock offset (GNSS 1) " << clock1 << " m" << '\n';
    if (measurements.getAllResults().size() > 1) {
        const double clock2 = solution.size() > 4 ? solution[4] : 0.0;
        logger->getDebug() << "      - receiver clock offset (GNSS 2) " << clock2 << " m" << '\n';
        // The clocks are in metres, and dividing by the speed of light gives seconds: a difference
        // of 299.792458 m is 1 microsecond.
        logger->getDebug() << "      - delta GNSS clock (GNSS 1,2) " << std::defaultfloat
                           << (clock1 - clock2) / gpstk::C_MPS << " s" << '\n';
    }
    // Each satellite's row gets the receiver clock of its own system.
    for (const gpstk::SatID& satellite : ranges.satellites) {
        // The place of the system in the list gives the element of its clock: the second system
        // has index 1 and reads element 4. The list must therefore keep the order in which the
        // solver received it.
        const auto at = std::find(ranges.systems.begin(), ranges.systems.end(), satellite.system);
        const std::size_t clockIndex = 3 + static_cast<std::size_t>(at - ranges.systems.begin());
        const int row = table.rowOf(satellite);
        // Added on top of the corrected range stored during modelling, so this may run only once
        // for each fix; a second pass would count the clock twice.
        if (at != ranges.systems.end() && clockIndex < solution.size() && row >= 0)
            table.pseudoRange[row] += solution[clockIndex];
    }

    const gpstk::Position geodetic = fix.asGeodetic();
    // The RSS of the solver travels with the coordinates as the fourth value.
    const Position result(geodetic.getGeodeticLatitude(), geodetic.getLongitude(), geodetic.getAltitude(), run.rss);
    logger->getNormal() << '\n';
    logger->getNormal() << " >>>> Position Fix (" << report << "): " << '\n';
    logger->getNormal() << "      " << result << '\n';
    // Shown only when the caller passed a reference. With the stored one, the distance appears in
    // the debug log alone.
    if (referenceGiven) {
        std::ostream& line = logger->getNormal();
        const auto flags = line.flags();
        line << "      Distance between Position Fix and reference position = " << std::fixed << distance << " m"
             << '\n';
        line.flags(flags);
        logger->getNormal() << '\n';
    }
    return result;
}

}  // namespace QVZURODirizoz
