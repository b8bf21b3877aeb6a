// The GPS ephemeris CSV file: layouts, fields of a row, the column-error rule, the line
// loop, and orbits that match those of the same records read from RINEX.

#include "ReaderTestSupport.hpp"

#include "GpsEphemerisCsv.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/GPSWeekSecond.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The reader sees this as the first line of a file, which it drops as data and uses to pick the
// layout. It names 31 columns and holds no "health", so the files built from it are read as AGNSS.
// The string brings its own line end, while agnssRow does not.
const char* const kAgnssHeader =
    "satId,toc,af2,af1,af0,tgd,ura_Index,fit_flag,toe,w,deltaN,mo,omegaAdot,E,idot,apowerHalf,io,omegaA0,crs,cis,"
    "cus,crc,cic,cuc,ca_or_P_on_l2,l2_P_Dataflag,sf1_1Reserved1,sF1_Rsvd2,sF1Rsvd2,sF1_Rsvd4Tgd,aodo\n";

// A complete AGNSS row for satellite `prn` with toe 511200 (the fields are plausible, not real).
std::string agnssRow(int prn, const std::string& toe = "511200")
{
    // The values follow the order of kAgnssHeader: toe is column 9, mo column 12 and apowerHalf
    // column 16. The tests below address cells by these positions, so a value added or dropped
    // here shifts their meaning. The row has no line end; callers that write a file append one.
    return std::to_string(prn) + ",511200,0,1e-12,-3e-4,-1e-8,2,0," + toe +
           ",0.12,1.6e-9,0.74,-2.6e-9,0.004,9.8e-11,5153.7,0.3,0.91,45.1,5.6e-9,8.6e-6,207.7,-7.3e-8,2.4e-6,1,0,"
           "0,0,0,0,0";
}

// Splits on commas with getline, which yields no cell after a trailing comma: "a,b," gives two
// cells, not three. The rows of agnssRow end in a value, so they survive tokens and join
// unchanged.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ','))
        out.push_back(cell);
    return out;
}

// Reverses tokens for rows that do not end in a comma. An empty cell is kept as two adjacent
// commas, which is how the empty-column case below gets its text.
std::string join(const std::vector<std::string>& cells)
{
    std::string out;
    // The comma goes before every cell but the first, so the result has no trailing comma that the
    // reader could take for one more column.
    for (std::size_t i = 0; i < cells.size(); ++i)
        out += (i ? "," : "") + cells[i];
    return out;
}

// agnssRow with column `column` (counted from 1) replaced.
std::string agnssRowWith(std::size_t column, const std::string& value)
{
    // The base row is for satellite 7, which is why the expected error texts below name satellite
    // 7.
    std::vector<std::string> cells = tokens(agnssRow(7));
    // at() throws for column 0 or a column above 31, so a wrong number in a test table cannot pass
    // unnoticed. The value may hold commas itself: "0,99,100" in column 31 makes a row of 33
    // columns.
    cells.at(column - 1) = value;
    return join(cells);
}

// The week given to the row parser, since the rows carry seconds of week but no week number.
const GPSFullWeek kWeek1816(1816);

}  // namespace

// --- Facade: the four-row AGNSS fixture makes the handler ready ---

TEST(GpsCsvFacade, FourRowAgnssFileMakesTheHandlerInitialised)
{
    // The streams are declared outside the inner block because their text is examined after the
    // handler is gone.
    std::ostringstream normal, debug;
    {
        QVZURODirizoz::QVZURODirizoz facade(&normal, &debug);
        facade.initializeGPS_epoch(dataFile("gps_agnss_qv_nav.csv"), epoch2014(), "", "", "");
        facade.initializeCommon("");
        EXPECT_TRUE(facade.isInitialized(true));
        // In a SatID the id -1 stands for any satellite of the system, so this counts the whole
        // GPS content of the store.
        EXPECT_EQ(facade.getGpsEphemeris().size(gpstk::SatID(-1, gpstk::SatID::systemGPS)), 4u);
    }
    // The logger is one shared instance that outlives these local streams, so they are released
    // from it before they go out of scope.
    CLogger::getInstance()->releaseStream(&normal);
    CLogger::getInstance()->releaseStream(&debug);
    EXPECT_THAT(normal.str(), HasSubstr("\nQVZURODirizoz::initialize(): Done. GPS Ephemeris Store now contains 4 "
                                        "elements\n"));
    EXPECT_THAT(debug.str(), HasSubstr("QVZURODirizoz::initialize(): Reading ephemeris file '" +
                                       dataFile("gps_agnss_qv_nav.csv") + "'\n"));
    // The health message belongs to the AGPS layout, so its absence shows that the header was
    // taken as AGNSS.
    EXPECT_THAT(debug.str(), Not(HasSubstr("detected Health field")));
    EXPECT_THAT(normal.str(), HasSubstr("QVZURODirizoz::initialize(): No assistance data file specified.\n"));
}

