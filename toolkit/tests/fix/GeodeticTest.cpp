// The solver's geodetic conversion, which stops once the latitude settles, gives the bits of
// the conversion that always takes its eight steps.

#include "fix/PositionLeastSquares.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

   using gpstk::fix_detail::Geodetic;
   using gpstk::fix_detail::kEccentricitySq;
   using gpstk::fix_detail::kSemiMajorAxis;

   // The conversion with all eight steps.
   Geodetic eightSteps(const Eigen::Vector3d& x)
   {
      // Reference for the bitwise comparison. The order and form of the operations matter here,
      // because even an algebraically equal rewrite can change the last bit.
      Geodetic g;
      const double p = std::hypot(x.x(), x.y());
      g.longitude = std::atan2(x.y(), x.x());
      // Within a metre of the centre only longitude and height are set; the other members keep
      // what Geodetic starts with. A NaN norm compares false, so such points go on through the
      // loop.
      if (x.norm() < 1.0)
      {
         g.height = -kSemiMajorAxis;
         return g;
      }
      // This start is already the answer on the ellipsoid itself, where h is 0 and tan(lat) = z /
      // (p (1 - e^2)). Points above or below it need the steps that follow.
      double lat = std::atan2(x.z(), p * (1.0 - kEccentricitySq));
      double h = 0.0;
      // There is no early exit on purpose: the solver's version may stop sooner only if the
      // remaining steps would change nothing.
      for (int i = 0; i < 8; ++i)
      {
         const double s = std::sin(lat);
         const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricitySq * s * s);
         // The switch at 45 degrees (pi/4) keeps the divisor at about 0.707 or more. On the axis p
         // and cos(lat) both approach zero, so the height has to come from z / sin(lat); on the
         // equator the same holds for z and sin(lat) the other way round.
         if (std::abs(lat) < 0.7853981633974483)
            h = p / std::cos(lat) - n;
         else
            h = x.z() / s - n * (1.0 - kEccentricitySq);
         // The height and n come from the latitude before this update, so the returned height
         // belongs to the seventh refinement and the latitude to the eighth. A version that stops
         // early matches both only when the latitude has come to rest.
         lat = std::atan2(x.z(), p * (1.0 - kEccentricitySq * n / (n + h)));
      }
      g.latitude = lat;
      g.height = h;
      g.up = Eigen::Vector3d(std::cos(lat) * std::cos(g.longitude),
                             std::cos(lat) * std::sin(g.longitude), std::sin(lat));
      return g;
   }

   // Compares the representation, not the value: 0.0 and -0.0 differ here, while a NaN equals a
   // NaN with the same bits. With == the signed zero cases would prove less and the NaN cases
   // could not pass.
   bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

   bool sameBits(const Geodetic& a, const Geodetic& b)
   {
      return sameBits(a.latitude, b.latitude) && sameBits(a.longitude, b.longitude) &&
             sameBits(a.height, b.height) && sameBits(a.up.x(), b.up.x()) &&
             sameBits(a.up.y(), b.up.y()) && sameBits(a.up.z(), b.up.z());
   }

   constexpr double kDeg = 3.14159265358979323846 / 180.0;
   // In metres, used to place points on, above and below the surface on the rotation axis.
   constexpr double kPolarRadius = 6356752.314245;

   // Takes degrees and metres and returns 17 longitudes for each pair of latitude and height.
   // Steps of 22.5 are exact in binary, so both -180 and 180 are reached.
   std::vector<Eigen::Vector3d> onGrid(const std::vector<double>& latitudesDeg,
                                       const std::vector<double>& heights)
   {
      std::vector<Eigen::Vector3d> points;
      for (double lat : latitudesDeg)
         for (double lon = -180.0; lon <= 180.0; lon += 22.5)
            for (double h : heights)
               points.push_back(gpstk::fix_detail::toEcef(lat * kDeg, lon * kDeg, h));
      return points;
   }

   // Scales the direction to unit length first, so the radii are true distances from the centre in
   // metres; 0.5 falls in the branch for points within a metre and 2.0 does not.
   std::vector<Eigen::Vector3d> alongRadius(const Eigen::Vector3d& direction,
                                            const std::vector<double>& radii)
   {
      std::vector<Eigen::Vector3d> points;
      for (double r : radii)
         points.push_back(r * direction.normalized());
      return points;
   }

   TEST(Geodetic, StoppingWhenTheLatitudeSettlesKeepsTheBits)
   {
      constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
      constexpr double kInf = std::numeric_limits<double>::infinity();
      const std::vector<double> surface = {-430.0, 0.0, 0.001, 520.0, 8848.0};
      const std::vector<double> deep = {-1e3, -1e5, -2e6, -6e6, -6.3e6};
      const std::vector<double> high = {2.02e7, 3.58e7, 4e8, 1e12};
      std::vector<double> everyDegree;
      // Whole degrees are exact in a double, so the loop ends on 90 itself and gives 181
      // latitudes.
      for (double lat = -90.0; lat <= 90.0; lat += 1.0)
         everyDegree.push_back(lat);
      const double b = kPolarRadius;
      struct Case
      {
         const char* name;
         std::vector<Eigen::Vector3d> points;
      };
      // The groups aim at the places where the two versions could part: signed zeros in the plane
      // and on the axis, both sides of the one metre and 45 degree branches, slow convergence far
      // below the surface, and input that is not finite.
      std::vector<Case> cases = {
          {"equator", onGrid({0.0, 1e-9, -1e-9}, surface)},
          {"equatorial plane",
           {{kSemiMajorAxis, 0.0, 0.0},
            {kSemiMajorAxis, 0.0, -0.0},
            {-kSemiMajorAxis, -0.0, 0.0},
            {0.0, kSemiMajorAxis, 0.0},
            {-0.0, -kSemiMajorAxis, -0.0},
            {4e6, 4e6, 0.0}}},
          {"poles",
           {{0.0, 0.0, b},
            {0.0, 0.0, -b},
            {-0.0, 0.0, b + 1000.0},
            {0.0, -0.0, -b - 1000.0},
            {-0.0, -0.0, b - 50.0},
            {1e-3, 0.0, b},
            {0.0, 1e-3, -b},
            {1.0, 1.0, b + 2e7}}},
          {"near the poles", onGrid({89.0, 89.9, 89.9999, -89.0, -89.9, -89.9999}, surface)},
          {"every degree at the surface", onGrid(everyDegree, surface)},
          {"either side of 45 degrees",
           onGrid({44.9999, 45.0, 45.0001, -44.9999, -45.0, -45.0001}, surface)},
          {"below the surface", onGrid({-60.0, -30.0, 0.0, 15.0, 45.0, 75.0, 89.5}, deep)},
          {"orbit high", onGrid({-80.0, -55.0, -20.0, 0.0, 10.0, 35.0, 70.0, 90.0}, high)},
          {"near the centre, equatorial",
           alongRadius({1.0, 0.3, 0.0}, {0.5, 0.999999, 1.0, 1.0000001, 2.0, 10.0, 1e3, 1e5})},
          {"near the centre, oblique",
           alongRadius({0.3, -0.4, 0.8}, {0.5, 0.999999, 1.0, 1.0000001, 2.0, 10.0, 1e3, 1e5})},
          {"near the centre, on the axis",
           alongRadius({0.0, 0.0, -1.0}, {0.5, 1.0, 3.0, 10.0, 1e3, 1e5, 1e6})},
          {"not finite",
           {{kNan, 0.0, 0.0},
            {0.0, 0.0, kNan},
            {kInf, 0.0, 0.0},
            {0.0, 0.0, kInf},
            {1e6, 1e6, -kInf}}},
      };
      // A fixed seed lets a failing point be found again on the next run.
      std::mt19937_64 rng(20121031);
      std::normal_distribution<double> gauss(0.0, 1.0);
      // The exponent is uniform, so each decade from 1 m to 1e9 m gets about the same number of
      // points. A uniform radius would leave the small ones almost untested.
      std::uniform_real_distribution<double> logRadius(0.0, 9.0);
      Case random{"random directions and radii", {}};
      for (int i = 0; i < 20000; ++i)
      {
         // Three independent normal draws, once normalized, favour no direction.
         const Eigen::Vector3d d(gauss(rng), gauss(rng), gauss(rng));
         random.points.push_back(std::pow(10.0, logRadius(rng)) * d.normalized());
      }
      cases.push_back(random);
      Case surfaceRandom{"random points near the surface", {}};
      std::uniform_real_distribution<double> height(-1000.0, 10000.0);
      // Drawing the sine of the latitude spreads the points evenly by area: sine 0.5 is 30
      // degrees, so about half of them lie within 30 degrees of the equator.
      std::uniform_real_distribution<double> sine(-1.0, 1.0), turn(-180.0, 180.0);
      for (int i = 0; i < 20000; ++i)
         surfaceRandom.points.push_back(
             gpstk::fix_detail::toEcef(std::asin(sine(rng)), turn(rng) * kDeg, height(rng)));
      cases.push_back(surfaceRandom);

      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         // Stops at the first differing point and prints it, with the name of its group from the
         // trace.
         for (const Eigen::Vector3d& x : c.points)
            ASSERT_TRUE(sameBits(gpstk::fix_detail::toGeodetic(x), eightSteps(x))) << x.transpose();
      }
   }

}  // namespace
