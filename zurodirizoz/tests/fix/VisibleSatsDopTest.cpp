// Reference times, visible satellites and dilution of precision.

#include "FixTestSupport.hpp"

#include <gpstk/GPSEllipsoid.hpp>
#include <gpstk/GPSEphemeris.hpp>
#include <gpstk/MJD.hpp>
#include <gpstk/MatrixException.hpp>
#include <gpstk/Rinex3NavData.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace QVZURODirizoz;
using namespace QVZURODirizozTest;

namespace {

constexpr int kMjd20121031 = 56231;

struct VisibleList {
    int* list = nullptr;
    int count = -1;
    ~VisibleList() { delete[] list; }
};

std::string refusal(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no refusal";
}

}  // namespace

class ReferenceTimeTest : public FixTest {};

TEST_F(ReferenceTimeTest, MjdAndMillisecondOfDayBecomeALabelledToolkitTime)
{
    const struct {
        int mjd, msOfDay;
        TIMESYS system;
        double expectedMjd;
        gpstk::TimeSystem expectedSystem;
    } cases[] = {
        {58000, 43200000, TIMESYS_UTC, 58000.5, gpstk::TimeSystem::UTC},
        {kMjd20121031, 43800000, TIMESYS_GPS, kMjd20121031 + 43800000 / 86400000.0, gpstk::TimeSystem::GPS},
        {kMjd20121031, 1, TIMESYS_BEIDOU, kMjd20121031 + 1 / 86400000.0, gpstk::TimeSystem::BDT},
        {kMjd20121031, 86400000 + 5, TIMESYS_GLONASS, kMjd20121031 + 1 + 5 / 86400000.0, gpstk::TimeSystem::GLO},
        {kMjd20121031, 0, TIMESYS_GALILEO, kMjd20121031, gpstk::TimeSystem::GAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msOfDay);
        const gpstk::CommonTime t = m_worker->convertAGNSSTime2GPSTKTime(c.mjd, c.msOfDay, c.system);
        EXPECT_NEAR(static_cast<double>(gpstk::MJD(t).mjd), c.expectedMjd, 1e-11);
        EXPECT_EQ(t.getTimeSystem(), c.expectedSystem);
    }
    // The millisecond survives the conversion exactly.
    EXPECT_EQ(m_worker->convertAGNSSTime2GPSTKTime(kMjd20121031, 43800001, TIMESYS_GPS),
              gpsTime(2012, 10, 31, 12, 10, 0.001));
    EXPECT_EQ(m_worker->convertAGNSSTime2GPSTKTime(58000, 5, static_cast<TIMESYS>(9)), gpstk::CommonTime());
    EXPECT_EQ(refusal([&] { m_worker->convertAGNSSTime2GPSTKTime(-1, 0, TIMESYS_GPS); }),
              "QVZURODirizozImpl::convertAGNSSTime2GPSTKTime: Invalid p_ref_mjday, please use funcitons which define "
              "explicit mjday");
}

class VisibleSatsTest : public FixTest {
protected:
    double elevation(const gpstk::SatID& satellite, const gpstk::CommonTime& time, const Position& where)
    {
        static const gpstk::GPSEllipsoid ellipsoid;
        const gpstk::Position rx(where.getLatitude(), where.getLongitude(), where.getAltitude(),
                                 gpstk::Position::Geodetic, &ellipsoid);
        return rx.elevation(gpstk::Position(store().getXvt(satellite, time)));
    }
};

TEST_F(VisibleSatsTest, HighestRoundedElevationFirstThenLowerNumber)
{
    VisibleList v;
    m_worker->getVisibleSats(GNSS_GPS, kMjd20121031, 43800000, TIMESYS_GPS, m_scenario.truth, &v.list, v.count);
    ASSERT_GT(v.count, 4);

    std::vector<int> expected;
    for (int prn = 1; prn <= 32; ++prn) {
        const gpstk::SatID satellite(prn, gpstk::SatID::systemGPS);
        if (store().isPresent(satellite) && elevation(satellite, m_scenario.time, m_scenario.truth) > 0.0)
            expected.push_back(prn);
    }
    ASSERT_EQ(v.count, static_cast<int>(expected.size()));
    int previousRounded = 91;
    int previousNumber = 0;
    for (int i = 0; i < v.count; ++i) {
        const int rounded = static_cast<int>(
            elevation(gpstk::SatID(v.list[i], gpstk::SatID::systemGPS), m_scenario.time, m_scenario.truth) + 0.5);
        EXPECT_TRUE(rounded < previousRounded || (rounded == previousRounded && v.list[i] > previousNumber))
            << "position " << i << ": satellite " << v.list[i];
        EXPECT_NE(std::find(expected.begin(), expected.end(), v.list[i]), expected.end());
        previousRounded = rounded;
        previousNumber = v.list[i];
    }
}