// The dilution of precision of the four satellites: a file whose row gives a satellite a
// semi-major axis no orbit has is refused, so no geometry is answered from that satellite's
// position, which is not finite.
TEST(GpsCsvFacade, ARowWithASemiMajorAxisNoOrbitHasGivesNoDilutionOfPrecision)
{
    // The fixture is read as text so that one cell can be changed while the other rows stay byte
    // for byte the same.
    std::ifstream in(dataFile("gps_agnss_qv_nav.csv"));
    std::stringstream intact;
    intact << in.rdbuf();
    std::string damaged = intact.str();
    // The commas on both sides make the search match a whole cell, not part of a longer number.
    const std::string apowerHalf = ",5153.60963821,";  // satellite 29, the last row
    // A fatal check, because replace() with the position npos would throw out_of_range and hide
    // the real cause, a changed fixture.
    ASSERT_NE(damaged.find(apowerHalf), std::string::npos);
    damaged.replace(damaged.find(apowerHalf), apowerHalf.size(), ",1e200,");

    // A getter that answers replaces value and leaves refusal empty; one that throws leaves value
    // at -1 and fills refusal. The checks below tell the two outcomes apart by this.
    struct Dop {
        double value = -1.0;
        std::string refusal;
    };
    // Four satellites are the fewest that fix three coordinates and a clock offset, so losing one
    // leaves no geometry to compute.
    const std::vector<SatID> sats = {SatID(5), SatID(15), SatID(26), SatID(29)};
    const Position where(30.0, -50.0, 100.0);
    // The HDOP and PDOP of the handler that loaded `text`; `loaded` is what the load threw.
    const auto dops = [&](const std::string& text, std::string& loaded) {
        // The file has to exist until the load is over, so the object is held for the whole call.
        const TempFile file("dop_qv_nav.csv", text);
        std::ostringstream normal, debug;
        std::vector<Dop> answer;
        {
            QVZURODirizoz::QVZURODirizoz facade(&normal, &debug);
            // The text of the exception is captured instead of letting it leave the lambda, so the
            // handler can still be asked for its geometry after a failed load.
            loaded = thrownText([&] { facade.initializeGPS_epoch(file.path(), epoch2014(), "", "", ""); });
            facade.initializeCommon("");
            // The request time equals a toe of 511200 s in week 1816, so it lies within the
            // validity of the fixture's records.
            gpstk::CommonTime t = gpstk::GPSWeekSecond(1816, 511200.0).convertToCommonTime();
            // The order fixes the result: index 0 holds the HDOP and index 1 the PDOP.
            for (const auto& dop : {&QVZURODirizoz::QVZURODirizoz::getHDOP, &QVZURODirizoz::QVZURODirizoz::getPDOP}) {
                // The entry is added before the call, so a getter that throws still leaves one and
                // the vector always has two.
                answer.emplace_back();
                try {
                    answer.back().value = (facade.*dop)(sats, t, where);
                } catch (const gpstk::Exception& e) {
                    answer.back().refusal = e.getText(0);
                }
            }
        }
        CLogger::getInstance()->releaseStream(&normal);
        CLogger::getInstance()->releaseStream(&debug);
        return answer;
    };
    std::string loaded;
    const std::vector<Dop> sound = dops(intact.str(), loaded);
    EXPECT_EQ(loaded, "<nothing thrown>");
    // Fatal, because the next lines index the vector.
    ASSERT_EQ(sound.size(), 2u);
    // The two numbers fit together: the PDOP squared is the HDOP squared plus the vertical part
    // squared, here 22.19 = 6.28 + 15.92, a vertical part of about 3.99.
    EXPECT_NEAR(sound[0].value, 2.505, 1e-3) << sound[0].refusal;
    EXPECT_NEAR(sound[1].value, 4.711, 1e-3) << sound[1].refusal;

    // The square of 1e200 overflows a double to infinity, so the last row is refused. The requests
    // then fail on satellite 29, the one whose record was never stored.
    const std::vector<Dop> spoiled = dops(damaged, loaded);
    EXPECT_EQ(loaded,
              "QVZURODirizoz::initialize: GPS ephemeris of satellite 29: apowerHalf 1e+200 puts the semi-major axis "
              "outside 6378137 to 1000000000 m");
    ASSERT_EQ(spoiled.size(), 2u);
    for (const Dop& d : spoiled) {
        // Still the initial value, so no number at all came back, not even an infinite or NaN one.
        EXPECT_EQ(d.value, -1.0);
        EXPECT_EQ(d.refusal, "No ephemeris for satellite GPS 29");
    }
}

