/*
 * Tests the way-point trajectory twice: directly on the store that interpolates between points,
 * and through a worker that fills its store from a text file. Expected places are computed in
 * Earth-fixed coordinates by a separate conversion, so an error in the toolkit's conversion can't
 * cancel itself out. The worker tests write small files, read them, and check the exception, the
 * log and what the store holds afterwards. A step size has to be set before points are added, and
 * two points are needed before a position can be asked for.
 */
#include "QVZURODirizozImpl.hpp"

#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/WaypointDataStore.hpp>

#include "TestText.hpp"

#include <gpstk/GPSEllipsoid.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using QVZURODirizozTest::thrownText;
using ::testing::HasSubstr;

namespace {

// Textbook geodetic-to-ECEF conversion on the GPS ellipsoid, independent of the toolkit.
std::array<double, 3> ecef(double latDeg, double lonDeg, double height)
{
    const double a = 6378137.0;
    const double e2 = 6.69437999014e-3;
    const double lat = latDeg * M_PI / 180.0;
    const double lon = lonDeg * M_PI / 180.0;
    // The radius of curvature in the prime vertical, the distance from the surface to the polar
    // axis along the ellipsoid normal. At the equator the sine is 0 and it equals a.
    const double n = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + height) * std::cos(lat) * std::cos(lon), (n + height) * std::cos(lat) * std::sin(lon),
            (n * (1.0 - e2) + height) * std::sin(lat)};
}

// Straight-line interpolation on each axis: fraction 0 gives p, 1 gives q. The chord runs slightly
// below the curved surface, and the store is expected to follow the same line.
std::array<double, 3> between(const std::array<double, 3>& p, const std::array<double, 3>& q, double fraction)
{
    return {p[0] + (q[0] - p[0]) * fraction, p[1] + (q[1] - p[1]) * fraction, p[2] + (q[2] - p[2]) * fraction};
}

std::array<double, 3> midpoint(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return between(p, q, 0.5);
}

// Compares in metres on each axis with a tolerance of 1 mm, which avoids separate limits for
// degrees and heights. An interpolated position carries no RSS, so that is checked here too.
void expectAt(const Position& position, const std::array<double, 3>& expected)
{
    const auto got = ecef(position.getLatitude(), position.getLongitude(), position.getAltitude());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-3) << "axis " << i;
    EXPECT_FALSE(position.isRSSAvailable());
}

// Lives as long as the program, so the address handed to the toolkit's positions below stays good
// for as long as they exist.
const gpstk::GPSEllipsoid kEllipsoid;

gpstk::Position geodetic(double lat, double lon, double height)
{
    return gpstk::Position(lat, lon, height, gpstk::Position::Geodetic, &kEllipsoid);
}

// The same three points as in the interpolation test and, in the same order, the ones expected
// from three_points.wp.
const std::array<double, 3> A = ecef(48.1, 11.5, 520.0);
const std::array<double, 3> B = ecef(48.2, 11.6, 530.5);
const std::array<double, 3> C = ecef(48.15, 11.7, 540.0);

// The worker logs through the process-wide logger; each test hands it its own streams
// and takes them back before they go away.
class WorkerTest : public ::testing::Test {
protected:
    // The worker goes before its streams are released. The files are removed even after a failed
    // assertion, because TearDown still runs then.
    void TearDown() override
    {
        m_worker.reset();
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
        for (const std::string& name : m_written)
            std::filesystem::remove(name);
    }

    // Built on first use and then kept, so several reads within a test act on the same way-point
    // store.
    QVZURODirizozImpl& worker()
    {
        if (!m_worker)
            m_worker = std::make_unique<QVZURODirizozImpl>(&m_normal, &m_debug);
        return *m_worker;
    }

    // The temporary stream is closed at the end of its statement, so the content is on disk before
    // the name is returned. The name is remembered so that TearDown can delete the file.
    std::string writeFile(const std::string& name, const std::string& content)
    {
        std::ofstream(name) << content;
        m_written.push_back(name);
        return name;
    }

    std::ostringstream m_normal;
    std::ostringstream m_debug;
    std::unique_ptr<QVZURODirizozImpl> m_worker;
    std::vector<std::string> m_written;
};

}  // namespace

