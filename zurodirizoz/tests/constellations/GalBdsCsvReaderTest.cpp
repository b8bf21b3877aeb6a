// The Galileo and BeiDou ephemeris CSV files: fields of a row, issue of data and HOW time,
// group delays, weeks, the column-error rule, and both stores.

#include "ReaderTestSupport.hpp"

#include "BdsEphemerisCsv.hpp"
#include "GalEphemerisCsv.hpp"

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;

namespace {

const std::string kFailure =
    "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read ";

// satId,bgdb,svHealth,IODnav,l2_P_Dataflag,bgda,toc,af2,af1,af0,crs,deltaN,mo,cuc,E,cus,apowerHalf,wn,toe,
// fit_flag,cic,omegaA0,cis,io,crc,w,omegaAdot,idot
const std::vector<std::string> kGalRow = {"11",      "-2.1e-09", "0",        "93",    "0",       "-1.9e-09", "3000",
                                          "0",       "-1.1e-12", "-5.2e-04", "-30.5", "9.3e-10", "0.41",     "-1.4e-06",
                                          "3.1e-04", "7.9e-06",  "5440.6",   "2253",  "3000",    "0",        "1.3e-08",
                                          "-0.62",   "-2.2e-08", "0.31",     "199.1", "-0.02",   "-1.7e-09", "1.2e-11"};

// satId,svHealth,IODnav,toc,af2,af1,af0,tgd13,uraindex,toe,w,deltaN,mo,omegaAdot,E,idot,apowerHalf,io,omegaA0,
// crs,cis,cus,crc,cic,cuc
const std::vector<std::string> kBdsRow = {"6",        "0",       "1",        "3600",   "0",       "2.2e-11", "1.1e-04",
                                          "-6.2e-09", "2.0",     "3600",     "-0.6",   "5.3e-10", "0.19",    "-6.9e-10",
                                          "0.0038",   "2.1e-11", "6493.4",   "0.3",    "-0.13",   "45.7",    "9.1e-09",
                                          "1.2e-05",  "-210.3",  "-1.4e-08", "3.8e-06"};

std::string row(std::vector<std::string> cells, std::size_t column = 0, const std::string& value = "")
{
    if (column)
        cells.at(column - 1) = value;
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i)
        out += (i ? "," : "") + cells[i];
    return out;
}

const GPSFullWeek kWeek2253(2253);

gpstk::CommonTime gpsEpoch(unsigned week, double sow)
{
    return gpstk::GPSWeekSecond(week, sow, gpstk::TimeSystem::GPS).convertToCommonTime();
}

}  // namespace

TEST(BdsCsvRow, IssueOfDataHowTimeAccuracyAndGroupDelay)
{
    const gpstk::BDSEphemeris e = bdsEphemerisFromCsvRow(row(kBdsRow, 3, "257"), GPSFullWeek(800));
    EXPECT_EQ(e.IODC, 257);
    EXPECT_EQ(e.IODE, 1);
    const std::vector<std::pair<std::string, long>> hows = {{"3599.7", 3599}, {"0", 0}, {"604799.9", 604799}};
    for (const auto& [toe, how] : hows)
        EXPECT_EQ(bdsEphemerisFromCsvRow(row(kBdsRow, 10, toe), GPSFullWeek(800)).HOWtime, how) << toe;

    EXPECT_DOUBLE_EQ(bdsEphemerisFromCsvRow(row(kBdsRow, 9, "2.5"), GPSFullWeek(800)).accuracy, 2.5);
    EXPECT_DOUBLE_EQ(e.Tgd13, -6.2e-09) << "the group delay keeps its fraction, in seconds";
    EXPECT_EQ(e.satID, gpstk::SatID(6, gpstk::SatID::systemBeiDou));
    EXPECT_EQ(e.fitDuration, 4);
    EXPECT_DOUBLE_EQ(e.A, 6493.4 * 6493.4);
    EXPECT_DOUBLE_EQ(e.M0, 0.19 * 3.1415926535898);
    EXPECT_DOUBLE_EQ(e.Cuc, 3.8e-06);
    // Times lie in the epoch's BeiDou week, in BeiDou time.
    const gpstk::BDSWeekSecond toe(e.ctToe);
    EXPECT_EQ(toe.getWeek(), 800);
    EXPECT_DOUBLE_EQ(toe.getSOW(), 3600.0);
    EXPECT_EQ(gpstk::BDSWeekSecond(e.ctToc).getWeek(), 800);
    EXPECT_EQ(e.ctToe.getTimeSystem(), gpstk::TimeSystem::BDT);
    EXPECT_EQ(e.transmitTime, e.ctToe);
}

