// Reader of the way-point file:
//   line 1:      "RESOLUTION:" and the step in milliseconds
//   later lines: longitude, latitude, altitude (degrees, degrees, metres), comma-separated;
//                lines without a comma are skipped.

#include "QVZURODirizozImpl.hpp"

#include "CsvFieldReader.hpp"

#include <gpstk/BoundedLine.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSEllipsoid.hpp>

#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace QVZURODirizoz {

namespace {

constexpr auto kLineLimit = static_cast<std::streamsize>(gpstk::OVERLONG_LINE_LENGTH);

[[noreturn]] void notGood(const char* name)
{
    throw std::runtime_error(std::string("QVZURODirizoz::initialize: Failed to read data file: Input stream not good "
                                         "when trying to read ") +
                             name);
}

// A bad number shows at the check before the next one; the last one is checked at once.
double readNumber(std::istringstream& line, const char* name, bool last = false)
{
    if (!line.good())
        notGood(name);
    double value = 0.0;
    line >> value;
    if (last && line.fail())
        notGood(name);
    line.ignore(kLineLimit, ',');
    return value;
}

}  // namespace

void QVZURODirizozImpl::readWaypoints(const std::string& fileName)
{
    CLogger* logger = CLogger::getInstance();
    const std::string head = "QVZURODirizoz::initialize(...,...,...," + fileName + "): ";

    // A file that would be cut short is refused before the store is touched.
    if (!fileName.empty())
        refuseOverlongLines(fileName);
    m_waypoints.clear();
    if (fileName.empty()) {
        logger->getNormal() << "QVZURODirizoz::initialize(): No way point file specified." << std::endl;
        return;
    }

    try {
        std::ifstream file(fileName);
        if (!file.is_open())
            fail(head + "Cannot open way point data file: '" + fileName + "'");

        std::string word;
        file >> word;
        if (word != "RESOLUTION:")
            fail(head + "Cannot read way point data file: '" + fileName +
                 "': Invalid first line. Did NOT find 'RESOLUTION:' header but only '" + word + "'.");

        unsigned long step = 0;
        file >> step;
        if (file.fail() || step > std::numeric_limits<std::uint32_t>::max())
            fail(head + "Cannot read way point data file: '" + fileName + "': Invalid step size after 'RESOLUTION:'.");
        file.ignore(kLineLimit, '\n');
        m_waypoints.setStepSize(static_cast<std::uint32_t>(step));
        logger->getDebug() << head << "Reading way point data file '" << fileName << "': Step size = " << step << " ms"
                           << std::endl;

        const gpstk::GPSEllipsoid ellipsoid;
        std::string text;
        unsigned int count = 0;
        // A line of gpstk::OVERLONG_LINE_LENGTH or more ends the reading (the file was refused for it).
        while (gpstk::readBoundedLine(file, text) == gpstk::LineRead::line) {
            if (text.find(',') == std::string::npos)
                continue;
            logger->getDebug() << head << "Reading line:" << std::endl << text << std::endl;
            std::istringstream line(text);
            line.imbue(std::locale::classic());
            const double longitude = readNumber(line, "longitude");
            const double latitude = readNumber(line, "latitude");
            const double altitude = readNumber(line, "altitude", true);
            const gpstk::Position position(latitude, longitude, altitude, gpstk::Position::Geodetic, &ellipsoid,
                                           gpstk::ReferenceFrame::Unknown);
            logger->getDebug() << head << "Created waypoint data point " << position << std::endl;
            m_waypoints.appendPosition(position);
            if (++count % 100 == 0)
                std::this_thread::yield();
        }
        logger->getNormal() << std::endl
                            << head << "way point data store now contains " << m_waypoints.size() << " elements"
                            << std::endl;
    } catch (const gpstk::Exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::initialize(..." << fileName
                            << "): Caught gpstk::Exception. Details: " << e.getText() << std::endl;
        throw;
    } catch (const std::exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::readWaypoints(...,...,...," << fileName
                            << "): Failed to load way point data file '" << fileName
                            << "': Caught gpstk::Exception. Details: " << e.what() << std::endl;
        throw;
    }
}

}  // namespace QVZURODirizoz
