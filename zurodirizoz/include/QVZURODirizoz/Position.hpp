#pragma once
// Geodetic position with the residual figure of the solution that produced it.

#include <QVZURODirizoz/Constants.hpp>

#include <iosfwd>

namespace QVZURODirizoz {

class Position {
public:
    // A negative rss means "no RSS"; DBL_MAX coordinates mean "unset".
    Position(double latitude = UNDEF_DOUBLE, double longitude = UNDEF_DOUBLE, double altitude = UNDEF_DOUBLE,
             double rss = -1.0);

    double getLatitude() const { return m_latitude; }
    double getLongitude() const { return m_longitude; }
    double getAltitude() const { return m_altitude; }

    bool isRSSAvailable() const { return m_rssAvailable; }
    // Throws std::runtime_error when no RSS is available.
    double getRSS() const;

    // False while a coordinate is unset.
    bool isValid() const;

private:
    double m_latitude;
    double m_longitude;
    double m_altitude;
    bool m_rssAvailable;
    double m_rss;
};

std::ostream& operator<<(std::ostream& os, const Position& position);

}  // namespace QVZURODirizoz
