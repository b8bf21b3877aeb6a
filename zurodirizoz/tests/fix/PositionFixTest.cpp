// Position fixes from simulated device reports over real broadcast ephemerides.

#include "FixOutcome.hpp"
#include "FixTestSupport.hpp"
#include "LastFixSatelliteTable.hpp"
#include "LogNumberFormat.hpp"

#include <gpstk/GPSEllipsoid.hpp>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <stdexcept>

using namespace QVZURODirizoz;
using namespace QVZURODirizozTest;

namespace {

// Adds the initialization that a fix requires to the shared fixture, and helpers that simulate a
// device report from the current scenario. The helpers read the scenario when called, so a test
// has to change it before asking for satellites or measurements.
class PositionFixTest : public FixTest {
protected:
    void SetUp() override
    {
        // The base setup has to come first: it loads the ephemerides, and a worker without data
        // for enough satellites refuses to compute a fix.
        FixTest::SetUp();
        m_worker->initializeCommon("");
        // About 2 km from the truth.
        m_reference = Position(45.015, 10.012, 250.0);
    }

    std::vector<gpstk::SatID> gps(std::size_t count)
    {
        ScenarioGenerator generator(store());
        return generator.visibleSatellites(m_scenario, gpstk::SatID::systemGPS, count);
    }

    // The optional map adds an error in milliseconds to the satellites it names; the others are
    // reported as simulated.
    AGNSSMeasuredResults report(const std::vector<gpstk::SatID>& sats,
                                const std::map<gpstk::SatID, double>& offsets = {})
    {
        return ScenarioGenerator(store()).report(m_scenario, sats, offsets);
    }

    Position m_reference;
};

}  // namespace

// The receiver clock error shifts all ranges alike, so the solution must absorb those 12 km and
// still land within 10 m.
TEST_F(PositionFixTest, SixGpsSatellitesLandNearTheTruthWithAPerfectRaimSolution)
{
    m_scenario.receiverClockM = 12345.6;  // 41 microseconds
    const auto sats = gps(6);
    ASSERT_EQ(sats.size(), 6u);

    const Position fix = m_worker->computePositionFix(report(sats), SolutionAlgorithm::WLS, m_reference);

    EXPECT_LT(distanceM(fix, m_scenario.truth), 10.0);
    ASSERT_TRUE(fix.isRSSAvailable());
    EXPECT_GE(fix.getRSS(), 0.0);
    // The count in this log line shows that no satellite was dropped on the way to the solution.
    EXPECT_NE(
        m_normal.str().find(" >>>> Position Fix (Perfect RAIM Solution found, used 6 Satellites for Solution.): "),
        std::string::npos)
        << m_normal.str();
    EXPECT_NE(m_normal.str().find("Distance between Position Fix and reference position = "), std::string::npos);
    // The reference argument stays the worker's reference.
    EXPECT_EQ(m_worker->getReferencePosition().getLatitude(), m_reference.getLatitude());
}

TEST_F(PositionFixTest, UnweightedAlgorithmsAgreeAndStayNearTheTruth)
{
    const auto measurements = report(gps(7));
    const Position lls = m_worker->computePositionFix(measurements, SolutionAlgorithm::LLS, m_reference);
    const Position alg = m_worker->computePositionFix(measurements, SolutionAlgorithm::ALG, m_reference);
    // The comparison is exact, without a tolerance, so any difference in arithmetic between the
    // two algorithms shows.
    EXPECT_EQ(lls.getLatitude(), alg.getLatitude());
    EXPECT_EQ(lls.getLongitude(), alg.getLongitude());
    EXPECT_EQ(lls.getAltitude(), alg.getAltitude());
    EXPECT_LT(distanceM(lls, m_scenario.truth), 10.0);
}

