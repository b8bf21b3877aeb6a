// The solver, with its own products, decomposition and storage kept between iterations, gives
// the bits of the same Gauss-Newton iteration written in Eigen's expressions.

#include "fix/PositionLeastSquares.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

namespace
{

   using namespace gpstk::fix_detail;

   // The linearisation of the solver.
   void linearise(const Problem& p, const Eigen::VectorXd& x, Eigen::MatrixXd& h,
                  Eigen::VectorXd& misfit)
   {
      // Rows run in a fixed order: satellites, OTDOA, held height, then E-CID. The weight matrix
      // and the residuals count on the same order.
      const int rows = observationCount(p);
      // Clearing matters as much as sizing: each row below writes just its nonzero columns, so a
      // satellite's other clocks and the clock columns of the remaining rows stay zero.
      h.setZero(rows, unknownCount(p));
      misfit.setZero(rows);
      const Eigen::Vector3d rx = x.head<3>();
      // Near the Earth's centre, where a start of zeros lies, elevation means nothing, so the
      // delay is left out until the estimate is beyond half the semi-major axis.
      const bool tropospheric = p.troposphere && rx.norm() > 0.5 * kSemiMajorAxis;
      const Geodetic receiver =
          (tropospheric && !p.satellites.empty()) || p.holdHeight ? toGeodetic(rx) : Geodetic{};
      int row = 0;
      for (const SatelliteRow& s : p.satellites)
      {
         Eigen::Vector3d sat = s.position;
         // The flight time comes from the range to the unrotated position, in a single step. A
         // range of 21,000 km gives about 0.07 s.
         if (p.earthRotation)
            sat = rotateForFlight(s.position, (s.position - rx).norm() / gpstk::C_MPS);
         const Eigen::Vector3d los = sat - rx;
         const double rho = los.norm();
         double model = rho + x(3 + s.clock);
         if (tropospheric)
            model += p.troposphere(elevationDeg(rx, sat, receiver.up));
         // Moving the receiver towards the satellite shortens the range, hence the minus sign on
         // the unit vector.
         h.block<1, 3>(row, 0) = -(los / rho).transpose();
         h(row, 3 + s.clock) = 1.0;
         misfit(row) = s.pseudorange - model;
         ++row;
      }
      for (const OtdoaRow& o : p.otdoa)
      {
         const Eigen::Vector3d dn = rx - o.station, dr = rx - p.otdoaReference;
         // The floor of 1 mm keeps the divisions finite when the estimate falls on a station or on
         // the reference; the direction is then a zero vector and not NaN.
         const double rn = std::max(dn.norm(), 1e-3), rr = std::max(dr.norm(), 1e-3);
         h.block<1, 3>(row, 0) = (dn / rn - dr / rr).transpose();
         misfit(row) = o.rangeDifference - (rn - rr);
         ++row;
      }
      if (p.holdHeight)
      {
         // Height grows fastest along the local vertical, so the unit up vector is its derivative
         // by position.
         h.block<1, 3>(row, 0) = receiver.up.transpose();
         misfit(row) = p.heldHeight - receiver.height;
         ++row;
      }
      // An E-CID position observes the three coordinates directly, giving three rows with a single
      // one in each.
      for (const Eigen::Vector3d& b : p.ecid)
         for (int k = 0; k < 3; ++k)
         {
            h(row, k) = 1.0;
            misfit(row) = b(k) - rx(k);
            ++row;
         }
   }

   // U, V and the singular values of Eigen's dynamic-size SVD; NaN values for a matrix not
   // all finite.
   void decomposed(const Eigen::MatrixXd& m, Eigen::MatrixXd& u, Eigen::MatrixXd& v,
                   Eigen::VectorXd& values)
   {
      // The NaN values make the iteration stop as singular, so the decomposition never runs on
      // such a matrix.
      if (!m.allFinite())
      {
         u.setIdentity(m.rows(), m.rows());
         v.setIdentity(m.cols(), m.cols());
         values.setConstant(m.rows(), std::numeric_limits<double>::quiet_NaN());
         return;
      }
      const Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
      u = svd.matrixU();
      v = svd.matrixV();
      values = svd.singularValues();
   }