// --- Layouts ---

TEST(GpsCsvLayout, HealthAnywhereInAnyCaseSelectsAgps)
{
    // The rule is a search for the unbroken word "health" that ignores case, wherever it stands:
    // "unHealThy" matches, while "heal th" and "hea-lth" do not. An empty header falls back to
    // AGNSS.
    const std::vector<std::pair<std::string, GpsCsvLayout>> cases = {
        {"satId,satStatus,ca_or_P_on_l2,ura_Index,svHealth,iODC", GpsCsvLayout::AGPS},
        {"SATID,SATSTATUS,CA_OR_P_ON_L2,URA_INDEX,SVHEALTH,IODC", GpsCsvLayout::AGPS},
        {"prn,unHealThy", GpsCsvLayout::AGPS},
        {kAgnssHeader, GpsCsvLayout::AGNSS},
        {"heal th,hea-lth", GpsCsvLayout::AGNSS},
        {"", GpsCsvLayout::AGNSS},
    };
    for (const auto& [header, layout] : cases)
        EXPECT_EQ(gpsCsvLayoutOf(header), layout) << header;
}

// Loads GPS files into numbered workers and looks at two stores of each: the combined one
// (gpsCount) and the worker's own GPS store (ownCount). A test that compares two files gives each
// its own worker so that their records do not mix.
class GpsCsvLoad : public WorkerTest {
protected:
    void load(const std::string& file, const gpstk::CommonTime& epoch = epoch2014())
    {
        Access::loadGPS(worker(), file, epoch);
    }
    unsigned gpsCount(std::size_t w = 0) { return combined(w).size(gpstk::SatID::systemGPS); }
    unsigned ownCount(std::size_t w = 0)
    {
        return Access::gpsStore(worker(w)).size(gpstk::SatID(-1, gpstk::SatID::systemGPS));
    }
    // Expects exactly one record for the satellite. With none, at(0) throws after the failed
    // expectation; a record of another type makes the cast throw. The reference is to the stored
    // object, not to the local list, so it is valid only while the store keeps that record.
    const gpstk::GPSEphemeris& ownEphemeris(int prn, std::size_t w = 0)
    {
        const auto all = Access::gpsStore(worker(w)).getEphemerides(gpstk::SatID(prn, gpstk::SatID::systemGPS));
        EXPECT_EQ(all.size(), 1u);
        return dynamic_cast<const gpstk::GPSEphemeris&>(*all.at(0));
    }
};