// Three points 1000 ms apart form a closed loop of 3000 ms, as the way back from the last point to
// the first takes one step too. The position follows from the time since the start, taken modulo
// this period.
TEST(WaypointDataStoreTest, InterpolatesAndWrapsAround)
{
    WaypointDataStore store;
    store.setStepSize(1000);
    store.appendPosition(geodetic(48.1, 11.5, 520.0));
    store.appendPosition(geodetic(48.2, 11.6, 530.5));
    store.appendPosition(geodetic(48.15, 11.7, 540.0));
    ASSERT_EQ(store.size(), 3u);

    // Two rows worked out: 502500 is 2500 ms after the start, halfway through the third segment,
    // from C back to A. 503250 is 3250 ms after it, which wraps to 250 ms and so to a quarter of
    // the way from A to B.
    const struct {
        unsigned int now;
        std::array<double, 3> expected;
    } cases[] = {
        {500000, A},                    // start itself
        {501000, B},                    // on a way-point
        {501500, midpoint(B, C)},       // between two way-points
        {502500, midpoint(C, A)},       // the segment from the last way-point back to the first
        {503000, A},                    // one period later
        {503250, between(A, B, 0.25)},  // a quarter of the way, second period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        expectAt(store.getPosition(GPSTOW(500000), GPSTOW(c.now)), c.expected);
    }
    // With equal times the result is the first way-point whatever the time of week is; only the
    // difference counts.
    const Position exact = store.getPosition(GPSTOW(7), GPSTOW(7));
    EXPECT_DOUBLE_EQ(exact.getLatitude(), 48.1);
    EXPECT_DOUBLE_EQ(exact.getLongitude(), 11.5);
    EXPECT_NEAR(exact.getAltitude(), 520.0, 1e-9);
}

// Walks one store through its states: no step size, one point, two points, cleared. The steps
// build on each other, so their order can't be changed freely.
TEST(WaypointDataStoreTest, Refusals)
{
    std::ostringstream normal, debug;
    WaypointDataStore store(&normal, &debug);
    EXPECT_THAT(thrownText([&] { store.appendPosition(geodetic(1, 2, 3)); }),
                HasSubstr("): Please set the increment step size (WaypointDataStore::setStepSize) before appending "
                          "a waypoint position."));
    store.setStepSize(500);
    store.appendPosition(geodetic(1, 2, 3));

    EXPECT_EQ(thrownText([&] { store.getPosition(GPSTOW(0), GPSTOW(10)); }),
              "WaypointDataStore::getPosition(0, 10): There are less than two waypoints stored. Waypoint data is "
              "unusable.");
    EXPECT_THAT(normal.str(), HasSubstr("ERROR: WaypointDataStore::getPosition(0, 10): There are less than two"));
    // The exact comparison also shows that the refused and the accepted append before it wrote
    // nothing to the debug stream.
    EXPECT_EQ(debug.str(), "WaypointDataStore::getPosition(0, 10): Called\n");

    // With a second point the count is sufficient, so the next refusal can only be due to the
    // order of the times.
    store.appendPosition(geodetic(1.1, 2, 3));
    EXPECT_EQ(thrownText([&] { store.getPosition(GPSTOW(11), GPSTOW(10)); }),
              "WaypointDataStore::getPosition(11, 10): startTOW > positionTOW. Sorry but unfortunately TOW wraps are "
              "currently not supported.");

    // Changing the step now would shift the offsets of points already stored, so it is refused and
    // the old value stays.
    EXPECT_EQ(thrownText([&] { store.setStepSize(1000); }),
              "WaypointDataStore::setStepSize(1000): Store contains data and step size cannot be modified any more. "
              "Please use clear() first.");
    EXPECT_EQ(store.getStepSize(), 500u);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    // Clearing also resets the step size to 0, so it must be set again before the next point is
    // appended.
    EXPECT_EQ(store.getStepSize(), 0u);
    store.setStepSize(1000);
    EXPECT_EQ(store.getStepSize(), 1000u);
}

