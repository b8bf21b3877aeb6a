/*
 * Checks conversion between geodetic, Cartesian, geocentric and spherical coordinates, through the
 * static converters on bare Triples and through Position. Known points and round trips test the
 * values, and bit patterns taken in fresh threads show whether an answer leaks from one call into
 * the next. The remaining tests cover refused coordinates, differences, ranges, equality and
 * printing. Longitudes come back east-positive from 0 to 360, so an input of -10 is expected as
 * 350. Lengths are mostly held to a micrometre.
 */
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/PZ90Ellipsoid.hpp>
#include <gpstk/Position.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

using gpstk::Position;
using gpstk::Triple;

namespace
{
   const gpstk::GPSEllipsoid gps;
   const double A = 6378137.0;
   const double E2 = 0.00669437999014;
   // Equals A * sqrt(1 - E2), so the three constants must change together; otherwise the pole rows
   // miss their 1e-6 m tolerance.
   const double B = 6356752.314245;  // WGS 84 semi-minor axis
}

TEST(PositionConversion, GeodeticToCartesianKnownPoints)
{
   struct Case
   {
      double lat, lon, h;
      double x, y, z;
   };
   // Each row is used in both directions. At longitude 180 a height of -50 shortens the radius,
   // giving x = -(A - 50); sin(180 deg) is not exactly zero in floating point, but leaves y far
   // below the tolerance.
   const Case cases[] = {
       {0, 0, 0, A, 0, 0},
       {0, 90, 100, 0, A + 100, 0},
       {0, -90, 0, 0, -A, 0},
       {0, 180, -50, -(A - 50), 0, 0},
       {90, 0, 0, 0, 0, B},
       {-90, 123, -100, 0, 0, -(B - 100)},
       // 45 deg N on the ellipsoid: X = N cos(45), Z = N (1 - e^2) sin(45), N = a / sqrt(1 - e^2 /
       // 2)
       {45, 0, 0, 4517590.878849, 0, 4487348.408866},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " " << c.h);
      Triple xyz;
      Position::convertGeodeticToCartesian(Triple(c.lat, c.lon, c.h), xyz, A, E2);
      EXPECT_NEAR(c.x, xyz[0], 1e-6);
      EXPECT_NEAR(c.y, xyz[1], 1e-6);
      EXPECT_NEAR(c.z, xyz[2], 1e-6);

      Triple llh;
      // Starts from the table's x, y, z and not from the xyz just computed, so that an error in
      // one direction cannot be cancelled by the other.
      Position::convertCartesianToGeodetic(Triple(c.x, c.y, c.z), llh, A, E2);
      EXPECT_NEAR(c.lat, llh[0], 1e-10);
      EXPECT_NEAR(c.h, llh[2], 1e-6);
      // At a pole every longitude names the same point, so the 123 of the south pole row cannot be
      // recovered.
      if (std::fabs(c.lat) < 90)
      {
         // Brings the table's longitude into the returned range: -90 becomes fmod(270, 360) = 270,
         // and 180 becomes fmod(540, 360) = 180.
         EXPECT_NEAR(std::fmod(c.lon + 360.0, 360.0), llh[1], 1e-10);
      }
   }
}

namespace
{
   // Comparing bits catches a change in the last digit and a flipped sign of zero.
   std::vector<std::uint64_t> bitsOf(const Triple& t)
   {
      return {std::bit_cast<std::uint64_t>(t[0]), std::bit_cast<std::uint64_t>(t[1]),
              std::bit_cast<std::uint64_t>(t[2])};
   }

   /// The conversion in a thread of its own: nothing converted before it.
   template <class Convert>
   Triple firstOfAThread(Convert convert)
   {
      Triple out;
      // The thread writes out through the reference; join() ends that before out is returned.
      std::thread([&] { out = convert(); }).join();
      return out;
   }
}

