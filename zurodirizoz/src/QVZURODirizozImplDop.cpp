// Dilution of precision of a GPS geometry seen from a receiver position.

#include "QVZURODirizozImpl.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/GPSEllipsoid.hpp>

#include <cmath>
#include <ostream>
#include <sstream>

namespace QVZURODirizoz {

namespace {

// Computes how satellite geometry scales measurement error into position error. The horizontal and
// the position value both start by rebuilding one shared covariance matrix: each visible satellite
// contributes a row of direction cosines in the receiver's local east, north, up frame plus a
// clock term, and the inverted normal matrix is stored in the object. The two results are then
// read from its diagonal, so the rebuild must come first and each call overwrites the matrix of
// the one before. Satellites are looked up as GPS in the loaded ephemerides.
const gpstk::GPSEllipsoid& sharedEllipsoid()
{
    static const gpstk::GPSEllipsoid ellipsoid;
    return ellipsoid;
}

// Renders the arguments as they were passed, so log lines of one call can be matched. A position
// replaced by the reference position therefore still appears here in its original form.
std::string callText(const std::vector<SatID>& satellites, const gpstk::CommonTime& time, const Position& position)
{
    std::ostringstream os;
    os << "(" << satellites << ", " << time << ", " << position << ")";
    return os.str();
}

}  // namespace

// Rotates the vector from reference to target into east, north and up, in metres. With the
// reference on the X axis, phi and lambda are 0 and the result is (dy, dz, dx).
gpstk::Triple QVZURODirizozImpl::toENU(const gpstk::Position& target, const gpstk::Position& reference)
{
    const double rx = reference.X(), ry = reference.Y(), rz = reference.Z();
    // This is the geocentric latitude, so up points away from the Earth's centre and not along the
    // ellipsoid normal.
    const double phi = std::atan2(rz, std::sqrt(rx * rx + ry * ry));
    const double lambda = std::atan2(ry, rx);
    const double dx = target.X() - rx, dy = target.Y() - ry, dz = target.Z() - rz;
    const double e = -std::sin(lambda) * dx + std::cos(lambda) * dy;
    const double n =
        -std::sin(phi) * std::cos(lambda) * dx - std::sin(phi) * std::sin(lambda) * dy + std::cos(phi) * dz;
    const double u = std::cos(phi) * std::cos(lambda) * dx + std::cos(phi) * std::sin(lambda) * dy + std::sin(phi) * dz;
    const gpstk::Triple enu(e, n, u);
    CLogger::getInstance()->getDebug() << "QVZURODirizozImpl::toENU(" << target << ", " << reference
                                       << "): Converted to E-N-U " << enu << std::endl;
    return enu;
}

// Leaves the result in m_covariance, ordered east, north, up, clock. The assignment is the last
// calculation, so a failed call keeps the previous matrix.
void QVZURODirizozImpl::updateCovarianceMatrix(const std::vector<SatID>& satellites, gpstk::CommonTime& time,
                                               const Position& position) const
{
    CLogger* logger = CLogger::getInstance();
    // Built outside the try block because the handlers below use it too.
    const std::string call = callText(satellites, time, position);
    try {
        // Three coordinates and the receiver clock are four unknowns, so fewer than four rows
        // can't determine them. This cheap test comes before any orbit is computed; the count is
        // tested again once hidden satellites are dropped.
        if (satellites.size() < 4)
            fail(
                "QVZURODirizoz::updateCovarianceMatrix: For covariance matrix calculation at least four satellites "
                "are needed but only " +
                std::to_string(satellites.size()) + " were found.");
        // A valid position from the caller takes precedence; the stored reference position is only
        // the fallback.
        Position inUse = position;
        if (!position.isValid()) {
            if (!m_referencePosition.isValid())
                fail(
                    "QVZURODirizoz::updateCovarianceMatrix: You have not specified a valid receiver position and "
                    "there is no reference position available. Function aborted.");
            inUse = m_referencePosition;
            logger->getDebug()
                << "QVZURODirizoz::updateCovarianceMatrix(): Received invalid RX position. Using reference position"
                << std::endl;
        }
        logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix(): Using position: " << inUse << std::endl;
        // Latitude, longitude and altitude are converted to ECEF because the satellite states are
        // Cartesian.
        const gpstk::Position receiver = gpstk::Position(inUse.getLatitude(), inUse.getLongitude(), inUse.getAltitude(),
                                                         gpstk::Position::Geodetic, &sharedEllipsoid())
                                             .asECEF();

        // Sized for the case that every satellite is visible. The rows are filled from the top
        // without gaps, and visible counts those in use.
        gpstk::Matrix<double> partials(satellites.size(), 4, 0.0);
        std::size_t visible = 0;
        for (const SatID& satId : satellites) {
            const gpstk::SatID satellite(static_cast<int>(satId.getSatId()), gpstk::SatID::systemGPS);
            // The toolkit throws when it has no usable ephemeris for the satellite at this time,
            // so one such satellite ends the whole calculation instead of being skipped.
            const gpstk::Xvt state = m_rinEphemeris->getXvt(satellite, time);
            const gpstk::Position where(state.getPos(), gpstk::Position::Cartesian, &sharedEllipsoid());
            const double elevation = receiver.elevation(where);
            // A satellite exactly on the horizon, at 0 degrees, is kept.
            if (elevation < 0.0) {
                logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix(): Discarding SV-ID " << satId
                                   << " because it's invisible (elevation " << elevation << " deg" << std::endl;
                continue;
            }
            logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix(): satPos.x=" << state.getPos()
                               << ", triple(rxPos)=" << receiver << std::endl;
            logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix(): DeltaInput="
                               << (state.getPos() - gpstk::Triple(receiver.X(), receiver.Y(), receiver.Z()))
                               << std::endl;
            const gpstk::Triple enu = toENU(where, receiver);
            logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix(): enuSat=" << enu << std::endl;
            // The rotation keeps lengths, so this is the distance from receiver to satellite and
            // the next three entries form a unit vector.
            const double rho = enu.mag();
            // The signs are negative because moving towards a satellite shortens its range. One
            // straight overhead gives the row (0, 0, -1, 1).
            partials(visible, 0) = -enu[0] / rho;
            partials(visible, 1) = -enu[1] / rho;
            partials(visible, 2) = -enu[2] / rho;
            partials(visible, 3) = 1.0;
            logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix(): SV-ID " << satId << ": elv=" << elevation
                               << " deg, rho=" << rho << "\n"
                               << std::endl;
            ++visible;
        }
        // Nine requested satellites can pass the first test and still fail here if only three are
        // above the horizon.
        if (visible < 4) {
            std::ostringstream text;
            text << "QVZURODirizoz::updateCovarianceMatrix: For covariance matrix calculation at least four "
                    "satellites are needed but only "
                 << visible << " are really visible from position " << inUse << " at GPS time " << time << "(" << time
                 << ")";
            fail(text.str());
        }
        // Cuts off the unfilled rows: with nine satellites requested and six visible, this is a 6
        // by 4 matrix.
        const gpstk::Matrix<double> used(partials, 0, 0, visible, 4);
        logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix" << call << ": partials(" << visible
                           << " SVs)=" << std::endl
                           << used << std::endl;
        // With equal, uncorrelated range errors of unit size, this inverse is the covariance of
        // the solution, so its entries are free of measurement noise. The product is 4 by 4
        // whatever the number of satellites; 1e-8 is the tolerance for small singular values.
        m_covariance = gpstk::inverseSVD(gpstk::transpose(used) * used, 1e-8);
        logger->getDebug() << "QVZURODirizoz::updateCovarianceMatrix" << call << ": covariance(" << visible
                           << " SVs)=" << std::endl
                           << m_covariance << std::endl;
    } catch (const gpstk::Exception& e) {
        // The toolkit's exception has its own handler because it isn't a std::exception. All three
        // handlers only log and rethrow, so the caller receives the original type.
        logger->getNormal() << "ERROR: QVZURODirizoz::updateCovarianceMatrix" << call
                            << ": Caught gpstk::Exception. Details: " << e.what() << std::endl;
        throw;
    } catch (const std::exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::updateCovarianceMatrix" << call
                            << ": Caught std::exception. Details: " << e.what() << std::endl;
        throw;
    } catch (...) {
        logger->getNormal() << "ERROR: QVZURODirizoz::updateCovarianceMatrix" << call
                            << ": Caught unknown exception. No details available" << std::endl;
        throw;
    }
}

// Adds the east and north variances and takes the root: 0.5 and 0.5 give 1.0. The up and clock
// terms are left out.
double QVZURODirizozImpl::getHDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time,
                                  const Position& position) const
{
    updateCovarianceMatrix(satellites, time, position);
    const double hdop = std::sqrt(m_covariance(0, 0) + m_covariance(1, 1));
    CLogger::getInstance()->getDebug() << "QVZURODirizoz::getHDOP" << callText(satellites, time, position)
                                       << ": Found HDOP = " << hdop << " ( D11=" << m_covariance(0, 0)
                                       << ", D22=" << m_covariance(1, 1) << ")" << std::endl;
    return hdop;
}

// Adds the up variance to the horizontal ones: 0.5, 0.5 and 1.25 give 1.5. The geometry is
// computed afresh even right after getHDOP with the same arguments.
double QVZURODirizozImpl::getPDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time,
                                  const Position& position) const
{
    updateCovarianceMatrix(satellites, time, position);
    const double pdop = std::sqrt(m_covariance(0, 0) + m_covariance(1, 1) + m_covariance(2, 2));
    CLogger::getInstance()->getDebug() << "QVZURODirizoz::getPDOP" << callText(satellites, time, position)
                                       << ": Found PDOP = " << pdop << " ( D11=" << m_covariance(0, 0)
                                       << ", D22=" << m_covariance(1, 1) << ")" << std::endl;
    return pdop;
}

}  // namespace QVZURODirizoz
