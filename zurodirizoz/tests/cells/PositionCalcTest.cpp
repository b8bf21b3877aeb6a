#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/PositionCalc.hpp>

#include "TestText.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace QVZURODirizoz;
using QVZURODirizozTest::printed;
using QVZURODirizozTest::thrownText;
using ::testing::HasSubstr;
using ::testing::Not;
using Calc = PositionCalc;

namespace {

// Captures both logs of the process-wide logger for one test.
class PositionCalcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLogger::getInstance()->setNormalStream(&m_normal);
        CLogger::getInstance()->setDebugStream(&m_debug);
    }
    void TearDown() override
    {
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
    }

    std::ostringstream m_normal;
    std::ostringstream m_debug;
};

}  // namespace

TEST_F(PositionCalcTest, LatitudeCodes)
{
    struct Case {
        double degrees;
        unsigned int code;
        int sign;
        const char* text;
    };
    const Case cases[] = {
        {45.0, 4194304, 0, "N-4194304"},
        {-45.0, 4194304, 1, "S-4194304"},
        {0.0, 0, 0, "N-0"},
        // 90 degrees rounds to 2^23, one above the 23-bit range: the largest code.
        {90.0, 8388607, 0, "N-8388607"},
        {-90.0, 8388607, 1, "S-8388607"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Calc::Latitude3GPP latitude(c.degrees);
        EXPECT_EQ(latitude.getCode(), c.code);
        EXPECT_EQ(latitude.getSign(), c.sign);
        EXPECT_EQ(printed(latitude), c.text);
    }
    EXPECT_NEAR(Calc::Latitude3GPP(45.0).getDecimalDegrees(), 45.0, 1e-12);
    EXPECT_NEAR(Calc::Latitude3GPP(-45.0).getDecimalDegrees(), -45.0, 1e-12);

    EXPECT_EQ(Calc::Latitude3GPP(-8388607).getCode(), 8388607u);
    EXPECT_EQ(Calc::Latitude3GPP(-8388607).getSign(), 1);
    EXPECT_EQ(thrownText([] { Calc::Latitude3GPP(90.5); }),
              "PositionCalc::Latitude3GPP: The value '90.5' is not a valid latitude. Valid values must be in "
              "range [-90;90]");
    EXPECT_EQ(thrownText([] { Calc::Latitude3GPP(8388608); }),
              "PositionCalc::Latitude3GPP: The Peer to peer reported value '8388608' is not a valid reported range "
              "latitude. Valid values must be in range [-8388607;8388607]");
    EXPECT_THAT(m_normal.str(), HasSubstr("The value '90.5' is not a valid latitude."));
}

TEST_F(PositionCalcTest, LongitudeCodes)
{
    struct Case {
        double degrees;
        int code;
    };
    const double halfStepAboveTwo = 2.5 / 46603.37777777778;
    const Case cases[] = {
        {-180.0, -8388608},
        {0.0, 0},
        {90.0, 4194304},
        // +180 degrees rounds to 2^23, one above the 24-bit range: the largest code.
        {180.0, 8388607},
        // Halves are rounded away from zero.
        {halfStepAboveTwo, 3},
        {-halfStepAboveTwo, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Calc::Longitude3GPP longitude(c.degrees);
        EXPECT_EQ(longitude.getCode(), c.code);
        EXPECT_EQ(printed(longitude), std::to_string(c.code));
    }
    EXPECT_NEAR(Calc::Longitude3GPP(-8388608).getDecimalDegrees(), -180.0, 1e-12);
    EXPECT_EQ(thrownText([] { Calc::Longitude3GPP(-180.0001); }),
              "PositionCalc::Longitude3GPP: The value '-180' is not a valid longitude. Valid values must be in "
              "range [-180;180]");
    EXPECT_EQ(thrownText([] { Calc::Longitude3GPP(8388608); }),
              "PositionCalc::Longitude3GPP: The value '8388608' is not a valid longitude. Valid values must be in "
              "range [-8388608;8388607]");
}

TEST_F(PositionCalcTest, CodesFromAnglesAndPositions)
{
    const Calc::DegMinSec latitude(45, 0, 0.0, true);
    const Calc::DegMinSec longitude(-90, 0, 0.0, false);
    EXPECT_EQ(Calc::Latitude3GPP(latitude).getCode(), 4194304u);
    EXPECT_EQ(Calc::Longitude3GPP(longitude).getCode(), -4194304);
    EXPECT_EQ(thrownText([&] { Calc::Latitude3GPP{longitude}; }),
              "PositionCalc::Latitude3GPP: The value 90W 0' 0.000\" is not a latitude.");
    EXPECT_EQ(thrownText([&] { Calc::Longitude3GPP{latitude}; }),
              "PositionCalc::Latitude3GPP: The value 45N 0' 0.000\" is not a longitude.");

    const Calc position(Calc::Latitude3GPP(4194304), Calc::Longitude3GPP(-4194304), 12.0);
    EXPECT_NEAR(position.getLatitude(), 45.0, 1e-12);
    EXPECT_NEAR(position.getLongitude(), -90.0, 1e-12);
    EXPECT_EQ(Calc::Latitude3GPP(position).getCode(), 4194304u);
    EXPECT_EQ(Calc::Longitude3GPP(position).getCode(), -4194304);
}

TEST_F(PositionCalcTest, LongitudeRangeAndFolding)
{
    struct Case {
        double input;
        double stored;
    };
    for (const Case c : {Case{270.0, -90.0}, Case{360.0, 0.0}, Case{180.0, 180.0}, Case{-180.0, -180.0}}) {
        SCOPED_TRACE(c.input);
        EXPECT_DOUBLE_EQ(Calc(10.0, c.input).getLongitude(), c.stored);
    }
    EXPECT_EQ(thrownText([] { Calc(10.0, 360.0001); }),
              "PositionCalc: The value '360' is not a valid longitude. Valid values must be in range [-180;360]");
    EXPECT_THAT(thrownText([] { Calc(10.0, -180.0001); }), HasSubstr("is not a valid longitude"));
    EXPECT_EQ(thrownText([] { Calc(-90.5, 0.0); }),
              "PositionCalc: The value '-90.5' is not a valid latitude. Valid values must be in range [-90;90]");
}

TEST_F(PositionCalcTest, DegMinSecLimits)
{
    EXPECT_NO_THROW(Calc::DegMinSec(10, 60, 60.0, true));
    EXPECT_NO_THROW(Calc::DegMinSec(-180, 0, 0.0, false));
    EXPECT_EQ(thrownText([] { Calc::DegMinSec(10, 61, 0.0, true); }),
              "PositionCalc::DegMinSec: The value '61' is not a valid minutes value. Valid values must be in range "
              "[0;60]");
    EXPECT_EQ(thrownText([] { Calc::DegMinSec(10, 0, 60.0001, true); }),
              "PositionCalc::DegMinSec: The value '60.0001' is not a valid seconds value. Valid values must be in "
              "range [0;60]");
    EXPECT_EQ(thrownText([] { Calc::DegMinSec(91, 0, 0.0, true); }),
              "PositionCalc::DegMinSec: The latitude value '91' is not a valid degrees value. Valid values must be "
              "in range [-90;90]");
    EXPECT_EQ(thrownText([] { Calc::DegMinSec(-181, 0, 0.0, false); }),
              "PositionCalc::DegMinSec: The longitude value '-181' is not a valid degrees value. Valid values must "
              "be in range [-180;180]");
}

TEST_F(PositionCalcTest, DegMinSecKeepsTheSignBelowOneDegree)
{
    const Calc::DegMinSec angle = Calc::toDegMinSec(-0.5, true);
    EXPECT_EQ(angle.getDegrees(), 0);
    EXPECT_EQ(angle.getMinutes(), 30u);
    EXPECT_TRUE(angle.isNegative());
    EXPECT_EQ(printed(angle), "0S 30' 0.000\"");
    EXPECT_DOUBLE_EQ(Calc::toDecimal(angle), -0.5);

    const Calc position(-0.5, -0.25, 3.0);
    const Calc rebuilt(position.getLatitudeDegMinSec(), position.getLongitudeDegMinSec(), 3.0);
    EXPECT_NEAR(rebuilt.getLatitude(), -0.5, 1e-12);
    EXPECT_NEAR(rebuilt.getLongitude(), -0.25, 1e-12);
    std::ostringstream os;
    os << PositionDegMinSec << rebuilt;
    EXPECT_EQ(os.str(), "0S 30' 0.000\", 0W 15' 0.000\", Alt=3.00 m");

    const Calc::DegMinSec south(-48, 6, 0.0, true);
    EXPECT_DOUBLE_EQ(Calc::toDecimal(south), -48.1);
}

TEST_F(PositionCalcTest, Printers)
{
    const Calc munich(48.1, 11.5, 520.0);
    const Calc flat(-48.1, -11.5, Calc::c_undefinedAltitude);
    struct Case {
        std::ostream& (*first)(std::ostream&);
        std::ostream& (*second)(std::ostream&);
        const Calc* position;
        const char* text;
    };
    const Case cases[] = {
        {PositionLatLon, PositionLatLon, &munich, "48.100000000N, 11.500000000E, Alt=520.00 m"},
        {PositionLatLon, PositionNoHeight, &munich, "48.100000000N, 11.500000000E"},
        {PositionLatLon, PositionDegMinSec, &munich, "48N 6' 0.000\", 11E 30' 0.000\", Alt=520.00 m"},
        // With a flag bit set, the ECEF mode falls back to the latitude/longitude form.
        {PositionECEF, PositionNoHeight, &munich, "48.100000000N, 11.500000000E"},
        {PositionLatLon, PositionLatLon, &flat, "48.100000000S, 11.500000000W"},
        // PositionLatLon clears the flag bits set before it.
        {PositionNoHeight, PositionLatLon, &munich, "48.100000000N, 11.500000000E, Alt=520.00 m"},
        {PositionECEF, PositionECEF, &flat, "X/U=0.000000000 m, Y/E=0.000000000 m, Z/N=0.000000000 m"},
        {PositionFull, PositionFull, &flat,
         "2D-Position: Latitude=48.100000S (48S 6' 0.000\"), Longitude=11.500000W (11W 30' 0.000\"), ECEF "
         "X/U=0.000000000 m, Y/E=0.000000000 m, Z/N=0.000000000 m"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        os << std::setprecision(4) << c.first << c.second << *c.position;
        EXPECT_EQ(os.str(), c.text);
        // Each manipulator applies to one position; the stream keeps its own format.
        os.str("");
        os << munich << " " << 1.23456;
        EXPECT_EQ(os.str(), "48.100000000N, 11.500000000E, Alt=520.00 m 1.235");
    }

    EXPECT_EQ(printed(Calc::UNDEFINED), "'undefined or invalid position'");
    EXPECT_EQ(printed(Calc::Cartesian(1.0, -2.5, 3.0)), "X/U=1.000000000 m, Y/E=-2.500000000 m, Z/N=3.000000000 m");

    (void)munich.getEcef();
    std::ostringstream full;
    full << PositionFull << munich;
    EXPECT_THAT(full.str(), HasSubstr("3D-Position: Latitude=48.100000N (48N 6' 0.000\"), Longitude=11.500000E"));
    EXPECT_THAT(full.str(), HasSubstr(", Altitude=520.00 m"));
    EXPECT_THAT(full.str(), Not(HasSubstr("X/U=0.000000000 m")));
}

TEST_F(PositionCalcTest, EcefConversions)
{
    const Calc::Cartesian equator = Calc(0.0, 0.0, 0.0).getEcef();
    EXPECT_NEAR(equator.getX(), 6378137.0, 1e-6);
    EXPECT_NEAR(equator.getY(), 0.0, 1e-6);
    EXPECT_NEAR(equator.getZ(), 0.0, 1e-6);
    // The pole lies at the semi-minor axis b = sqrt(b^2).
    EXPECT_NEAR(Calc(90.0, 0.0, 0.0).getEcef().getZ(), std::sqrt(40408299984661.445), 1e-6);

    struct Case {
        double latitude;
        double longitude;
        double altitude;
    };
    for (const Case c :
         {Case{48.1, 11.5, 520.0}, Case{-33.9, 151.2, -20.0}, Case{89.9, -120.0, 9000.0}, Case{0.0, 179.9, 0.0}}) {
        SCOPED_TRACE(c.latitude);
        const Calc original(c.latitude, c.longitude, c.altitude);
        const Calc back(original.getEcef());
        EXPECT_NEAR(back.getLatitude(), c.latitude, 1e-9);
        EXPECT_NEAR(back.getLongitude(), c.longitude, 1e-9);
        EXPECT_NEAR(back.getAltitude(), c.altitude, 1e-4);
        EXPECT_TRUE(back.hasAltitude());
    }

    // The centre of the Earth has no geodetic position.
    EXPECT_THAT(thrownText([] { Calc(Calc::Cartesian(0.0, 0.0, 0.0)); }), HasSubstr("is not a valid latitude"));
}

TEST_F(PositionCalcTest, LocalFrameAndDistances)
{
    const Calc ground(48.1, 11.5, 520.0);
    const Calc raised(48.1, 11.5, 620.0);
    // The local vertical is the ellipsoid normal: a height change is straight up.
    EXPECT_NEAR(raised.computeDistance2D(ground), 0.0, 1e-6);
    EXPECT_NEAR(raised.computeDistance3D(ground), 100.0, 1e-6);
    const Calc::Cartesian up = raised.getEnu(ground);
    EXPECT_NEAR(up.getX(), 100.0, 1e-6);
    EXPECT_NEAR(up.getY(), 0.0, 1e-6);
    EXPECT_NEAR(up.getZ(), 0.0, 1e-6);

    // A point due north on the same height: north component, nothing east.
    const Calc north(48.1 + 1.0 / 60.0, 11.5, 520.0);
    const Calc::Cartesian enu = north.getEnu(ground);
    EXPECT_NEAR(enu.getY(), 0.0, 1e-6);
    EXPECT_NEAR(enu.getZ(), 1853.0, 3.0);  // one minute of latitude at 48 deg
    EXPECT_NEAR(north.computeDistance2D(ground), std::hypot(enu.getY(), enu.getZ()), 1e-9);
    EXPECT_THAT(m_debug.str(), HasSubstr(" --> Distance is "));
}

TEST_F(PositionCalcTest, ComparisonAndAssignment)
{
    const Calc withHeight(10.0, 20.0, 30.0);
    const Calc withoutHeight(10.0, 20.0);
    EXPECT_TRUE(withoutHeight == withHeight);   // the left side has no altitude
    EXPECT_FALSE(withHeight == withoutHeight);  // 30 m against 0 m
    EXPECT_FALSE(withHeight == Calc::UNDEFINED);

    EXPECT_TRUE(Calc(10.0, 20.0) < Calc(5.0, 21.0));
    EXPECT_FALSE(Calc(5.0, 21.0) < Calc(10.0, 20.0));
    EXPECT_TRUE(Calc(10.0, 20.0) < Calc(11.0, 20.0));
    EXPECT_TRUE(Calc(10.0, 20.0, 1.0) < Calc(10.0, 20.0, 2.0));
    EXPECT_FALSE(Calc(10.0, 20.0) < Calc(10.0, 20.0, 2.0));

    Calc copy = withHeight;
    EXPECT_TRUE(copy == withHeight);
    copy = withoutHeight;
    EXPECT_FALSE(copy.hasAltitude());
    copy = copy;
    EXPECT_DOUBLE_EQ(copy.getLatitude(), 10.0);
    EXPECT_THAT(m_debug.str(), HasSubstr("PositionCalc::operator=(r_RHS="));
}

TEST_F(PositionCalcTest, RefusedSetterKeepsThePosition)
{
    Calc position(10.0, 20.0, 30.0);
    EXPECT_THAT(thrownText([&] { position.setPosition(95.0, 0.0); }), HasSubstr("'95' is not a valid latitude"));
    EXPECT_DOUBLE_EQ(position.getLatitude(), 10.0);
    EXPECT_DOUBLE_EQ(position.getAltitude(), 30.0);
    EXPECT_TRUE(position.hasAltitude());
    EXPECT_THAT(m_normal.str(), HasSubstr("PositionCalc: The value '95' is not a valid latitude."));

    position.setPosition(Calc::DegMinSec(-1, 30, 0.0, true), Calc::DegMinSec(2, 15, 0.0, false));
    EXPECT_DOUBLE_EQ(position.getLatitude(), -1.5);
    EXPECT_DOUBLE_EQ(position.getLongitude(), 2.25);
    EXPECT_FALSE(position.hasAltitude());
    EXPECT_DOUBLE_EQ(position.getAltitude(), 0.0);

    position.setPosition(Calc(48.1, 11.5, 520.0).getEcef());
    EXPECT_NEAR(position.getLatitude(), 48.1, 1e-9);
    EXPECT_NEAR(position.getAltitude(), 520.0, 1e-4);
    EXPECT_THAT(m_debug.str(), HasSubstr("): Changed position to 3D-Position: Latitude=48.100000N"));
}
