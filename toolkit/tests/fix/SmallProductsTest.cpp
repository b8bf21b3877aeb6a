// The solver's products give the bits of Eigen's products of dynamic-size matrices, in the
// sizes its coefficient-based and matrix-vector kernels take and in the others.

#include "fix/SmallProducts.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{

   // Compares the solver's product function with Eigen's own operators on random matrices,
   // demanding equal bits and not just close values. Comparing memory tells -0.0 from 0.0, which
   // the == operator does not. The element generator feeds both kinds of input to the size sweeps,
   // and a last test writes into results that already hold another size and old values. Seeds are
   // fixed, so a failing shape comes back on the next run.
   bool sameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
   {
      return a.rows() == b.rows() && a.cols() == b.cols() &&
             std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) ==
                 0;
   }

   // Gaussian elements, or small integers and signed zeros whose sums are often exactly zero
   // (so that the sign of a zero sum shows).
   Eigen::MatrixXd elements(Eigen::Index rows, Eigen::Index cols, bool zeros, std::mt19937_64& rng)
   {
      std::normal_distribution<double> gauss(0.0, 1.0);
      std::uniform_int_distribution<int> pick(0, 5);
      // Negative zero stands twice among the six, so a third of the draws give it. The sum -0.0 +
      // -0.0 stays -0.0 while -0.0 + 0.0 is 0.0, so a sum started or ordered differently can show
      // in the sign.
      constexpr double kSmall[] = {-0.0, 0.0, 1.0, -1.0, 2.0, -0.0};
      Eigen::MatrixXd m(rows, cols);
      for (Eigen::Index i = 0; i < m.size(); ++i)
         m(i) = zeros ? kSmall[pick(rng)] : gauss(rng);
      return m;
   }

   TEST(SmallProducts, MatrixProductsGiveEigensBits)
   {
      std::mt19937_64 rng(20121031);
      // The three sizes add up to anything from 3 to 36, so small and larger products are both
      // reached.
      for (int rows = 1; rows <= 8; ++rows)
         for (int depth = 1; depth <= 14; ++depth)
            for (int cols = 1; cols <= 14; ++cols)
            {
               SCOPED_TRACE(testing::Message() << rows << " x " << depth << " x " << cols);
               for (bool zeros : {false, true})
               {
                  const Eigen::MatrixXd a = elements(rows, depth, zeros, rng);
                  const Eigen::MatrixXd b = elements(depth, cols, zeros, rng);
                  // Transposing this again gives the values of b through a transpose expression,
                  // whose elements lie in memory in the other order.
                  const Eigen::MatrixXd bt = b.transpose();
                  Eigen::MatrixXd expected, c;
                  expected.noalias() = a * b;
                  gpstk::fix_detail::product(a, b, c);
                  ASSERT_TRUE(sameBits(c, expected)) << a << "\n\n" << b;
                  // The expected value is computed anew from the same expression, since Eigen may
                  // sum in another order for a transposed factor.
                  expected.noalias() = a * bt.transpose();
                  gpstk::fix_detail::product(a, bt.transpose(), c);
                  ASSERT_TRUE(sameBits(c, expected)) << a << "\n\n" << b;
               }
            }
   }

   TEST(SmallProducts, MatrixVectorProductsGiveEigensBits)
   {
      std::mt19937_64 rng(20121031);
      for (int rows = 1; rows <= 9; ++rows)
         for (int cols : {0, 1, 2, 3, 4, 5, 7, 8, 12, 31, 127, 128, 130})
         {
            SCOPED_TRACE(testing::Message() << rows << " x " << cols);
            for (bool zeros : {false, true})
               for (int trial = 0; trial < 5; ++trial)
               {
                  const Eigen::MatrixXd a = elements(rows, cols, zeros, rng);
                  const Eigen::VectorXd x = elements(cols, 1, zeros, rng);
                  Eigen::VectorXd expected, y;
                  expected.noalias() = a * x;
                  gpstk::fix_detail::product(a, x, y);
                  ASSERT_TRUE(sameBits(y, expected)) << a << "\n\n" << x;
               }
         }
   }

   // Products into storage of another size, or kept from an earlier call.
   TEST(SmallProducts, ResultsTakeTheirSize)
   {
      std::mt19937_64 rng(20121031);
      // Neither start size fits a product below, and a leftover 5.0 would show up in the
      // comparison.
      Eigen::MatrixXd c = Eigen::MatrixXd::Constant(7, 2, 5.0);
      Eigen::VectorXd y = Eigen::VectorXd::Constant(9, 5.0);
      // The sizes grow, shrink and return to 4, so storage is both enlarged and reused with old
      // contents.
      for (int n : {4, 6, 4, 5, 3})
      {
         const Eigen::MatrixXd a = elements(n, n + 3, false, rng);
         const Eigen::MatrixXd b = elements(n + 3, n, false, rng);
         const Eigen::VectorXd x = elements(n + 3, 1, false, rng);
         gpstk::fix_detail::product(a, b, c);
         const Eigen::MatrixXd expected = a * b;
         EXPECT_TRUE(sameBits(c, expected));
         gpstk::fix_detail::product(a, x, y);
         const Eigen::VectorXd expectedY = a * x;
         EXPECT_TRUE(sameBits(y, expectedY));
      }
   }

}  // namespace