TEST_F(PositionFixTest, StoredReferenceServesWhenTheArgumentIsInvalid)
{
    m_worker->setReferencePosition(m_reference);
    const Position fix = m_worker->computePositionFix(report(gps(6)), SolutionAlgorithm::WLS, Position());
    EXPECT_LT(distanceM(fix, m_scenario.truth), 10.0);
    // The distance line belongs to a reference passed as an argument; a fix that falls back to the
    // stored one does not write it.
    EXPECT_EQ(m_normal.str().find("Distance between Position Fix and reference position"), std::string::npos);
}

// The checks run in the order initialization, reference position, number of pseudo-ranges, and the
// first one broken decides the text. Each refusal is both thrown and logged, and it empties the
// table of the last fix.
TEST_F(PositionFixTest, RefusalsComeInOrderAndLeaveTheTableEmpty)
{
    struct Case {
        const char* name;
        bool initialized;
        bool reference;
        std::size_t satellites;
        const char* text;
    };
    // Each case also breaks the rules checked after its own, to show the order.
    const Case cases[] = {
        {"before initializeCommon", false, false, 2,
         "QVZURODirizoz::computePositionFix: QVZURODirizoz::initialize() has not yet been called, failed to read "
         "data files or the data files contained data for less than 4 satellites."},
        {"no reference position", true, false, 2,
         "QVZURODirizoz::computePositionFix: There is no reference position available."},
        {"two pseudo-ranges", true, true, 2,
         "QVZURODirizoz::computePositionFix: After conversion of AGNSSMeasuredResults to pseudo-range there are 2 "
         "pseudo-ranges but for a position fix at least 3 are needed"},
    };
    const AGNSSMeasuredResults good = report(gps(6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good fix first, so that the table holds rows.
        m_worker->computePositionFix(good, SolutionAlgorithm::WLS, m_reference);
        // Without rows from an earlier fix, the count of 0 at the end would prove nothing. The
        // table is shared between workers, so rows written by the fixture's worker are there for
        // the new one to clear.
        ASSERT_EQ(copyTable().count, 6);

        QVZURODirizozImpl worker(&m_normal, &m_debug);
        // The ephemerides are loaded in every case, so the first case fails for the missing
        // initialization alone.
        QVZURODirizozImplTestAccess::combined(worker).loadFile(dataFile("brdc3050_noon.12n"));
        if (c.initialized)
            worker.initializeCommon("");
        // Drops the log of the good fix and of the setup, so that the search below finds the
        // refusal's own line.
        m_normal.str("");
        try {
            worker.computePositionFix(report(gps(c.satellites)), SolutionAlgorithm::WLS,
                                      c.reference ? m_reference : Position());
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_NE(m_normal.str().find(std::string("ERROR: ") + c.text), std::string::npos);
        EXPECT_EQ(copyTable().count, 0);
    }
}

namespace {

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search resumes one character after the last hit, so overlapping matches would count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each row's pseudo-range and residual describe the row's own satellite: the pseudo-range
// is the range from the truth to the row's position (to the light-time and Earth-rotation
// terms, well under a kilometre) and the residual small.
void expectRowsConsistent(const TableCopy& t, const gpstk::Position& truth, int skippedSatellite)
{
    for (int row = 0; row < t.count; ++row) {
        SCOPED_TRACE("row " + std::to_string(row) + ", satellite " + std::to_string(t.satNumber[row]));
        // A satellite that was kicked out keeps its row but has neither range nor residual; its
        // zeros would fail the comparisons below.
        if (t.satNumber[row] == skippedSatellite) {
            EXPECT_EQ(t.pseudoRange[row], 0.0);
            EXPECT_EQ(t.residual[row], 0.0);
            continue;
        }
        const double range = gpstk::range(truth, gpstk::Position(t.x[row], t.y[row], t.z[row]));
        EXPECT_NEAR(t.pseudoRange[row], range, 200.0);
        EXPECT_LT(std::fabs(t.residual[row]), 5.0);
    }
}

}  // namespace

// Uses a signal ID of 7 so that the signal column is checked against a value the test has chosen
// itself.
TEST_F(PositionFixTest, LastFixTableDescribesEverySatelliteOfTheFix)
{
    m_scenario.signalId = 7;
    auto sats = gps(6);
    const Position fix = m_worker->computePositionFix(report(sats), SolutionAlgorithm::WLS, m_scenario.truth);
    ASSERT_LT(distanceM(fix, m_scenario.truth), 10.0);

    const TableCopy t = copyTable();
    ASSERT_EQ(t.count, 6);
    // Rows stand in ascending satellite order, while the generator may list the satellites
    // differently, so the expected list is sorted before the comparison.
    std::sort(sats.begin(), sats.end());
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(t.satNumber[row], sats[row].id);
        EXPECT_EQ(t.system[row], 0);
        EXPECT_EQ(t.signal[row], 7);
    }
    // No satellite has the number -1, so no row is skipped.
    expectRowsConsistent(t, ScenarioGenerator::truthEcef(m_scenario), -1);
}

TEST_F(PositionFixTest, KickOutRemovesASatelliteBeyondThreshold)
{
    struct Case {
        double offsetMs;
        bool kicked;
    };
    // Reference at the truth, no troposphere and no receiver clock: every other satellite
    // then agrees exactly with its predicted assistance.
    m_scenario.troposphere = false;
    const auto sats = gps(6);
    ASSERT_EQ(sats.size(), 6u);
    std::vector<gpstk::SatID> ordered = sats;
    std::sort(ordered.begin(), ordered.end());
    // A satellite from the middle of the order is chosen, so that rows shifted by its removal
    // would show up on those after it.
    const gpstk::SatID faulty = ordered[2];

    // Parameter 0 set to 1 switches the kick-out on. The setting is static, and the fixture's
    // teardown returns it to 0 for the next test.
    QVZURODirizoz::QVZURODirizoz::SetParameter(0, 1);
    for (const Case c : {Case{0.03, true}, Case{0.025, false}, Case{-0.03, true}}) {
        SCOPED_TRACE(c.offsetMs);
        m_normal.str("");
        m_debug.str("");
        const Position fix = m_worker->computePositionFix(report(sats, {{faulty, c.offsetMs}}), SolutionAlgorithm::WLS,
                                                          m_scenario.truth);
        // A kept faulty satellite spoils the fix; a removed one does not.
        if (c.kicked) {
            EXPECT_LT(distanceM(fix, m_scenario.truth), 10.0);
        }
        const std::string line = "Kickin' out Sat[" + std::to_string(faulty.id) + "]";
        // Exactly one removal is allowed; the good satellites must pass the same comparison.
        EXPECT_EQ(occurrences(m_normal.str(), "Kickin' out Sat["), c.kicked ? 1u : 0u);
        EXPECT_EQ(m_normal.str().find(line) != std::string::npos, c.kicked);
        EXPECT_NE(m_normal.str().find(c.kicked ? "used 5 Satellites" : "used 6 Satellites"), std::string::npos);
        // The assistance is asked for the millisecond of the day, not of the week.
        EXPECT_EQ(m_debug.str().find("p_ref_msod is larger than 24h"), std::string::npos);
        // The line appears once per reported satellite, so all six went through the comparison,
        // including the one that was dropped.
        EXPECT_EQ(occurrences(m_debug.str(), "Kick-out enabled"), 6u);

        const TableCopy t = copyTable();
        // Removal does not shorten the table: the six rows stay in order although the solution
        // used five satellites.
        ASSERT_EQ(t.count, 6);
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(t.satNumber[row], ordered[row].id);
        // An error of 0.025 ms that stays in the solution spreads into position and residuals, so
        // the rows can be held to 5 m just when the satellite is gone.
        if (c.kicked) {
            expectRowsConsistent(t, ScenarioGenerator::truthEcef(m_scenario), faulty.id);
        }
    }
}

TEST_F(PositionFixTest, KickOutSwitchedOffKeepsAFaultySatellite)
{
    m_scenario.troposphere = false;
    const auto sats = gps(6);
    // An error of 0.1 ms, about 30 km of range, is far beyond the limit, so keeping the satellite
    // can be due to nothing but the switch. The position is not checked because the error spoils
    // it.
    m_worker->computePositionFix(report(sats, {{sats[0], 0.1}}), SolutionAlgorithm::WLS, m_scenario.truth);
    EXPECT_EQ(m_normal.str().find("Kickin' out"), std::string::npos);
    EXPECT_EQ(occurrences(m_debug.str(), "Kick-out not enabled, not comparing measured results."), 6u);
    EXPECT_NE(m_normal.str().find("used 6 Satellites"), std::string::npos);
}

// Goes through the public class alone, with its own streams and a southern position. It does not
// use the fixture, so it has to release the streams itself.
TEST(FacadeFix, FixThroughTheFacadeAfterLoadingTheRinexFile)
{
    std::ostringstream normal, debug;
    {
        QVZURODirizoz::QVZURODirizoz handler(&normal, &debug);
        const gpstk::CommonTime epoch = gpsTime(2012, 10, 31, 12, 0, 0.0);
        handler.initializeGPS_epoch(dataFile("brdc3050_noon.12n"), epoch, "", "", "");
        Scenario scenario;
        scenario.truth = Position(-33.9, 151.2, 40.0);
        scenario.time = gpsTime(2012, 10, 31, 12, 20, 0.0);
        // Divided by 299792.458 m per millisecond, this is about -0.267 ms.
        scenario.receiverClockM = -80000.0;  // more than a quarter of a millisecond
        // The device sees the same broadcast orbits.
        gpstk::Rinex3EphemerisStore sky;
        sky.loadFile(dataFile("brdc3050_noon.12n"));
        const ScenarioGenerator generator(sky);
        const auto sats = generator.visibleSatellites(scenario, gpstk::SatID::systemGPS, 8);
        ASSERT_EQ(sats.size(), 8u);
        const AGNSSMeasuredResults measurements = generator.report(scenario, sats);

        // Refused until initializeCommon.
        EXPECT_THROW(handler.computePositionFix(measurements, SolutionAlgorithm::WLS, Position(-33.88, 151.23, 0.0)),
                     std::runtime_error);
        handler.initializeCommon("");
        const Position fix =
            handler.computePositionFix(measurements, SolutionAlgorithm::WLS, Position(-33.88, 151.23, 0.0));
        EXPECT_LT(distanceM(fix, scenario.truth), 10.0);
        // All eight satellites stay in the solution despite the large clock error they have in
        // common.
        EXPECT_NE(normal.str().find("used 8 Satellites"), std::string::npos);
    }
    // The handler has gone out of scope by now; the streams are detached before they are destroyed
    // in turn, or the logger would keep dangling pointers.
    CLogger::getInstance()->releaseStream(&normal);
    CLogger::getInstance()->releaseStream(&debug);
}

// Feeds 34 observations into a table of 32 rows. The fix must stay good with all of them, while
// the table stops at its capacity.
TEST_F(PositionFixTest, MoreObservationsThanTableRowsFillOnlyTheTable)
{
    // The file again with three records renumbered 33 to 35: 34 satellites in all.
    std::ifstream in(dataFile("brdc3050_noon.12n"));
    std::ofstream out("more_than_32.12n");
    std::string line;
    int lineNo = 0;
    std::vector<std::string> extra;
    while (std::getline(in, line)) {
        out << line << "\n";
        ++lineNo;
        if (lineNo > 8 && lineNo <= 8 + 3 * 8)
            extra.push_back(line);
    }
    // Each copied record opens with its satellite number in the first two columns, at i = 0, 8 and
    // 16, which become 33, 34 and 35. The orbit data stay the same, so the copies fly exactly
    // where their originals do.
    for (std::size_t i = 0; i < extra.size(); ++i) {
        std::string l = extra[i];
        if (i % 8 == 0)
            l.replace(0, 2, std::to_string(33 + static_cast<int>(i / 8)));
        out << l << "\n";
    }
    // Closing flushes the file, which has to be complete before the worker loads it by name.
    out.close();
    // A separate worker reads the extended file, so the fixture's store keeps its own set of
    // satellites.
    QVZURODirizozImpl worker(&m_normal, &m_debug);
    QVZURODirizozImplTestAccess::combined(worker).loadFile("more_than_32.12n");
    worker.initializeCommon("");
    ScenarioGenerator generator(QVZURODirizozImplTestAccess::combined(worker));
    Scenario all = m_scenario;
    // With the limit at -90 degrees, satellites below the horizon count as visible too, which is
    // what brings the number up to 34.
    all.minElevationDeg = -90.0;
    const auto sats = generator.visibleSatellites(all, gpstk::SatID::systemGPS);
    ASSERT_EQ(sats.size(), 34u);

    const Position fix =
        worker.computePositionFix(generator.report(m_scenario, sats), SolutionAlgorithm::WLS, m_scenario.truth);
    EXPECT_LT(distanceM(fix, m_scenario.truth), 10.0);
    const TableCopy t = copyTable();
    // Rows 0 to 28 hold satellites 1 to 29, and rows 29 to 31 hold 31, 32 and 33. The observations
    // of 34 and 35 get no row.
    EXPECT_EQ(t.count, 32);
    // The file holds PRNs 1 to 29, 31 and 32; the rows run in satellite order and stop at 33.
    for (int row = 0; row < 32; ++row)
        EXPECT_EQ(t.satNumber[row], row < 29 ? row + 1 : row + 2) << row;
}

// The request passes the initial checks and fails later, during modelling. That failure is
// reported differently from a refusal: the log line has no ERROR prefix and the table is not
// emptied.
TEST_F(PositionFixTest, UnusableModellingFailsWithTheFixReport)
{
    // A reference deep inside the Earth: the modeller refuses to prepare there.
    const Position inside(45.0, 10.0, -6000000.0);
    try {
        m_worker->computePositionFix(report(gps(6)), SolutionAlgorithm::WLS, inside);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        // With the modeller's preparation refused, nothing is modelled, hence the zeros for
        // satellites and for both kinds of cell data.
        EXPECT_EQ(
            std::string(e.what()),
            " >>>> FAILED Position Solution: ModeledPR::Prepare failed with error code -1\nToo few "
            "satellites/rstds/ecids (0/0/0) remaining after atmospheric modeling: Cannot do position solution >>>> "
            "Invalid data set for doing a position fix. Probably too few satellites (0) remained after modeling.");
    }
    EXPECT_NE(m_normal.str().find(" >>>> FAILED Position Solution: ModeledPR::Prepare failed"), std::string::npos);
    EXPECT_EQ(m_normal.str().find("ERROR:  >>>> FAILED"), std::string::npos);
    // The satellite rows written before the failure stay.
    EXPECT_EQ(copyTable().count, 6);
}

TEST_F(PositionFixTest, CellNeighboursNeedTheBaseStationAlmanac)
{
    AGNSSMeasuredResults measurements = report(gps(6));
    PerOtdoaSystemResult otdoa;
    // One neighbour with default contents is enough: the six good satellites do not rescue the
    // fix, because the cells are not silently ignored.
    otdoa.addNeighborResult(1, PerOtdoaNeighborResult());
    measurements.addOtdoaResult(otdoa);
    EXPECT_THROW(m_worker->computePositionFix(measurements, SolutionAlgorithm::WLS, m_reference), std::runtime_error);
    EXPECT_NE(m_normal.str().find("There is no base station almanac for the reported cells"), std::string::npos);
}

namespace {

// Log text without the "minute:second:millisecond:" stamps that open the lines.
std::string withoutStamps(const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::size_t skip = 0;
        int parts = 0;
        for (std::size_t i = 0; parts < 3 && i < line.size(); ++i) {
            // The second condition asks for at least one digit before the colon, so a line that
            // starts with a colon is not taken for a stamp.
            if (line[i] == ':' && i > skip) {
                skip = i + 1;
                ++parts;
            } else if (line[i] < '0' || line[i] > '9') {
                break;
            }
        }
        // Every line gets a newline, also a last one that had none, so both texts end alike.
        out.append(line, parts == 3 ? skip : 0, std::string::npos).append("\n");
    }
    return out;
}

}  // namespace

