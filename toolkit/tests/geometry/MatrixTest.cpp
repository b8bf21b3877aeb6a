#include <gpstk/Matrix.hpp>
#include <gpstk/Vector.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using gpstk::Matrix;
using gpstk::Vector;

namespace
{
   Matrix<double> make(std::size_t r, std::size_t c, std::initializer_list<double> values)
   {
      return Matrix<double>(r, c, std::vector<double>(values).data());
   }

   void expectNear(const Matrix<double>& expected, const Matrix<double>& got, double tol)
   {
      ASSERT_EQ(expected.rows(), got.rows());
      ASSERT_EQ(expected.cols(), got.cols());
      for (std::size_t i = 0; i < got.rows(); ++i)
         for (std::size_t j = 0; j < got.cols(); ++j)
            EXPECT_NEAR(expected(i, j), got(i, j), tol) << "element (" << i << ", " << j << ")";
   }

   /// Rows (-e, -n, -u, 1) of unit lines of sight at elevation el and azimuth az (deg).
   Matrix<double> partials(std::initializer_list<std::pair<double, double>> elAz)
   {
      Matrix<double> h(elAz.size(), 4);
      std::size_t i = 0;
      for (const auto& [el, az] : elAz)
      {
         const double e = el * M_PI / 180, a = az * M_PI / 180;
         h[i][0] = -std::cos(e) * std::sin(a);
         h[i][1] = -std::cos(e) * std::cos(a);
         h[i][2] = -std::sin(e);
         h[i][3] = 1.0;
         ++i;
      }
      return h;
   }
}

TEST(Matrix, ProductsAndTranspose)
{
   const Matrix<double> a = make(2, 3, {1, 2, 3, 4, 5, 6});
   const Matrix<double> b = make(3, 2, {7, 8, 9, 10, 11, 12});
   EXPECT_EQ(make(2, 2, {58, 64, 139, 154}), a * b);
   EXPECT_EQ(make(3, 2, {1, 4, 2, 5, 3, 6}), transpose(a));
   EXPECT_EQ(transpose(b) * transpose(a), transpose(a * b));

   const Vector<double> v(3, std::vector<double>{1, 0, -1}.data());
   EXPECT_EQ(Vector<double>(std::vector<double>{-2, -2}), a * v);
   EXPECT_EQ(Vector<double>(std::vector<double>{9, 12, 15}),
             Vector<double>(std::vector<double>{1, 2}) * a);

   EXPECT_EQ(make(2, 3, {2, 4, 6, 8, 10, 12}), a + a);
   EXPECT_EQ(make(2, 3, {0, 0, 0, 0, 0, 0}), a - a);
   EXPECT_EQ(make(2, 3, {0.5, 1, 1.5, 2, 2.5, 3}), 0.5 * a);
   EXPECT_EQ(a, gpstk::ident<double>(2) * a);

   Matrix<double> m(3, 3, 7.0);
   gpstk::ident(m);
   EXPECT_EQ(gpstk::ident<double>(3), m);
   EXPECT_DOUBLE_EQ(3.0, trace(m));

   const Matrix<double> block(b, 1, 0, 2, 2);
   EXPECT_EQ(make(2, 2, {9, 10, 11, 12}), block);
   EXPECT_EQ(Vector<double>(std::vector<double>{2, 5}), a.colCopy(1));
   EXPECT_EQ(Vector<double>(std::vector<double>{4, 5, 6}), a.rowCopy(1));
}

