/*
 * Checks the elevation and azimuth that one Position reports for another, measured from the
 * geocentric vertical and from the ellipsoid normal. The first tests compare against angles worked
 * out by hand, at places where the two verticals agree and where they part. The later ones hold
 * elevationAzimuthGeodetic to the single-angle calls by exact equality, then ask several receivers
 * in turn and compare bit patterns with answers from fresh threads, so that a horizon kept from an
 * earlier receiver would show.
 */
#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/Position.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

using gpstk::Position;
using gpstk::Triple;

namespace
{
   const gpstk::GPSEllipsoid gps;
   // Equatorial radius in metres, so Triple(A, 0, 0) is the surface point at latitude 0, longitude
   // 0.
   const double A = 6378137.0;

   /// Difference of two azimuths folded into [-180, 180).
   double azimuthDiff(double a, double b) { return std::remainder(a - b, 360.0); }
}

TEST(PositionAngles, ObserverOnTheEquatorAtLongitudeZero)
{
   // Up is +X, east is +Y, north is +Z: every angle follows by hand.
   const Position rx(0, 0, 0, Position::Geodetic, &gps);
   struct Case
   {
      Triple target;
      double elevation, azimuth;
   };
   // Offsets from A read as up, east, north. In the -30/210 row up is -1154.7, east -1000 and
   // north -1732.1: the horizontal length is 2000, atan(-1154.7 / 2000) is -30 degrees, and
   // south-west by south gives 210.
   const Case cases[] = {
       {Triple(A + 20000e3, 0, 0), 90, 0},
       {Triple(A + 1000, 0, 1000), 45, 0},
       {Triple(A + 1000, 1000, 0), 45, 90},
       {Triple(A + 1000, 0, -1000), 45, 180},
       {Triple(A + 1000, -1000, 0), 45, 270},
       {Triple(A, 1000, 1000), 0, 45},
       {Triple(A - 2000 / std::sqrt(3.0), -1000, -1000 * std::sqrt(3.0)), -30, 210},
       {Triple(A + std::sqrt(3.0) * 1000, 1000, 0), 60, 90},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.target);
      const Position target(c.target);
      EXPECT_NEAR(c.elevation, rx.elevation(target), 1e-9);
      // On the equator the ellipsoid normal passes through the centre, so both kinds of angle must
      // agree here.
      EXPECT_NEAR(c.elevation, rx.elevationGeodetic(target), 1e-9);
      // Straight overhead the horizontal part of the line of sight vanishes and azimuth has no
      // defined value.
      if (c.elevation != 90)
      {
         // The folded difference lets 359.9999999999 match an expected 0, which a plain
         // subtraction would reject.
         EXPECT_NEAR(0.0, azimuthDiff(c.azimuth, rx.azimuth(target)), 1e-9);
         EXPECT_NEAR(0.0, azimuthDiff(c.azimuth, rx.azimuthGeodetic(target)), 1e-9);
         // The folded difference would also accept -90 for 270, so the range is checked
         // separately.
         EXPECT_GE(rx.azimuth(target), 0.0);
         EXPECT_LT(rx.azimuth(target), 360.0);
      }
   }
}

TEST(PositionAngles, GeodeticAndGeocentricVerticalsDifferAtMidLatitude)
{
   // Straight up along the ellipsoid normal at 45 deg N: 90 deg geodetic
   // elevation, but the geocentric vertical leans by the difference between
   // geodetic and geocentric latitude, atan((1 - e^2) tan 45) = 44.80757 deg.
   const Position rx(45, 30, 0, Position::Geodetic, &gps);
   const Position up(45, 30, 1000, Position::Geodetic, &gps);
   EXPECT_NEAR(90.0, rx.elevationGeodetic(up), 1e-9);
   const double geocentricLat = std::atan((1 - gps.eccSquared())) * 180.0 / M_PI;
   EXPECT_NEAR(90.0 - (45.0 - geocentricLat), rx.elevation(up), 1e-6);
   // A literal beside the formula above: an error in eccSquared() would move both sides of that
   // check together, but not this one.
   EXPECT_NEAR(89.80757, rx.elevation(up), 1e-5);
   // The geocentric vertical tilts towards the equator: the target appears to the north.
   EXPECT_NEAR(0.0, azimuthDiff(0.0, rx.azimuth(up)), 1e-6);

   // A point due east on the local horizon.
   const double lon = 30 * M_PI / 180;
   // Unit vector along the parallel, (-0.5, 0.866, 0) at 30 degrees. It is perpendicular to the
   // ellipsoid normal, hence elevation 0 below.
   const Triple east(-std::sin(lon), std::cos(lon), 0);
   // The observer is geodetic; asECEF() gives metres to which the 1000 m step can be added.
   const Position target(rx.asECEF() + Position(1000.0 * east));
   EXPECT_NEAR(90.0, rx.azimuthGeodetic(target), 1e-9);
   EXPECT_NEAR(0.0, rx.elevationGeodetic(target), 1e-9);
}