// The conversions keep their last answer for a point asked for again; points that differ in
// one coordinate or ellipsoid constant, asked for in turn, get answers of their own, bit for
// bit those of a first conversion.
TEST(PositionConversion, PointsAskedForAgainOrInTurnGetTheirOwnAnswer)
{
   struct Case
   {
      Triple in;
      double a, e2;
   };
   // Rows two to six each change one of the five inputs of the first row. A step of 1e-9 degrees
   // is about a tenth of a millimetre of latitude, so a kept answer matched with a tolerance would
   // be handed to the wrong point.
   const Case geodetic[] = {
       {Triple(45.015, 10.012, 250.0), A, E2},
       {Triple(45.015000001, 10.012, 250.0), A, E2},
       {Triple(45.015, 10.012000001, 250.0), A, E2},
       {Triple(45.015, 10.012, 250.001), A, E2},
       {Triple(45.015, 10.012, 250.0), A + 0.001, E2},
       {Triple(45.015, 10.012, 250.0), A, E2 * 1.001},
       {Triple(-33.9, 18.4, 20.0), A, E2},
   };
   // Same pattern for the other direction: 0.1 m steps in x, y and z, then a changed axis and a
   // changed eccentricity.
   const Case cartesian[] = {
       {Triple(4517590.9, 797500.1, 4487348.4), A, E2},
       {Triple(4517591.0, 797500.1, 4487348.4), A, E2},
       {Triple(4517590.9, 797500.2, 4487348.4), A, E2},
       {Triple(4517590.9, 797500.1, 4487348.5), A, E2},
       {Triple(4517590.9, 797500.1, 4487348.4), A + 0.001, E2},
       {Triple(4517590.9, 797500.1, 4487348.4), A, E2 * 1.001},
   };
   const auto toCartesian = [](const Case& c)
   {
      Triple xyz;
      Position::convertGeodeticToCartesian(c.in, xyz, c.a, c.e2);
      return xyz;
   };
   const auto toGeodetic = [](const Case& c)
   {
      Triple llh;
      Position::convertCartesianToGeodetic(c.in, llh, c.a, c.e2);
      return llh;
   };
   // Puts both directions behind one signature so that a single loop can run them.
   const struct
   {
      const char* name;
      std::vector<Case> cases;
      std::function<Triple(const Case&)> convert;
   } conversions[] = {
       {"geodetic to cartesian", {std::begin(geodetic), std::end(geodetic)}, toCartesian},
       {"cartesian to geodetic", {std::begin(cartesian), std::end(cartesian)}, toGeodetic},
   };
   for (const auto& conversion : conversions)
   {
      SCOPED_TRACE(conversion.name);
      std::vector<std::vector<std::uint64_t>> first;
      // The reference answers are all taken before the pairwise loop, each in its own thread, so
      // none can depend on an earlier case.
      for (const Case& c : conversion.cases)
         first.push_back(bitsOf(firstOfAThread([&] { return conversion.convert(c); })));
      // Each case after each other case, and after itself.
      for (std::size_t i = 0; i < conversion.cases.size(); ++i)
         for (std::size_t j = 0; j < conversion.cases.size(); ++j)
         {
            SCOPED_TRACE(testing::Message() << "case " << j << " after case " << i);
            // Only makes case i the last point converted on this thread; its result is not needed.
            conversion.convert(conversion.cases[i]);
            EXPECT_EQ(bitsOf(conversion.convert(conversion.cases[j])), first[j]);
         }
   }
}

TEST(PositionConversion, RoundTripsIncludingPolesAndNegativeHeights)
{
   // -89.9999999 lies about a centimetre from the axis, and -1e-9 checks that a tiny southern
   // latitude keeps its sign.
   const double lats[] = {-90, -89.9999999, -60.25, -1e-9, 0, 12.5, 45, 89.99, 90};
   // All within 0 to 360, so the result can be compared with the input without folding.
   const double lons[] = {0, 1e-7, 77.7, 180, 359.9999};
   const double heights[] = {-6000, -430.5, 0, 0.001, 8848, 20200e3};
   for (double lat : lats)
      for (double lon : lons)
         for (double h : heights)
         {
            SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
            Triple xyz, llh;
            Position::convertGeodeticToCartesian(Triple(lat, lon, h), xyz, A, E2);
            Position::convertCartesianToGeodetic(xyz, llh, A, E2);
            EXPECT_NEAR(lat, llh[0], 1e-10);
            EXPECT_NEAR(h, llh[2], 1e-6);
            // The limit leaves out 89.99 and -89.9999999 as well as the poles: on such small
            // parallels, rounding in x and y weighs far more in the longitude.
            if (std::fabs(lat) < 89.9)  // the longitude of a pole is arbitrary
            {
               EXPECT_NEAR(lon, llh[1], 1e-9);
            }
         }
}