TEST_F(GpsCsvLoad, BothLayoutsCarryTheSameEphemeris)
{
    // The AGNSS file goes to worker 0 and the AGPS file to worker 1; a single store would merge
    // the equal records and leave nothing to compare.
    load(dataFile("gps_agnss_qv_nav.csv"));
    Access::loadGPS(worker(1), dataFile("gps_agps_qv_nav.csv"), epoch2014());
    EXPECT_THAT(m_debug.str(),
                HasSubstr("QVZURODirizoz::initialize(): detected Health field, assuming AGPS format, no AGNSS\n"));
    // Fatal, because ownEphemeris below needs one record per satellite in both stores.
    ASSERT_EQ(ownCount(0), 4u);
    ASSERT_EQ(ownCount(1), 4u);
    for (int prn : {5, 15, 26, 29}) {
        SCOPED_TRACE(prn);
        const gpstk::GPSEphemeris& a = ownEphemeris(prn, 0);
        const gpstk::GPSEphemeris& b = ownEphemeris(prn, 1);
        EXPECT_EQ(a.ctToe, b.ctToe);
        EXPECT_EQ(a.ctToc, b.ctToc);
        // The comparison is exact, with no tolerance: a column taken from the wrong place or
        // scaled differently in one layout would show here.
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{a.af0, b.af0},
                                                                         {a.af1, b.af1},
                                                                         {a.af2, b.af2},
                                                                         {a.M0, b.M0},
                                                                         {a.dn, b.dn},
                                                                         {a.ecc, b.ecc},
                                                                         {a.A, b.A},
                                                                         {a.OMEGA0, b.OMEGA0},
                                                                         {a.i0, b.i0},
                                                                         {a.w, b.w},
                                                                         {a.OMEGAdot, b.OMEGAdot},
                                                                         {a.idot, b.idot},
                                                                         {a.Cuc, b.Cuc},
                                                                         {a.Cus, b.Cus},
                                                                         {a.Cic, b.Cic},
                                                                         {a.Cis, b.Cis},
                                                                         {a.Crc, b.Crc},
                                                                         {a.Crs, b.Crs},
                                                                         {a.Tgd, b.Tgd}})
            EXPECT_EQ(x, y);
        EXPECT_EQ(a.codeflags, b.codeflags);
        // The AGNSS layout has no health, IODC or IODE; the AGPS fixture carries IODC and
        // the reserved words 1 to 4.
        EXPECT_EQ(a.health, 0);
        EXPECT_EQ(a.IODC, 0);
        EXPECT_EQ(a.IODE, 0);
        // IODE is the low eight bits of IODC, so the two are equal as long as IODC is below 256,
        // which holds for the fixture.
        EXPECT_EQ(b.IODC, b.IODE);
        EXPECT_NE(b.IODC, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b.get3GPP(i), static_cast<std::uint32_t>(i + 1));
    }
}

// --- Fields of one row ---

