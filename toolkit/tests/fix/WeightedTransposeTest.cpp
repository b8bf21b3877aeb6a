// The solver's weighted transpose gives the bits of Eigen's product h' * w, the diagonal
// weights' shortcut included.

#include "fix/PositionLeastSquares.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace
{

   bool sameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
   {
      return a.rows() == b.rows() && a.cols() == b.cols() &&
             std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) ==
                 0;
   }

   // Rows of unit vectors and clock columns of one system per row (zeros elsewhere), as the
   // solver's linearisation writes them.
   Eigen::MatrixXd design(int rows, int clocks, std::mt19937_64& rng)
   {
      std::normal_distribution<double> gauss(0.0, 1.0);
      Eigen::MatrixXd h = Eigen::MatrixXd::Zero(rows, 3 + clocks);
      for (int i = 0; i < rows; ++i)
      {
         const Eigen::Vector3d los(gauss(rng), gauss(rng), gauss(rng));
         h.block<1, 3>(i, 0) = -(los / los.norm()).transpose();
         h(i, 3 + i % clocks) = 1.0;
      }
      return h;
   }

   TEST(WeightedTranspose, GivesTheBitsOfTheFullProduct)
   {
      constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
      constexpr double kInf = std::numeric_limits<double>::infinity();
      struct Case
      {
         const char* name;
         int clocks;
         void (*change)(Eigen::MatrixXd& h, Eigen::MatrixXd& w);
      };
      const Case cases[] = {
          {"diagonal weights, one clock", 1, [](Eigen::MatrixXd&, Eigen::MatrixXd&) {}},
          {"diagonal weights, zeros in the clock columns", 3,
           [](Eigen::MatrixXd&, Eigen::MatrixXd&) {}},
          {"a negative zero in h", 1, [](Eigen::MatrixXd& h, Eigen::MatrixXd&) { h(1, 0) = -0.0; }},
          {"a zero weight", 1, [](Eigen::MatrixXd&, Eigen::MatrixXd& w) { w(2, 2) = 0.0; }},
          {"NaN in h", 1, [](Eigen::MatrixXd& h, Eigen::MatrixXd&) { h(0, 1) = kNan; }},
          {"an infinite element of h", 1,
           [](Eigen::MatrixXd& h, Eigen::MatrixXd&) { h(2, 0) = kInf; }},
          {"an infinite weight", 1, [](Eigen::MatrixXd&, Eigen::MatrixXd& w) { w(1, 1) = kInf; }},
          {"a product that underflows", 1,
           [](Eigen::MatrixXd& h, Eigen::MatrixXd& w)
           {
              h(0, 0) = 1e-200;
              w(0, 0) = 1e-200;
           }},
          {"correlated weights", 2,
           [](Eigen::MatrixXd&, Eigen::MatrixXd& w)
           {
              w(0, 1) = 0.25;
              w(1, 0) = 0.25;
           }},
      };
      std::mt19937_64 rng(20121031);
      std::uniform_real_distribution<double> weight(0.01, 10.0);
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         // Small sizes take Eigen's coefficient product, larger ones its blocked product.
         for (int rows : {4, 5, 7, 8, 12})
         {
            SCOPED_TRACE(rows);
            for (int trial = 0; trial < 50; ++trial)
            {
               Eigen::MatrixXd h = design(rows, c.clocks, rng);
               Eigen::MatrixXd w = Eigen::MatrixXd::Zero(rows, rows);
               for (int i = 0; i < rows; ++i)
                  w(i, i) = weight(rng);
               c.change(h, w);
               const Eigen::MatrixXd expected = h.transpose() * w;
               Eigen::MatrixXd htw;
               gpstk::fix_detail::weightedTranspose(h, w, htw);
               ASSERT_TRUE(sameBits(htw, expected));
            }
         }
      }
   }

}  // namespace
