/*
 * Pins down the small value types of the public interface: which values they accept, how they
 * compare, and the exact text they print or throw. The types differ in when they refuse: some
 * throw in the constructor, while others store a bad value and report it through isValid() or on
 * reading. Callers can depend on the orderings and printed forms checked here, so a change to them
 * is a change of the interface.
 */
#include <QVZURODirizoz/Constants.hpp>
#include <QVZURODirizoz/GPSFullWeek.hpp>
#include <QVZURODirizoz/GPSTOW.hpp>
#include <QVZURODirizoz/IonosphericParameters.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/SatID.hpp>
#include <QVZURODirizoz/SolutionAlgorithm.hpp>

#include "TestText.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using QVZURODirizozTest::printed;
using QVZURODirizozTest::thrownText;
using ::testing::ElementsAre;

// Construction accepts a number outside 1 to 64 without throwing; the object is then invalid,
// prints as such, and throws only when its number is read.
TEST(SatIDTest, ValidityFollowsTheRange)
{
    const struct {
        unsigned int number;
        bool valid;
    } cases[] = {{0, false}, {1, true}, {64, true}, {65, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const SatID sat(c.number);
        EXPECT_EQ(sat.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(sat.getSatId(), c.number);
            EXPECT_EQ(printed(sat), std::to_string(c.number));
        } else {
            EXPECT_EQ(printed(sat), "SatID invalid");
        }
    }
    EXPECT_EQ(thrownText([] { SatID(65).getSatId(); }),
              "SatID: The GPS satellite '65' is outside the valid range [1;64] and cannot be returned");

    // Validity isn't fixed at construction: setting 12 on an object made with 70 makes it usable.
    SatID changed(70);
    changed.setSatId(12);
    EXPECT_TRUE(changed.isValid());
    EXPECT_EQ(changed.getSatId(), 12u);
}

// The comparison is reversed on purpose of the type's contract: the larger number counts as less,
// so SatID(5) < SatID(3) holds. Sorted containers therefore run from the highest satellite number
// to the lowest.
TEST(SatIDTest, OrdersByDescendingNumber)
{
    EXPECT_FALSE(SatID(3) < SatID(5));
    EXPECT_TRUE(SatID(5) < SatID(3));
    EXPECT_TRUE(SatID(5) <= SatID(5));
    EXPECT_TRUE(SatID(3) > SatID(5));
    EXPECT_TRUE(SatID(5) >= SatID(5));
    EXPECT_EQ(SatID(5), SatID(5));
    // Equality looks at validity too; ordering only at the numbers.
    EXPECT_NE(SatID(70), SatID(6));
    // 70 is invalid but still sorts before 6, because it is the larger number.
    EXPECT_TRUE(SatID(70) < SatID(6));

    // The entries are inserted in rising order, so the result 17, 9, 2 can only come from the
    // comparison.
    std::map<SatID, int> bySat{{SatID(2), 2}, {SatID(9), 9}, {SatID(17), 17}};
    std::vector<int> order;
    for (const auto& entry : bySat)
        order.push_back(entry.second);
    EXPECT_THAT(order, ElementsAre(17, 9, 2));

    EXPECT_EQ(printed(std::vector<SatID>{SatID(17), SatID(0), SatID(2)}), "17, SatID invalid, 2");
}

// The limit itself is still accepted and one more is refused. Unlike SatID, this type throws in
// the constructor and in the setter, so an object never holds a value that either of them refused.
TEST(GPSTOWTest, AcceptsUpToTheLimit)
{
    GPSTOW tow(1515098112u);
    EXPECT_EQ(tow.getTOW(), 1515098112u);
    EXPECT_EQ(thrownText([] { GPSTOW(1515098113u); }),
              "GPSTOW: The specified value '1515098113' for GPS time of week is not within the valid limits "
              "[0;1515098112]");
    // A refused value leaves the stored one.
    EXPECT_THROW(tow.setTOW(4000000000u), std::runtime_error);
    EXPECT_EQ(tow.getTOW(), 1515098112u);
    EXPECT_EQ(printed(GPSTOW(0)), "0");
    // Times of week compare in the usual ascending way, unlike satellite numbers and full weeks.
    EXPECT_TRUE(GPSTOW(1) < GPSTOW(2));
    EXPECT_TRUE(GPSTOW(2) >= GPSTOW(2));
}

// The short form is the week modulo 1024: 2090 - 2 * 1024 = 42. The printer shows the full week
// with the short one in brackets, and the later week counts as less.
TEST(GPSFullWeekTest, TenBitFormAndDescendingOrder)
{
    const GPSFullWeek week(2090);
    EXPECT_EQ(week.get10BitWeek(), 42u);
    EXPECT_EQ(printed(week), "2090(42)");
    EXPECT_TRUE(GPSFullWeek(2091) < GPSFullWeek(2090));
    EXPECT_FALSE(GPSFullWeek(2090) < GPSFullWeek(2090));
}

// RSS is optional and separate from validity. Zero is a real RSS, a negative value means there is
// none, and a position without RSS is still valid.
TEST(PositionTest, RssAndValidity)
{
    const Position withRss(48.1, 11.5, 520.0, 0.0);
    EXPECT_TRUE(withRss.isRSSAvailable());
    EXPECT_EQ(withRss.getRSS(), 0.0);
    EXPECT_TRUE(withRss.isValid());

    const Position noRss(48.1, 11.5, 520.0, -1.0);
    EXPECT_FALSE(noRss.isRSSAvailable());
    EXPECT_TRUE(noRss.isValid());
    EXPECT_EQ(thrownText([&] { noRss.getRSS(); }),
              "Position::getRSS: There is no valid RSS for this position solution");

    EXPECT_FALSE(Position().isValid());
    EXPECT_FALSE(Position().isRSSAvailable());
    // DBL_MAX is the library's mark for an undefined number, and one such coordinate is enough to
    // make the position invalid.
    EXPECT_FALSE(Position(48.1, 11.5, DBL_MAX).isValid());
    EXPECT_FALSE(Position(DBL_MAX, 11.5, 0.0).isValid());
}

TEST(PositionTest, Printer)
{
    // The numbers are padded to a fixed width, so a short value gets leading blanks, as in "alt=
    // 520.250". RSS is printed in scientific form, and only if it is available.
    EXPECT_EQ(printed(Position(48.1, 11.5, 520.25)),
              "lat=48.100000 degN, long= 11.500000 degE, alt= 520.250 m, no RSS available");
    EXPECT_EQ(printed(Position(-33.5, -70.25, -12.0, 1.5)),
              "lat=-33.500000 degN, long=-70.250000 degE, alt= -12.000 m, RSS= 1.500000000e+00 m");
    EXPECT_EQ(printed(Position()), "'invalid Position'");

    // The format flags come back; precision stays as the printer left it.
    std::ostringstream os;
    // The altitude is the last number printed and uses three digits, so 1/3 comes out as 0.333 and
    // not as 0.333333.
    os << Position(1.0, 2.0, 3.0) << " " << 1.0 / 3.0;
    EXPECT_EQ(os.str(), "lat= 1.000000 degN, long=  2.000000 degE, alt=   3.000 m, no RSS available 0.333");
}

TEST(SolutionAlgorithmTest, ConstantsAndPrinter)
{
    EXPECT_EQ(SolutionAlgorithm::WLS.getAlgorithm(), 1);
    EXPECT_EQ(SolutionAlgorithm::LLS.getAlgorithm(), 2);
    EXPECT_EQ(SolutionAlgorithm::ALG.getAlgorithm(), 3);
    EXPECT_EQ(SolutionAlgorithm::WLS, SolutionAlgorithm::WLS);
    EXPECT_NE(SolutionAlgorithm::WLS, SolutionAlgorithm::LLS);

    EXPECT_EQ(printed(SolutionAlgorithm::WLS), "WLS (weigted least squares)");
    EXPECT_EQ(printed(SolutionAlgorithm::LLS), "LLS (linearized least squares)");
    EXPECT_EQ(printed(SolutionAlgorithm::ALG), "Algebraic solution");
    EXPECT_EQ(printed(SolutionAlgorithm::ALGORITHM_START), "'start of solution algorithm enumerate'");
    // A value outside the enumeration must still print, with its number, instead of failing.
    EXPECT_EQ(printed(static_cast<SolutionAlgorithm::t_Algorithms>(7)), "'unknown solution algorithm #7'");
}

// Both coefficient lists must have exactly four entries, and the getters count them from 1, not
// from 0 as the arrays do: getAlpha(1) returns alpha[0], which is 1.5.
TEST(IonosphericParametersTest, SizesIndicesAndPrinter)
{
    EXPECT_EQ(thrownText([] {
                  IonosphericParameters({1, 2, 3, 4}, {1, 2, 3});
              }),
              "IonosphericParameters::IonosphericParameters: The size of the 'beta' vector is 3 but it needs to be "
              "exactly 4");
    // alpha is checked first.
    EXPECT_EQ(thrownText([] {
                  // Both lists have a wrong size here, so the message shows which one is examined
                  // first.
                  IonosphericParameters({1, 2, 3, 4, 5}, {1});
              }),
              "IonosphericParameters::IonosphericParameters: The size of the 'alpha' vector is 5 but it needs to be "
              "exactly 4");

    const double alpha[4] = {1.5, 2.5, 3.5, 4.5};
    const double beta[4] = {10, 20, 30, 40};
    const IonosphericParameters iono(alpha, beta);
    EXPECT_EQ(iono.getAlpha(1), 1.5);
    EXPECT_EQ(iono.getAlpha(4), 4.5);
    EXPECT_EQ(iono.getBeta(2), 20.0);
    EXPECT_THAT(iono.getBeta(), ElementsAre(10, 20, 30, 40));
    // 0 is the tempting mistake for a caller used to C++ indices, and 5 is the first index past
    // the end.
    for (int bad : {0, 5, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(thrownText([&] { iono.getAlpha(bad); }),
                  "IonosphericParameters::getAlpha: You cannot retrieve alpha[" + std::to_string(bad) +
                      "]. There are exaclty 4 values counted 1 through 4");
        EXPECT_EQ(thrownText([&] { iono.getBeta(bad); }), "IonosphericParameters::getBeta: You cannot retrieve beta[" +
                                                              std::to_string(bad) +
                                                              "]. There are exaclty 4 values counted 1 through 4");
    }
    EXPECT_EQ(printed(iono),
              "alpha[1]=1.5, alpha[2]=2.5, alpha[3]=3.5, alpha[4]=4.5, beta[1]=10, beta[2]=20, "
              "beta[3]=30, beta[4]=40");
}

// The constants must agree with each other: the squared eccentricity is f * (2 - f) for the
// flattening f, and the second one is e2 / (1 - e2). The last check allows for rounding, the
// others compare exactly.
TEST(ConstantsTest, Wgs84Eccentricities)
{
    EXPECT_EQ(UNDEF_DOUBLE, DBL_MAX);
    EXPECT_EQ(WGS84_FLATTENING, 0.0033528106647474805);
    EXPECT_EQ(WGS84_ECCENTRICITY_SQUARED, 0.0066943799901413165);
    EXPECT_DOUBLE_EQ(WGS84_SECOND_ECCENTRICITY_SQUARED, 0.006739496742276434);
}
