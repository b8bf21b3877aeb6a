/*
 * Checks the three-element vector Triple: products, length, rotations by degrees, refused input
 * and printing. Results that involve rounding go through expectNear, which compares element by
 * element and names the one that differs.
 */
#include <gpstk/Triple.hpp>

#include <gtest/gtest.h>

#include <sstream>

using gpstk::Triple;

namespace
{
   void expectNear(const Triple& expected, const Triple& got, double tol)
   {
      for (std::size_t i = 0; i < 3; ++i)
         EXPECT_NEAR(expected[i], got[i], tol) << "element " << i << " of " << got;
   }
}

TEST(Triple, VectorAlgebra)
{
   // By hand, a.b = -2 + 1 + 12 = 11 and a x b = (8 - 1.5, -6 - 4, 0.5 + 4). The cross product is
   // perpendicular to a: 6.5 - 20 + 13.5 = 0.
   const Triple a(1, 2, 3), b(-2, 0.5, 4);
   EXPECT_DOUBLE_EQ(11.0, a.dot(b));
   expectNear(Triple(6.5, -10, 4.5), a.cross(b), 1e-15);
   EXPECT_DOUBLE_EQ(0.0, a.cross(b).dot(a));
   EXPECT_DOUBLE_EQ(5.0, Triple(3, 0, 4).mag());
   expectNear(Triple(0.6, 0, 0.8), Triple(3, 0, 4).unitVector(), 1e-15);
   EXPECT_EQ(Triple(-1, 2.5, 7), a + b);
   EXPECT_EQ(Triple(3, 1.5, -1), a - b);
   EXPECT_EQ(Triple(2, 4, 6), 2.0 * a);
   EXPECT_DOUBLE_EQ(5.0, Triple(1, 1, 1).slantRange(Triple(4, 1, 5)));
   EXPECT_NEAR(0.0, Triple(1, 0, 0).cosVector(Triple(0, 7, 0)), 1e-15);
   EXPECT_DOUBLE_EQ(-1.0, Triple(2, 0, 0).cosVector(Triple(-3, 0, 0)));
}

TEST(Triple, RotationsTurnTheFrame)
{
   // Rotating the frame by +90 deg about Z makes the old X axis the new -Y axis.
   expectNear(Triple(0, -1, 0), Triple(1, 0, 0).R3(90), 1e-15);
   expectNear(Triple(0, 0, -1), Triple(0, 1, 0).R1(90), 1e-15);
   // The sign differs from the two rotations above because turning about Y carries Z towards X, so
   // the old X axis ends up on +Z.
   expectNear(Triple(0, 0, 1), Triple(1, 0, 0).R2(90), 1e-15);
   const Triple v(1.5, -2, 7);
   // Opposite turns about one axis cancel, and no rotation may change the length.
   expectNear(v, v.R3(-5).R3(5), 1e-14);
   EXPECT_NEAR(v.mag(), v.R1(33).R2(-71).mag(), 1e-14);
}

TEST(Triple, BadInputThrows)
{
   Triple t(1, 2, 3);
   EXPECT_THROW(t[3], gpstk::GeometryException);
   // The index is checked for writing too, so a bad one throws before anything is stored.
   EXPECT_THROW(t(7) = 1.0, gpstk::GeometryException);
   // A zero vector has no direction, so dividing by its length is refused with an exception.
   EXPECT_THROW(Triple().unitVector(), gpstk::GeometryException);
   EXPECT_THROW(Triple().cosVector(t), gpstk::GeometryException);
   EXPECT_THROW(Triple(std::vector<double>{1, 2}), gpstk::GeometryException);
   EXPECT_EQ(Triple(4, 5, 6), Triple(std::vector<double>{4, 5, 6}));
}

TEST(Triple, TextFormUsesStreamFormat)
{
   std::ostringstream oss;
   oss.setf(std::ios::fixed);
   oss.precision(2);
   oss << Triple(1, -2.5, 1e3);
   EXPECT_EQ("(1.00, -2.50, 1000.00)", oss.str());
}