// Logs with the log number locale take the dumps' line-at-once paths where the stream writes
// plain numbers, logs in the classic locale the stream's own formatting: both write the same
// text, with the kick-out off and on.
TEST_F(PositionFixTest, LogTextsAreTheSameThroughTheLinePathsAndTheStream)
{
    m_scenario.receiverClockM = 12345.6;
    const AGNSSMeasuredResults measured = report(gps(8));
    for (unsigned kickOut : {0u, 1u}) {
        SCOPED_TRACE(kickOut);
        QVZURODirizoz::QVZURODirizoz::SetParameter(0, kickOut);
        std::string texts[2];
        for (int fast = 0; fast < 2; ++fast) {
            // The first pass uses the classic locale and the second the log number locale, so
            // texts[0] comes from the stream's own formatting.
            const std::locale locale = fast ? logNumberLocale() : std::locale::classic();
            m_normal.imbue(locale);
            m_debug.imbue(locale);
            // A first fix leaves the streams as a fix leaves them (the kick-out's dump leaves
            // the debug log in fixed notation); the second one is compared.
            m_worker->computePositionFix(measured, SolutionAlgorithm::WLS, m_reference);
            m_normal.str("");
            m_debug.str("");
            m_worker->computePositionFix(measured, SolutionAlgorithm::WLS, m_reference);
            // The separator keeps the two logs apart, so a line that moved from one to the other
            // would show as a difference.
            texts[fast] = withoutStamps(m_normal.str()) + "----\n" + withoutStamps(m_debug.str());
        }
        // Two empty logs would also be equal; the size and the modelling line make sure that the
        // dumps were really written.
        EXPECT_GT(texts[0].size(), 5000u);
        EXPECT_NE(texts[0].find("Modeling result 000GPS"), std::string::npos);
        EXPECT_EQ(texts[1], texts[0]);
    }
}

