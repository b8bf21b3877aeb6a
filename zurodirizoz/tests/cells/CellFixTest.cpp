// Position fixes from LTE cells (OTDOA, E-CID) alone and together with GPS.

#include "CellScenario.hpp"
#include "LastFixSatelliteTable.hpp"
#include "ScenarioGenerator.hpp"
#include "WorkerAccess.hpp"

#include <QVZURODirizoz/PositionCalc.hpp>

#include "TestText.hpp"

#include <gpstk/CivilTime.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using cellscenario::Cell;
using cellscenario::Ecef;
using QVZURODirizozTest::thrownText;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Serves as the origin of the almanac's antenna offsets, as the origin of the device's true offset
// and as the approximate position handed to each fix.
const Position kReference(48.1, 11.5, 520.0);

// Reference cell and the neighbours around the device, offsets in metres.
const Cell kReferenceCell{10, 262, 1, 1010, 5230, -800.0, 600.0, 30.0};
// The cells lie on different sides of the reference position, so their range differences constrain
// both horizontal coordinates. Tests take the first n of them, so reordering the list changes
// those scenarios.
const std::vector<Cell> kNeighbours = {
    {11, 262, 1, 1011, 5230, 2500.0, 1800.0, 40.0},
    {12, 262, 1, 1012, 5230, -2600.0, -1500.0, 25.0},
    {13, 262, 1, 1013, 5230, 1200.0, -3000.0, 35.0},
    {14, 262, 1, 1014, 5230, -300.0, 3200.0, 20.0},
};

// n must not exceed the size of kNeighbours, because the end iterator is formed as begin() + n.
std::vector<Cell> firstNeighbours(std::size_t n)
{
    return {kNeighbours.begin(), kNeighbours.begin() + static_cast<std::ptrdiff_t>(n)};
}

Ecef ecefOf(const Position& p)
{
    const PositionCalc::Cartesian r = PositionCalc::WGS84toECEF(p.getLatitude(), p.getLongitude(), p.getAltitude());
    return {r.getX(), r.getY(), r.getZ()};
}

