/*
 * Checks SatID as a small value type: the integers behind its systems, what its constructors fill
 * in, its order, its validity and its text. The order is tested through a std::map as well as
 * directly, because a map finds a key again only if the comparison is consistent.
 */
#include <gpstk/SatID.hpp>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

using gpstk::SatID;

TEST(SatID, SystemNumbersMatchWhatTheHandlerStores)
{
   // The handler keeps these values as plain ints.
   EXPECT_EQ(1, SatID::systemGPS);
   // The numbers are not consecutive, 3 being followed here by 7, so letting the enumerators count
   // up by themselves would change the stored values.
   EXPECT_EQ(2, SatID::systemGalileo);
   EXPECT_EQ(3, SatID::systemGlonass);
   EXPECT_EQ(7, SatID::systemBeiDou);
   EXPECT_EQ(8, SatID::systemQZSS);
}

TEST(SatID, DefaultIsUnsetGps)
{
   const SatID s;
   EXPECT_EQ(-1, s.id);
   EXPECT_EQ(SatID::systemGPS, s.system);
   EXPECT_FALSE(s.isValid());
   // A bare number means GPS, and a bare system leaves the number at -1, which marks it as unset.
   EXPECT_EQ(SatID(12, SatID::systemGPS), SatID(12));
   EXPECT_EQ(SatID(-1, SatID::systemBeiDou), SatID(SatID::systemBeiDou));
}

TEST(SatID, OrdersBySystemThenNumber)
{
   // Keys of a map come out ordered by system first, then by number.
   std::map<SatID, int> m;
   m[SatID(5, SatID::systemBeiDou)] = 0;
   m[SatID(30, SatID::systemGPS)] = 0;
   m[SatID(1, SatID::systemGlonass)] = 0;
   m[SatID(2, SatID::systemGPS)] = 0;
   m[SatID(11, SatID::systemGalileo)] = 0;
   m[SatID(2, SatID::systemGPS)] = 1;  // same key, no new entry

   // Galileo 11 comes before GLONASS 1 because system 2 sorts before system 3, whatever the
   // satellite number.
   const std::vector<SatID> expected = {
       SatID(2, SatID::systemGPS), SatID(30, SatID::systemGPS), SatID(11, SatID::systemGalileo),
       SatID(1, SatID::systemGlonass), SatID(5, SatID::systemBeiDou)};
   std::vector<SatID> got;
   for (const auto& [k, v] : m)
      got.push_back(k);
   EXPECT_EQ(expected, got);
   // The second assignment to this key replaced the 0, so both SatIDs were taken as the same key.
   EXPECT_EQ(1, m[SatID(2, SatID::systemGPS)]);
}

TEST(SatID, ComparisonOperatorsAgree)
{
   const SatID a(7, SatID::systemGPS), b(3, SatID::systemGalileo), c(7, SatID::systemGPS);
   EXPECT_TRUE(a < b);
   EXPECT_TRUE(b > a);
   EXPECT_TRUE(a <= c && a >= c);
   EXPECT_TRUE(a == c);
   EXPECT_TRUE(a != b);
   // Neither being less is how a map decides that two keys are equal; it has to agree with ==
   // above.
   EXPECT_FALSE(a < c || c < a);
}

TEST(SatID, Validity)
{
   struct Case
   {
      SatID sat;
      bool valid;
   };
   // GPS numbers are tried on both sides of their limits: 0 and 64 fail, 1 and 63 pass. Mixed,
   // Unknown and a system cast from 0 fail even with the usable number 3.
   const Case cases[] = {
       {SatID(1, SatID::systemGPS), true},
       {SatID(32, SatID::systemGPS), true},
       {SatID(63, SatID::systemGPS), true},
       {SatID(64, SatID::systemGPS), false},
       {SatID(0, SatID::systemGPS), false},
       {SatID(-1, SatID::systemGalileo), false},
       {SatID(36, SatID::systemGalileo), true},
       {SatID(24, SatID::systemGlonass), true},
       {SatID(63, SatID::systemBeiDou), true},
       {SatID(100, SatID::systemBeiDou), false},
       {SatID(3, SatID::systemMixed), false},
       {SatID(3, SatID::systemUnknown), false},
       {SatID(3, static_cast<SatID::SatelliteSystem>(0)), false},
   };
   for (const auto& c : cases)
      EXPECT_EQ(c.valid, c.sat.isValid()) << c.sat;
}

TEST(SatID, TextForm)
{
   // Numbers are padded to two digits, but a three-digit one such as 124 is not cut.
   EXPECT_EQ("GPS 05", SatID(5, SatID::systemGPS).toString());
   EXPECT_EQ("BeiDou 12", SatID(12, SatID::systemBeiDou).toString());
   EXPECT_EQ("GLONASS 124", SatID(124, SatID::systemGlonass).toString());
   EXPECT_EQ("Galileo", SatID::convertSatelliteSystemToString(SatID::systemGalileo));

   // The stream's own fill character is left as it was.
   std::ostringstream oss;
   oss.fill('*');
   oss << SatID(3, SatID::systemGalileo) << ' ';
   // The width lasts for one insertion only, so it is set after the space. If the zero padding had
   // stayed in the stream, the 1 would print as 001.
   oss.width(3);
   oss << 1;
   EXPECT_EQ("Galileo 03 **1", oss.str());
}
