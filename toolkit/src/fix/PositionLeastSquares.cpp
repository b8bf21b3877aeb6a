#include "PositionLeastSquares.hpp"

#include "SmallProducts.hpp"
#include "SquareSvd.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace gpstk::fix_detail
{

   Geodetic toGeodetic(const Eigen::Vector3d& x)
   {
      Geodetic g;
      const double p = std::hypot(x.x(), x.y());
      g.longitude = std::atan2(x.y(), x.x());
      if (x.norm() < 1.0)
      {
         g.height = -kSemiMajorAxis;
         return g;
      }
      double lat = std::atan2(x.z(), p * (1.0 - kEccentricitySq));
      double h = 0.0, sinLat = 0.0, cosLat = 0.0;
      bool settled = false;
      // Eight steps at most. Each step's height and next latitude are functions of its
      // latitude alone, so once a step leaves the latitude's bits unchanged every further
      // step would repeat it: stopping there gives the eighth step's bits, and that step's
      // sine and cosine are those of the latitude.
      for (int i = 0; i < 8 && !settled; ++i)
      {
         sinLat = std::sin(lat);
         cosLat = std::cos(lat);
         const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricitySq * sinLat * sinLat);
         if (std::abs(lat) < 0.7853981633974483)
            h = p / cosLat - n;
         else
            h = x.z() / sinLat - n * (1.0 - kEccentricitySq);
         const double next = std::atan2(x.z(), p * (1.0 - kEccentricitySq * n / (n + h)));
         settled = std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(lat);
         lat = next;
      }
      if (!settled)
      {
         sinLat = std::sin(lat);
         cosLat = std::cos(lat);
      }
      g.latitude = lat;
      g.height = h;
      g.up =
          Eigen::Vector3d(cosLat * std::cos(g.longitude), cosLat * std::sin(g.longitude), sinLat);
      return g;
   }

   Eigen::Vector3d toEcef(double lat, double lon, double h)
   {
      const double s = std::sin(lat);
      const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricitySq * s * s);
      return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
              (n * (1.0 - kEccentricitySq) + h) * s};
   }

   double elevationDeg(const Eigen::Vector3d& from, const Eigen::Vector3d& target)
   {
      return elevationDeg(from, target, toGeodetic(from).up);
   }

   double elevationDeg(const Eigen::Vector3d& from, const Eigen::Vector3d& target,
                       const Eigen::Vector3d& up)
   {
      const Eigen::Vector3d d = target - from;
      const double r = d.norm();
      if (r == 0.0)
         return 90.0;
      const double s = std::clamp(up.dot(d) / r, -1.0, 1.0);
      return std::asin(s) * 180.0 / 3.14159265358979323846;
   }

   FlightTurn flightTurn(double seconds)
   {
      const double a = kEarthRotation * seconds;
      return {std::cos(a), std::sin(a)};
   }

   int observationCount(const Problem& p)
   {
      return static_cast<int>(p.satellites.size() + p.otdoa.size() + 3 * p.ecid.size()) +
             (p.holdHeight ? 1 : 0);
   }

   namespace
   {

      struct Linearised
      {
         Eigen::MatrixXd h;       // partials, one row per observation
         Eigen::VectorXd misfit;  // observed minus modelled
      };

      // Into l, whose matrices keep their storage from one iteration to the next.
      void linearise(const Problem& p, const Eigen::VectorXd& x, Linearised& l)
      {
         const int rows = observationCount(p);
         const int cols = unknownCount(p);
         l.h.setZero(rows, cols);
         l.misfit.setZero(rows);
         const Eigen::Vector3d rx = x.head<3>();
         const bool nearSurface = rx.norm() > 0.5 * kSemiMajorAxis;
         const bool tropospheric = p.troposphere && nearSurface;
         // One geodetic conversion of the receiver serves every satellite's elevation and the
         // height row: it is the costly part of both.
         const Geodetic receiver =
             (tropospheric && !p.satellites.empty()) || p.holdHeight ? toGeodetic(rx) : Geodetic{};
         int row = 0;
         for (const SatelliteRow& s : p.satellites)
         {
            Eigen::Vector3d sat = s.position;
            if (p.earthRotation)
               sat = rotateForFlight(s.position, (s.position - rx).norm() / C_MPS);
            const Eigen::Vector3d los = sat - rx;
            const double rho = los.norm();
            double model = rho + x(3 + s.clock);
            if (tropospheric)
               model += p.troposphere(elevationDeg(rx, sat, receiver.up));
            l.h.block<1, 3>(row, 0) = -(los / rho).transpose();
            l.h(row, 3 + s.clock) = 1.0;
            l.misfit(row) = s.pseudorange - model;
            ++row;
         }
         for (const OtdoaRow& o : p.otdoa)
         {
            const Eigen::Vector3d dn = rx - o.station, dr = rx - p.otdoaReference;
            const double rn = std::max(dn.norm(), 1e-3), rr = std::max(dr.norm(), 1e-3);
            l.h.block<1, 3>(row, 0) = (dn / rn - dr / rr).transpose();
            l.misfit(row) = o.rangeDifference - (rn - rr);
            ++row;
         }
         if (p.holdHeight)
         {
            l.h.block<1, 3>(row, 0) = receiver.up.transpose();
            l.misfit(row) = p.heldHeight - receiver.height;
            ++row;
         }
         for (const Eigen::Vector3d& b : p.ecid)
         {
            for (int k = 0; k < 3; ++k)
            {
               l.h(row, k) = 1.0;
               l.misfit(row) = b(k) - rx(k);
               ++row;
            }
         }
      }

      Eigen::MatrixXd fullWeights(const Problem& p)
      {
         const int measured =
             static_cast<int>(p.satellites.size() + p.otdoa.size()) + (p.holdHeight ? 1 : 0);
         if (p.weights.rows() != measured || p.weights.cols() != measured)
            throw std::invalid_argument("weight matrix does not match the measurement rows");
         const int rows = observationCount(p);
         Eigen::MatrixXd w = Eigen::MatrixXd::Zero(rows, rows);
         w.topLeftCorner(measured, measured) = p.weights;
         for (int i = measured; i < rows; ++i)
            w(i, i) = 1.0 / (kEcidSigma * kEcidSigma);
         return w;
      }

   }  // namespace

   bool finiteDiagonal(const Eigen::MatrixXd& w)
   {
      for (Eigen::Index j = 0; j < w.cols(); ++j)
         for (Eigen::Index i = 0; i < w.rows(); ++i)
            if (i == j ? !std::isfinite(w(i, j)) : w(i, j) != 0.0)
               return false;
      return true;
   }

   // For a finite diagonal w, each element is its one product, which is what the full
   // product sums to (the other terms are zeros) as long as that product is finite and not
   // zero; otherwise (a zero's sign, NaN or infinity would depend on the order of the
   // terms) the full product is taken.
   void weightedTranspose(const Eigen::MatrixXd& h, const Eigen::MatrixXd& w, bool diagonal,
                          Eigen::MatrixXd& htw)
   {
      if (diagonal && w.rows() == h.rows() && w.cols() == h.rows())
      {
         htw.resize(h.cols(), h.rows());
         bool exact = true;
         for (Eigen::Index j = 0; j < h.rows(); ++j)
            for (Eigen::Index i = 0; i < h.cols(); ++i)
            {
               const double v = h(j, i) * w(j, j);
               exact = exact && v != 0.0 && std::isfinite(v);
               htw(i, j) = v;
            }
         if (exact)
            return;
      }
      htw.noalias() = h.transpose() * w;
   }

   void weightedTranspose(const Eigen::MatrixXd& h, const Eigen::MatrixXd& w, Eigen::MatrixXd& htw)
   {
      weightedTranspose(h, w, finiteDiagonal(w), htw);
   }

   namespace
   {
      // The inverse of the decomposed matrix, V diag(1 / values) U'; `scaled` keeps V
      // diag(1 / values) between calls.
      void inverse(const Decomposition& svd, Eigen::MatrixXd& scaled, Eigen::MatrixXd& inv)
      {
         scaled.noalias() = svd.v * svd.values.cwiseInverse().asDiagonal();
         product(scaled, svd.u.transpose(), inv);
      }

      // The slope of each measured row i: its gain on the position, g = cov h' w, against
      // its share of the residual projector s = 1 - h g, from s's diagonal alone. Each
      // element of g and of h g sums its u products in the order of the inner index, as
      // Eigen's products do for fewer than 8 terms (a zero's sign is lost in the square or in
      // 1 - h g); for more, Eigen's whole products.
      void slopes(const Eigen::MatrixXd& h, const Eigen::MatrixXd& htw, const Eigen::MatrixXd& cov,
                  Eigen::VectorXd& slopes)
      {
         const Eigen::Index n = h.rows(), u = h.cols();
         const double redundancy = static_cast<double>(n - u);
         if (u >= 8)
         {
            const Eigen::MatrixXd g = cov * htw;
            const Eigen::MatrixXd s = Eigen::MatrixXd::Identity(n, n) - h * g;
            for (Eigen::Index i = 0; i < slopes.size(); ++i)
            {
               const double pos = g.col(i).head<3>().squaredNorm();
               slopes(i) = std::sqrt(pos * redundancy / std::max(s(i, i), 1e-12));
            }
            return;
         }
         Eigen::MatrixXd gain(u, 1);  // a column as g's, for the same sum of its squares
         for (Eigen::Index i = 0; i < slopes.size(); ++i)
         {
            for (Eigen::Index k = 0; k < u; ++k)
            {
               double e = cov(k, 0) * htw(0, i);
               for (Eigen::Index m = 1; m < u; ++m)
                  e += cov(k, m) * htw(m, i);
               gain(k, 0) = e;
            }
            double hg = h(i, 0) * gain(0, 0);
            for (Eigen::Index k = 1; k < u; ++k)
               hg += h(i, k) * gain(k, 0);
            const double pos = gain.col(0).head<3>().squaredNorm();
            slopes(i) = std::sqrt(pos * redundancy / std::max(1.0 - hg, 1e-12));
         }
      }
   }  // namespace

   Result solve(const Problem& p, const Eigen::VectorXd& start, int maxIterations, double limit)
   {
      Result r;
      const int n = observationCount(p), u = unknownCount(p);
      r.solution = start;
      if (start.size() != u)
         throw std::invalid_argument("start solution has the wrong length");
      if (n < u)
      {
         r.code = -3;
         return r;
      }
      const Eigen::MatrixXd w = fullWeights(p);
      const bool diagonal = finiteDiagonal(w);
      Eigen::VectorXd x = start;
      double previous = std::numeric_limits<double>::infinity();
      bool converged = false;
      // Storage kept from one iteration to the next.
      Linearised l;
      Eigen::MatrixXd htw, normal, scaled, cov;
      Eigen::VectorXd weighted, dx;
      Decomposition svd;
      for (int it = 1; it <= std::max(1, maxIterations); ++it)
      {
         linearise(p, x, l);
         weightedTranspose(l.h, w, diagonal, htw);
         product(htw, l.h, normal);
         decompose(normal, svd);
         const Eigen::VectorXd& sv = svd.values;
         if (!(sv(0) > 0.0) || sv(sv.size() - 1) < sv(0) * 1e-14 || !std::isfinite(sv(0)))
         {
            r.code = -2;
            r.iterations = it;
            return r;
         }
         inverse(svd, scaled, cov);
         product(htw, l.misfit, weighted);
         product(cov, weighted, dx);
         x += dx;
         r.iterations = it;
         r.convergence = dx.norm();
         if (!std::isfinite(r.convergence))
            break;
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

      // Residuals, slopes and covariance at the solution.
      linearise(p, x, l);
      weightedTranspose(l.h, w, diagonal, htw);
      product(htw, l.h, normal);
      decompose(normal, svd);
      inverse(svd, scaled, r.covariance);
      const int measured = static_cast<int>(p.satellites.size() + p.otdoa.size());
      r.residuals = l.misfit.head(measured);
      r.slopes = Eigen::VectorXd::Zero(measured);
      double sum = 0.0;
      for (int i = 0; i < measured; ++i)
         sum += r.residuals(i) * r.residuals(i);
      if (n > u)
         slopes(l.h, htw, r.covariance, r.slopes);
      r.rms = measured > 0 ? std::sqrt(sum / measured) : 0.0;
      r.maxSlope = measured > 0 ? r.slopes.maxCoeff() : 0.0;
      r.code = 0;
      r.valid = true;
      return r;
   }

}  // namespace gpstk::fix_detail
