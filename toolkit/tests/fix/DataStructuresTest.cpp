/*
 * Checks the value-type identifiers and the satellite/type/value map that carry pseudoranges:
 * conversion, ordering, lookup, failed lookup and removal.
 */
#include "gpstk/DataStructures.hpp"
#include "gpstk/Exception.hpp"

#include <gtest/gtest.h>

namespace
{

   using gpstk::SatID;
   using gpstk::TypeID;

   TEST(TypeID, CodePseudorangeIsValueTypeOne)
   {
      EXPECT_EQ(TypeID::C1, 1);
      EXPECT_EQ(TypeID(1), TypeID(TypeID::C1));
      EXPECT_EQ(TypeID(1).asString(), "C1");
      // Numbers outside the known types, negative or too large, become Unknown.
      EXPECT_EQ(TypeID(-3), TypeID(TypeID::Unknown));
      EXPECT_EQ(TypeID(999), TypeID(TypeID::Unknown));
      EXPECT_LT(TypeID(TypeID::C1), TypeID(TypeID::P1));
   }

   TEST(SatTypeValueMap, HoldsPseudorangesPerSatelliteInSatelliteOrder)
   {
      gpstk::satTypeValueMap m;
      const SatID g7(7, SatID::systemGPS), g3(3, SatID::systemGPS), e1(1, SatID::systemGalileo);
      m[g7][TypeID::C1] = 2.1e7;
      // Call syntax inserts a missing satellite just as the square brackets do.
      m(e1)(TypeID::C1) = 2.3e7;
      m[g3][TypeID::C1] = 2.0e7;
      m[g3][TypeID::rho] = 1.9e7;

      EXPECT_EQ(m.numSats(), 3u);
      EXPECT_EQ(m.numElements(), 4u);
      // The system sorts before the number: Galileo 1 comes last although its number is the
      // lowest.
      EXPECT_EQ(m.getVectorOfSatID(), (std::vector<SatID>{g3, g7, e1}));
      EXPECT_EQ(m.getVectorOfTypeID(TypeID::C1), (std::vector<double>{2.0e7, 2.1e7, 2.3e7}));
      EXPECT_EQ(m.getTypeID().size(), 2u);
      EXPECT_DOUBLE_EQ(m.getValue(g7, TypeID::C1), 2.1e7);

      // A satellite that is present but lacks the type raises, as does an absent satellite below.
      EXPECT_THROW(m.getValue(g7, TypeID::rho), gpstk::Exception);
      EXPECT_THROW(m.getValue(SatID(9, SatID::systemGPS), TypeID::C1), gpstk::Exception);

      m.removeSatID(g7);
      EXPECT_EQ(m.getVectorOfSatID(), (std::vector<SatID>{g3, e1}));
      m.removeSatID(std::set<SatID>{g3, e1});
      EXPECT_EQ(m.numSats(), 0u);
   }

}  // namespace