TEST(PositionConversion, AxisAndCentreDoNotBreak)
{
   Triple llh;
   // With x = y = 0 there is no distance from the axis to divide by. The point lies 250 m beyond
   // the south pole, and the latitude must be exactly -90.
   Position::convertCartesianToGeodetic(Triple(0, 0, -B - 250), llh, A, E2);
   EXPECT_EQ(-90.0, llh[0]);
   EXPECT_NEAR(250.0, llh[2], 1e-6);
   // At the centre no latitude or longitude is preferred, so they need only be finite; the height
   // is pinned to minus the equatorial radius.
   Position::convertCartesianToGeodetic(Triple(0, 0, 0), llh, A, E2);
   EXPECT_TRUE(std::isfinite(llh[0]) && std::isfinite(llh[1]) && std::isfinite(llh[2]));
   EXPECT_EQ(-A, llh[2]);
}

TEST(PositionConversion, GettersInEverySystem)
{
   const Position p(45, -10, 250, Position::Geodetic, &gps, gpstk::ReferenceFrame::Unknown);
   EXPECT_EQ(Position::Geodetic, p.getCoordinateSystem());
   EXPECT_DOUBLE_EQ(45.0, p.getGeodeticLatitude());
   EXPECT_DOUBLE_EQ(350.0, p.getLongitude());  // east longitude, 0 to 360
   EXPECT_DOUBLE_EQ(250.0, p.getHeight());

   const Position ecef = p.asECEF();
   EXPECT_EQ(Position::Cartesian, ecef.getCoordinateSystem());
   Triple xyz;
   Position::convertGeodeticToCartesian(Triple(45, -10, 250), xyz, A, E2);
   // p is still geodetic, so getX() has to convert on the way out, whereas ecef already holds
   // metres. The static converter supplies the reference for both.
   EXPECT_NEAR(xyz[0], p.getX(), 1e-6);
   EXPECT_NEAR(xyz[1], ecef.getY(), 1e-6);
   EXPECT_NEAR(xyz[2], ecef[2], 1e-6);
   EXPECT_NEAR(45.0, ecef.getGeodeticLatitude(), 1e-10);
   EXPECT_NEAR(350.0, ecef.getLongitude(), 1e-10);
   EXPECT_NEAR(250.0, ecef.getAltitude(), 1e-6);
   EXPECT_NEAR(xyz.mag(), ecef.getRadius(), 1e-6);

   // Geocentric latitude at 45 deg geodetic, h = 250 m.
   const double geocentric = std::atan2(xyz[2], std::hypot(xyz[0], xyz[1])) * 180.0 / M_PI;
   EXPECT_NEAR(geocentric, p.getGeocentricLatitude(), 1e-10);
   // On a flattened ellipsoid the geocentric latitude is nearer the equator than the geodetic one.
   EXPECT_LT(p.getGeocentricLatitude(), 45.0);

   // transformTo() changes the object itself, so a copy is taken. It goes through each system in
   // turn, and the final comparison with p covers the whole chain.
   Position q(p);
   q.transformTo(Position::Spherical);
   // Theta is measured from the north pole, hence 90 minus the latitude.
   EXPECT_NEAR(90.0 - geocentric, q.getTheta(), 1e-10);
   EXPECT_NEAR(350.0, q.getPhi(), 1e-10);
   q.transformTo(Position::Geocentric);
   EXPECT_NEAR(geocentric, q[0], 1e-10);
   q.transformTo(Position::Geodetic);
   EXPECT_NEAR(45.0, q[0], 1e-10);
   EXPECT_NEAR(250.0, q[2], 1e-6);
   EXPECT_TRUE(q == p);
   EXPECT_TRUE(ecef.asGeodetic() == p);
}

