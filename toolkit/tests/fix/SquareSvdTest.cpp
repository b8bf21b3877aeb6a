// The fixed-size decomposition of the solver's normal matrices gives the bits of the
// dynamic-size one, also into storage kept from an earlier call.

#include "fix/SquareSvd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{

   // Decomposes square matrices of size 3 to 7 with the solver's function and with Eigen's
   // dynamic-size JacobiSVD, and asks for the same bits in both factors and the singular values.
   // Random normal and general matrices give breadth, and a table of named makers supplies the
   // special structures. Further tests reuse one result object across sizes and pass in matrices
   // that are not finite, where the singular values must be NaN. This helper compares shape first,
   // then memory, so the sign of a zero counts.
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
            // Even trials build a normal matrix and odd ones a general matrix without symmetry.
            if (trial % 2 == 0)
            {
               Eigen::MatrixXd h(n + 6, n);
               // Columns from the fourth on act as clocks. For n = 5, rows with i % 3 equal to 0
               // mark column 3, those with 1 mark column 4, and those with 2 have no clock.
               for (Eigen::Index i = 0; i < h.rows(); ++i)
                  for (Eigen::Index j = 0; j < n; ++j)
                     h(i, j) = j < 3 ? gauss(rng) : (i % (n - 2) == j - 3 ? 1.0 : 0.0);
               // One factor from 1e-8 to 1e8 scales the whole matrix and leaves its condition
               // alone.
               m = h.transpose() * h * std::pow(10.0, decade(rng));
            }
            else
            {
               // Here each element has its own power of ten, so sizes up to 16 decades apart meet
               // in one matrix.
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

   Eigen::MatrixXd gaussian(int rows, int cols, std::mt19937_64& rng)
   {
      std::normal_distribution<double> gauss(0.0, 1.0);
      Eigen::MatrixXd m(rows, cols);
      for (Eigen::Index i = 0; i < m.size(); ++i)
         m(i) = gauss(rng);
      return m;
   }

   // The reference is computed from the same matrix on each call, so it does not depend on what
   // the result object held before.
   void expectDynamicBits(const Eigen::MatrixXd& m, const gpstk::fix_detail::Decomposition& d)
   {
      const Eigen::JacobiSVD<Eigen::MatrixXd> dynamic(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
      EXPECT_TRUE(sameBits(d.u, dynamic.matrixU())) << m;
      EXPECT_TRUE(sameBits(d.v, dynamic.matrixV())) << m;
      EXPECT_TRUE(sameBits(d.values, dynamic.singularValues())) << m;
   }

   // Matrices that take the rarer paths of the rotations: skipped pairs, identity rotations
   // (which keep -0.0), negative diagonals, equal and zero singular values, thresholds near
   // the smallest normal number, scaling of huge and tiny elements.
   TEST(SquareSvd, SpecialMatricesGiveTheDynamicBits)
   {
      using Make = std::function<Eigen::MatrixXd(int, std::mt19937_64&)>;
      struct Case
      {
         const char* name;
         Make make;
      };
      // The calls to eval() matter: they turn an expression into a matrix before the lambda
      // returns, as an expression could still refer to locals that are gone by then.
      const Case cases[] = {
          {"zero", [](int n, std::mt19937_64&) { return Eigen::MatrixXd::Zero(n, n).eval(); }},
          {"negative zeros",
           [](int n, std::mt19937_64&) { return Eigen::MatrixXd::Constant(n, n, -0.0).eval(); }},
          {"identity",
           [](int n, std::mt19937_64&) { return Eigen::MatrixXd::Identity(n, n).eval(); }},
          {"diagonal with signs and ties",
           [](int n, std::mt19937_64&)
           {
              // Integer division makes pairs of equal size and opposite sign. For n = 5 the
              // diagonal is 1, -1, 2, -2 and a final 0, which gives ties, signs to turn and a zero
              // singular value.
              Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
              for (int i = 0; i < n; ++i)
                 m(i, i) = (i % 2 ? -1.0 : 1.0) * (1.0 + i / 2);
              m(n - 1, n - 1) = 0.0;
              return m;
           }},
          {"diagonal with -0.0 off it",
           [](int n, std::mt19937_64&)
           {
              // The diagonal is positive and already falling, 3.5, 2.5, 1.5, 0.5 for n = 4, so
              // nothing has to be rotated or sorted and the negative zeros can survive.
              Eigen::MatrixXd m = Eigen::MatrixXd::Constant(n, n, -0.0);
              for (int i = 0; i < n; ++i)
                 m(i, i) = n - i - 0.5;
              return m;
           }},
          {"reversed identity", [](int n, std::mt19937_64&)
           { return Eigen::MatrixXd::Identity(n, n).rowwise().reverse().eval(); }},
          {"exactly symmetric",
           [](int n, std::mt19937_64& rng)
           {
              // Addition gives the same bits in either order, so mirrored elements are exactly
              // equal.
              const Eigen::MatrixXd a = gaussian(n, n, rng);
              return (a + a.transpose()).eval();
           }},
          {"antisymmetric",
           [](int n, std::mt19937_64& rng)
           {
              // The diagonal is exactly zero and the nonzero singular values come in equal pairs;
              // for odd n one value is left over and is zero up to rounding.
              const Eigen::MatrixXd a = gaussian(n, n, rng);
              return (a - a.transpose()).eval();
           }},
          {"block diagonal",
           [](int n, std::mt19937_64& rng)
           {
              // Clearing both corners parts the first two rows and columns from the rest, so pairs
              // across the blocks start with nothing to remove.
              Eigen::MatrixXd m = gaussian(n, n, rng);
              m.topRightCorner(2, n - 2).setZero();
              m.bottomLeftCorner(n - 2, 2).setZero();
              return m;
           }},
          {"off the diagonal at the threshold",
           [](int n, std::mt19937_64& rng)
           {
              // The off-diagonal elements run from one to four epsilon, on both sides of twice
              // epsilon times the largest diagonal element, which is 1 here.
              std::uniform_real_distribution<double> factor(0.5, 2.0);
              Eigen::MatrixXd m = Eigen::MatrixXd::Identity(n, n);
              for (int i = 0; i < n; ++i)
                 for (int j = 0; j < n; ++j)
                    if (i != j)
                       m(i, j) = factor(rng) * 2.0 * std::numeric_limits<double>::epsilon();
              return m;
           }},
          {"rank one", [](int n, std::mt19937_64& rng)
           { return (gaussian(n, 1, rng) * gaussian(1, n, rng)).eval(); }},
          {"normal matrix of a clock column without rows",
           [](int n, std::mt19937_64& rng)
           {
              // The last column stays zero for n of 4 or more. With n = 5 each row marks column 3
              // and none marks column 4. The test n > 4 in the loop condition also keeps the
              // remainder from dividing by zero at n = 4.
              Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n + 4, n);
              h.leftCols(3) = gaussian(n + 4, 3, rng);
              for (Eigen::Index i = 0; i < h.rows() && n > 4; ++i)
                 h(i, 3 + i % (n - 4)) = 1.0;
              return (h.transpose() * h).eval();
           }},
          {"huge elements",
           [](int n, std::mt19937_64& rng) { return (gaussian(n, n, rng) * 1e300).eval(); }},
          {"subnormal elements",
           [](int n, std::mt19937_64& rng) { return (gaussian(n, n, rng) * 1e-310).eval(); }},
          {"off the diagonal near the smallest normal number",
           [](int n, std::mt19937_64& rng)
           {
              // The product fills the diagonal with tiny values too, so it is set afterwards to
              // run from 1 to 2.
              Eigen::MatrixXd m = gaussian(n, n, rng) * std::numeric_limits<double>::min();
              m.diagonal() = Eigen::VectorXd::LinSpaced(n, 1.0, 2.0);
              return m;
           }},
          {"a first pair differing by less than the smallest normal number",
           [](int n, std::mt19937_64&)
           {
              // The block of the first pair needs no rotation on either side: both are the
              // identity.
              constexpr double kMin = std::numeric_limits<double>::min();
              // The first pair differs by 0.8 of the smallest normal number. The largest element
              // is 1.0, so dividing by it leaves these tiny values as they are.
              Eigen::MatrixXd m = Eigen::MatrixXd::Constant(n, n, -0.0);
              m.diagonal().setZero();
              m(1, 0) = 0.4 * kMin;
              m(0, 1) = 1.2 * kMin;
              m(0, 2) = 0.5;
              m(n - 1, 0) = 1.0;
              return m;
           }},
          {"one element",
           [](int n, std::mt19937_64&)
           {
              // A single element off the diagonal gives one singular value of 3 and zeros, and its
              // minus sign has to end up in one of the factors.
              Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
              m(n - 1, 0) = -3.0;
              return m;
           }},
      };
      // The cases draw from one generator in turn, so adding or moving a case changes the random
      // matrices of those after it.
      std::mt19937_64 rng(20121031);
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         for (int n : {3, 4, 5, 6, 7})
         {
            SCOPED_TRACE(n);
            for (int trial = 0; trial < 20; ++trial)
            {
               const Eigen::MatrixXd m = c.make(n, rng);
               expectDynamicBits(m, gpstk::fix_detail::decompose(m));
            }
         }
      }
   }

   TEST(SquareSvd, KeptStorageGivesTheBitsOfAFreshDecomposition)
   {
      std::mt19937_64 rng(20121031);
      gpstk::fix_detail::Decomposition kept;
      // The sizes repeat, grow and shrink, so the kept matrices are met both at the right size and
      // at a wrong one, with old contents each time.
      for (int n : {4, 4, 6, 5, 3, 7, 4, 6, 6, 5})
      {
         SCOPED_TRACE(n);
         const Eigen::MatrixXd m = gaussian(n, n, rng);
         gpstk::fix_detail::decompose(m, kept);
         expectDynamicBits(m, kept);
      }
   }

   // The solver takes a NaN singular value for a singular system.
   TEST(SquareSvd, MatricesNotFiniteHaveNaNSingularValues)
   {
      for (double bad :
           {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()})
         for (int n : {3, 4, 5, 6, 7})
         {
            SCOPED_TRACE(n);
            Eigen::MatrixXd m = Eigen::MatrixXd::Identity(n, n);
            // As n is at least 3, this element lies below the diagonal, so looking at the diagonal
            // alone would not find it.
            m(n - 1, 1) = bad;
            const gpstk::fix_detail::Decomposition d = gpstk::fix_detail::decompose(m);
            // The size has to be settled first, because a test over all elements of an empty
            // vector is true.
            ASSERT_EQ(d.values.size(), n);
            EXPECT_TRUE(d.values.array().isNaN().all()) << bad;
            // The factors keep their full size, so code that multiplies by them still finds
            // matching shapes.
            EXPECT_EQ(d.u.rows(), n);
            EXPECT_EQ(d.v.cols(), n);
         }
   }

}  // namespace