// Fixes in a row through one worker give, fix by fix, what a fresh worker gives: the same
// position, table and log texts, whatever fix came before (states, ranges and log texts
// kept from an earlier fix must not serve a later one).
TEST_F(PositionFixTest, FixesInARowMatchFreshWorkers)
{
    struct Case {
        Position truth;
        int minute;
        double clockM;
        std::size_t satellites;
        Position reference;
    };
    // The second case changes place, time, clock and satellites. The third has the measurements of
    // the first with another reference, and the fourth repeats the first after both, so leftovers
    // from either would show.
    const Case cases[] = {
        {Position(45.0, 10.0, 300.0), 10, 12345.6, 8, Position(45.015, 10.012, 250.0)},
        {Position(-33.0, 151.0, 50.0), 20, -500.0, 6, Position(-33.2, 151.3, 0.0)},
        {Position(45.0, 10.0, 300.0), 10, 12345.6, 8, Position(45.1, 10.2, 100.0)},
        {Position(45.0, 10.0, 300.0), 10, 12345.6, 8, Position(45.015, 10.012, 250.0)},
    };
    // The table is copied into the result because the next fix overwrites the shared one.
    struct Outcome {
        Position fix;
        TableCopy table;
        std::string logs;
    };
    // The scenario is filled in before satellites are selected, as the selection depends on place
    // and time. Both runs draw on the fixture's store, so they receive equal measurements.
    const auto measured = [this](const Case& c) {
        m_scenario.truth = c.truth;
        m_scenario.time = gpsTime(2012, 10, 31, 12, c.minute, 0.0);
        m_scenario.receiverClockM = c.clockM;
        return report(gps(c.satellites));
    };
    const auto outcome = [](QVZURODirizozImpl& worker, const AGNSSMeasuredResults& m, const Position& reference,
                            std::ostringstream& normal, std::ostringstream& debug) {
        // Clearing here removes what loading and initializing have logged, so the texts cover the
        // fix alone.
        normal.str("");
        debug.str("");
        Outcome o;
        o.fix = worker.computePositionFix(m, SolutionAlgorithm::WLS, reference);
        o.table = copyTable();
        o.logs = withoutStamps(normal.str()) + "----\n" + withoutStamps(debug.str());
        return o;
    };

    // The log number locale: the logs take the line-at-once paths.
    m_normal.imbue(logNumberLocale());
    m_debug.imbue(logNumberLocale());
    // All fixes in a row finish before the first new worker is built, because new workers redirect
    // the logger that they share with this one.
    std::vector<Outcome> inARow;
    for (const Case& c : cases)
        inARow.push_back(outcome(*m_worker, measured(c), c.reference, m_normal, m_debug));

    CLogger* logger = CLogger::getInstance();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const AGNSSMeasuredResults m = measured(cases[i]);
        std::ostringstream normal, debug;
        normal.imbue(logNumberLocale());
        debug.imbue(logNumberLocale());
        Outcome fresh;
        {
            QVZURODirizozImpl worker(&normal, &debug);
            QVZURODirizozImplTestAccess::combined(worker).loadFile(dataFile("brdc3050_noon.12n"));
            worker.initializeCommon("");
            fresh = outcome(worker, m, cases[i].reference, normal, debug);
        }
        logger->releaseStream(&normal);
        logger->releaseStream(&debug);
        // The new worker had turned the shared logger to its own streams, which end with this pass
        // of the loop, so the fixture's logs are put back.
        logger->setNormalStream(&m_normal);
        logger->setDebugStream(&m_debug);

        const Outcome& kept = inARow[i];
        EXPECT_EQ(kept.fix.getLatitude(), fresh.fix.getLatitude());
        EXPECT_EQ(kept.fix.getLongitude(), fresh.fix.getLongitude());
        EXPECT_EQ(kept.fix.getAltitude(), fresh.fix.getAltitude());
        EXPECT_EQ(kept.fix.getRSS(), fresh.fix.getRSS());
        // Row by row comparison makes sense for equal counts alone, so a mismatch ends the test
        // here.
        ASSERT_EQ(kept.table.count, fresh.table.count);
        for (int row = 0; row < kept.table.count; ++row) {
            EXPECT_EQ(kept.table.satNumber[row], fresh.table.satNumber[row]) << row;
            EXPECT_EQ(kept.table.x[row], fresh.table.x[row]) << row;
            EXPECT_EQ(kept.table.y[row], fresh.table.y[row]) << row;
            EXPECT_EQ(kept.table.z[row], fresh.table.z[row]) << row;
            EXPECT_EQ(kept.table.pseudoRange[row], fresh.table.pseudoRange[row]) << row;
            EXPECT_EQ(kept.table.residual[row], fresh.table.residual[row]) << row;
        }
        // Guards against a pass on two logs that are both almost empty.
        EXPECT_GT(kept.logs.size(), 3000u);
        EXPECT_EQ(kept.logs, fresh.logs);
    }
    // The cases differ: a reuse across fixes would show.
    EXPECT_NE(inARow[0].fix.getLatitude(), inARow[1].fix.getLatitude());
    // These two cases share their measurements and differ in the reference alone, so the logs do
    // depend on it and a text kept from the first would be noticed.
    EXPECT_NE(inARow[0].logs, inARow[2].logs);
}
