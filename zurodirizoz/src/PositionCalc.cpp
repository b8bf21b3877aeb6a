// WGS84 positions: geodetic, ECEF and ENU forms, 3GPP latitude and longitude codes, distances.

#include <QVZURODirizoz/PositionCalc.hpp>

#include <QVZURODirizoz/CLogger.hpp>
#include "Wgs84Geodesy.hpp"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

namespace {

// 2^23 / 90 and 2^24 / 360: codes per degree.
constexpr double kLatitudeScale = 93206.75555555556;
constexpr double kLongitudeScale = 46603.37777777778;
// The latitude magnitude has 23 bits, so its largest code is 2^23 - 1; the sign is kept apart.
constexpr int kLatitudeCodeMax = 8388607;
// Longitude codes are signed 24-bit numbers, so the negative end reaches one step further than the
// positive end.
constexpr int kLongitudeCodeMin = -8388608;
constexpr int kLongitudeCodeMax = 8388607;

// Position-format word: low 16 bits hold the mode and the two flags.
constexpr long kModeMask = 0xFFFF;
// These two are compared with the whole masked word, whereas the flags below are tested as single
// bits. A word of 0 selects plain latitude and longitude.
constexpr long kModeEcef = 1;
constexpr long kModeFull = 2;
constexpr long kNoHeight = 0x10;
constexpr long kDegMinSec = 0x20;

void trace(const std::ostringstream& line)
{
    CLogger::getInstance()->getDebug() << line.str() << std::endl;
}

// Logs the message and throws the same text. Callers carry on after their check as if the value
// were good, so this must not return.
[[noreturn]] void refuse(const std::ostringstream& text)
{
    CLogger::getInstance()->getNormal() << text.str() << std::endl;
    throw std::runtime_error(text.str());
}

// Restores a stream's format flags and precision when a printer returns.
class FormatGuard {
public:
    // The stream is held by reference and must outlive the guard. Field width is not saved, since
    // the standard inserters reset it after each use.
    explicit FormatGuard(std::ostream& os) : m_os(os), m_flags(os.flags()), m_precision(os.precision()) {}
    ~FormatGuard()
    {
        m_os.flags(m_flags);
        m_os.precision(m_precision);
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

private:
    std::ostream& m_os;
    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
};

}  // namespace

// At this magnitude adding 1.0 is lost to rounding, so the constant equals -DBL_MAX. setGeodetic
// asks for altitude > -DBL_MAX and therefore takes it as no altitude.
const double PositionCalc::c_undefinedAltitude = -DBL_MAX + 1.0;
// Reserves a slot number that no other user of iword gets. The slot starts at 0 in each stream,
// which is the plain latitude and longitude mode.
const int PositionCalc::csm_streamStatePosition = std::ios_base::xalloc();
// Built during static initialisation. The default constructor writes no trace line, so the logger
// is not needed that early.
const PositionCalc PositionCalc::UNDEFINED{};

// --- DegMinSec ---

PositionCalc::DegMinSec::DegMinSec(int degrees, unsigned int minutes, double seconds, bool isLatitude, bool negative)
    : m_degrees(degrees),
      m_minutes(minutes),
      m_seconds(seconds),
      m_isLatitude(isLatitude),
      m_negative(negative || degrees < 0)
{
    // Each part is checked on its own, so a latitude of 90 degrees 30 minutes passes here;
    // setGeodetic checks the combined angle.
    const double d = degrees;
    if (isLatitude && (d < -90.0 || d > 90.0)) {
        std::ostringstream text;
        text << "PositionCalc::DegMinSec: The latitude value '" << degrees
             << "' is not a valid degrees value. Valid values must be in range [" << -90.0 << ";" << 90.0 << "]";
        refuse(text);
    }
    if (!isLatitude && (d < -180.0 || d > 180.0)) {
        std::ostringstream text;
        text << "PositionCalc::DegMinSec: The longitude value '" << degrees
             << "' is not a valid degrees value. Valid values must be in range [" << -180.0 << ";" << 180.0 << "]";
        refuse(text);
    }
    if (minutes > 60) {
        std::ostringstream text;
        text << "PositionCalc::DegMinSec: The value '" << minutes
             << "' is not a valid minutes value. Valid values must be in range [" << 0.0 << ";" << 60.0 << "]";
        refuse(text);
    }
    // The negated form also refuses NaN. Exactly 60 is accepted for seconds, as it is for minutes.
    if (!(seconds >= 0.0 && seconds <= 60.0)) {
        std::ostringstream text;
        text << "PositionCalc::DegMinSec: The value '" << seconds
             << "' is not a valid seconds value. Valid values must be in range [" << 0.0 << ";" << 60.0 << "]";
        refuse(text);
    }
}

// --- Latitude3GPP ---

PositionCalc::Latitude3GPP::Latitude3GPP(double decimalDegrees)
{
    // The limits are tested before scaling, and NaN fails the test as well, so the conversion to
    // int works on a bounded number.
    if (!(decimalDegrees >= -90.0 && decimalDegrees <= 90.0)) {
        std::ostringstream text;
        text << "PositionCalc::Latitude3GPP: The value '" << decimalDegrees
             << "' is not a valid latitude. Valid values must be in range [" << -90.0 << ";" << 90.0 << "]";
        refuse(text);
    }
    setFromDegrees(decimalDegrees);
    // The trace prints the object itself, so it has to follow the assignment of code and sign.
    std::ostringstream line;
    line << "PositionCalc::Latitude3GPP::Latitude3GPP(decimalDegrees=" << decimalDegrees << "): Constructed " << *this;
    trace(line);
}

// Splits a signed code into magnitude and sign: -5 becomes code 5 with sign 1. The allowed range
// is symmetric, so -8388608 is refused here although it is a good longitude code.
PositionCalc::Latitude3GPP::Latitude3GPP(int PtoPLatitudeValue)
{
    if (PtoPLatitudeValue < -kLatitudeCodeMax || PtoPLatitudeValue > kLatitudeCodeMax) {
        std::ostringstream text;
        text << "PositionCalc::Latitude3GPP: The Peer to peer reported value '" << PtoPLatitudeValue
             << "' is not a valid reported range latitude. Valid values must be in range [" << -kLatitudeCodeMax << ";"
             << kLatitudeCodeMax << "]";
        refuse(text);
    }
    // std::abs cannot overflow here because the range check has already refused the smallest int.
    m_code = static_cast<unsigned int>(std::abs(PtoPLatitudeValue));
    m_sign = PtoPLatitudeValue < 0 ? 1 : 0;
    std::ostringstream line;
    line << "PositionCalc::Latitude3GPP::Latitude3GPP(int PtoPLatitudeValue=" << PtoPLatitudeValue << "): Constructed "
         << *this;
    trace(line);
}

PositionCalc::Latitude3GPP::Latitude3GPP(const DegMinSec& angle)
{
    // An angle knows which axis it belongs to, so a longitude passed by mistake is refused even
    // when its degrees would fit a latitude.
    if (!angle.isLatitude()) {
        std::ostringstream text;
        text << "PositionCalc::Latitude3GPP: The value " << angle << " is not a latitude.";
        refuse(text);
    }
    setFromDegrees(toDecimal(angle));
    std::ostringstream line;
    line << "PositionCalc::Latitude3GPP::Latitude3GPP(r_DegMinSec=" << angle << "): Constructed " << *this;
    trace(line);
}

PositionCalc::Latitude3GPP::Latitude3GPP(const PositionCalc& position)
{
    // No range check is made here: a position that has been set had its latitude held to -90 to 90
    // by setGeodetic. The caller must pass such a position, not an undefined one.
    setFromDegrees(position.getLatitude());
    std::ostringstream line;
    line << "PositionCalc::Latitude3GPP::Latitude3GPP(r_Position=" << position << "): Constructed " << *this;
    trace(line);
}

// Scales, rounds and splits off the sign. 45 degrees gives 45 * 93206.7556 = 4194304 with sign 0,
// and -45 gives the same code with sign 1. 90 degrees gives 8388608, which is cut to 8388607.
void PositionCalc::Latitude3GPP::setFromDegrees(double decimalDegrees)
{
    const int n = roundDoubleToInt(decimalDegrees * kLatitudeScale);
    // Rounding puts 90 degrees (and the last half step below it) one above the 23-bit
    // range; such a latitude takes the largest code.
    const int magnitude = std::abs(n);
    m_code = static_cast<unsigned int>(magnitude > kLatitudeCodeMax ? kLatitudeCodeMax : magnitude);
    // The sign comes from the rounded number, so a tiny negative angle that rounds to 0 is stored
    // as north.
    m_sign = n < 0 ? 1 : 0;
}

double PositionCalc::Latitude3GPP::getDecimalDegrees() const
{
    const double degrees = m_code / kLatitudeScale;
    return m_sign == 1 ? -degrees : degrees;
}

// --- Longitude3GPP ---

PositionCalc::Longitude3GPP::Longitude3GPP(double decimalDegrees)
{
    if (!(decimalDegrees >= -180.0 && decimalDegrees <= 180.0)) {
        std::ostringstream text;
        text << "PositionCalc::Longitude3GPP: The value '" << decimalDegrees
             << "' is not a valid longitude. Valid values must be in range [" << -180.0 << ";" << 180.0 << "]";
        refuse(text);
    }
    setFromDegrees(decimalDegrees);
    std::ostringstream line;
    line << "PositionCalc::Longitude3GPP::Longitude3GPP(decimalDegrees=" << decimalDegrees << "): Constructed "
         << *this;
    trace(line);
}

// The code is kept as one signed number, with no separate sign as in the latitude class, and is
// stored unchanged once in range.
PositionCalc::Longitude3GPP::Longitude3GPP(int PtoPLongitudeValue)
{
    if (PtoPLongitudeValue < kLongitudeCodeMin || PtoPLongitudeValue > kLongitudeCodeMax) {
        std::ostringstream text;
        text << "PositionCalc::Longitude3GPP: The value '" << PtoPLongitudeValue
             << "' is not a valid longitude. Valid values must be in range [" << kLongitudeCodeMin << ";"
             << kLongitudeCodeMax << "]";
        refuse(text);
    }
    m_code = PtoPLongitudeValue;
    std::ostringstream line;
    line << "PositionCalc::Longitude3GPP::Longitude3GPP(unsigned int PtoPLongitudeValue=" << PtoPLongitudeValue
         << "): Constructed " << *this;
    trace(line);
}

PositionCalc::Longitude3GPP::Longitude3GPP(const DegMinSec& angle)
{
    if (angle.isLatitude()) {
        std::ostringstream text;
        text << "PositionCalc::Latitude3GPP: The value " << angle << " is not a longitude.";
        refuse(text);
    }
    setFromDegrees(toDecimal(angle));
    std::ostringstream line;
    line << "PositionCalc::Longitude3GPP::Longitude3GPP(r_DegMinSec=" << angle << "): Constructed " << *this;
    trace(line);
}

PositionCalc::Longitude3GPP::Longitude3GPP(const PositionCalc& position)
{
    // As with the latitude, the range is left to setGeodetic, which brings a longitude into -180
    // to 180 before storing it.
    setFromDegrees(position.getLongitude());
    std::ostringstream line;
    line << "PositionCalc::Longitude3GPP::Longitude3GPP(r_Position=" << position << "): Constructed " << *this;
    trace(line);
}

void PositionCalc::Longitude3GPP::setFromDegrees(double decimalDegrees)
{
    // +180 degrees rounds to one above the 24-bit range; it takes the largest code.
    const int n = roundDoubleToInt(decimalDegrees * kLongitudeScale);
    // Only the upper end needs a limit: -180 degrees gives exactly -8388608, the smallest code,
    // while +180 gives 8388608 and is cut by one.
    m_code = n > kLongitudeCodeMax ? kLongitudeCodeMax : n;
}

// The signed code carries the hemisphere, so dividing is enough: -4194304 gives -90 degrees. One
// step is about 0.0000215 degrees.
double PositionCalc::Longitude3GPP::getDecimalDegrees() const
{
    return m_code / kLongitudeScale;
}

// --- PositionCalc ---

PositionCalc::PositionCalc()
    : m_latitude(-DBL_MAX),
      m_longitude(-DBL_MAX),
      m_altitude(-DBL_MAX),
      m_ecef(),
      m_latitudeDms(),
      m_longitudeDms(),
      m_type(1),
      m_hasAltitude(false),
      m_ecefStale(false)
{
    // Both angle members start out the same way, so the longitude has to be marked as one here.
    m_longitudeDms.m_isLatitude = false;
}

PositionCalc::PositionCalc(double latitude, double longitude, double altitude)
    : m_latitude(0.0),
      m_longitude(0.0),
      m_altitude(0.0),
      m_ecef(),
      m_latitudeDms(),
      m_longitudeDms(),
      m_type(3),
      m_hasAltitude(false),
      m_ecefStale(true)
{
    // Throws on a bad coordinate, in which case no object comes into being. The zeros in the
    // initialiser list only give the members a defined value until this call fills them.
    setGeodetic(latitude, longitude, altitude);
    std::ostringstream line;
    line << "PositionCalc::PositionCalc(latitude=" << latitude << ", longitude" << longitude
         << ", altitude=" << altitude << "): Constructed " << PositionFull << *this;
    trace(line);
}

PositionCalc::PositionCalc(const DegMinSec& latitude, const DegMinSec& longitude, double altitude)
    : m_latitude(0.0),
      m_longitude(0.0),
      m_altitude(0.0),
      m_ecef(),
      m_latitudeDms(),
      m_longitudeDms(),
      m_type(3),
      m_hasAltitude(false),
      m_ecefStale(true)
{
    setGeodetic(toDecimal(latitude), toDecimal(longitude), altitude);
    std::ostringstream line;
    line << "PositionCalc::PositionCalc(latitude=" << latitude << ", longitude" << longitude
         << ", altitude=" << altitude << "): Constructed " << PositionFull << *this;
    trace(line);
}

PositionCalc::PositionCalc(const Cartesian& ecef)
    : m_latitude(0.0),
      m_longitude(0.0),
      m_altitude(0.0),
      m_ecef(ecef),
      m_latitudeDms(),
      m_longitudeDms(),
      m_type(3),
      m_hasAltitude(false),
      m_ecefStale(true)
{
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    // The vector is turned into latitude, longitude and altitude first, so it passes through the
    // same checks as the other forms. The stale mark makes getEcef work from those values.
    ECEFtoWGS84(ecef, latitude, longitude, altitude);
    setGeodetic(latitude, longitude, altitude);
    std::ostringstream line;
    line << "PositionCalc::PositionCalc(r_ECEF=" << ecef << "): Constructed " << PositionFull << *this;
    trace(line);
}

PositionCalc::PositionCalc(const Latitude3GPP& latitude, const Longitude3GPP& longitude, double altitude)
    : m_latitude(0.0),
      m_longitude(0.0),
      m_altitude(0.0),
      m_ecef(),
      m_latitudeDms(),
      m_longitudeDms(),
      m_type(3),
      m_hasAltitude(false),
      m_ecefStale(true)
{
    setGeodetic(latitude.getDecimalDegrees(), longitude.getDecimalDegrees(), altitude);
    std::ostringstream line;
    line << "PositionCalc::PositionCalc(r_latitude=" << latitude << ", r_longitude=" << longitude
         << ", altitude=" << altitude << "): Constructed " << PositionFull << *this;
    trace(line);
}

// Written out so that each copy leaves a trace line. A new member must be added both here and in
// the assignment operator, or copies will lack it.
PositionCalc::PositionCalc(const PositionCalc& other)
    : m_latitude(other.m_latitude),
      m_longitude(other.m_longitude),
      m_altitude(other.m_altitude),
      m_ecef(other.m_ecef),
      m_latitudeDms(other.m_latitudeDms),
      m_longitudeDms(other.m_longitudeDms),
      m_type(other.m_type),
      m_hasAltitude(other.m_hasAltitude),
      m_ecefStale(other.m_ecefStale)
{
    std::ostringstream line;
    line << "PositionCalc::PositionCalc(r_RHS=" << PositionFull << other << "): Constructed " << PositionFull << *this;
    trace(line);
}

PositionCalc& PositionCalc::operator=(const PositionCalc& other)
{
    if (this == &other)
        return *this;
    // The old position is logged before the members are overwritten; afterwards it could not be
    // recovered.
    std::ostringstream line;
    line << "PositionCalc::operator=(r_RHS=" << PositionFull << other << "): Old position " << PositionFull << *this;
    trace(line);
    m_latitude = other.m_latitude;
    m_longitude = other.m_longitude;
    m_altitude = other.m_altitude;
    m_ecef = other.m_ecef;
    m_latitudeDms = other.m_latitudeDms;
    m_longitudeDms = other.m_longitudeDms;
    m_type = other.m_type;
    m_hasAltitude = other.m_hasAltitude;
    m_ecefStale = other.m_ecefStale;
    return *this;
}

// Positions of different type are never equal. The tolerance is so small that for coordinates of 2
// degrees or more, where neighbouring doubles lie further apart than DBL_EPSILON, it amounts to
// exact equality.
bool PositionCalc::operator==(const PositionCalc& other) const
{
    if (m_type != other.m_type)
        return false;
    if (std::fabs(m_latitude - other.m_latitude) > DBL_EPSILON ||
        std::fabs(m_longitude - other.m_longitude) > DBL_EPSILON)
        return false;
    return !m_hasAltitude || std::fabs(m_altitude - other.m_altitude) <= DBL_EPSILON;
}

// Orders by longitude, then latitude, then altitude. A position at longitude 5, latitude 10 comes
// before one at longitude 6, latitude 0. With equal coordinates and an altitude missing on either
// side, neither is less than the other.
bool PositionCalc::operator<(const PositionCalc& other) const
{
    if (other.m_longitude > m_longitude)
        return true;
    // The other longitude is known not to be larger here, so a real difference means it is smaller
    // and this position comes later.
    if (std::fabs(m_longitude - other.m_longitude) > DBL_EPSILON)
        return false;
    if (other.m_latitude > m_latitude)
        return true;
    if (std::fabs(m_latitude - other.m_latitude) <= DBL_EPSILON && m_hasAltitude && other.m_hasAltitude)
        return other.m_altitude > m_altitude;
    return false;
}

void PositionCalc::setPosition(double latitude, double longitude, double altitude)
{
    // The start of the message is built once and used for the lines before and after the change.
    // If setGeodetic refuses the values, the second line is not written and the old position
    // stays.
    std::ostringstream head;
    head << "PositionCalc::setPosition(latitude=" << latitude << ", longitude=" << longitude
         << ", altitude=" << altitude;
    std::ostringstream before;
    before << head.str() << "): Old position: " << PositionFull << *this;
    trace(before);
    setGeodetic(latitude, longitude, altitude);
    std::ostringstream after;
    after << head.str() << "): Changed position to " << PositionFull << *this;
    trace(after);
}

void PositionCalc::setPosition(const DegMinSec& latitude, const DegMinSec& longitude, double altitude)
{
    std::ostringstream head;
    head << "PositionCalc::setPosition(latitude=" << latitude << ", longitude" << longitude
         << ", altitude=" << altitude;
    std::ostringstream before;
    before << head.str() << "): Old position: " << PositionFull << *this;
    trace(before);
    // Both angles become decimal degrees so that the combined value is checked, not just its
    // parts.
    setGeodetic(toDecimal(latitude), toDecimal(longitude), altitude);
    std::ostringstream after;
    after << head.str() << "): Changed position to " << PositionFull << *this;
    trace(after);
}

void PositionCalc::setPosition(const Cartesian& ecef)
{
    std::ostringstream head;
    head << "PositionCalc::setPosition(r_ECEF=" << ecef;
    std::ostringstream before;
    before << head.str() << "): Old position: " << PositionFull << *this;
    trace(before);
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    // The conversion fills local variables, so a result that setGeodetic refuses does not touch
    // this position.
    ECEFtoWGS84(ecef, latitude, longitude, altitude);
    setGeodetic(latitude, longitude, altitude);
    std::ostringstream after;
    after << head.str() << "): Changed position to " << PositionFull << *this;
    trace(after);
}

// The constructors from coordinates and the setPosition forms all store through here, which keeps
// the decimal values, the degree-minute-second forms and the type in step. A refused value throws
// before a member changes.
void PositionCalc::setGeodetic(double latitude, double longitude, double altitude)
{
    if (!(latitude >= -90.0 && latitude <= 90.0)) {
        std::ostringstream text;
        text << "PositionCalc: The value '" << latitude << "' is not a valid latitude. Valid values must be in range ["
             << -90.0 << ";" << 90.0 << "]";
        refuse(text);
    }
    if (!(longitude >= -180.0 && longitude <= 360.0)) {
        std::ostringstream text;
        text << "PositionCalc: The value '" << longitude
             << "' is not a valid longitude. Valid values must be in range [" << -180.0 << ";" << 360.0 << "]";
        refuse(text);
    }
    // Longitudes may come in as -180 to 360 and are stored as -180 to 180: 270 becomes -90 and 360
    // becomes 0, while 180 itself is kept.
    if (longitude > 180.0)
        longitude -= 360.0;
    // The DMS forms are checked before anything is stored.
    const DegMinSec latitudeDms = toDegMinSec(latitude, true);
    const DegMinSec longitudeDms = toDegMinSec(longitude, false);

    // A missing altitude is stored as 0.0 with the flag off, so calculations place the point on
    // the ellipsoid. NaN fails the comparison and counts as missing too.
    m_hasAltitude = altitude > -DBL_MAX;
    m_altitude = m_hasAltitude ? altitude : 0.0;
    m_latitude = latitude;
    m_longitude = longitude;
    m_latitudeDms = latitudeDms;
    m_longitudeDms = longitudeDms;
    // The vector no longer matches the new coordinates; the mark tells getEcef to compute it.
    m_ecefStale = true;
    m_type = 3;
}

// While the stale mark is set, computes the vector from the geodetic values, with 0 for a missing
// altitude, and stores it although the method is const. Concurrent calls on one object therefore
// need a lock.
PositionCalc::Cartesian PositionCalc::getEcef() const
{
    if (m_ecefStale)
        m_ecef = WGS84toECEF(m_latitude, m_longitude, m_hasAltitude ? m_altitude : 0.0);
    return m_ecef;
}

PositionCalc::Cartesian PositionCalc::getEnu(const PositionCalc& origin) const
{
    return ECEFtoENU(*this, origin);
}

// Length of the straight line between the two ECEF points, which runs below the surface, not along
// it. A position without altitude takes part at height 0.
double PositionCalc::computeDistance3D(const PositionCalc& other) const
{
    const Cartesian lhs = getEcef();
    const Cartesian rhs = other.getEcef();
    const double dx = lhs.getX() - rhs.getX();
    const double dy = lhs.getY() - rhs.getY();
    const double dz = lhs.getZ() - rhs.getZ();
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    std::ostringstream line;
    line << "PositionCalc(" << PositionFull << *this << ")::computeDistance3D(" << PositionFull << other
         << "): ECEF lhs " << lhs << ", ECEF rhs " << rhs << " --> Distance is " << d << " meters";
    trace(line);
    return d;
}

// Horizontal distance in the tangent plane at the other position: the up part, held in X, is
// dropped, and Y (east) and Z (north) remain. Swapping the two positions changes the plane and can
// change the result slightly.
double PositionCalc::computeDistance2D(const PositionCalc& other) const
{
    const Cartesian enu = getEnu(other);
    const double d = std::sqrt(enu.getY() * enu.getY() + enu.getZ() * enu.getZ());
    std::ostringstream line;
    line << "PositionCalc(" << PositionFull << *this << ")::computeDistance2D(" << PositionFull << other
         << "): lhs_enu(rhs) " << enu << " --> Distance is " << d << " meters";
    trace(line);
    return d;
}

PositionCalc::Cartesian PositionCalc::WGS84toECEF(double latitude, double longitude, double altitude)
{
    const wgs84::Ecef r = wgs84::geodeticToEcef(latitude, longitude, altitude);
    const Cartesian ecef(r.x, r.y, r.z);
    std::ostringstream line;
    line << "PositionCalc::WGS84toECEF(" << latitude << ", " << longitude << ", " << altitude << "): Converted to ECEF "
         << ecef;
    trace(line);
    return ecef;
}

// Returns the results through the three references; their values on entry are not read.
void PositionCalc::ECEFtoWGS84(const Cartesian& ecef, double& latitude, double& longitude, double& altitude)
{
    const wgs84::Geodetic g = wgs84::ecefToGeodetic({ecef.getX(), ecef.getY(), ecef.getZ()});
    latitude = g.latitude;
    longitude = g.longitude;
    altitude = g.height;

    std::ostringstream line;
    line << "PositionCalc::ECEFtoWGS84(" << ecef << "): Converted to latitude=" << latitude
         << ", longitude=" << longitude << ", altitude=" << altitude;
    trace(line);
}

// Takes the difference of the two ECEF vectors and turns it into the axes at the origin. With the
// origin at latitude 0 and longitude 0, up is dx, east is dy and north is dz.
PositionCalc::Cartesian PositionCalc::ECEFtoENU(const PositionCalc& position, const PositionCalc& origin)
{
    const Cartesian r = position.getEcef();
    const Cartesian r0 = origin.getEcef();
    // The local vertical is the ellipsoid normal at the origin.
    const double phi = wgs84::toRadians(origin.getLatitude());
    const double lambda = wgs84::toRadians(origin.getLongitude());
    const double dx = r.getX() - r0.getX();
    const double dy = r.getY() - r0.getY();
    const double dz = r.getZ() - r0.getZ();
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    const double east = -sinLambda * dx + cosLambda * dy;
    const double north = -sinPhi * cosLambda * dx - sinPhi * sinLambda * dy + cosPhi * dz;
    const double up = cosPhi * cosLambda * dx + cosPhi * sinLambda * dy + sinPhi * dz;
    // The order is up, east, north, matching the X/U, Y/E, Z/N labels of the printer and the Y and
    // Z that computeDistance2D reads.
    const Cartesian enu(up, east, north);
    std::ostringstream line;
    line << "PositionCalc::ECEFtoENU(" << PositionFull << position << ", " << PositionFull << origin
         << "): Converted to ENU " << enu;
    trace(line);
    return enu;
}

// Works on the absolute value and cuts off one part at a time. -12.5125 gives 12 degrees, then
// 0.5125 * 60 = 30.75, so 30 minutes, then 0.75 * 60 = 45 seconds, with the negative flag set.
PositionCalc::DegMinSec PositionCalc::toDegMinSec(double decimal, bool isLatitude)
{
    const bool negative = decimal < 0.0;
    const double a = std::fabs(decimal);
    // The cast needs a value that fits an unsigned int; setGeodetic has checked the range before
    // it calls.
    const unsigned int d = static_cast<unsigned int>(a);
    const double m = 60.0 * (a - d);
    const unsigned int minutes = static_cast<unsigned int>(m);
    const double seconds = 60.0 * (m - minutes);
    const int degrees = negative ? -static_cast<int>(d) : static_cast<int>(d);
    // The flag is passed separately because for -0.5 the degrees are 0 and show no sign.
    const DegMinSec dms(degrees, minutes, seconds, isLatitude, negative);
    std::ostringstream line;
    line << "PositionCalc::toDegMinSec(" << decimal << "): Converted to " << dms;
    trace(line);
    return dms;
}

// Reverses toDegMinSec: 30 minutes 45 seconds is 1845 / 3600 = 0.5125, added to 12 and negated for
// a negative angle.
double PositionCalc::toDecimal(const DegMinSec& angle)
{
    const double v = (angle.getMinutes() * 60.0 + angle.getSeconds()) / 3600.0;
    // The fraction is added to the magnitude before the sign is applied; added to -12 directly it
    // would give -11.4875 instead of -12.5125.
    double r = std::abs(angle.getDegrees()) + v;
    if (angle.isNegative())
        r = -r;
    std::ostringstream line;
    // The degree sign is written as one Latin-1 byte, not as UTF-8.
    line << "PositionCalc::toDecimal(" << angle << "): Converted to " << r << '\xB0';
    trace(line);
    return r;
}

int PositionCalc::roundDoubleToInt(double x)
{
    double y = x * 10.0;
    y = x < 0.0 ? y - 5.0 : y + 5.0;
    y = y / 10.0;
    const int result = static_cast<int>(std::trunc(y));
    std::ostringstream line;
    line << "PositionCalc::roundDoubleToInt(" << x << "): Rounded to " << result;
    trace(line);
    return result;
}

// --- Stream output ---

std::ostream& operator<<(std::ostream& os, const PositionCalc::Cartesian& vector)
{
    const FormatGuard guard(os);
    os << std::fixed << std::setprecision(9) << "X/U=" << vector.getX() << " m, Y/E=" << vector.getY()
       << " m, Z/N=" << vector.getZ() << " m";
    return os;
}

std::ostream& operator<<(std::ostream& os, const PositionCalc::DegMinSec& angle)
{
    const FormatGuard guard(os);
    // The letter carries the sign, so the degrees are printed without one: -12.5125 as a longitude
    // reads 12W 30' 45.000".
    const char letter = angle.isLatitude() ? (angle.isNegative() ? 'S' : 'N') : (angle.isNegative() ? 'W' : 'E');
    os << std::fixed << std::abs(angle.getDegrees()) << letter << " " << angle.getMinutes() << "' "
       << std::setprecision(3) << angle.getSeconds() << '"';
    return os;
}

std::ostream& operator<<(std::ostream& os, const PositionCalc::Latitude3GPP& latitude)
{
    // The hyphen separates the letter from the code and is not a minus sign; the code itself is
    // unsigned.
    return os << (latitude.getSign() == 1 ? "S-" : "N-") << latitude.getCode();
}

std::ostream& operator<<(std::ostream& os, const PositionCalc::Longitude3GPP& longitude)
{
    return os << longitude.getCode();
}

std::ostream& operator<<(std::ostream& os, const PositionCalc& position)
{
    if (position.m_type != 3 && position.m_type != 4)
        return os << "'undefined or invalid position'";
    // The manipulators leave their choice in this slot, and it is cleared after a defined position
    // is printed. A choice thus lasts for one position, which is why the trace lines repeat
    // PositionFull before each.
    long& word = os.iword(PositionCalc::csm_streamStatePosition);
    const long mode = word & kModeMask;
    {
        const FormatGuard guard(os);
        const char latitudeLetter = position.m_latitude < 0.0 ? 'S' : 'N';
        const char longitudeLetter = position.m_longitude < 0.0 ? 'W' : 'E';
        if (mode == kModeEcef) {
            os << position.m_ecef;
        } else if (mode == kModeFull) {
            os << (position.m_hasAltitude ? "3" : "2") << "D-Position: Latitude=" << std::fixed << std::setprecision(6)
               << std::fabs(position.m_latitude) << latitudeLetter << " (" << position.m_latitudeDms
               << "), Longitude=" << std::fixed << std::setprecision(6) << std::fabs(position.m_longitude)
               << longitudeLetter << " (" << position.m_longitudeDms << "), ECEF " << position.m_ecef;
            if (position.m_hasAltitude)
                os << ", Altitude=" << std::fixed << std::setprecision(2) << position.m_altitude << " m";
        } else {
            if ((mode & kDegMinSec) == 0) {
                os << std::fixed << std::setprecision(9) << std::fabs(position.m_latitude) << latitudeLetter << ", "
                   << std::fabs(position.m_longitude) << longitudeLetter;
            } else {
                os << position.m_latitudeDms << ", " << position.m_longitudeDms;
            }
            // A position without altitude omits this part even when the height was not switched
            // off.
            if (position.m_hasAltitude && (mode & kNoHeight) == 0)
                os << ", Alt=" << std::fixed << std::setprecision(2) << position.m_altitude << " m";
        }
    }
    word = 0;
    return os;
}

// Clears the mode and both flags, so PositionNoHeight and PositionDegMinSec must come after it in
// the output chain.
std::ostream& PositionLatLon(std::ostream& os)
{
    os.iword(PositionCalc::csm_streamStatePosition) &= ~kModeMask;
    return os;
}

std::ostream& PositionECEF(std::ostream& os)
{
    long& word = os.iword(PositionCalc::csm_streamStatePosition);
    // Bits above the low 16 are kept; the earlier mode and flags are replaced.
    word = (word & ~kModeMask) | kModeEcef;
    return os;
}

std::ostream& PositionFull(std::ostream& os)
{
    long& word = os.iword(PositionCalc::csm_streamStatePosition);
    word = (word & ~kModeMask) | kModeFull;
    return os;
}

// Adds a bit and keeps the rest of the word, so it can be combined with PositionDegMinSec in
// either order.
std::ostream& PositionNoHeight(std::ostream& os)
{
    os.iword(PositionCalc::csm_streamStatePosition) |= kNoHeight;
    return os;
}

std::ostream& PositionDegMinSec(std::ostream& os)
{
    os.iword(PositionCalc::csm_streamStatePosition) |= kDegMinSec;
    return os;
}

}  // namespace QVZURODirizoz
