// The fixed-size decomposition of the solver's normal matrices gives the bits of the
// dynamic-size one.

#include "fix/SquareSvd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{

   bool sameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
   {
      return a.rows() == b.rows() && a.cols() == b.cols() &&
             std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) ==
                 0;
   }

   TEST(SquareSvd, FixedSizesGiveTheDynamicBits)
   {
      std::mt19937_64 rng(20121031);
      std::normal_distribution<double> gauss(0.0, 1.0);
      std::uniform_real_distribution<double> decade(-8.0, 8.0);
      for (int n : {3, 4, 5, 6, 7})
      {
         SCOPED_TRACE(n);
         for (int trial = 0; trial < 2000; ++trial)
         {
            // Normal matrices of least squares (unit clock columns), and general ones.
            Eigen::MatrixXd m(n, n);
            if (trial % 2 == 0)
            {
               Eigen::MatrixXd h(n + 6, n);
               for (Eigen::Index i = 0; i < h.rows(); ++i)
                  for (Eigen::Index j = 0; j < n; ++j)
                     h(i, j) = j < 3 ? gauss(rng) : (i % (n - 2) == j - 3 ? 1.0 : 0.0);
               m = h.transpose() * h * std::pow(10.0, decade(rng));
            }
            else
            {
               for (Eigen::Index i = 0; i < n; ++i)
                  for (Eigen::Index j = 0; j < n; ++j)
                     m(i, j) = gauss(rng) * std::pow(10.0, decade(rng));
            }
            const Eigen::JacobiSVD<Eigen::MatrixXd> dynamic(
                m, Eigen::ComputeFullU | Eigen::ComputeFullV);
            const gpstk::fix_detail::Decomposition d = gpstk::fix_detail::decompose(m);
            ASSERT_TRUE(sameBits(d.u, dynamic.matrixU())) << m;
            ASSERT_TRUE(sameBits(d.v, dynamic.matrixV())) << m;
            ASSERT_TRUE(sameBits(d.values, dynamic.singularValues())) << m;
         }
      }
   }

}  // namespace
