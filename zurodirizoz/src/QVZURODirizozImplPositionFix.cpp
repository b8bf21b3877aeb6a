// The position fix: measurements to pseudo-ranges and cell rows, modelling, weights, the
// least-squares solver and the last-fix table.

#include "QVZURODirizozImpl.hpp"

#include "HybridResultCode.hpp"
#include "LastFixSatelliteTable.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/PRSolutionOtdoa.hpp>
#include <gpstk/SimpleTropModel.hpp>
#include <gpstk/TimeString.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace QVZURODirizoz {

namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kRmsLimit = 3000000.0;
constexpr double kSlopeLimit = 250.0;
constexpr double kConvergenceLimit = 1e-8;
constexpr int kMaxIterations = 300;
constexpr int kHybridIterations = 200;
const char* const kStars = "*************************************************************************";
const char* const kWeekFormat = "%02Y-%02m-%02d %02H:%02M:%02S GPS wk %F, TOW %g";
const char* const kDateFormat = "%02Y-%02m-%02d %02H:%02M:%02S";

std::string geodeticText(const gpstk::Position& position)
{
    std::ostringstream os;
    os << std::fixed << std::setprecision(3) << position.asGeodetic();
    return os.str();
}

// Reads a RAIM result code into the report; true when the solution is usable.
bool readResultCode(int code, const gpstk::PRSolutionOtdoa& solver, std::ostream& report)
{
    if (code == 0) {
        report << "Perfect RAIM Solution found, used " << solver.Nsvs << " Satellites for Solution.";
        return true;
    }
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
    if (code == -3 && solver.isValid()) {
        report << "Only 4-sat RAIM Solution found";
        return true;
    }
    report << "PRsolution::RAIMCompute failed: ";
    switch (code) {
    case -4:
        report << "ephemeris is not found for one or more satellites";
        break;
    case -3:
        report << "not enough good data (> 4) to form a (RAIM) solution and there is no valid 4 satellite solution";
        break;
    case -2:
        report << "singular problem, no solution is possible";
        break;
    case -1:
        report << "Algorithm failed to converge after " << solver.NIterations << " iterations (limit "
               << "300" << ")";
        break;
    default:
        report << "Unknown reason: " << code;
    }
    return false;
}

} // namespace

