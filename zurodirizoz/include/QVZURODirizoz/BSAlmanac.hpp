#pragma once
// Base-station almanac of the OTDOA and E-CID fixes: the LTE cells of a comma-separated
// file whose antenna positions are East/North/Up offsets in metres from a reference
// position, converted to WGS84 latitude, longitude and height.
//
// File: one header line, then per line one or more records of nine values
//   phycellID, mcc, mnc, cellidentity, earfcn, transmissionP, east, north, up
// Lines without a comma are skipped.

#include <QVZURODirizoz/Position.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace QVZURODirizozOtdoa {

class BSAlmanac {
public:
    struct BSAlmanacRecord {
        double latitude;   // degrees
        double longitude;  // degrees
        double height;     // metres above the ellipsoid
        int mnc;
        int mcc;
        int phycellID;
        int cellidentity;
        double transmissionP;  // as given in the file
        int earfcn;
    };

    // Reads the file; only the reference's latitude, longitude and altitude are used.
    // Throws std::runtime_error when the file cannot be opened, a value is missing or
    // malformed, or a line holds 16384 or more characters (read no further: "...
    // Base Station Almanac file '<name>': line <n> has 16384 or more characters"); no
    // almanac results then.
    BSAlmanac(std::string fileName, QVZURODirizoz::Position reference);

    BSAlmanac(const BSAlmanac&) = default;
    BSAlmanac(BSAlmanac&&) noexcept = default;
    BSAlmanac& operator=(const BSAlmanac&) = default;
    BSAlmanac& operator=(BSAlmanac&&) noexcept = default;
    ~BSAlmanac() = default;

    // The records in file order (a copy).
    std::vector<BSAlmanacRecord> getAlm() const { return m_records; }

private:
    // Reads the nine values of one record from a line.
    static BSAlmanacRecord readBSAlmLine(std::istream& line, const QVZURODirizoz::Position& reference);

    std::vector<BSAlmanacRecord> m_records;
};

// Geodesy of the almanac on the WGS84 ellipsoid: angles in degrees, lengths in metres.
void WGS84toECEF(double latitude, double longitude, double height, double& x, double& y, double& z);
// ECEF point of an East/North/Up offset in the local frame of a geodetic origin.
void ENUtoECEF(double east, double north, double up, double originLatitude, double originLongitude, double originHeight,
               double& x, double& y, double& z);
void ECEFtoWGS84(double x, double y, double z, double& latitude, double& longitude, double& height);
void ENUtoWGS84(double east, double north, double up, double originLatitude, double originLongitude,
                double originHeight, double& latitude, double& longitude, double& height);

}  // namespace QVZURODirizozOtdoa
