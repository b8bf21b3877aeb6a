#pragma once
// A point on the WGS84 ellipsoid (latitude, longitude, optional altitude) with its ECEF,
// local East-North-Up and degree/minute/second forms, the latitude and longitude codes
// of 3GPP TS 23.032, distances, and stream output chosen by manipulators.
//
// Every constructor, setter, conversion and distance writes a trace line to the debug
// log; a refused value is written to the normal log and thrown as std::runtime_error.

#include <iosfwd>

namespace QVZURODirizoz {

class PositionCalc {
public:
    // Angle in sexagesimal form. The degrees carry the sign of the angle; an angle
    // between -1 and 0 degrees has degrees 0 and keeps its sign in isNegative().
    class DegMinSec {
    public:
        // Refuses degrees outside [-90; 90] (latitude) or [-180; 180] (longitude),
        // minutes above 60 and seconds outside [0; 60]. negative marks an angle
        // below zero whose degrees are 0; a negative degrees value implies it.
        DegMinSec(int degrees, unsigned int minutes, double seconds, bool isLatitude, bool negative = false);

        int getDegrees() const { return m_degrees; }
        unsigned int getMinutes() const { return m_minutes; }
        double getSeconds() const { return m_seconds; }
        bool isLatitude() const { return m_isLatitude; }
        bool isNegative() const { return m_negative; }

    private:
        friend class PositionCalc;
        DegMinSec() = default;

        int m_degrees = 0;
        unsigned int m_minutes = 0;
        double m_seconds = 0.0;
        bool m_isLatitude = true;
        bool m_negative = false;
    };

    // ECEF vector (X, Y, Z), or an ENU vector stored as (Up, East, North).
    class Cartesian {
    public:
        Cartesian(double x = 0.0, double y = 0.0, double z = 0.0) : m_x(x), m_y(y), m_z(z) {}
        double getX() const { return m_x; }
        double getY() const { return m_y; }
        double getZ() const { return m_z; }

    private:
        double m_x;
        double m_y;
        double m_z;
    };

    // Latitude code: magnitude N (23 bits, at most 8388607) and sign (1 south, 0 north).
    class Latitude3GPP {
    public:
        explicit Latitude3GPP(double decimalDegrees);   // [-90; 90]
        explicit Latitude3GPP(int PtoPLatitudeValue);   // signed code, [-8388607; 8388607]
        explicit Latitude3GPP(const DegMinSec& angle);  // must be a latitude
        explicit Latitude3GPP(const PositionCalc& position);

        unsigned int getCode() const { return m_code; }
        int getSign() const { return m_sign; }
        double getDecimalDegrees() const;

    private:
        void setFromDegrees(double decimalDegrees);

        unsigned int m_code = 0;
        int m_sign = 0;
    };

    // Longitude code: two's complement, [-8388608; 8388607].
    class Longitude3GPP {
    public:
        explicit Longitude3GPP(double decimalDegrees);   // [-180; 180]
        explicit Longitude3GPP(int PtoPLongitudeValue);  // [-8388608; 8388607]
        explicit Longitude3GPP(const DegMinSec& angle);  // must be a longitude
        explicit Longitude3GPP(const PositionCalc& position);

        int getCode() const { return m_code; }
        double getDecimalDegrees() const;

    private:
        void setFromDegrees(double decimalDegrees);

        int m_code = 0;
    };

    // An altitude not above -DBL_MAX makes a two-dimensional position.
    static const double c_undefinedAltitude;
    static const PositionCalc UNDEFINED;
    // Index of the per-stream format word that the manipulators edit.
    static const int csm_streamStatePosition;

    PositionCalc(double latitude, double longitude, double altitude = c_undefinedAltitude);
    PositionCalc(const DegMinSec& latitude, const DegMinSec& longitude, double altitude = c_undefinedAltitude);
    explicit PositionCalc(const Cartesian& ecef);
    PositionCalc(const Latitude3GPP& latitude, const Longitude3GPP& longitude, double altitude = c_undefinedAltitude);
    PositionCalc(const PositionCalc& other);
    PositionCalc& operator=(const PositionCalc& other);
    virtual ~PositionCalc() = default;

    virtual bool operator==(const PositionCalc& other) const;
    virtual bool operator<(const PositionCalc& other) const;

    // A refused setter leaves the position unchanged.
    void setPosition(double latitude, double longitude, double altitude = c_undefinedAltitude);
    void setPosition(const DegMinSec& latitude, const DegMinSec& longitude, double altitude = c_undefinedAltitude);
    void setPosition(const Cartesian& ecef);

    double getLatitude() const { return m_latitude; }
    double getLongitude() const { return m_longitude; }
    // 0 for a two-dimensional position.
    double getAltitude() const { return m_altitude; }
    bool hasAltitude() const { return m_hasAltitude; }
    const DegMinSec& getLatitudeDegMinSec() const { return m_latitudeDms; }
    const DegMinSec& getLongitudeDegMinSec() const { return m_longitudeDms; }
    int getType() const { return m_type; }

    Cartesian getEcef() const;
    // East-North-Up vector of this position relative to origin, as (Up, East, North).
    Cartesian getEnu(const PositionCalc& origin) const;
    double computeDistance3D(const PositionCalc& other) const;
    // Horizontal distance in the local frame of other (Up ignored).
    double computeDistance2D(const PositionCalc& other) const;

    static Cartesian WGS84toECEF(double latitude, double longitude, double altitude);
    // Closed-form (Heikkinen) conversion to degrees and metres.
    static void ECEFtoWGS84(const Cartesian& ecef, double& latitude, double& longitude, double& altitude);
    // Axes of the origin's local frame follow its geodetic latitude and longitude.
    static Cartesian ECEFtoENU(const PositionCalc& position, const PositionCalc& origin);
    static DegMinSec toDegMinSec(double decimal, bool isLatitude);
    static double toDecimal(const DegMinSec& angle);

    friend std::ostream& operator<<(std::ostream& os, const PositionCalc& position);

private:
    PositionCalc();

    // Checks everything first, then stores (altitude, angles, DMS forms, flags).
    void setGeodetic(double latitude, double longitude, double altitude);
    static int roundDoubleToInt(double x);

    double m_latitude;
    double m_longitude;
    double m_altitude;
    mutable Cartesian m_ecef;
    DegMinSec m_latitudeDms;
    DegMinSec m_longitudeDms;
    int m_type;
    bool m_hasAltitude;
    mutable bool m_ecefStale;
};

std::ostream& operator<<(std::ostream& os, const PositionCalc& position);
std::ostream& operator<<(std::ostream& os, const PositionCalc::DegMinSec& angle);
std::ostream& operator<<(std::ostream& os, const PositionCalc::Cartesian& vector);
std::ostream& operator<<(std::ostream& os, const PositionCalc::Latitude3GPP& latitude);
std::ostream& operator<<(std::ostream& os, const PositionCalc::Longitude3GPP& longitude);

// Format of the next position written to the stream; each applies to one position.
std::ostream& PositionLatLon(std::ostream& os);     // latitude, longitude [, altitude]
std::ostream& PositionECEF(std::ostream& os);       // the ECEF cache
std::ostream& PositionFull(std::ostream& os);       // everything
std::ostream& PositionNoHeight(std::ostream& os);   // latitude/longitude form without altitude
std::ostream& PositionDegMinSec(std::ostream& os);  // latitude/longitude form in degrees, minutes, seconds

}  // namespace QVZURODirizoz