// The period is the number of points times the step and has to fit into 32 bits. With 1431655765
// ms three points give 4294967295, which just fits; with 1 ms more they would give 4294967298, so
// only two are accepted.
TEST(WaypointDataStoreTest, RefusesATrajectoryLongerThan32BitsOfMilliseconds)
{
    const struct {
        std::uint32_t step;
        std::uint32_t accepted;  // way-points whose period still fits
    } cases[] = {
        {2147483648u, 1},  // 2^31: a second point would make the period 2^32
        {4294967295u, 1},
        {1431655765u, 3},  // three points make 2^32 - 1, the longest period
        {1431655766u, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::ostringstream printed;
        WaypointDataStore store;
        store.setStepSize(c.step);
        for (std::uint32_t i = 0; i < c.accepted; ++i)
            store.appendPosition(geodetic(48.1 + 0.1 * i, 11.5, 520.0));
        // The printed form serves as a snapshot of the store, taken before the append that has to
        // fail.
        printed << store;
        const gpstk::Position extra = geodetic(47.0, 11.0, 500.0);
        std::ostringstream extraText;
        extraText << extra;
        // The message counts the refused point as well, hence accepted + 1.
        EXPECT_EQ(thrownText([&] { store.appendPosition(extra); }),
                  "WaypointDataStore::appendPosition(" + extraText.str() + "): " + std::to_string(c.accepted + 1) +
                      " waypoints with a step size of " + std::to_string(c.step) +
                      " ms span more than 4294967295 ms, which the store cannot hold.");
        std::ostringstream after;
        after << store;
        EXPECT_EQ(after.str(), printed.str()) << "the refusal changed the store";
    }
}

// Two points with a step of 250 ms lie at 0 and 250 ms, and the next one would be at 500 ms, which
// is the offset named in the header line.
TEST(WaypointDataStoreTest, Printer)
{
    WaypointDataStore store;
    store.setStepSize(250);
    store.appendPosition(gpstk::Position(1.0, 2.0, 3.0));
    store.appendPosition(gpstk::Position(4.0, 5.0, 6.0));
    std::ostringstream expected;
    expected << "WP store 2 positions, next offset 500 ms, step size 250 ms:\n0 ms : " << gpstk::Position(1.0, 2.0, 3.0)
             << "\n250 ms : " << gpstk::Position(4.0, 5.0, 6.0) << "\n";
    std::ostringstream os;
    os << store;
    EXPECT_EQ(os.str(), expected.str());
}

TEST_F(WorkerTest, ReadsTheWaypointFile)
{
    worker().readWaypoints(std::string(QV_TEST_DATA_DIR) + "/three_points.wp");
    const Position first = worker().getWaypointPosition(GPSTOW(500000), GPSTOW(500000));
    EXPECT_DOUBLE_EQ(first.getLatitude(), 48.1);  // longitude comes first in the file
    EXPECT_DOUBLE_EQ(first.getLongitude(), 11.5);
    EXPECT_NEAR(first.getAltitude(), 520.0, 1e-9);
    // The file has to give the same loop as the store test, including the way back from the last
    // point to the first.
    expectAt(worker().getWaypointPosition(GPSTOW(500000), GPSTOW(501500)), midpoint(B, C));
    expectAt(worker().getWaypointPosition(GPSTOW(500000), GPSTOW(502500)), midpoint(C, A));
    expectAt(worker().getWaypointPosition(GPSTOW(500000), GPSTOW(503000)), A);

    // Details of the reading go to the debug stream, while the resulting number of points goes to
    // the normal one.
    EXPECT_THAT(m_debug.str(), HasSubstr("three_points.wp): Reading way point data file '"));
    EXPECT_THAT(m_debug.str(), HasSubstr("': Step size = 1000 ms"));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::getWaypointPosition(500000, 501500): Called"));
    EXPECT_THAT(m_normal.str(), HasSubstr("three_points.wp): way point data store now contains 3 elements"));
}

// The messages come from different stages: the header, the step size, the numbers of a row, and
// the store itself. A step of 0 is read without complaint and is refused only when the first point
// is appended.
TEST_F(WorkerTest, RefusesBadWaypointFiles)
{
    // The reported field isn't always the broken one: the longitude "east" shows up as a failure
    // to read the latitude.
    const struct {
        const char* name;
        const char* content;
        const char* thrown;  // part of the exception text
    } cases[] = {
        {"no_colon.wp", "RESOLUTION 1000\n1,2,3\n",
         "Invalid first line. Did NOT find 'RESOLUTION:' header but only 'RESOLUTION'."},
        {"zero_step.wp", "RESOLUTION: 0\n11.5,48.1,520\n",
         "): Please set the increment step size (WaypointDataStore::setStepSize) before appending a waypoint "
         "position."},
        {"two_values.wp", "RESOLUTION: 1000\n11.5,48.1\n",
         "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read altitude"},
        {"bad_altitude.wp", "RESOLUTION: 1000\n11.5,48.1,high\n",
         "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read altitude"},
        {"bad_longitude.wp", "RESOLUTION: 1000\neast,48.1,520\n",
         "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read latitude"},
        {"bad_step.wp", "RESOLUTION: soon\n11.5,48.1,520\n", "Invalid step size after 'RESOLUTION:'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_normal.str("");
        const std::string file = writeFile(c.name, c.content);
        EXPECT_THAT(thrownText([&] { worker().readWaypoints(file); }), HasSubstr(c.thrown));
        // Whatever the stage, the log also gets one common line that names the file.
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::readWaypoints(...,...,...," + file +
                                              "): Failed to load way point data file '" + file + "'"));
    }

    m_normal.str("");
    // A file that can't be opened has its own message, without the common line's wording about
    // loading.
    EXPECT_EQ(thrownText([&] { worker().readWaypoints("missing.wp"); }),
              "QVZURODirizoz::initialize(...,...,...,missing.wp): Cannot open way point data file: 'missing.wp'");
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::initialize(...,...,...,missing.wp): Cannot open"));
}

// The length of the lines is judged before the store is touched. The two good rows ahead of the
// long one must therefore not replace the points read earlier.
TEST_F(WorkerTest, RefusesAFileWithAnOverlongLineAndKeepsTheStore)
{
    worker().readWaypoints(std::string(QV_TEST_DATA_DIR) + "/three_points.wp");
    const std::string row = "11.5,48.1,520";
    // The row has 13 characters and is padded with 16371 blanks to 16384, exactly the first length
    // that is refused. Its values are valid, so only the length can be the cause.
    const std::string file =
        writeFile("overlong.wp", "RESOLUTION: 100\n1,2,3\n1,2.5,3\n" + row + std::string(16384 - row.size(), ' '));
    m_normal.str("");
    const std::string text =
        "QVZURODirizoz::initialize(): Refusing file 'overlong.wp': line 4 has 16384 or more "
        "characters";
    EXPECT_EQ(thrownText([&] { worker().readWaypoints(file); }), text);
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
    // The way-points of the earlier file are still there.
    expectAt(worker().getWaypointPosition(GPSTOW(500000), GPSTOW(501500)), midpoint(B, C));
}

// In contrast to the overlong line, a bad value is found while rows are already being stored, so
// the earlier content is gone and the points before the failure remain.
TEST_F(WorkerTest, KeepsWaypointsReadBeforeAFailure)
{
    const std::string file = writeFile("partly_bad.wp", "RESOLUTION: 100\n1,2,3\n1,2.5,3\n200,95,0\n");
    // Latitude 95 is refused by the toolkit.
    EXPECT_ANY_THROW(worker().readWaypoints(file));
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::initialize(...partly_bad.wp): Caught "
                                          "gpstk::Exception. Details: "));
    // 100 ms is one step after the start, which is the second row of the file, with latitude 2.5.
    // Getting an answer at all shows that at least two points were kept.
    const Position second = worker().getWaypointPosition(GPSTOW(0), GPSTOW(100));
    EXPECT_DOUBLE_EQ(second.getLatitude(), 2.5);

    // An empty name clears the store and reads nothing.
    worker().readWaypoints("");
    EXPECT_THAT(m_normal.str(), HasSubstr("QVZURODirizoz::initialize(): No way point file specified."));
    EXPECT_THAT(thrownText([&] { worker().getWaypointPosition(GPSTOW(0), GPSTOW(100)); }),
                HasSubstr("There are less than two waypoints stored"));
}