TEST(PositionConversion, BadCoordinatesThrow)
{
   const double nan = std::numeric_limits<double>::quiet_NaN();
   const double inf = std::numeric_limits<double>::infinity();
   struct Case
   {
      double a, b, c;
      Position::CoordinateSystem sys;
   };
   // The first coordinate is a latitude up to 90 in the geodetic and geocentric systems, but a
   // polar angle up to 180 in the spherical one. A negative radius is refused, while a negative
   // geodetic height is legal and is used in the round trips. Unknown is refused with ordinary
   // numbers too.
   const Case cases[] = {
       {90.0001, 0, 0, Position::Geodetic}, {-91, 0, 0, Position::Geodetic},
       {nan, 0, 0, Position::Geodetic},     {10, inf, 0, Position::Geodetic},
       {10, 0, nan, Position::Geodetic},    {10, 0, -inf, Position::Geodetic},
       {95, 0, 1, Position::Geocentric},    {10, 0, -1, Position::Geocentric},
       {181, 0, 1, Position::Spherical},    {10, 0, -5, Position::Spherical},
       {1, 2, 3, Position::Unknown},
   };
   for (const auto& c : cases)
      EXPECT_THROW(Position(c.a, c.b, c.c, c.sys), gpstk::GeometryException)
          << c.a << " " << c.b << " " << c.c << " system " << c.sys;
   Position p;
   EXPECT_THROW(p.setEllipsoidModel(nullptr), gpstk::GeometryException);
   EXPECT_THROW(p.transformTo(Position::Unknown), gpstk::GeometryException);
}

TEST(PositionConversion, DifferenceRangeAndEquality)
{
   // A satellite 20000 km above the equator moving towards the device at 1 km/s.
   gpstk::Xvt xvt;
   xvt.x = Triple(A + 20000e3, 0, 0);
   xvt.v = Triple(-1000, 0, 0);
   const Position device(0, 0, 0, Position::Geodetic, &gps);
   const Position sat(xvt);
   // Points from the satellite to the device, here (-20000e3, 0, 0). The velocity (-1000, 0, 0)
   // has the same direction, so the projection below is +1000; swapping the operands would turn
   // its sign.
   const Triple los = device - sat;
   EXPECT_NEAR(20000e3, los.mag(), 1e-6);
   EXPECT_NEAR(1000.0, xvt.getVel().dot(los) / los.mag(), 1e-9);  // approaching: positive

   EXPECT_NEAR(20000e3, gpstk::range(device, sat), 1e-6);
   EXPECT_NEAR(20000e3, gpstk::range(device, xvt.x), 1e-6);  // a Triple is Cartesian

   const gpstk::PZ90Ellipsoid pz;
   // Same coordinates on another ellipsoid: range() throws, whereas == answers false without
   // throwing.
   const Position onPz(0, 0, 0, Position::Geodetic, &pz);
   EXPECT_THROW(gpstk::range(device, onPz), gpstk::GeometryException);
   EXPECT_FALSE(device == onPz);

   // The two points lie 0.5 mm and 2 mm from the device, so the tolerance of == has to fall
   // between them.
   const Position near(A + 0.0005, 0, 0);
   const Position far(A + 0.002, 0, 0);
   EXPECT_TRUE(device == near);
   EXPECT_TRUE(device != far);

   // Mixed Position and Triple arithmetic stays Cartesian (interpolation between two points).
   const Position halfway = device + 0.5 * (sat - device);
   EXPECT_EQ(Position::Cartesian, halfway.getCoordinateSystem());
   // Half of the 20000 km line is 10000 km, measured from the device at x = A.
   EXPECT_NEAR(10000e3, gpstk::range(halfway, device), 1e-6);
   EXPECT_NEAR(A + 10000e3, halfway.getX(), 1e-6);
   // A geodetic operand is converted, not subtracted element by element.
   EXPECT_NEAR(0.0, (xvt.x - sat.asGeodetic()).mag(), 1e-6);

   Position moved(device);
   // A Cartesian offset of 1000 m along Z is added to a geodetic position; the left operand must
   // keep its own system.
   moved += Position(0, 0, 1000.0);
   EXPECT_EQ(Position::Geodetic, moved.getCoordinateSystem());
   EXPECT_NEAR(1000.0, gpstk::range(moved, device), 1e-6);
}

TEST(PositionConversion, TextFormFollowsTheStream)
{
   std::ostringstream oss;
   oss.setf(std::ios::fixed);
   oss.precision(3);
   // The units follow each position's system, and the digits follow the stream. The longitude -10
   // prints as 350, while the negative height keeps its sign.
   oss << Position(45, -10, -12.5, Position::Geodetic, &gps) << "|" << Position(A, 0, 0) << "|"
       << Position(A, 0, 0).transformTo(Position::Geocentric);
   EXPECT_EQ(
       "45.000 degN 350.000 degE -12.500 m|"
       "6378137.000 m 0.000 m 0.000 m|"
       "0.000 degN 0.000 degE 6378137.000 m",
       oss.str());
}
