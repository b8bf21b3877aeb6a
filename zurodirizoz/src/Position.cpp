/*
 * Holds a latitude, longitude and altitude with an optional RSS, and prints them in fixed-width
 * columns. A negative or NaN RSS given to the constructor means there is none, and getRSS then
 * throws, so callers ask isRSSAvailable first, as the printer does.
 */
#include <QVZURODirizoz/Position.hpp>

#include <iomanip>
#include <ostream>
#include <stdexcept>

namespace QVZURODirizoz {

Position::Position(double latitude, double longitude, double altitude, double rss)
    : m_latitude(latitude), m_longitude(longitude), m_altitude(altitude), m_rssAvailable(rss >= 0.0), m_rss(rss)
{
}

double Position::getRSS() const
{
    if (!m_rssAvailable)
        throw std::runtime_error("Position::getRSS: There is no valid RSS for this position solution");
    return m_rss;
}

bool Position::isValid() const
{
    if (m_latitude == UNDEF_DOUBLE || m_longitude == UNDEF_DOUBLE || m_altitude == UNDEF_DOUBLE)
        return false;
    return !m_rssAvailable || m_rss >= 0.0;
}

std::ostream& operator<<(std::ostream& os, const Position& position)
{
    if (!position.isValid())
        return os << "'invalid Position'";
    const std::ios_base::fmtflags flags = os.flags();
    // A width lasts for one output only, so it is set again before each number. Nine characters
    // hold 48.123456 and ten hold -12.345678; longer values widen the column.
    os << std::fixed << std::setprecision(6) << "lat=" << std::setw(9) << position.getLatitude()
       << " degN, long=" << std::setw(10) << position.getLongitude() << " degE, alt=" << std::setprecision(3)
       << std::setw(8) << position.getAltitude() << " m";
    if (position.isRSSAvailable())
        os << ", RSS=" << std::scientific << std::setprecision(9) << std::setw(16) << position.getRSS() << " m";
    else
        os << ", no RSS available";
    os.flags(flags);
    return os;
}

}  // namespace QVZURODirizoz