TEST_F(VisibleSatsTest, NoSatelliteAtTheTimeGivesAnEmptyArrayAndOneErrorEach)
{
    VisibleList v;
    // 00:00 lies before every ephemeris of the file.
    m_worker->getVisibleSats(GNSS_GPS, kMjd20121031, 0, TIMESYS_GPS, m_scenario.truth, &v.list, v.count);
    EXPECT_EQ(v.count, 0);
    EXPECT_NE(v.list, nullptr);
    const std::string log = m_normal.str();
    std::size_t errors = 0;
    for (std::size_t at = log.find("ERROR: QVZURODirizozImpl::getVisibleSats: No entry in Rinex file for this SVID: ");
         at != std::string::npos; at = log.find("ERROR: QVZURODirizozImpl::getVisibleSats", at + 1))
        ++errors;
    EXPECT_EQ(errors, 31u);
}

TEST_F(VisibleSatsTest, NumbersAboveThirtyNineAreListed)
{
    // C45 carries the orbit of C06, so the two stand at the same elevation.
    store().loadFile(dataFile("beidou_c45_20230314.rnx"));
    VisibleList v;
    const Position asia(30.0, 118.0, 50.0);
    m_worker->getVisibleSats(GNSS_BEIDOU, 60017, 1800000, TIMESYS_GPS, asia, &v.list, v.count);
    const std::vector<int> got(v.list, v.list + v.count);
    const auto c06 = std::find(got.begin(), got.end(), 6);
    ASSERT_NE(c06, got.end());
    ASSERT_NE(c06 + 1, got.end());
    EXPECT_EQ(*(c06 + 1), 45);
    EXPECT_EQ(refusal([&] { m_worker->getVisibleSats(GNSS_GPS, -1, 0, TIMESYS_GPS, asia, &v.list, v.count); }),
              "QVZURODirizozImpl::convertAGNSSTime2GPSTKTime: Invalid p_ref_mjday, please use funcitons which define "
              "explicit mjday");
}

class DopTest : public FixTest {
protected:
    std::vector<SatID> visible(std::size_t count)
    {
        std::vector<SatID> out;
        for (const gpstk::SatID& s :
             ScenarioGenerator(store()).visibleSatellites(m_scenario, gpstk::SatID::systemGPS, count))
            out.emplace_back(static_cast<unsigned int>(s.id));
        return out;
    }
};

TEST_F(DopTest, LocalLevelRotationOnKnownGeometry)
{
    const gpstk::Position equator(6378137.0, 0.0, 0.0);
    const struct {
        gpstk::Triple offset, enu;
    } cases[] = {
        {{20000000.0, 0.0, 0.0}, {0.0, 0.0, 20000000.0}},
        {{0.0, 1000.0, 0.0}, {1000.0, 0.0, 0.0}},
        {{0.0, 0.0, 1000.0}, {0.0, 1000.0, 0.0}},
    };
    for (const auto& c : cases) {
        const gpstk::Position target(equator.X() + c.offset[0], c.offset[1], c.offset[2]);
        const gpstk::Triple enu = QVZURODirizozImpl::toENU(target, equator);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(enu[k], c.enu[k], 1e-6) << k;
    }
    // Seen from longitude 90 deg E, east points along -X.
    const gpstk::Position east90(0.0, 6378137.0, 0.0);
    const gpstk::Triple enu = QVZURODirizozImpl::toENU(gpstk::Position(-1000.0, 6378137.0, 0.0), east90);
    EXPECT_NEAR(enu[0], 1000.0, 1e-6);
}

TEST_F(DopTest, HorizontalNeverExceedsPositionDop)
{
    const auto sats = visible(6);
    ASSERT_EQ(sats.size(), 6u);
    gpstk::CommonTime t = m_scenario.time;
    const double hdop = m_worker->getHDOP(sats, t, m_scenario.truth);
    const double pdop = m_worker->getPDOP(sats, t, m_scenario.truth);
    EXPECT_GT(hdop, 0.3);
    EXPECT_LE(hdop, pdop);
    EXPECT_LT(pdop, 20.0);
    const gpstk::Matrix<double>& d = m_worker->getCovariance();
    EXPECT_NEAR(pdop * pdop - hdop * hdop, d(2, 2), 1e-9);
    EXPECT_NEAR(d(0, 1), d(1, 0), 1e-9);

    // More satellites never make the geometry worse.
    EXPECT_LE(m_worker->getPDOP(visible(10), t, m_scenario.truth), pdop + 1e-12);

    // An invalid receiver position falls back on the reference position.
    m_worker->setReferencePosition(m_scenario.truth);
    m_debug.str("");
    EXPECT_DOUBLE_EQ(m_worker->getHDOP(sats, t, Position()), hdop);
    EXPECT_NE(m_debug.str().find("Received invalid RX position. Using reference position"), std::string::npos);
}