// A test loads the almanac (and ephemerides for GNSS) into m_worker, collects reports in
// m_measurements, and then calls fix(). Both kinds of report are simulated from the same m_truth,
// so one distance check against m_device judges cell-only and hybrid fixes alike.
class CellFixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_worker = std::make_unique<QVZURODirizozImpl>(&m_normal, &m_debug);
        m_worker->initializeCommon("common");
        double latitude = 0.0;
        double longitude = 0.0;
        double height = 0.0;
        // The device stands 350 m east and 420 m south of kReference, about 547 m away. A fix that
        // merely returned the approximate position would therefore miss the 30 m limit of the
        // tests.
        QVZURODirizozOtdoa::ENUtoWGS84(350.0, -420.0, 0.0, kReference.getLatitude(), kReference.getLongitude(),
                                       kReference.getAltitude(), latitude, longitude, height);
        m_truth = Position(latitude, longitude, height);
        m_device = ecefOf(m_truth);
        // The epoch falls on the day for which the navigation file in loadEphemerides is named;
        // change the two together.
        m_time = gpstk::CivilTime(2012, 10, 31, 12, 30, 0.0, gpstk::TimeSystem::GPS);
        m_measurements.setObsTime(m_time);
    }
    void TearDown() override
    {
        // The worker goes first, while the streams it was given are still registered. The logger
        // is a singleton that outlives the fixture, so both streams must be released before these
        // members are destroyed.
        m_worker.reset();
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
    }

    // Takes the cells by value because the reference cell is put in front of them; a fix has to
    // find that cell in the almanac as well as the neighbours. The file is rewritten on each call.
    void loadAlmanac(std::vector<Cell> cells)
    {
        cells.insert(cells.begin(), kReferenceCell);
        cellscenario::writeAlmanac("cells.csv", cells);
        ::testing::internal::CaptureStdout();
        m_worker->setOTDOAAlmanac("cells.csv", kReference);
        ::testing::internal::GetCapturedStdout();
    }

    // Call this before reportTwoSatellites(): the generator there computes its satellites from the
    // same store that is filled here.
    void loadEphemerides()
    {
        ASSERT_GT(QVZURODirizozImplTestAccess::combined(*m_worker).loadFile(std::string(QV_TEST_DATA_DIR) +
                                                                            "/brdc3050_1200.12n"),
                  0);
    }

    // GPS code phases of the highest and the lowest visible satellite (two heights of the
    // sky separate height and clock), with a receiver clock offset of 150 m.
    void reportTwoSatellites()
    {
        const QVZURODirizozTest::ScenarioGenerator generator(QVZURODirizozImplTestAccess::combined(*m_worker));
        QVZURODirizozTest::Scenario scenario;
        scenario.truth = m_truth;
        scenario.time = m_time;
        scenario.receiverClockM = 150.0;
        const auto visible = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS);
        // With fewer than two satellites, front() and back() would name the same one or none at
        // all.
        ASSERT_GE(visible.size(), 2u);
        const AGNSSMeasuredResults gnss = generator.report(scenario, {visible.front(), visible.back()});
        for (const auto& [key, system] : gnss.getAllResults())
            m_measurements.addGnssResult(key, system);
        // Replaces the time set in SetUp, so that the epoch of the fix is the one the code phases
        // were generated for.
        m_measurements.setObsTime(gnss.getObsTime());
    }

    // Adding a report again replaces the earlier one, which lets a test change its cells between
    // two fixes.
    void reportOtdoa(const std::vector<Cell>& neighbours)
    {
        m_measurements.addOtdoaResult(cellscenario::otdoaReport(kReference, m_device, kReferenceCell, neighbours));
    }

    // Runs the fix with standard output captured and keeps what was printed in m_stdout, whether
    // the fix succeeds or throws.
    Position fix(const SolutionAlgorithm& algorithm = SolutionAlgorithm::WLS)
    {
        ::testing::internal::CaptureStdout();
        try {
            const Position p = m_worker->computePositionFix(m_measurements, algorithm, kReference);
            m_stdout = ::testing::internal::GetCapturedStdout();
            return p;
        } catch (...) {
            // The capture has to end on this path too: GoogleTest allows only one stdout capture
            // at a time, and tests call fix() again after a refused one.
            m_stdout = ::testing::internal::GetCapturedStdout();
            throw;
        }
    }

    // The streams are declared before m_worker, so they are destroyed after it.
    std::ostringstream m_normal;
    std::ostringstream m_debug;
    std::unique_ptr<QVZURODirizozImpl> m_worker;
    Position m_truth;
    Ecef m_device{};
    gpstk::CommonTime m_time;
    AGNSSMeasuredResults m_measurements;
    std::string m_stdout;
};

}  // namespace

TEST_F(CellFixTest, OtdoaOnlyFixLandsNearTheDevice)
{
    loadAlmanac(kNeighbours);
    reportOtdoa(kNeighbours);
    // A stale non-zero count shows that a fix without satellites really resets the table to 0.
    LastFixSatelliteTable::instance().count = 5;

    const Position weighted = fix(SolutionAlgorithm::WLS);
    ASSERT_TRUE(weighted.isValid());
    // The reports are rounded to whole Ts. For cell 11 the device is about 3090.7 m from the
    // neighbour and 1537.5 m from the reference cell; the 1553.2 m difference is 159.16 Ts and is
    // reported as interval 159 to 160. The error is at most half a Ts, about 4.9 m, per neighbour.
    EXPECT_LT(cellscenario::distance(ecefOf(weighted), m_device), 30.0);
    EXPECT_TRUE(weighted.isRSSAvailable());
    EXPECT_EQ(m_stdout, "") << "the library writes nothing to its caller's standard output";
    EXPECT_EQ(LastFixSatelliteTable::instance().count, 0);
    EXPECT_THAT(m_normal.str(), HasSubstr(" >>>> Position Fix (Perfect RAIM Solution found, used 0 Satellites for "
                                          "Solution.): "));
    EXPECT_THAT(m_debug.str(), HasSubstr("OTDOA measurements present\n"));

    // The cell rows carry their own weights, so the unweighted algorithms agree.
    const Position unweighted = fix(SolutionAlgorithm::LLS);
    EXPECT_DOUBLE_EQ(unweighted.getLatitude(), weighted.getLatitude());
    EXPECT_DOUBLE_EQ(unweighted.getLongitude(), weighted.getLongitude());
}