TEST(BdsCsvRow, ColumnErrorsNameTheNextColumn)
{
    EXPECT_EQ(thrownText([] { bdsEphemerisFromCsvRow(row(kBdsRow, 9, "bad"), GPSFullWeek(800)); }), kFailure + "toe");
    EXPECT_EQ(thrownText([] { bdsEphemerisFromCsvRow("6,0,1", GPSFullWeek(800)); }), kFailure + "toc");
    EXPECT_EQ(bdsEphemerisFromCsvRow(row(kBdsRow, 25, "x"), GPSFullWeek(800)).Cuc, 0.0);
}

TEST(GalBdsCsvRow, ClockAndOrbitValuesThatNoOrbitHasAreRefused)
{
    const std::string outside = " puts the semi-major axis outside 6378137 to 1000000000 m";
    const std::string gal = "QVZURODirizoz::initialize: Galileo ephemeris of satellite 11: ";
    const std::string bds = "QVZURODirizoz::initialize: BeiDou ephemeris of satellite 6: ";
    // Galileo apowerHalf is column 17, mo 13; BeiDou apowerHalf column 17, mo 13.
    const struct {
        const char* what;
        std::function<void()> read;
        std::string expected;
    } cases[] = {
        {"Galileo apowerHalf 1e200", [] { galEphemerisFromCsvRow(row(kGalRow, 17, "1e200"), kWeek2253); },
         gal + "apowerHalf 1e+200" + outside},
        {"Galileo apowerHalf 1000", [] { galEphemerisFromCsvRow(row(kGalRow, 17, "1000"), kWeek2253); },
         gal + "apowerHalf 1000" + outside},
        {"Galileo mo 1e308", [] { galEphemerisFromCsvRow(row(kGalRow, 13, "1e308"), kWeek2253); },
         gal + "mo 1e+308 gives a value that is not finite"},
        {"BeiDou apowerHalf 1e200", [] { bdsEphemerisFromCsvRow(row(kBdsRow, 17, "1e200"), GPSFullWeek(800)); },
         bds + "apowerHalf 1e+200" + outside},
        {"BeiDou apowerHalf 40000", [] { bdsEphemerisFromCsvRow(row(kBdsRow, 17, "40000"), GPSFullWeek(800)); },
         bds + "apowerHalf 40000" + outside},
        {"BeiDou idot -1e308", [] { bdsEphemerisFromCsvRow(row(kBdsRow, 16, "-1e308"), GPSFullWeek(800)); },
         bds + "idot -1e+308 gives a value that is not finite"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownText(c.read), c.expected) << c.what;
}

TEST(GalCsvRow, FieldsIssueOfDataHowTimeAndGroupDelays)
{
    const gpstk::GalEphemeris e = galEphemerisFromCsvRow(row(kGalRow, 4, "257"), kWeek2253);
    EXPECT_EQ(e.IODnav, 257);
    EXPECT_EQ(e.satID, gpstk::SatID(11, gpstk::SatID::systemGalileo));
    EXPECT_DOUBLE_EQ(e.Tgdb, -2.1e-09);
    EXPECT_DOUBLE_EQ(e.Tgda, -1.9e-09);
    EXPECT_EQ(galEphemerisFromCsvRow(row(kGalRow, 19, "3599.7"), kWeek2253).HOWtime, 3599);
    EXPECT_DOUBLE_EQ(e.af0, -5.2e-04);
    EXPECT_DOUBLE_EQ(e.idot, 1.2e-11 * 3.1415926535898);
    EXPECT_EQ(e.ctToe, gpstk::GPSWeekSecond(2253, 3000.0, gpstk::TimeSystem::GAL).convertToCommonTime());
    EXPECT_EQ(e.ctToe.getTimeSystem(), gpstk::TimeSystem::GAL);
    EXPECT_EQ(gpstk::GPSWeekSecond(galEphemerisFromCsvRow(row(kGalRow, 18, "1229"), kWeek2253).ctToe).getWeek(), 2253)
        << "the row's own week column does not move the times";
}

TEST(GalCsvRow, ColumnErrorsAndTheLastColumn)
{
    EXPECT_EQ(thrownText([] { galEphemerisFromCsvRow(row(kGalRow, 4, "x"), kWeek2253); }), kFailure + "l2_P_Dataflag");
    std::vector<std::string> shortRow(kGalRow.begin(), kGalRow.end() - 1);
    EXPECT_EQ(galEphemerisFromCsvRow(row(shortRow) + ",", kWeek2253).idot, 0.0);
    EXPECT_EQ(thrownText([&] { galEphemerisFromCsvRow(row(shortRow), kWeek2253); }), kFailure + "idot");
    EXPECT_EQ(galEphemerisFromCsvRow(row(kGalRow, 28, "none"), kWeek2253).idot, 0.0);
    // A group delay written as a whole number is read as one too.
    EXPECT_DOUBLE_EQ(galEphemerisFromCsvRow(row(kGalRow, 2, "2"), kWeek2253).Tgdb, 2.0);
}

class GalBdsCsvLoad : public WorkerTest {};

TEST_F(GalBdsCsvLoad, RowsGoToBothStoresAndTheCountIsLogged)
{
    const std::string galHeader = "satId,bgdb,svHealth,IODnav,...\n";
    TempFile gal("gal_qv_nav.csv", galHeader + row(kGalRow) + "\n" + row(kGalRow, 1, "12") + "\n\n");
    TempFile bds("bds_qv_nav.csv", "health header ignored\n" + row(kBdsRow) + "\n" + row(kBdsRow, 1, "7") + "\n" +
                                       row(kBdsRow, 1, "8") + "\n");
    Access::loadGAL(worker(), gal.path(), gpsEpoch(2253, 0));
    Access::loadBDS(worker(), bds.path(), gpsEpoch(2253, 0));
    EXPECT_EQ(combined().size(gpstk::SatID::systemGalileo), 2u);
    EXPECT_EQ(combined().size(gpstk::SatID::systemBeiDou), 3u);
    EXPECT_EQ(Access::galStore(worker()).size(gpstk::SatID(-1, gpstk::SatID::systemGalileo)), 2u);
    EXPECT_EQ(Access::bdsStore(worker()).size(gpstk::SatID(-1, gpstk::SatID::systemBeiDou)), 3u);
    EXPECT_THAT(m_normal.str(),
                HasSubstr("\nQVZURODirizoz::initialize(): Done. GAL Ephemeris Store now contains 2 elements\n"));
    EXPECT_THAT(m_normal.str(),
                HasSubstr("\nQVZURODirizoz::initialize(): Done. BDS Ephemeris Store now contains 3 elements\n"));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): Created ephemeris: \n"));

    // The stored BeiDou ephemeris answers in the epoch's BeiDou week.
    const gpstk::BDSWeekSecond bdsWeek(gpsEpoch(2253, 0));
    const auto& found = Access::bdsStore(worker()).findEphemeris(
        gpstk::SatID(6, gpstk::SatID::systemBeiDou),
        gpstk::BDSWeekSecond(bdsWeek.getWeek(), 3600.0, gpstk::TimeSystem::BDT).convertToCommonTime());
    EXPECT_EQ(found.IODC, 1);
}

TEST_F(GalBdsCsvLoad, BadRowEndsTheLoadKeepingTheRowsBefore)
{
    TempFile bds("bds_bad_qv_nav.csv", "header\n" + row(kBdsRow) + "\n" + row(kBdsRow, 9, "bad") + "\n");
    EXPECT_EQ(thrownText([&] { Access::loadBDS(worker(), bds.path(), gpsEpoch(2253, 0)); }), kFailure + "toe");
    EXPECT_EQ(combined().size(gpstk::SatID::systemBeiDou), 1u);
    const std::string text =
        thrownText([&] { Access::loadGAL(worker(), "missing_gal_qv_nav.csv", gpsEpoch(2253, 0)); });
    EXPECT_EQ(text, "QVZURODirizoz::initialize(): Cannot open Ephemeris CSV file: 'missing_gal_qv_nav.csv'");
}