TEST(GpsCsvRow, FieldsAreTakenAsTheFormatDefinesThem)
{
    // One altered cell of the base row and the check of what it becomes. The column is counted
    // from 1, as in agnssRowWith.
    struct Case {
        const char* what;
        std::size_t column;
        const char* value;
        std::function<void(const gpstk::GPSEphemeris&)> check;
    };
    // The value of pi that the GPS interface specification prescribes, not the full double. The
    // exact comparison of M0 below would fail with the more precise constant.
    constexpr double pi = 3.1415926535898;
    // The HOW time is toe minus 7200, cut toward zero and held at the 32-bit limit: 0 gives -7200,
    // 7200.9 leaves 0.9 and so 0, and 3e9 leaves 2999992800, which becomes 2147483647. apowerHalf
    // is squared, so 5000 gives 25000000 m. A malformed column 31 passes because a failed read is
    // noticed at the next column, and none follows.
    const std::vector<Case> cases = {
        {"group delay keeps its fraction", 6, "-1.2e-08", [](const auto& e) { EXPECT_DOUBLE_EQ(e.Tgd, -1.2e-08); }},
        {"group delay zero", 6, "0", [](const auto& e) { EXPECT_EQ(e.Tgd, 0.0); }},
        {"toc fraction skipped", 2, "345600.5",
         [](const auto& e) { EXPECT_EQ(gpstk::GPSWeekSecond(e.ctToc).getSOW(), 345600.0); }},
        {"toe 0 gives HOW -7200", 9, "0", [](const auto& e) { EXPECT_EQ(e.HOWtime, -7200); }},
        {"HOW truncates toward zero", 9, "7200.9", [](const auto& e) { EXPECT_EQ(e.HOWtime, 0); }},
        {"HOW of a huge toe is held in 32 bits", 9, "3e9", [](const auto& e) { EXPECT_EQ(e.HOWtime, 2147483647L); }},
        {"fit flag 1 keeps 4 hours", 8, "1",
         [](const auto& e) {
             // The flag is stored as given but does not lengthen the fit interval.
             EXPECT_EQ(e.fitint, 1);
             EXPECT_EQ(e.fitDuration, 4);
         }},
        {"semicircles become radians", 12, "0.5", [&](const auto& e) { EXPECT_EQ(e.M0, 0.5 * pi); }},
        {"square root of A", 16, "5000", [](const auto& e) { EXPECT_EQ(e.A, 25.0e6); }},
        {"URA index", 7, "9", [](const auto& e) { EXPECT_EQ(e.accuracyFlag, 9); }},
        {"last column malformed gives 0", 31, "x", [](const auto& e) { EXPECT_EQ(e.satID.id, 7); }},
        {"columns beyond the layout are ignored", 31, "0,99,100", [](const auto& e) { EXPECT_EQ(e.satID.id, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The other columns keep their valid values, so a failure points to the one cell that was
        // changed.
        c.check(gpsEphemerisFromCsvRow(agnssRowWith(c.column, c.value), GpsCsvLayout::AGNSS, kWeek1816));
    }

    // Toe and toc lie in the epoch's week, even a toe of 0 meant for the following week.
    const gpstk::GPSEphemeris e = gpsEphemerisFromCsvRow(agnssRowWith(9, "0"), GpsCsvLayout::AGNSS, GPSFullWeek(2200));
    EXPECT_EQ(gpstk::GPSWeekSecond(e.ctToe).getWeek(), 2200);
    EXPECT_EQ(gpstk::GPSWeekSecond(e.ctToe).getSOW(), 0.0);
    // The transmit time is not taken from the HOW time, which would be -7200 for this row, but set
    // to toe.
    EXPECT_EQ(e.transmitTime, e.ctToe);
}

// IODC keeps 16 bits and IODE the lowest 8: 70000 - 65536 = 4464, and 4464 - 17 * 256 = 112. For
// 1023 the IODC stays whole and the IODE is 255.
TEST(GpsCsvRow, IodcAndIodeKeepTheirLowBits)
{
    // AGPS columns: satId, satStatus, ca_or_P_on_l2, ura_Index, svHealth, iODC, ...
    const auto agps = [](const std::string& health, const std::string& iodc) {
        // Gives an AGPS row of 34 columns for satellite 3, with health in column 5 and IODC in
        // column 6.
        return "3,0,1,0," + health + "," + iodc +
               ",0,0,0,0,0,-1e-8,511200,0,1e-12,-3e-4,45.1,1.6e-9,0.74,2.4e-6,0.004,8.6e-6,5153.7,511200,0,0,"
               "-7.3e-8,0.91,5.6e-9,0.3,207.7,0.12,-2.6e-9,9.8e-11";
    };
    const struct {
        const char* iodc;
        short IODC, IODE;
    } cases[] = {{"1023", 1023, 255}, {"70000", 4464, 112}, {"0", 0, 0}};
    for (const auto& c : cases) {
        const gpstk::GPSEphemeris e = gpsEphemerisFromCsvRow(agps("0", c.iodc), GpsCsvLayout::AGPS, kWeek1816);
        EXPECT_EQ(e.IODC, c.IODC) << c.iodc;
        EXPECT_EQ(e.IODE, c.IODE) << c.iodc;
    }
    EXPECT_EQ(gpsEphemerisFromCsvRow(agps("63", "1"), GpsCsvLayout::AGPS, kWeek1816).health, 63);
}

// --- The column-error rule ---

TEST(GpsCsvRow, AnErrorNamesTheColumnAfterTheOneThatFailed)
{
    const std::string prefix =
        "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read ";
    // A read that fails or meets the end of the line is noticed when the next column is due, so
    // that next column is named. "1,2,3" ends while af2 is read and reports af1. With a trailing
    // comma af1 itself is empty, so the report moves on to af0. 4294967296 is 2 to the power 32,
    // one more than 32 bits can hold.
    const struct {
        const char* what;
        std::string line;
        GpsCsvLayout layout;
        const char* column;
    } cases[] = {
        {"three values", "1,2,3", GpsCsvLayout::AGNSS, "af1"},
        {"three values and a comma", "1,2,3,", GpsCsvLayout::AGNSS, "af0"},
        {"bad second value", agnssRowWith(2, "x"), GpsCsvLayout::AGNSS, "af2"},
        {"empty column", agnssRowWith(10, ""), GpsCsvLayout::AGNSS, "deltaN"},
        {"toc beyond 32 bits", agnssRowWith(2, "4294967296"), GpsCsvLayout::AGNSS, "af2"},
        {"AGPS status not a number", "1,x,0", GpsCsvLayout::AGPS, "ca_or_P_on_l2"},
        {"header-less row in AGPS order read as AGNSS", "1,0,1,0,0,x", GpsCsvLayout::AGNSS, "ura_Index"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownText([&] { gpsEphemerisFromCsvRow(c.line, c.layout, kWeek1816); }), prefix + c.column)
            << c.what;
}

TEST_F(GpsCsvLoad, ColumnErrorInRow57KeepsTheRowsBeforeAndReachesTheCaller)
{
    std::string text = kAgnssHeader;
    // The pair of satellite and toe must differ from row to row, or the stores would count fewer
    // than 55. Rows 2 to 31 give satellites 3 to 32 at toe 511200; rows 32 to 56 give satellites 1
    // to 25 at toe 504000.
    for (int row = 2; row <= 56; ++row)
        text += agnssRow(row % 32 + 1, std::to_string(511200 - 7200 * (row / 32))) + "\n";
    text += "1,2,3\n" + agnssRow(30) + "\n";
    const TempFile file("row57_qv_nav.csv", text);
    // Clears what was logged before, so the checks at the end see this load alone.
    m_normal.str("");
    EXPECT_EQ(thrownText([&] { load(file.path()); }),
              "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read af1");
    EXPECT_EQ(gpsCount(), 55u);
    EXPECT_EQ(ownCount(), 55u);
    // A read failure is not logged by the loader, and the final line is not written.
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("ERROR")));
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("Done.")));
}