TEST_F(CellFixTest, CoarseErrorValuesStillFix)
{
    // The largest reported error value: sigma 5 * 32767 + 2 m, whose square exceeds 32 bits.
    loadAlmanac(kNeighbours);
    // Here sigma is 163837 m and its square about 2.7e10, while 2^32 is about 4.3e9. All
    // neighbours get the same sigma, so their weights relative to each other stay equal and the
    // position should not suffer.
    PerOtdoaSystemResult report = cellscenario::otdoaReport(kReference, m_device, kReferenceCell, kNeighbours);
    // The copy brings along the ids of the reference cell; the neighbours are then entered again
    // under their old keys with the new error value.
    PerOtdoaSystemResult coarse = report;
    coarse.clear();
    for (auto [key, neighbour] : report.getAllResults()) {
        neighbour.setErrorValue(32767);
        coarse.addNeighborResult(key, neighbour);
    }
    m_measurements.addOtdoaResult(coarse);
    EXPECT_LT(cellscenario::distance(ecefOf(fix()), m_device), 30.0);
}

TEST_F(CellFixTest, CellReportsThatCannotFixAreRefused)
{
    const std::string head =
        "QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to "
        "pseudo-range there are ";
    loadAlmanac(kNeighbours);

    // Two neighbours are one short of the minimum for a fix from OTDOA alone.
    reportOtdoa(firstNeighbours(2));
    std::string text = thrownText([&] { fix(); });
    EXPECT_EQ(text, head + "2 neighbor measurements but for a position fix at least 3 are needed");
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));

    // E-CID alone never suffices: without OTDOA neighbours three satellites are needed.
    m_measurements.addOtdoaResult(PerOtdoaSystemResult());
    // The empty OTDOA report has replaced the two neighbours, so the message now counts
    // pseudo-ranges. The four cells of the E-CID report do not raise that count from 0.
    m_measurements.addEcidResult(cellscenario::ecidReport(kReferenceCell, firstNeighbours(3)));
    EXPECT_EQ(thrownText([&] { fix(); }), head + "0 pseudo-ranges but for a position fix at least 3 are needed");
}

TEST_F(CellFixTest, CellsMissingFromTheAlmanacAreRefused)
{
    // Three of the four reported cells are in the almanac, which would be enough for a fix. The
    // one unknown cell still makes the whole fix fail.
    std::vector<Cell> reported = firstNeighbours(3);
    reported.push_back({99, 262, 1, 1099, 5230, 0.0, 0.0, 0.0});
    reportOtdoa(reported);
    EXPECT_EQ(thrownText([&] { fix(); }),
              "QVZURODirizoz::computePositionFix: There is no base station almanac for the reported cells; "
              "setOTDOAAlmanac has not been called or failed.");

    loadAlmanac(kNeighbours);
    // The same measurements now get past the check for a loaded almanac and fail at the lookup of
    // cell 99.
    const std::string text = thrownText([&] { fix(); });
    EXPECT_EQ(text,
              "Error: No Base station in almanac found with following parameters: MNC:1 MCC:262 "
              "PHYCELLID:99 CellID:1099 EARFCN:5230\n");
    // This text already ends in a newline, so none is appended as in the check of the
    // too-few-neighbours message.
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text));
}