   // The solver's iteration in Eigen's expressions.
   Result reference(const Problem& p, const Eigen::VectorXd& start, int maxIterations, double limit)
   {
      Result r;
      const int n = observationCount(p), u = unknownCount(p);
      r.solution = start;
      // With fewer rows than unknowns the start is handed back and the other fields keep their
      // defaults.
      if (n < u)
         return r;
      const int measured =
          static_cast<int>(p.satellites.size() + p.otdoa.size()) + (p.holdHeight ? 1 : 0);
      // The given weights cover the measured rows alone. E-CID rows get the inverse of their
      // variance on the diagonal and no correlation with the others.
      Eigen::MatrixXd w = Eigen::MatrixXd::Zero(n, n);
      w.topLeftCorner(measured, measured) = p.weights;
      for (int i = measured; i < n; ++i)
         w(i, i) = 1.0 / (kEcidSigma * kEcidSigma);
      Eigen::VectorXd x = start;
      // Half of infinity is above any finite step, so the first step cannot count as stagnation.
      double previous = std::numeric_limits<double>::infinity();
      bool converged = false;
      Eigen::MatrixXd h, cov, svdU, svdV;
      Eigen::VectorXd misfit, sv;
      for (int it = 1; it <= std::max(1, maxIterations); ++it)
      {
         linearise(p, x, h, misfit);
         // The grouping is part of the expected bits: floating-point products are not associative,
         // so this product is formed once and used for both the normal matrix and the right-hand
         // side.
         const Eigen::MatrixXd htw = h.transpose() * w;
         decomposed(htw * h, svdU, svdV, sv);
         // Singular values come sorted from the largest down, so the last over the first is the
         // inverse condition number. Writing the first test as a negation also catches NaN. On
         // this exit the solution is still the start, even after earlier steps.
         if (!(sv(0) > 0.0) || sv(sv.size() - 1) < sv(0) * 1e-14 || !std::isfinite(sv(0)))
         {
            r.code = -2;
            r.iterations = it;
            return r;
         }
         cov.noalias() = svdV * sv.cwiseInverse().asDiagonal() * svdU.transpose();
         const Eigen::VectorXd weighted = htw * misfit;
         const Eigen::VectorXd dx = cov * weighted;
         x += dx;
         r.iterations = it;
         r.convergence = dx.norm();
         // Leaving here keeps the flag false, so the result gets code -1 and carries the
         // non-finite solution.
         if (!std::isfinite(r.convergence))
            break;
         // Rounding can keep steps from ever reaching a tight limit. Below the floor, a step that
         // has not at least halved also ends the loop: with a limit of 1e-9, a step of 3e-9 after
         // one of 4e-9 counts as converged, as 3e-9 is not under 2e-9.
         if (r.convergence < limit ||
             (r.convergence < kStagnationFloor && r.convergence >= 0.5 * previous))
         {
            converged = true;
            break;
         }
         previous = r.convergence;
      }
      r.solution = x;
      if (!converged)
      {
         r.code = -1;
         return r;
      }
      // The matrices in hand belong to the point before the last step, so covariance and residuals
      // are worked out again at the final one.
      linearise(p, x, h, misfit);
      const Eigen::MatrixXd htw = h.transpose() * w;
      decomposed(htw * h, svdU, svdV, sv);
      r.covariance = svdV * sv.cwiseInverse().asDiagonal() * svdU.transpose();
      // This gain maps misfits to a change of the solution. The matrix below it maps misfits to
      // what remains after the fit, and its diagonal tells how far each row is checked by the
      // others.
      const Eigen::MatrixXd g = r.covariance * htw;
      const Eigen::MatrixXd s = Eigen::MatrixXd::Identity(n, n) - h * g;
      // Held height and E-CID rows shape the solution but get no residual or slope.
      const int rows = static_cast<int>(p.satellites.size() + p.otdoa.size());
      r.residuals = misfit.head(rows);
      r.slopes = Eigen::VectorXd::Zero(rows);
      double sum = 0.0;
      for (int i = 0; i < rows; ++i)
      {
         sum += r.residuals(i) * r.residuals(i);
         if (n > u)
         {
            const double pos = g.col(i).head<3>().squaredNorm();
            // The slope sets a row's pull on the position against its visibility in the residuals.
            // With a squared pull of 4, two spare rows and a diagonal of 0.5 it is sqrt(4 * 2 /
            // 0.5) = 4. The floor keeps the division finite for a row that nothing else checks.
            r.slopes(i) = std::sqrt(pos * (n - u) / std::max(s(i, i), 1e-12));
         }
      }
      // Without such rows there is nothing to average, and maxCoeff may not be called on an empty
      // vector.
      r.rms = rows > 0 ? std::sqrt(sum / rows) : 0.0;
      r.maxSlope = rows > 0 ? r.slopes.maxCoeff() : 0.0;
      r.code = 0;
      r.valid = true;
      return r;
   }

