#pragma once
// WGS 84 points for the distance and random-position operations: checked geodetic
// coordinates, ECEF vectors and local east/north/up offsets.

namespace WrapperDll::geodesy {

struct Ecef {
    double x, y, z;
};

struct Enu {
    double east, north, up;
};

struct Point {
    double latitude;  // degrees, -90..90
    double longitude; // degrees, -180..180
    double altitude;  // metres above the ellipsoid
};

// Refuses a latitude outside [-90; 90] or a longitude outside [-180; 360] (std::runtime_error);
// a longitude above 180 is folded by -360.
Point makePoint(double latitude, double longitude, double altitude);

Ecef toEcef(const Point& p);
Point fromEcef(const Ecef& e);

// East, north and up of p seen from origin, in the frame of the origin's geodetic latitude.
Enu enuOf(const Point& p, const Point& origin);
double distance3D(const Point& a, const Point& b);
// Horizontal part of a seen from b.
double distance2D(const Point& a, const Point& b);

} // namespace WrapperDll::geodesy