TEST_F(CellFixTest, NeighbourMatrices)
{
    // Without neighbours nothing is looked up, so no almanac is needed.
    std::vector<int> sigmas;
    // The empty case differs by kind: OTDOA gives a single row with a zero in the last column,
    // E-CID gives no rows.
    const gpstk::Matrix<double> none = m_worker->getOtdoaNeighbors(m_measurements, sigmas);
    EXPECT_EQ(none.rows(), 1u);
    EXPECT_EQ(none.cols(), 4u);
    EXPECT_EQ(none(0, 3), 0.0);
    EXPECT_TRUE(sigmas.empty());
    EXPECT_EQ(m_worker->getEcidNeighbors(m_measurements).rows(), 0u);

    loadAlmanac(kNeighbours);
    PerOtdoaSystemResult report = cellscenario::otdoaReport(kReference, m_device, kReferenceCell, firstNeighbours(3));
    PerOtdoaNeighborResult first = report.getNeighborResult(1);
    first.setErrorResolution(2);
    first.setErrorValue(3);
    // Adding under an existing key overwrites that neighbour, so the report still holds three.
    report.addNeighborResult(1, first);
    PerOtdoaNeighborResult second = report.getNeighborResult(2);
    second.setErrorResolution(7);
    second.setErrorValue(1);
    second.setMnc(1000);  // matches any almanac MNC
    report.addNeighborResult(2, second);
    m_measurements.addOtdoaResult(report);

    const gpstk::Matrix<double> otdoa = m_worker->getOtdoaNeighbors(m_measurements, sigmas);
    // Row 0 is the reference cell and each neighbour adds a row. Columns 0 to 2 hold the antenna's
    // ECEF position, column 3 the range difference in metres.
    ASSERT_EQ(otdoa.rows(), 4u);
    // One sigma per neighbour and none for the reference row: 20 * 3 + 9 = 69, then 30 * 1 + 14 =
    // 44 for the invalid resolution 7 treated as 30 m, then 5 * 0 + 2 = 2.
    EXPECT_EQ(sigmas, (std::vector<int>{69, 44, 2}));
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: Invalid value for error resolution, only values 0, 1, 2 and 3 are "
                                          "allowed. Assuming 30m resolution\n"));
    // The reference row's value equals RSTD index 0 in metres: -15393.5 Ts times about 9.7589 m
    // per Ts.
    EXPECT_NEAR(otdoa(0, 3), -150223.151, 1e-3);
    const Ecef b0 =
        cellscenario::offsetToEcef(kReference, kReferenceCell.east, kReferenceCell.north, kReferenceCell.up);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(otdoa(0, k), b0[k], 1e-3);
    const Ecef b1 =
        cellscenario::offsetToEcef(kReference, kNeighbours[0].east, kNeighbours[0].north, kNeighbours[0].up);
    EXPECT_NEAR(otdoa(1, 0), b1[0], 1e-3);
    // The matrix holds the middle of the reported interval, not the exact difference: for
    // neighbour 1 that is 159.5 Ts, about 1556.5 m, against a true 1553.2 m.
    const double rstdMetres =
        QVZURODirizozImpl::rstdIndexToTs(report.getNeighborResult(1).getRstd()) / 30720000.0 * 299792458.0;
    EXPECT_DOUBLE_EQ(otdoa(1, 3), rstdMetres);

    // E-CID matches strictly on the reported side.
    PerEcidSystemResult ecid = cellscenario::ecidReport(kReferenceCell, firstNeighbours(2));
    m_measurements.addEcidResult(ecid);
    const gpstk::Matrix<double> rows = m_worker->getEcidNeighbors(m_measurements);
    // The serving cell takes row 0, followed by the two neighbours. E-CID supplies no range
    // difference, hence the zeros in the last column.
    ASSERT_EQ(rows.rows(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(rows(i, 3), 0.0);
    EXPECT_NEAR(rows(0, 0), b0[0], 1e-3);
    // MNC 1000 was accepted as a wildcard for the second OTDOA neighbour above; in an E-CID report
    // it has to equal the almanac's MNC.
    PerEcidNeighborResult wildMnc = ecid.getNeighborResult(1);
    wildMnc.setMnc(1000);
    ecid.addNeighborResult(1, wildMnc);
    m_measurements.addEcidResult(ecid);
    EXPECT_THAT(thrownText([&] { m_worker->getEcidNeighbors(m_measurements); }),
                HasSubstr("No Base station in almanac found with following parameters: MNC:1000 "));
}

TEST_F(CellFixTest, HybridOfTwoSatellitesAndTwoNeighbours)
{
    loadEphemerides();
    loadAlmanac(kNeighbours);
    reportTwoSatellites();
    // Two neighbours are refused on their own but suffice with two satellites: four measurements
    // for three coordinates and the receiver clock.
    reportOtdoa(firstNeighbours(2));

    const Position p = fix();
    ASSERT_TRUE(p.isValid());
    EXPECT_LT(cellscenario::distance(ecefOf(p), m_device), 30.0);
    EXPECT_THAT(m_normal.str(), HasSubstr(" >>>> Position Fix (Perfect RAIM Solution found, used 2 Satellites for "
                                          "Solution.): "));
    EXPECT_THAT(m_debug.str(), HasSubstr("OTDOA or ECID measurements present and Sat measurements present. Hybrid "
                                         "mode\n"));
    EXPECT_THAT(m_debug.str(), HasSubstr("OTDOA+GNSS Hybrid Pos Calc\n"));
    // Only satellites are counted; the two cells that took part in the solution are not.
    EXPECT_EQ(LastFixSatelliteTable::instance().count, 2);
}

TEST_F(CellFixTest, FailedHybridSolutionIsReportedAsFailure)
{
    // Neighbours at the reference cell's antenna: their range differences carry no
    // information, and two satellites cannot make up for it.
    std::vector<Cell> colocated = firstNeighbours(2);
    // Only the antennas move. The ids stay distinct, so each lookup succeeds and the failure comes
    // from the solver rather than from the almanac.
    for (Cell& c : colocated) {
        c.east = kReferenceCell.east;
        c.north = kReferenceCell.north;
        c.up = kReferenceCell.up;
    }
    loadEphemerides();
    // The almanac must hold the moved antennas too, because the fix takes cell positions from
    // there and not from the report.
    loadAlmanac(colocated);
    reportTwoSatellites();
    reportOtdoa(colocated);

    // The number of measurements is the same as in the successful hybrid test, so the early count
    // checks pass and the geometry alone decides.
    const std::string text = thrownText([&] { fix(); });
    EXPECT_THAT(text, HasSubstr(" >>>> FAILED Position Solution: PRsolution::RAIMCompute failed: "));
    EXPECT_THAT(text, Not(HasSubstr("Perfect RAIM Solution")));
    EXPECT_THAT(m_normal.str(), HasSubstr(" >>>> FAILED Position Solution: "));
}

TEST_F(CellFixTest, EcidNeighboursDoNotMakeUpForSatellites)
{
    // Without OTDOA neighbours three satellites are needed, whatever E-CID holds.
    loadEphemerides();
    loadAlmanac(kNeighbours);
    reportTwoSatellites();
    // Serving cell and neighbours are all in the almanac, so the refusal is due to the count: two
    // pseudo-ranges, with nothing added for E-CID.
    m_measurements.addEcidResult(cellscenario::ecidReport(kReferenceCell, firstNeighbours(3)));
    EXPECT_EQ(thrownText([&] { fix(); }),
              "QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range there are "
              "2 pseudo-ranges but for a position fix at least 3 are needed");
}