   // Equal NaN patterns pass here, while == would reject them; scenes that break down need that.
   bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

   // Empty matrices compare by shape alone, because their data pointer may be null and memcmp must
   // not be given one.
   bool sameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
   {
      return a.rows() == b.rows() && a.cols() == b.cols() &&
             (a.size() == 0 ||
              std::memcmp(a.data(), b.data(),
                          sizeof(double) * static_cast<std::size_t>(a.size())) == 0);
   }

   void expectSameBits(const Result& a, const Result& b)
   {
      EXPECT_EQ(a.code, b.code);
      EXPECT_EQ(a.valid, b.valid);
      EXPECT_EQ(a.iterations, b.iterations);
      EXPECT_TRUE(sameBits(a.convergence, b.convergence)) << a.convergence << " " << b.convergence;
      EXPECT_TRUE(sameBits(a.solution, b.solution)) << a.solution.transpose();
      EXPECT_TRUE(sameBits(a.covariance, b.covariance)) << a.covariance;
      EXPECT_TRUE(sameBits(a.residuals, b.residuals)) << a.residuals.transpose();
      EXPECT_TRUE(sameBits(a.slopes, b.slopes)) << a.slopes.transpose();
      EXPECT_TRUE(sameBits(a.rms, b.rms));
      EXPECT_TRUE(sameBits(a.maxSlope, b.maxSlope));
   }

   constexpr double kDeg = 3.14159265358979323846 / 180.0;

   // Satellites 20,000 km and more away above the horizon of a receiver, one to three
   // receiver clocks, cell rows, a held height, weights diagonal or correlated.
   struct Scene
   {
      Problem problem;
      Eigen::VectorXd start;
      int maxIterations;
      double limit;
   };