TEST(Matrix, SizeMismatchAndBadIndexThrow)
{
   Matrix<double> a(2, 3), b(2, 2);
   EXPECT_THROW(a * a, gpstk::MatrixException);
   EXPECT_THROW(a + b, gpstk::MatrixException);
   EXPECT_THROW(a * Vector<double>(2), gpstk::MatrixException);
   EXPECT_THROW(a(2, 0), gpstk::MatrixException);
   EXPECT_THROW(a(0, 3) = 1.0, gpstk::MatrixException);
   EXPECT_THROW(a[2], gpstk::MatrixException);
   EXPECT_THROW(a[1][3] = 1.0, gpstk::MatrixException);
   EXPECT_THROW(a.colCopy(3), gpstk::MatrixException);
   EXPECT_THROW(Matrix<double>(a, 1, 1, 2, 1), gpstk::MatrixException);
   EXPECT_THROW(gpstk::ident(a), gpstk::MatrixException);

   Vector<double> v(3);
   EXPECT_THROW(v[3], gpstk::VectorException);
   EXPECT_THROW(dot(v, Vector<double>(2)), gpstk::VectorException);
   EXPECT_THROW(Vector<double>(v, 2, 2), gpstk::VectorException);
   EXPECT_THROW(gpstk::max(Vector<double>()), gpstk::VectorException);
}

TEST(Vector, NormsAndDot)
{
   const Vector<double> v(std::vector<double>{3, -4, 0, 0});
   EXPECT_DOUBLE_EQ(5.0, norm(v));
   EXPECT_DOUBLE_EQ(2.5, RMS(v));
   EXPECT_DOUBLE_EQ(0.0, RMS(Vector<double>()));
   EXPECT_DOUBLE_EQ(25.0, dot(v, v));
   EXPECT_DOUBLE_EQ(-1.0, sum(v));
   EXPECT_DOUBLE_EQ(4.0, maxabs(v));
   EXPECT_DOUBLE_EQ(-4.0, gpstk::min(v));
   EXPECT_EQ(Vector<double>(std::vector<double>{-1, -4}),
             Vector<double>(v, 0, 2) + Vector<double>(v, 1, 2));
}

TEST(Matrix, InversesOfAKnownMatrix)
{
   const Matrix<double> a = make(2, 2, {4, 7, 2, 6});
   const Matrix<double> expected = make(2, 2, {0.6, -0.7, -0.2, 0.4});
   expectNear(expected, inverseSVD(a), 1e-14);
   expectNear(expected, inverse(a), 1e-14);

   // A pivot of zero in the first column needs the row exchange.
   const Matrix<double> p = make(3, 3, {0, 1, 2, 1, 0, 3, 4, -3, 8});
   expectNear(gpstk::ident<double>(3), p * inverse(p), 1e-12);
   expectNear(gpstk::ident<double>(3), p * inverseSVD(p), 1e-12);

   const Matrix<double> spd = make(3, 3, {4, 12, -16, 12, 37, -43, -16, -43, 98});
   expectNear(inverse(spd), inverseChol(spd), 1e-10);
   expectNear(gpstk::ident<double>(3), spd * inverseChol(spd), 1e-10);
}

TEST(Matrix, InverseSvdGivesTheDopOfAKnownGeometry)
{
   // One satellite at the zenith and three on the horizon 120 deg apart:
   // H^T H = diag(1.5, 1.5) beside [[1, -1], [-1, 4]] for up and clock, so the
   // variances are 2/3 (east), 2/3 (north), 4/3 (up) and 1/3 (clock).
   const Matrix<double> h = partials({{90, 0}, {0, 0}, {0, 120}, {0, 240}});
   const Matrix<double> cov = inverseSVD(transpose(h) * h, 1e-8);
   const Matrix<double> expected = make(
       4, 4, {2.0 / 3, 0, 0, 0, 0, 2.0 / 3, 0, 0, 0, 0, 4.0 / 3, 1.0 / 3, 0, 0, 1.0 / 3, 1.0 / 3});
   expectNear(expected, cov, 1e-12);
   EXPECT_NEAR(std::sqrt(4.0 / 3), std::sqrt(cov(0, 0) + cov(1, 1)), 1e-12);              // HDOP
   EXPECT_NEAR(std::sqrt(8.0 / 3), std::sqrt(cov(0, 0) + cov(1, 1) + cov(2, 2)), 1e-12);  // PDOP
   expectNear(cov, inverseChol(transpose(h) * h), 1e-12);
}