Position QVZURODirizozImpl::computePositionFix(const AGNSSMeasuredResults& measurements,
                                               const SolutionAlgorithm& algorithm, const Position& reference) const
{
    LastFixSatelliteTable& table = LastFixSatelliteTable::instance();
    table.count = 0;

    if (!m_isInitialized)
        fail("QVZURODirizoz::computePositionFix: QVZURODirizoz::initialize() has not yet been called, failed to read "
             "data files or the data files contained data for less than 4 satellites.");
    bool weighted = false;
    if (algorithm == SolutionAlgorithm::ALG || algorithm == SolutionAlgorithm::LLS) {
        weighted = false;
    } else if (algorithm == SolutionAlgorithm::WLS) {
        weighted = true;
    } else {
        std::ostringstream text;
        text << "QVZURODirizoz::computePositionFix: Unknown position solution algorithm " << algorithm;
        fail(text.str());
    }

    CLogger* logger = CLogger::getInstance();
    Position result;
    try {
        const gpstk::CommonTime obsTime = measurements.getObsTime();
        // Dumps into a null sink are not formatted at all.
        const bool dump = logger->debugWanted();
        logger->getDebug() << kStars << '\n';
        logger->getDebug() << "******************* EVALUATION of Pseudo-Ranges *************************" << '\n';
        logger->getDebug() << kStars << '\n';
        logger->getDebug() << "GNSS Time=" << m_rinEphemeris->getFinalTime() << '\n';
        logger->getDebug() << "Res TOW           : " << measurements.getTOD() << '\n';
        if (dump)
            logger->getDebug() << "Observation time  : " << gpstk::printTime(obsTime, kWeekFormat) << '\n';
        logger->getDebug() << "ObsTime  : " << obsTime << '\n';

        if (reference.isValid())
            m_referencePosition = reference;
        if (!m_referencePosition.isValid())
            fail("QVZURODirizoz::computePositionFix: There is no reference position available.");
        static const gpstk::GPSEllipsoid ellipsoid;
        const gpstk::Position referencePos(m_referencePosition.getLatitude(), m_referencePosition.getLongitude(),
                                           m_referencePosition.getAltitude(), gpstk::Position::Geodetic,
                                           &ellipsoid);
        if (dump) {
            std::ostream& line = logger->getDebug();
            const auto flags = line.flags();
            const auto precision = line.precision(9);
            line << "Starting iteration at Time " << gpstk::printTime(obsTime, kDateFormat) << ", " << std::fixed
                 << obsTime << "\n"
                 << '\n';
            line.flags(flags);
            line.precision(precision);
        }

        // Pseudo-ranges and cell rows.
        gpstk::satTypeValueMap observations;
        if (!measurements.getAllResults().empty()) {
            std::vector<gpstk::SatID> ignoredSatellites;
            std::vector<bool> ignoredFlags;
            convertMeasuredResults2satTypeValueMap(measurements, observations, obsTime, referencePos,
                                                   m_rinEphemeris.get(), true, &ignoredSatellites, &ignoredFlags,
                                                   nullptr);
        }
        std::vector<int> sigmas;
        const gpstk::Matrix<double> otdoa = getOtdoaNeighbors(measurements, sigmas);
        std::cout << sigmas.size();
        const int nOtdoa = static_cast<int>(otdoa.rows()) - 1;
        if (nOtdoa > 0)
            logger->getDebug() << "OTDOA measurements present" << '\n';
        const gpstk::Matrix<double> ecid = getEcidNeighbors(measurements);
        const int nEcid = static_cast<int>(ecid.rows());
        const int nSat = static_cast<int>(observations.size());

        if ((nOtdoa > 0 || nEcid >= 1) && nSat > 0)
            logger->getDebug() << "OTDOA or ECID measurements present and Sat measurements present. Hybrid mode"
                               << '\n';
        const auto anyOf = [&observations](gpstk::SatID::SatelliteSystem system) {
            return std::any_of(observations.begin(), observations.end(),
                               [system](const auto& entry) { return entry.first.system == system; });
        };
        if (anyOf(gpstk::SatID::systemGlonass))
            logger->getDebug() << "GLONASS measurements present." << '\n';
        if (anyOf(gpstk::SatID::systemBeiDou))
            logger->getDebug() << "BEIDOU measurements present." << '\n';
        if (anyOf(gpstk::SatID::systemGalileo))
            logger->getDebug() << "GALILEO measurements present." << '\n';

        // A refusal for too few measurements leaves no rows of a fix that was never made.
        const auto refuse = [&table](const std::string& text) {
            table.count = 0;
            fail(text);
        };
        if (nOtdoa == 0 && nSat < 3)
            refuse("QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range there "
                 "are " +
                 std::to_string(nSat) + " pseudo-ranges but for a position fix at least 3 are needed");
        if (nSat == 0 && nOtdoa < 3)
            refuse("QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range there "
                 "are " +
                 std::to_string(nOtdoa) + " neighbor measurements but for a position fix at least 3 are needed");
        if (nSat > 0 && nOtdoa > 0 && nSat + nOtdoa + nEcid < 3)
            refuse("QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range and "
                 "neighbors there are " +
                 std::to_string(nSat) + ";" + std::to_string(nOtdoa) +
                 " pseudo-ranges but for a position fix at least 3 are needed");

        // Modelling.
        gpstk::SimpleTropModel tropModel(25.0, 980.0, 50.0);
        if (dump)
            logger->getDebug() << "Creating ionospheric modeler for " << gpstk::printTime(obsTime, kWeekFormat)
                               << '\n';
        std::ostringstream report;
        bool fixFlag = true;
        bool modelled = true;
        std::vector<double> pseudoRanges;
        std::vector<gpstk::SatID> satellites;
        std::vector<gpstk::SatID::SatelliteSystem> systems;
        std::vector<double> weights;
        if (nSat > 0)
            modelled = modelPseudoranges(report, fixFlag, referencePos, obsTime, tropModel, observations,
                                         pseudoRanges, satellites, systems, measurements, weights, nOtdoa, nEcid);

        int iterations = 300;
        double rss = -1.0;
        gpstk::Vector<double> solution;
        gpstk::Vector<double> residuals;
        gpstk::PRSolutionOtdoa solver;
        if (!fixFlag || !modelled) {
            report << " >>>> Invalid data set for doing a position fix. Probably too few satellites ("
                   << satellites.size() << ") remained after modeling.";
            fixFlag = false;
        } else {
            // Weights: GNSS (weighted only), OTDOA, then the held height when under-determined.
            if (!weighted)
                weights.clear();
            for (int i = 0; i < nOtdoa && i < static_cast<int>(sigmas.size()); ++i)
                weights.push_back(1.0 / (static_cast<double>(sigmas[i]) * sigmas[i]));
            const int nSats = static_cast<int>(satellites.size());
            const int nSystems = static_cast<int>(systems.size());
            const bool underdetermined = !(nSats >= 2 && nSats + nOtdoa + nEcid >= nSystems + 3);
            if (nSats > 0 && nOtdoa > 0)
                logger->getDebug() << "OTDOA+GNSS Hybrid Pos Calc" << '\n';
            if (underdetermined)
                weights.push_back(1.0);
            gpstk::Matrix<double> invMC(weights.size(), weights.size(), 0.0);
            for (std::size_t i = 0; i < weights.size(); ++i)
                invMC(i, i) = weights[i];
            if (dump) {
                std::ostream& line = logger->getDebug();
                const auto flags = line.flags();
                const auto precision = line.precision(9);
                line << "InverseCorrMatrix(" << invMC.rows() << "," << invMC.cols() << ")" << '\n';
                logger->getDebug() << std::fixed << invMC << '\n';
                line.flags(flags);
                line.precision(precision);
            }

            solver.RMSLimit = kRmsLimit;
            solver.SlopeLimit = kSlopeLimit;
            solver.ConvergenceLimit = kConvergenceLimit;
            solver.MaxNIterations = kMaxIterations;
            solver.NSatsReject = -1;
            solver.ResidualCriterion = true;
            gpstk::Triple llh(m_referencePosition.getLatitude(), m_referencePosition.getLongitude(),
                              m_referencePosition.getAltitude());
            gpstk::Triple xyz;
            gpstk::Position::convertGeodeticToCartesian(llh, xyz, 6378137.0, 0.00669437999014);
            gpstk::Vector<double> start(static_cast<std::size_t>(nSystems + 3), 0.0);
            start[0] = xyz[0];
            start[1] = xyz[1];
            start[2] = xyz[2];
            solver.APrioriSolution = start;

            int code = 0;
            if (!satellites.empty() && nOtdoa == 0 && nEcid == 0) {
                code = solver.RAIMCompute(obsTime, satellites, systems, pseudoRanges, invMC, m_rinEphemeris.get(),
                                          &tropModel, otdoa, ecid, underdetermined, residuals);
            } else {
                gpstk::Matrix<double> satellitePositions;
                if (!satellites.empty())
                    solver.PreparePRSolutionOtdoa(obsTime, satellites, systems, pseudoRanges, m_rinEphemeris.get(),
                                                  satellitePositions);
                gpstk::Vector<double> slopes;
                code = hybridResultCode(
                    solver.SimplePRSolutionOtdoa(obsTime, satellites, satellitePositions, otdoa, ecid,
                                                 underdetermined, invMC, &tropModel, kHybridIterations,
                                                 kConvergenceLimit, systems, start, residuals, slopes),
                    solver);
            }
            fixFlag = readResultCode(code, solver, report);
            if (fixFlag) {
                solution = solver.Solution;
                iterations = solver.NIterations;
                rss = solver.RMSResidual;
            }
        }

        if (fixFlag) {
            const gpstk::Position fix(solution[0], solution[1], solution[2], gpstk::Position::Cartesian, &ellipsoid);
            const double clock1 = solution.size() > 3 ? solution[3] : 0.0;
            for (std::size_t i = 0; i < residuals.size(); ++i) {
                logger->getDebug() << "Resids[" << std::setw(2) << i << "]: " << std::setw(14) << residuals[i]
                                   << '\n';
                // Residual i belongs to satellite i of the solver's list.
                if (static_cast<int>(i) < solver.Nsvs && i < satellites.size()) {
                    const int row = table.rowOf(satellites[i]);
                    if (row >= 0)
                        table.residual[row] = residuals[i];
                }
            }
            const double distance = gpstk::range(referencePos, fix);
            logger->getDebug() << '\n';
            if (dump) {
                std::ostream& line = logger->getDebug();
                const auto flags = line.flags();
                const auto precision = line.precision();
                line << " >>>> Position Fix: " << geodeticText(fix) << " after " << iterations
                     << " iterations with RSS of " << std::scientific << std::setprecision(6) << rss << std::fixed
                     << '\n';
                line.flags(flags);
                line.precision(precision);
            }
            if (dump)
                logger->getDebug() << "      - reference position " << geodeticText(referencePos) << '\n';
            logger->getDebug() << "      - distance from reference position " << distance << " m" << '\n';
            logger->getDebug() << "      - receiver clock offset (GNSS 1) " << clock1 << " m" << '\n';
            if (measurements.getAllResults().size() > 1) {
                const double clock2 = solution.size() > 4 ? solution[4] : 0.0;
                logger->getDebug() << "      - receiver clock offset (GNSS 2) " << clock2 << " m" << '\n';
                logger->getDebug() << "      - delta GNSS clock (GNSS 1,2) " << std::defaultfloat
                                   << (clock1 - clock2) / kSpeedOfLight << " s" << '\n';
            }
            // Each satellite's row gets the receiver clock of its own system.
            for (const gpstk::SatID& satellite : satellites) {
                const auto at = std::find(systems.begin(), systems.end(), satellite.system);
                const std::size_t clockIndex = 3 + static_cast<std::size_t>(at - systems.begin());
                const int row = table.rowOf(satellite);
                if (at != systems.end() && clockIndex < solution.size() && row >= 0)
                    table.pseudoRange[row] += solution[clockIndex];
            }

            const gpstk::Position geodetic = fix.asGeodetic();
            result = Position(geodetic.getGeodeticLatitude(), geodetic.getLongitude(), geodetic.getAltitude(), rss);
            logger->getNormal() << '\n';
            logger->getNormal() << " >>>> Position Fix (" << report.str() << "): " << '\n';
            logger->getNormal() << "      " << result << '\n';
            if (reference.isValid()) {
                std::ostream& line = logger->getNormal();
                const auto flags = line.flags();
                line << "      Distance between Position Fix and reference position = " << std::fixed << distance
                     << " m" << '\n';
                line.flags(flags);
                logger->getNormal() << '\n';
            }
        } else {
            logger->getDebug() << '\n';
            {
                std::ostream& line = logger->getDebug();
                const auto flags = line.flags();
                const auto precision = line.precision();
                line << " >>>> Position Fix FAILED after " << iterations << " iterations with RSS of "
                     << std::scientific << std::setprecision(6) << rss << '\n';
                line.flags(flags);
                line.precision(precision);
            }
            logger->getDebug() << "      - reference position " << geodeticText(referencePos) << '\n';
            logger->getNormal() << '\n';
            logger->getNormal() << " >>>> FAILED Position Solution: " << report.str() << '\n';
            logger->getNormal() << '\n';
            throw std::runtime_error(" >>>> FAILED Position Solution: " + report.str());
        }
    } catch (const gpstk::Exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::computePositionFix: Caught gpstk::Exception during computation. "
                               "Details: "
                            << e.getText(0) << std::endl;
        throw;
    }

    logger->getDebug() << kStars << '\n';
    logger->getDebug() << "******************* Pseudo-Range evaluation done ************************" << '\n';
    logger->getDebug() << kStars << '\n';
    return result;
}

} // namespace QVZURODirizoz