// --- Orbit and clock values that no orbit has ---

TEST(GpsCsvRow, ClockAndOrbitValuesThatNoOrbitHasAreRefused)
{
    const std::string prefix = "QVZURODirizoz::initialize: GPS ephemeris of satellite 7: ";
    const std::string outside = " puts the semi-major axis outside 6378137 to 1000000000 m";
    const std::string notGood =
        "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read ";
    // The limits apply to the square of apowerHalf: 2525 gives 6375625 m, below 6378137, and 2526
    // gives 6380676 m, just above. 31700 gives 1004890000 m, over the upper limit, and 6493.4
    // about 42164 km, the geostationary orbit. An angle of 1e308 is a valid double, but times pi
    // it overflows. Text such as "inf", "nan" or "1e400" fails earlier, as a column error that
    // names the following column.
    const struct {
        const char* what;
        std::size_t column;
        const char* value;
        std::string expected;  // empty: the row is taken
    } cases[] = {
        {"apowerHalf whose square is inf", 16, "1e200", prefix + "apowerHalf 1e+200" + outside},
        {"apowerHalf 0", 16, "0", prefix + "apowerHalf 0" + outside},
        {"semi-major axis inside the Earth", 16, "2525", prefix + "apowerHalf 2525" + outside},
        {"semi-major axis beyond 1e9 m", 16, "31700", prefix + "apowerHalf 31700" + outside},
        {"semi-major axis just above the Earth's radius", 16, "2526", ""},
        {"GEO semi-major axis", 16, "6493.4", ""},
        {"mean anomaly whose radians are inf", 12, "1e308", prefix + "mo 1e+308 gives a value that is not finite"},
        {"right ascension whose radians are -inf", 18, "-1e308",
         prefix + "omegaA0 -1e+308 gives a value that is not finite"},
        {"af0 inf is no number to the column rule", 5, "inf", notGood + "tgd"},
        {"apowerHalf nan is no number to the column rule", 16, "nan", notGood + "io"},
        {"apowerHalf beyond a double is no number to the column rule", 16, "1e400", notGood + "io"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = agnssRowWith(c.column, c.value);
        // An empty expectation means that the row has to be accepted, so the values next to the
        // limits are tested from both sides.
        if (c.expected.empty())
            EXPECT_NO_THROW(gpsEphemerisFromCsvRow(line, GpsCsvLayout::AGNSS, kWeek1816));
        else
            EXPECT_EQ(thrownText([&] { gpsEphemerisFromCsvRow(line, GpsCsvLayout::AGNSS, kWeek1816); }), c.expected);
    }
    // The AGPS layout carries apowerHalf in column 23.
    const std::string agps =
        "3,0,1,0,0,1,0,0,0,0,0,-1e-8,511200,0,1e-12,-3e-4,45.1,1.6e-9,0.74,2.4e-6,0.004,8.6e-6,1e200,511200,0,0,"
        "-7.3e-8,0.91,5.6e-9,0.3,207.7,0.12,-2.6e-9,9.8e-11";
    // Both layouts share the range check; the message differs from the AGNSS one in the satellite
    // number alone.
    EXPECT_EQ(thrownText([&] { gpsEphemerisFromCsvRow(agps, GpsCsvLayout::AGPS, kWeek1816); }),
              "QVZURODirizoz::initialize: GPS ephemeris of satellite 3: apowerHalf 1e+200" + outside);
}

TEST_F(GpsCsvLoad, ARowWithASemiMajorAxisNoOrbitHasKeepsTheRowsBeforeAndReachesTheCaller)
{
    // The refused row stands between two good ones: satellite 3 is stored before it, and satellite
    // 9 is never reached.
    const TempFile file("apowerhalf_qv_nav.csv", std::string(kAgnssHeader) + agnssRow(3) + "\n" +
                                                     agnssRowWith(16, "1e200") + "\n" + agnssRow(9) + "\n");
    m_normal.str("");
    EXPECT_EQ(thrownText([&] { load(file.path()); }),
              "QVZURODirizoz::initialize: GPS ephemeris of satellite 7: apowerHalf 1e+200 puts the semi-major axis "
              "outside 6378137 to 1000000000 m");
    // One record, that of satellite 3, so the exception ended the line loop instead of skipping
    // the row.
    EXPECT_EQ(gpsCount(), 1u);
    EXPECT_EQ(ownCount(), 1u);
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("Done.")));
}