TEST(PositionAngles, PolesAndCoincidentPoints)
{
   // At a pole both verticals lie along the Z axis, so both elevations are 90.
   const Position pole(90, 0, 0, Position::Geodetic, &gps);
   const Position above(90, 0, 500, Position::Geodetic, &gps);
   EXPECT_NEAR(90.0, pole.elevation(above), 1e-9);
   EXPECT_NEAR(90.0, pole.elevationGeodetic(above), 1e-9);

   // A point has no direction to itself: each call must throw instead of returning a number or
   // NaN.
   EXPECT_THROW(pole.elevation(pole), gpstk::GeometryException);
   EXPECT_THROW(pole.azimuth(pole), gpstk::GeometryException);
   EXPECT_THROW(pole.elevationGeodetic(pole), gpstk::GeometryException);
   EXPECT_THROW(pole.azimuthGeodetic(pole), gpstk::GeometryException);
   double el = 0.0, az = 0.0;
   EXPECT_THROW(pole.elevationAzimuthGeodetic(pole, el, az), gpstk::GeometryException);
   const Position centre;
   EXPECT_THROW(centre.elevation(pole), gpstk::GeometryException);
}

TEST(PositionAngles, BothGeodeticAnglesAtOnceAreTheSingleOnes)
{
   // The last observer is the same place as the first, but given as Cartesian and without an
   // ellipsoid argument.
   const Position observers[] = {Position(0, 0, 0, Position::Geodetic, &gps),
                                 Position(45.015, 10.012, 250, Position::Geodetic, &gps),
                                 Position(-33.2, 151.3, 0, Position::Geodetic, &gps),
                                 Position(90, 0, 0, Position::Geodetic, &gps), Position(A, 0, 0)};
   // Seen from the pole, the last target is straight overhead, where azimuth is arbitrary; both
   // routes must still give the same value.
   const Triple targets[] = {Triple(1.6e7, -2.1e6, 2e7), Triple(-1.5e7, 1.9e7, -8e6),
                             Triple(2.5e7, 7.3e6, -6.9e6), Triple(0, 0, 2.6e7)};
   for (const Position& rx : observers)
      for (const Triple& t : targets)
      {
         SCOPED_TRACE(testing::Message() << rx << " -> " << t);
         const Position target(t);
         double el = 0.0, az = 0.0;
         rx.elevationAzimuthGeodetic(target, el, az);
         // No tolerance: the combined and single calls have to arrive at identical doubles.
         EXPECT_EQ(el, rx.elevationGeodetic(target));
         EXPECT_EQ(az, rx.azimuthGeodetic(target));
      }
}

// Angles seen from receivers that differ in latitude or longitude alone, asked for in turn,
// are bit for bit those of a first question in a fresh thread.
TEST(PositionAngles, ReceiversAskedForInTurnGetTheirOwnHorizon)
{
   // A step of 1e-6 degrees in latitude is about 11 cm on the ground, small enough to expose a
   // kept horizon that is matched too loosely or on one coordinate only.
   const Position receivers[] = {
       Position(45.015, 10.012, 250, Position::Geodetic, &gps),
       Position(45.015001, 10.012, 250, Position::Geodetic, &gps),
       Position(45.015, 10.012001, 250, Position::Geodetic, &gps),
       Position(-33.2, 151.3, 0, Position::Geodetic, &gps),
   };
   const Position target(Triple(1.6e7, -2.1e6, 2e7));
   struct Angles
   {
      // Raw bits also tell 0.0 from -0.0, which compare equal as doubles.
      std::uint64_t el, az;
      bool operator==(const Angles&) const = default;
   };
   const auto angles = [&](const Position& rx)
   {
      double el = 0.0, az = 0.0;
      rx.elevationAzimuthGeodetic(target, el, az);
      return Angles{std::bit_cast<std::uint64_t>(el), std::bit_cast<std::uint64_t>(az)};
   };
   std::vector<Angles> first;
   for (const Position& rx : receivers)
   {
      Angles a{};
      // A new thread starts with fresh thread-local state. Joining at once means a is written
      // before it is read.
      std::thread([&] { a = angles(rx); }).join();
      first.push_back(a);
   }
   for (std::size_t i = 0; i < std::size(receivers); ++i)
      for (std::size_t j = 0; j < std::size(receivers); ++j)
      {
         SCOPED_TRACE(testing::Message() << "receiver " << j << " after receiver " << i);
         // The result is dropped on purpose: the call only makes receiver i the latest one asked.
         // With i equal to j it covers a repeated question.
         angles(receivers[i]);
         EXPECT_TRUE(angles(receivers[j]) == first[j]);
      }
}
