// Broadcast offsets between time systems.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/TimeSystemCorrection.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace gpstk;

// Checks the broadcast clock offsets that convert between two time systems. A four-letter name
// selects the pair of systems, the caller then fills in the coefficients and reference time, and
// Correction() takes its direction from the system of the time it is given. Names that are not
// known and times of a third system are refused.
TEST(TimeSystemCorrection, NamesGiveSystems)
{
   struct Case
   {
      const char* name;
      TimeSystem::Systems from, to;
   };
   const Case cases[] = {
       {"GPUT", TimeSystem::GPS, TimeSystem::UTC}, {"GAUT", TimeSystem::GAL, TimeSystem::UTC},
       {"SBUT", TimeSystem::GPS, TimeSystem::UTC}, {"GLUT", TimeSystem::GLO, TimeSystem::UTC},
       {"GPGA", TimeSystem::GPS, TimeSystem::GAL}, {"GLGP", TimeSystem::GLO, TimeSystem::GPS},
       {"QZGP", TimeSystem::QZS, TimeSystem::GPS}, {"QZUT", TimeSystem::QZS, TimeSystem::UTC},
       {"BDUT", TimeSystem::BDT, TimeSystem::UTC}, {"BDGP", TimeSystem::BDT, TimeSystem::GPS},
   };
   for (const auto& c : cases)
   {
      TimeSystemCorrection corr(c.name);
      EXPECT_EQ(corr.asString4(), c.name);
      EXPECT_EQ(corr.frTS, c.from) << c.name;
      EXPECT_EQ(corr.toTS, c.to) << c.name;
      EXPECT_TRUE(corr.isConverterFor(c.from, c.to));
      // Both directions count as served, but a system paired with itself does not, and Any is no
      // wildcard here.
      EXPECT_TRUE(corr.isConverterFor(c.to, c.from));
      EXPECT_FALSE(corr.isConverterFor(c.from, c.from));
      EXPECT_FALSE(corr.isConverterFor(TimeSystem::Any, c.to));
   }
   EXPECT_EQ(TimeSystemCorrection(" GPUT ").type, TimeSystemCorrection::GPUT);
   // A default-constructed object serves no conversion, not even between two Unknown systems.
   EXPECT_FALSE(TimeSystemCorrection().isConverterFor(TimeSystem::Unknown, TimeSystem::Unknown));
}

TEST(TimeSystemCorrection, UnknownNameThrowsAndKeepsObject)
{
   TimeSystemCorrection corr("GLUT");
   EXPECT_THROW(corr.fromString("XXYY"), InvalidParameter);
   EXPECT_THROW(TimeSystemCorrection(""), InvalidParameter);
   // The failed fromString() above must leave the earlier type in place.
   EXPECT_EQ(corr.type, TimeSystemCorrection::GLUT);
}

TEST(TimeSystemCorrection, PolynomialAndDirection)
{
   TimeSystemCorrection gput("GPUT");
   gput.A0 = 1.0e-8;
   gput.A1 = 2.0e-14;
   gput.refWeek = 2000;
   gput.refSOW = 61440;

   CommonTime t = GPSWeekSecond(2000, 61440.0 + 1000.0, TimeSystem::GPS);
   // The time is 1000 s after the reference, so the offset is 1.0e-8 + 2.0e-11 = 1.002e-8 s.
   const double poly = 1.0e-8 + 2.0e-14 * 1000.0;
   EXPECT_DOUBLE_EQ(gput.Correction(t), -poly);  // GPS to UTC subtracts GPS - UTC
   // This changes the label and not the count, so the elapsed 1000 s stay the same and just the
   // sign flips.
   t.setTimeSystem(TimeSystem::UTC);
   EXPECT_DOUBLE_EQ(gput.Correction(t), poly);
   t.setTimeSystem(TimeSystem::GAL);
   EXPECT_THROW(gput.Correction(t), InvalidRequest);

   TimeSystemCorrection glut("GLUT");
   glut.A0 = -3.0e-9;
   glut.refYr = 2020;
   glut.refMon = 2;
   glut.refDay = 3;
   t.setTimeSystem(TimeSystem::GLO);
   // This type takes its reference from a calendar date instead of week and seconds. A1 is not set
   // and adds nothing, so the result is A0 with its sign reversed.
   EXPECT_DOUBLE_EQ(glut.Correction(t), 3.0e-9);
   EXPECT_EQ(CivilTime(glut.getRefTime()).day, 3);
}

TEST(TimeSystemCorrection, EqualityOrderAndDump)
{
   TimeSystemCorrection a("GPUT"), b("GPUT"), c("GLUT");
   // The names stay equal, so the inequality below must come from the coefficient.
   b.A0 = 1e-9;
   EXPECT_TRUE(a == a);
   EXPECT_TRUE(a != b);
   EXPECT_TRUE(a < c);
   std::ostringstream s;
   s << b;
   EXPECT_NE(s.str().find("GPUT, GPS to UTC, A0 = 1.0"), std::string::npos) << s.str();
}