TEST(Matrix, SingularMatricesAreRefused)
{
   const double nan = std::numeric_limits<double>::quiet_NaN();
   // Four satellites on one cone around the zenith leave up and clock inseparable.
   const Matrix<double> cone = partials({{30, 0}, {30, 90}, {30, 180}, {30, 270}});
   const Matrix<double> cases[] = {
       make(2, 2, {1, 2, 2, 4}),     make(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}),
       make(2, 2, {1, 0, 0, 1e-10}),  // below the tolerance 1e-8 of the largest singular value
       make(2, 2, {1, nan, 0, 1}),   transpose(cone) * cone,
   };
   for (const auto& m : cases)
   {
      SCOPED_TRACE(testing::Message() << m);
      EXPECT_THROW(inverseSVD(m, 1e-8), gpstk::SingularMatrixException);
   }
   EXPECT_THROW(inverse(cases[0]), gpstk::SingularMatrixException);
   EXPECT_THROW(inverse(cases[1]), gpstk::SingularMatrixException);
   EXPECT_THROW(inverseChol(cases[0]), gpstk::SingularMatrixException);
   EXPECT_THROW(inverseChol(make(2, 2, {1, 0, 0, -1})), gpstk::SingularMatrixException);

   // A condition well inside the tolerance is inverted.
   expectNear(make(2, 2, {1, 0, 0, 1e6}), inverseSVD(make(2, 2, {1, 0, 0, 1e-6}), 1e-8), 1e-6);

   // Shapes that have no inverse at all.
   EXPECT_THROW(inverseSVD(Matrix<double>(2, 3)), gpstk::MatrixException);
   EXPECT_THROW(inverseSVD(Matrix<double>()), gpstk::MatrixException);
   EXPECT_THROW(inverse(Matrix<double>(3, 2)), gpstk::MatrixException);
   EXPECT_THROW(inverseChol(Matrix<double>(1, 2)), gpstk::MatrixException);
}

// A matrix with an element not finite has no decomposition to decide on: it is refused
// before any singular value is looked at, whatever its size and wherever the element stands.
TEST(Matrix, InverseSVDRefusesElementsNotFinite)
{
   const double nan = std::numeric_limits<double>::quiet_NaN();
   const double inf = std::numeric_limits<double>::infinity();
   const struct
   {
      std::size_t n, row, col;
      double value;
   } cases[] = {
       {3, 0, 0, nan},  {3, 2, 1, inf}, {4, 1, 2, nan}, {4, 3, 3, inf},
       {4, 0, 3, -inf}, {5, 4, 0, nan}, {5, 2, 2, inf},
   };
   for (const auto& c : cases)
   {
      // Well conditioned before the element is spoiled: 4 on the diagonal, 1 elsewhere.
      Matrix<double> m(c.n, c.n, 1.0);
      for (std::size_t i = 0; i < c.n; ++i)
         m(i, i) = 4.0;
      ASSERT_NO_THROW(inverseSVD(m, 1e-8));
      m(c.row, c.col) = c.value;
      SCOPED_TRACE(testing::Message() << c.n << "x" << c.n << " with " << c.value << " at ("
                                      << c.row << ", " << c.col << ")");
      EXPECT_THROW(inverseSVD(m, 1e-8), gpstk::SingularMatrixException);
      EXPECT_THROW(inverseSVD(m), gpstk::SingularMatrixException);
   }
}

TEST(Matrix, TextFormOneRowPerLine)
{
   std::ostringstream oss;
   oss.setf(std::ios::fixed);
   oss.precision(1);
   oss.width(5);
   oss << make(2, 2, {1, -2, 30, 4});
   EXPECT_EQ("  1.0  -2.0\n 30.0   4.0", oss.str());
}