// --- The line loop ---

// A line of 16384 characters or more refuses the whole file (OverlongLineTest.cpp).
TEST_F(GpsCsvLoad, LinesWithoutCommasLongLinesAndTheHeader)
{
    // The first line is consumed as the header whatever it holds, so two data rows alone give one
    // entry. After it, a line without a comma is passed over, and neither a CR before the line end
    // nor a missing final line end costs a row.
    const struct {
        const char* what;
        std::string text;
        unsigned entries;
    } cases[] = {
        {"header only", kAgnssHeader, 0},
        {"empty file", "", 0},
        {"the first line is never data", agnssRow(3) + "\n" + agnssRow(4) + "\n", 1},
        {"comment and blank lines are skipped",
         kAgnssHeader + std::string(25, '\n') + "# no comma here\n" + agnssRow(9) + "\n", 1},
        {"CR LF line ends", std::string("h\r\n") + agnssRow(10) + "\r\n" + agnssRow(11) + "\r\n", 2},
        {"last line without a line end", std::string("h\n") + agnssRow(12), 1},
        {"a line of 16383 characters is read",
         std::string("h\n") +
             [] {
                 // Blanks fill the row up to 16383 characters, the longest length accepted. They
                 // follow the last column, so they do not disturb any value.
                 std::string row = agnssRow(16);
                 return row + std::string(16383 - row.size(), ' ');
             }() +
             "\n",
         1},
    };
    // Also the worker index. It is raised before each load, so the cases use workers 1 to 7 and
    // their counts do not add up in one store.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFile file("loop" + std::to_string(n) + ".csv", c.text);
        // Without this the "Done" line of an earlier case with the same count could satisfy the
        // check below.
        m_normal.str("");
        Access::loadGPS(worker(static_cast<std::size_t>(++n)), file.path(), epoch2014());
        EXPECT_EQ(ownCount(static_cast<std::size_t>(n)), c.entries);
        // The closing line is written even when nothing was stored, as for the empty file.
        EXPECT_THAT(m_normal.str(), HasSubstr("QVZURODirizoz::initialize(): Done. GPS Ephemeris Store now contains " +
                                              std::to_string(c.entries) + " elements\n"));
    }
}

