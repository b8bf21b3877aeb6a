// The SVD of a square matrix (U, V and the singular values in descending order). For one to
// three receiver clocks (4 to 6 unknowns) it runs Eigen's two-sided Jacobi rotations itself,
// on fixed-size arrays: the same sweeps, thresholds and formulas, operation for operation,
// so the same bits as Eigen::JacobiSVD, without its cost.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace gpstk::fix_detail
{

   struct Decomposition
   {
      Eigen::MatrixXd u, v;
      Eigen::VectorXd values;
   };

   namespace svd_detail
   {

      struct Rotation
      {
         double c, s;
      };

      // Eigen's apply_rotation_in_the_plane: x <- c x + s y, y <- -s x + c y, element by
      // element at the stride; nothing at all for the identity (which keeps -0.0).
      template <int N, int Stride>
      inline void rotate(double* __restrict x, double* __restrict y, Rotation r)
      {
         if (r.c == 1.0 && r.s == 0.0)
            return;
         for (int k = 0; k < N; ++k)
         {
            const double xk = x[k * Stride], yk = y[k * Stride];
            x[k * Stride] = r.c * xk + r.s * yk;
            y[k * Stride] = -r.s * xk + r.c * yk;
         }
      }

      // Eigen's real_2x2_jacobi_svd of the block (p, q) of the column-major n x n matrix a:
      // the left and the right rotation.
      inline void jacobi2x2(const double* a, int n, int p, int q, Rotation& left, Rotation& right)
      {
         const double m00 = a[p + n * p], m01 = a[p + n * q];
         const double m10 = a[q + n * p], m11 = a[q + n * q];
         Rotation first{1.0, 0.0};
         const double t = m00 + m11;
         const double d = m10 - m01;
         if (!(std::abs(d) < std::numeric_limits<double>::min()))
         {
            const double u = t / d;
            const double tmp = std::sqrt(1.0 + u * u);
            first.s = 1.0 / tmp;
            first.c = u / tmp;
         }
         // The block with the first rotation on its rows; its lower left corner is not used.
         double x = m00, y = m01, z = m11;
         if (!(first.c == 1.0 && first.s == 0.0))
         {
            x = first.c * m00 + first.s * m10;
            y = first.c * m01 + first.s * m11;
            z = -first.s * m01 + first.c * m11;
         }
         // JacobiRotation::makeJacobi(x, y, z).
         const double deno = 2.0 * std::abs(y);
         if (deno < std::numeric_limits<double>::min())
            right = {1.0, 0.0};
         else
         {
            const double tau = (x - z) / deno;
            const double w = std::sqrt(tau * tau + 1.0);
            const double tr = tau > 0.0 ? 1.0 / (tau + w) : 1.0 / (tau - w);
            const double signT = tr > 0.0 ? 1.0 : -1.0;
            const double nr = 1.0 / std::sqrt(tr * tr + 1.0);
            // Eigen's y / |y|, which is +-1 exactly: y is finite and not zero here.
            right = {nr, -signT * std::copysign(1.0, y) * std::abs(tr) * nr};
         }
         // first * right.transpose()
         const double rs = -right.s;
         left = {first.c * right.c - first.s * rs, first.c * rs + first.s * right.c};
      }

      // Eigen's JacobiSVD::compute of a square n x n (column-major) matrix with full U and V,
      // into u, v and values. False, and nothing written, for a matrix not all finite.
      template <int N>
      bool jacobiSvd(const double* m, double* u, double* v, double* values)
      {
         constexpr double precision = 2.0 * std::numeric_limits<double>::epsilon();
         constexpr double considerAsZero = std::numeric_limits<double>::min();
         double scale = 0.0;
         for (int i = 0; i < N * N; ++i)
         {
            const double e = std::abs(m[i]);
            if (!std::isfinite(e))
               return false;
            scale = scale < e ? e : scale;
         }
         if (scale == 0.0)
            scale = 1.0;
         double a[N * N];
         for (int i = 0; i < N * N; ++i)
         {
            a[i] = m[i] / scale;
            u[i] = i % (N + 1) == 0 ? 1.0 : 0.0;
            v[i] = u[i];
         }
         double maxDiag = 0.0;
         for (int i = 0; i < N; ++i)
            maxDiag = std::max(maxDiag, std::abs(a[i * (N + 1)]));

         bool finished = false;
         while (!finished)
         {
            finished = true;
            for (int p = 1; p < N; ++p)
               for (int q = 0; q < p; ++q)
               {
                  const double threshold = std::max(considerAsZero, precision * maxDiag);
                  if (std::abs(a[p + N * q]) > threshold || std::abs(a[q + N * p]) > threshold)
                  {
                     finished = false;
                     Rotation left, right;
                     jacobi2x2(a, N, p, q, left, right);
                     rotate<N, N>(a + p, a + q, left);          // rows p, q
                     rotate<N, 1>(u + N * p, u + N * q, left);  // columns p, q
                     const Rotation rightT{right.c, -right.s};
                     rotate<N, 1>(a + N * p, a + N * q, rightT);  // columns p, q
                     rotate<N, 1>(v + N * p, v + N * q, rightT);
                     maxDiag = std::max(
                         maxDiag, std::max(std::abs(a[p * (N + 1)]), std::abs(a[q * (N + 1)])));
                  }
               }
         }

         for (int i = 0; i < N; ++i)
         {
            const double d = a[i * (N + 1)];
            values[i] = std::abs(d);
            if (d < 0.0)
               for (int k = 0; k < N; ++k)
                  u[k + N * i] = -u[k + N * i];
         }
         for (int i = 0; i < N; ++i)
            values[i] *= scale;

         // Descending order; the first of equal values counts as the largest.
         for (int i = 0; i < N; ++i)
         {
            int pos = i;
            for (int k = i + 1; k < N; ++k)
               if (values[k] > values[pos])
                  pos = k;
            if (values[pos] == 0.0)
               break;
            if (pos != i)
            {
               std::swap(values[i], values[pos]);
               for (int k = 0; k < N; ++k)
               {
                  std::swap(u[k + N * i], u[k + N * pos]);
                  std::swap(v[k + N * i], v[k + N * pos]);
               }
            }
         }
         return true;
      }

      template <int N>
      void fixedSize(const Eigen::MatrixXd& m, Decomposition& d)
      {
         d.u.resize(N, N);
         d.v.resize(N, N);
         d.values.resize(N);
         if (!jacobiSvd<N>(m.data(), d.u.data(), d.v.data(), d.values.data()))
         {
            d.u.setIdentity();
            d.v.setIdentity();
            d.values.setConstant(std::numeric_limits<double>::quiet_NaN());
         }
      }

   }  // namespace svd_detail

   /// Into d, whose matrices keep their storage from one call to the next. A matrix with an
   /// element not finite has NaN singular values.
   inline void decompose(const Eigen::MatrixXd& m, Decomposition& d)
   {
      if (m.rows() == m.cols())
      {
         switch (m.rows())
         {
         case 4: return svd_detail::fixedSize<4>(m, d);
         case 5: return svd_detail::fixedSize<5>(m, d);
         case 6: return svd_detail::fixedSize<6>(m, d);
         default: break;
         }
      }
      if (!m.allFinite())
      {
         d.u.setIdentity(m.rows(), m.rows());
         d.v.setIdentity(m.cols(), m.cols());
         d.values.setConstant(std::min(m.rows(), m.cols()),
                              std::numeric_limits<double>::quiet_NaN());
         return;
      }
      const Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
      d.u = svd.matrixU();
      d.v = svd.matrixV();
      d.values = svd.singularValues();
   }

   inline Decomposition decompose(const Eigen::MatrixXd& m)
   {
      Decomposition d;
      decompose(m, d);
      return d;
   }

}  // namespace gpstk::fix_detail