   Scene randomScene(std::mt19937_64& rng)
   {
      std::uniform_real_distribution<double> uniform(0.0, 1.0);
      std::normal_distribution<double> gauss(0.0, 1.0);
      const auto pick = [&](int from, int to)
      { return std::uniform_int_distribution<int>(from, to)(rng); };
      Scene scene;
      Problem& p = scene.problem;
      // Staying 5 degrees off the poles keeps the cross product that yields the east direction
      // well away from zero.
      const double lat = (uniform(rng) * 170.0 - 85.0) * kDeg, lon = uniform(rng) * 360.0 * kDeg;
      const double height = uniform(rng) * 3000.0 - 100.0;
      const Eigen::Vector3d rx = toEcef(lat, lon, height);
      const Eigen::Vector3d up = toGeodetic(rx).up;
      p.clocks = pick(1, 3);
      // The count may be too small on purpose: three clocks with four satellites and no other rows
      // give 4 rows for 6 unknowns and reach the early return.
      const int satellites = pick(p.clocks + 1, 12);
      // Biases are in metres, up to 300 km either way. Eigen's Random draws from std::rand and not
      // from the generator passed in.
      const Eigen::VectorXd bias = Eigen::VectorXd::Random(p.clocks) * 3e5;
      for (int i = 0; i < satellites; ++i)
      {
         Eigen::Vector3d d(gauss(rng), gauss(rng), gauss(rng));
         d.normalize();
         // Low directions are lifted until their part along up is 0.1 + 0.9u. With a part of -0.5
         // and u = 0.5, adding 1.05 up gives 0.55. The vector is no longer of unit length, so it
         // is normalised again below.
         if (d.dot(up) < 0.1)
            d -= (d.dot(up) - 0.1 - 0.9 * uniform(rng)) * up;
         SatelliteRow s;
         s.position = rx + d.normalized() * (2.0e7 + 5e6 * uniform(rng));
         // Dealing clocks out in turn gives each at least one satellite, since there are more
         // satellites than clocks.
         s.clock = i % p.clocks;
         s.pseudorange = (s.position - rx).norm() + bias(s.clock) + 5.0 * gauss(rng);
         p.satellites.push_back(s);
      }
      const Eigen::Vector3d east = Eigen::Vector3d::UnitZ().cross(up).normalized();
      const Eigen::Vector3d north = up.cross(east);
      const auto nearby = [&]
      { return Eigen::Vector3d(rx + 3000.0 * (gauss(rng) * east + gauss(rng) * north)); };
      if (pick(0, 2) == 0)
      {
         p.otdoaReference = nearby();
         for (int i = pick(1, 3); i > 0; --i)
         {
            OtdoaRow o;
            o.station = nearby();
            o.rangeDifference =
                (rx - o.station).norm() - (rx - p.otdoaReference).norm() + 20.0 * gauss(rng);
            p.otdoa.push_back(o);
         }
      }
      for (int i = pick(0, 3) == 0 ? pick(1, 2) : 0; i > 0; --i)
         p.ecid.push_back(nearby());
      p.holdHeight = pick(0, 3) == 0;
      p.heldHeight = height + 10.0 * gauss(rng);
      const int measured =
          static_cast<int>(p.satellites.size() + p.otdoa.size()) + (p.holdHeight ? 1 : 0);
      p.weights = Eigen::MatrixXd::Zero(measured, measured);
      // Weights from 0.01 to 1.01 stay positive unless a case below changes one.
      for (int i = 0; i < measured; ++i)
         p.weights(i, i) = 0.01 + uniform(rng);
      switch (pick(0, 5))
      {
      case 0:  // correlated
         for (int i = 1; i < measured; ++i)
            p.weights(i, i - 1) = p.weights(i - 1, i) = 0.1 * uniform(rng);
         break;
      // A negative zero equals zero but has other bits, so a shortcut for diagonal weights must
      // still give the same result. At least two satellites exist, so both elements do too.
      case 1: p.weights(0, 1) = p.weights(1, 0) = -0.0; break;
      // The two indices are drawn separately: when equal, one row loses its weight; otherwise the
      // element was zero already.
      case 2: p.weights(pick(0, measured - 1), pick(0, measured - 1)) = 0.0; break;
      default: break;
      }
      if (pick(0, 1) == 0)
         p.troposphere = [](double elevation)
         { return 2.4 / std::sin(std::max(elevation, 2.0) * kDeg); };
      p.earthRotation = pick(0, 3) != 0;
      // Zeros put the start at the Earth's centre; half of the scenes then move it to within some
      // tens of kilometres of the surface point.
      scene.start = Eigen::VectorXd::Zero(3 + p.clocks);
      if (pick(0, 1) == 0)
         scene.start.head<3>() = rx.normalized() * kSemiMajorAxis +
                                 Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)) * 1e4;
      // A fifth of the scenes get one to three iterations, so that runs ending without convergence
      // are compared as well.
      scene.maxIterations = pick(0, 4) == 0 ? pick(1, 3) : 12;
      scene.limit = pick(0, 1) == 0 ? 1e-4 : 1e-9;
      return scene;
   }

   TEST(SolveBits, RandomScenesGiveTheBitsOfEigensExpressions)
   {
      std::mt19937_64 rng(20121031);
      int converged = 0;
      for (int trial = 0; trial < 3000; ++trial)
      {
         SCOPED_TRACE(trial);
         const Scene s = randomScene(rng);
         const Result r = solve(s.problem, s.start, s.maxIterations, s.limit);
         expectSameBits(r, reference(s.problem, s.start, s.maxIterations, s.limit));
         converged += r.code == 0;
         // Stopping at the first differing scene keeps one fault from printing thousands of
         // matrices.
         if (HasFailure())
            return;
      }
      EXPECT_GT(converged, 1500);  // most scenes reach the residuals and slopes
   }

   TEST(SolveBits, DegenerateScenesGiveTheBitsOfEigensExpressions)
   {
      std::mt19937_64 rng(20121101);
      struct Case
      {
         const char* name;
         void (*change)(Scene&);
      };
      const Case cases[] = {
          {"satellites all in one direction",
           [](Scene& s)
           {
              // Satellite 0 has clock 0 and so factor 1, which leaves the position that the later
              // ones copy unchanged. Another clock shifts the distance by 0.1 percent per index
              // along the same line from the centre.
              for (SatelliteRow& r : s.problem.satellites)
                 r.position = s.problem.satellites[0].position * (1.0 + 1e-3 * r.clock);
           }},
          {"a pseudo-range not finite", [](Scene& s)
           { s.problem.satellites[0].pseudorange = std::numeric_limits<double>::quiet_NaN(); }},
          {"an infinite weight",
           [](Scene& s) { s.problem.weights(0, 0) = std::numeric_limits<double>::infinity(); }},
          {"a start at the centre", [](Scene& s) { s.start.setZero(); }},
          {"one iteration", [](Scene& s) { s.maxIterations = 1; }},
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         for (int trial = 0; trial < 50; ++trial)
         {
            // Each trial alters a fresh scene, so the changes do not add up.
            Scene s = randomScene(rng);
            c.change(s);
            expectSameBits(solve(s.problem, s.start, s.maxIterations, s.limit),
                           reference(s.problem, s.start, s.maxIterations, s.limit));
         }
      }
   }

}  // namespace