TEST_F(GpsCsvLoad, ReaderIsChosenByTheWholeName)
{
    // Upper-case CSV is not the CSV format: read as RINEX, which fails on this text.
    const TempFile upper("table.CSV", std::string(kAgnssHeader) + agnssRow(3) + "\n");
    // The name fails the case-sensitive test for CSV, so the toolkit's RINEX reader gets the text
    // and throws its own exception, which is logged and passed on.
    EXPECT_THAT(toolkitErrorText([&] { load(upper.path()); }), Not(HasSubstr("<nothing thrown>")));
    EXPECT_THAT(m_normal.str(),
                HasSubstr("ERROR: QVZURODirizoz::initialize: Failed to load ephemeris file 'table.CSV': Caught "
                          "gpstk::Exception. Details: "));

    // A RINEX file in a folder whose name holds "csv" is read as CSV: its lines carry no
    // commas, so nothing is added and nothing fails.
    std::ifstream rinex(dataFile("gps_76193040.14n"));
    std::stringstream body;
    body << rinex.rdbuf();
    // The file name itself has no "csv"; the folder alone decides, because the whole path is
    // searched.
    const TempFile inCsvFolder("from_csv_export/brdc.14n", body.str());
    m_normal.str("");
    load(inCsvFolder.path());
    EXPECT_EQ(gpsCount(), 0u);
    EXPECT_THAT(m_normal.str(), HasSubstr("Done. GPS Ephemeris Store now contains 0 elements"));
}

TEST_F(GpsCsvLoad, MissingFileIsRefusedWithItsName)
{
    // The ending is .txt, so it is the "qv_nav" in the name that selects the CSV reader here.
    const std::string text = "QVZURODirizoz::initialize(): Cannot open Ephemeris CSV file: 'absent_qv_nav.txt'";
    EXPECT_EQ(thrownText([&] { load("absent_qv_nav.txt"); }), text);
    // A file that cannot be opened is both logged and thrown, unlike a column error, which is
    // thrown without an ERROR line.
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("Caught gpstk::Exception")));
}

TEST_F(GpsCsvLoad, SameCsvFileTwiceAddsNothingTwice)
{
    // The second load meets records with the same satellite and toe as the first. Both stores stay
    // at four, and the repeat is not reported in the log.
    load(dataFile("gps_agnss_qv_nav.csv"));
    load(dataFile("gps_agnss_qv_nav.csv"));
    EXPECT_EQ(gpsCount(), 4u);
    EXPECT_EQ(ownCount(), 4u);
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("Duplicate")));
}

// --- Orbits: the CSV rows were written from the first four records of the RINEX file ---

TEST_F(GpsCsvLoad, OrbitsAndClocksMatchTheSameRecordsReadFromRinex)
{
    load(dataFile("gps_agnss_qv_nav.csv"));
    Access::loadGPS(worker(1), dataFile("gps_76193040.14n"), epoch2014());
    for (int prn : {5, 15, 26, 29}) {
        SCOPED_TRACE(prn);
        const gpstk::SatID sat(prn, gpstk::SatID::systemGPS);
        // Each request lies 900 s after a base time that depends on the satellite: 512100 s for 5
        // and 26, 512084 s for 15 and 29. Away from the base time the rate terms of the orbit and
        // clock count too, so an error in them would show.
        const gpstk::CommonTime t =
            gpstk::GPSWeekSecond(1816, (prn == 5 || prn == 26 ? 511200.0 : 511184.0) + 900.0).convertToCommonTime();
        const gpstk::Xvt fromCsv = combined(0).getXvt(sat, t);
        const gpstk::Xvt fromRinex = combined(1).getXvt(sat, t);
        for (int i = 0; i < 3; ++i) {
            // One millimetre in position and one micrometre per second in velocity, enough for
            // rounding in the decimal text but not for a wrong field.
            EXPECT_NEAR(fromCsv.x[i], fromRinex.x[i], 1e-3);
            EXPECT_NEAR(fromCsv.v[i], fromRinex.v[i], 1e-6);
        }
        EXPECT_NEAR(fromCsv.clkbias, fromRinex.clkbias, 1e-15);
        // Keeps the comparison from passing on two empty results: a GPS satellite is some 26000 km
        // from the Earth's centre.
        EXPECT_GT(fromCsv.x.mag(), 2.0e7);

        const auto& rinexEph =
            dynamic_cast<const gpstk::GPSEphemeris&>(*combined(1).getOrbitEphStore().findEphemeris(sat, t));
        // The group delay does not enter the position, so it is compared on its own, and exactly.
        EXPECT_EQ(ownEphemeris(prn).Tgd, rinexEph.Tgd);
        // Shows that the fixture tests something: a delay cut to a whole number would be 0, not
        // negative.
        EXPECT_LT(rinexEph.Tgd, 0.0);
    }
}