TEST_F(DopTest, RefusalsForTooFewOrHiddenSatellites)
{
    gpstk::CommonTime t = m_scenario.time;
    auto sats = visible(3);
    EXPECT_EQ(refusal([&] { m_worker->getHDOP(sats, t, m_scenario.truth); }),
              "QVZURODirizoz::updateCovarianceMatrix: For covariance matrix calculation at least four satellites are "
              "needed but only 3 were found.");

    int hidden = 0;
    for (int prn = 1; prn <= 32 && hidden == 0; ++prn) {
        const gpstk::SatID s(prn, gpstk::SatID::systemGPS);
        if (store().isPresent(s) && ScenarioGenerator(store()).simulate(m_scenario, s).elevationDeg < -5.0)
            hidden = prn;
    }
    ASSERT_NE(hidden, 0);
    sats.emplace_back(static_cast<unsigned int>(hidden));
    m_normal.str("");
    const std::string text = refusal([&] { m_worker->getPDOP(sats, t, m_scenario.truth); });
    EXPECT_EQ(text.rfind("QVZURODirizoz::updateCovarianceMatrix: For covariance matrix calculation at least four "
                         "satellites are needed but only 3 are really visible from position ",
                         0),
              0u)
        << text;
    // Logged by the refusal and once more by the catch that names the call.
    EXPECT_NE(m_normal.str().find("ERROR: " + text), std::string::npos);
    EXPECT_NE(m_normal.str().find(": Caught std::exception. Details: " + text), std::string::npos);

    EXPECT_EQ(refusal([&] { m_worker->getHDOP(visible(5), t, Position()); }),
              "QVZURODirizoz::updateCovarianceMatrix: You have not specified a valid receiver position and there is "
              "no reference position available. Function aborted.");
}

TEST_F(DopTest, ASatelliteAtAPositionNotFiniteIsRefused)
{
    gpstk::CommonTime t = m_scenario.time;
    std::vector<SatID> sats = visible(5);
    ASSERT_EQ(sats.size(), 5u);
    const double hdop = m_worker->getHDOP(sats, t, m_scenario.truth);
    const double pdop = m_worker->getPDOP(sats, t, m_scenario.truth);

    // A satellite the store has no ephemeris of gets the orbit of the first visible one with
    // one correction term spoiled; its position is then not finite.
    int absent = 0;
    for (int prn = 32; prn >= 1 && absent == 0; --prn)
        if (!store().isPresent(gpstk::SatID(prn, gpstk::SatID::systemGPS)))
            absent = prn;
    ASSERT_NE(absent, 0);
    const gpstk::SatID first(static_cast<int>(sats.front().getSatId()), gpstk::SatID::systemGPS);
    const auto* source = dynamic_cast<const gpstk::GPSEphemeris*>(store().getOrbitEphStore().findEphemeris(first, t));
    ASSERT_NE(source, nullptr);
    const struct {
        const char* what;
        double gpstk::OrbitEph::*field;
        double value;
    } cases[] = {
        {"Crs inf", &gpstk::OrbitEph::Crs, std::numeric_limits<double>::infinity()},
        {"Cuc NaN", &gpstk::OrbitEph::Cuc, std::numeric_limits<double>::quiet_NaN()},
    };
    const gpstk::GPSEphemeris sound(*source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gpstk::GPSEphemeris spoiled(sound);
        spoiled.satID = gpstk::SatID(absent, gpstk::SatID::systemGPS);
        spoiled.*c.field = c.value;
        store().clear();
        store().loadFile(dataFile("brdc3050_noon.12n"));
        ASSERT_TRUE(store().addEphemeris(gpstk::Rinex3NavData(spoiled)));
        const gpstk::Triple where = store().getXvt(spoiled.satID, t).getPos();
        ASSERT_FALSE(std::isfinite(where[0]) && std::isfinite(where[1]) && std::isfinite(where[2])) << where;

        std::vector<SatID> withSpoiled = sats;
        withSpoiled.emplace_back(static_cast<unsigned int>(absent));
        m_normal.str("");
        EXPECT_THROW(m_worker->getHDOP(withSpoiled, t, m_scenario.truth), gpstk::SingularMatrixException);
        EXPECT_THROW(m_worker->getPDOP(withSpoiled, t, m_scenario.truth), gpstk::SingularMatrixException);
        EXPECT_NE(m_normal.str().find(": Caught gpstk::Exception. Details: "), std::string::npos) << m_normal.str();

        // The sound satellites alone still give the DOPs they gave before.
        EXPECT_DOUBLE_EQ(m_worker->getHDOP(sats, t, m_scenario.truth), hdop);
        EXPECT_DOUBLE_EQ(m_worker->getPDOP(sats, t, m_scenario.truth), pdop);
    }
}
