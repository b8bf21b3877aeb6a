#include <QVZURODirizoz/BSAlmanac.hpp>

#include "Wgs84Geodesy.hpp"

#include <QVZURODirizoz/CLogger.hpp>

#include <gpstk/BoundedLine.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace QVZURODirizozOtdoa {

namespace {

constexpr std::streamsize kSkipLimit = 2048;

const std::string kNotGood =
    "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read ";

// Checks the stream before the named value, reads it and skips past the next comma.
template <typename T>
void readValue(std::istream& line, T& value, const char* name)
{
    if (!line.good())
        throw std::runtime_error(kNotGood + name);
    line >> value;
    line.ignore(kSkipLimit, ',');
}

}  // namespace

void WGS84toECEF(double latitude, double longitude, double height, double& x, double& y, double& z)
{
    const QVZURODirizoz::wgs84::Ecef r = QVZURODirizoz::wgs84::geodeticToEcef(latitude, longitude, height);
    x = r.x;
    y = r.y;
    z = r.z;
}

void ENUtoECEF(double east, double north, double up, double originLatitude, double originLongitude, double originHeight,
               double& x, double& y, double& z)
{
    double x0 = 0.0;
    double y0 = 0.0;
    double z0 = 0.0;
    WGS84toECEF(originLatitude, originLongitude, originHeight, x0, y0, z0);
    const double phi = QVZURODirizoz::wgs84::toRadians(originLatitude);
    const double lambda = QVZURODirizoz::wgs84::toRadians(originLongitude);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    x = -sinLambda * east - sinPhi * cosLambda * north + cosPhi * cosLambda * up + x0;
    y = cosLambda * east - sinPhi * sinLambda * north + cosPhi * sinLambda * up + y0;
    z = cosPhi * north + sinPhi * up + z0;
}

void ECEFtoWGS84(double x, double y, double z, double& latitude, double& longitude, double& height)
{
    const QVZURODirizoz::wgs84::Geodetic g = QVZURODirizoz::wgs84::ecefToGeodetic({x, y, z});
    latitude = g.latitude;
    longitude = g.longitude;
    height = g.height;
}

void ENUtoWGS84(double east, double north, double up, double originLatitude, double originLongitude,
                double originHeight, double& latitude, double& longitude, double& height)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    ENUtoECEF(east, north, up, originLatitude, originLongitude, originHeight, x, y, z);
    ECEFtoWGS84(x, y, z, latitude, longitude, height);
}

BSAlmanac::BSAlmanac(std::string fileName, QVZURODirizoz::Position reference)
{
    std::ifstream file(fileName);
    if (!file.is_open())
        throw std::runtime_error("QVZURODirizoz::initialize(): Cannot open Base Station Almanac file: '" + fileName +
                                 "'");
    // Coordinates that are not finite would only show later, as a singular solution.
    const std::string head = "QVZURODirizoz::initialize(): Base Station Almanac file '" + fileName + "': ";
    if (!std::isfinite(reference.getLatitude()) || !std::isfinite(reference.getLongitude()) ||
        !std::isfinite(reference.getAltitude())) {
        std::ostringstream text;
        text << head << "the reference position (" << reference.getLatitude() << ", " << reference.getLongitude()
             << ", " << reference.getAltitude() << ") is not finite";
        throw std::runtime_error(text.str());
    }
    std::string text;
    for (unsigned long number = 1;; ++number) {
        // A line of gpstk::OVERLONG_LINE_LENGTH or more characters refuses the file, as in the
        // handler's other readers.
        const gpstk::LineRead read = gpstk::readBoundedLine(file, text);
        if (read == gpstk::LineRead::end)
            break;
        if (read == gpstk::LineRead::overlong)
            throw std::runtime_error(head + "line " + std::to_string(number) + " has " +
                                     std::to_string(gpstk::OVERLONG_LINE_LENGTH) + " or more characters");
        if (number == 1 || text.find(',') == std::string::npos)
            continue;  // the header, or no record
        std::istringstream line(text);
        while (line.good() && !line.eof()) {
            const BSAlmanacRecord record = readBSAlmLine(line, reference);
            if (!std::isfinite(record.latitude) || !std::isfinite(record.longitude) || !std::isfinite(record.height))
                throw std::runtime_error(head + "line " + std::to_string(number) + ": the station of cell " +
                                         std::to_string(record.phycellID) + " has no finite coordinates");
            m_records.push_back(record);
        }
    }
}

BSAlmanac::BSAlmanacRecord BSAlmanac::readBSAlmLine(std::istream& line, const QVZURODirizoz::Position& reference)
{
    BSAlmanacRecord record{};
    double east = 0.0;
    double north = 0.0;
    double up = 0.0;
    readValue(line, record.phycellID, "phycellID");
    readValue(line, record.mcc, "mcc");
    readValue(line, record.mnc, "mnc");
    readValue(line, record.cellidentity, "cellidentity");
    readValue(line, record.earfcn, "earfcn");
    readValue(line, record.transmissionP, "transmissionP");
    readValue(line, east, "temp_east");
    readValue(line, north, "temp_north");
    // The last value has no successor to find it malformed: it is checked itself.
    if (!line.good())
        throw std::runtime_error(kNotGood + "temp_up");
    line >> up;
    if (line.fail())
        throw std::runtime_error(kNotGood + "temp_up");
    line.ignore(kSkipLimit, ',');

    ENUtoWGS84(east, north, up, reference.getLatitude(), reference.getLongitude(), reference.getAltitude(),
               record.latitude, record.longitude, record.height);
    QVZURODirizoz::CLogger::getInstance()->getDebug()
        << "Base Station Coordinates (WGS84): Lat: " << record.latitude << " Lon: " << record.longitude
        << " h: " << record.height << '\n';
    return record;
}

}  // namespace QVZURODirizozOtdoa
