// The GLONASS almanac: AGL groups of three lines, the 13-column CSV form, the day number
// of the four-year interval, lookups by slot, and the worker's load with its failures.

#include "ReaderTestSupport.hpp"

#include <QVZURODirizoz/GloYumaData.hpp>

#include <gpstk/CivilTime.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;

namespace {

std::string constellationData(const std::string& name)
{
    return dataFile(name);
}

// The two satellites of glo_two_sats.agl, spread over three lines as given.
std::string aglGroup(int slot, int channel, const std::vector<int>& spread)
{
    const std::vector<std::string> values = {"31",
                                             "10",
                                             "2012",
                                             "10800",
                                             std::to_string(slot),
                                             std::to_string(channel),
                                             "0",
                                             "31",
                                             "10",
                                             "2012",
                                             "33173.25",
                                             "1.6e-07",
                                             "-9.3e-09",
                                             "-1.2e-04",
                                             "-0.75",
                                             "0.011",
                                             "0.35",
                                             "0.0012",
                                             "-2656.0",
                                             "0.0002"};
    std::string text;
    std::size_t next = 0;
    for (int count : spread) {
        for (int i = 0; i < count; ++i)
            text += "  " + values.at(next++);
        text += "\n";
    }
    return text;
}

bool sameRecord(const GloYumaDataElements& a, const GloYumaDataElements& b)
{
    return std::tie(a.dayOfReceivedAlmanac, a.monthOfReceivedAlmanac, a.yearOfReceivedAlmanac, a.timeOfDay, a.nA, a.HA,
                    a.sV_health, a.day, a.month, a.year, a.tlambdaA, a.timeCorrectionGlonassUtc,
                    a.timeCorrectionGpsGlonass, a.timeCorrectionGlonassSystemTime, a.LambdaA, a.DeltaIa, a.OmegaA,
                    a.EpsilonA, a.DeltaTA, a.DeltaTdotA, a.MnA, a.N_A) ==
           std::tie(b.dayOfReceivedAlmanac, b.monthOfReceivedAlmanac, b.yearOfReceivedAlmanac, b.timeOfDay, b.nA, b.HA,
                    b.sV_health, b.day, b.month, b.year, b.tlambdaA, b.timeCorrectionGlonassUtc,
                    b.timeCorrectionGpsGlonass, b.timeCorrectionGlonassSystemTime, b.LambdaA, b.DeltaIa, b.OmegaA,
                    b.EpsilonA, b.DeltaTA, b.DeltaTdotA, b.MnA, b.N_A);
}

const std::string kCsvHeader =
    "N_A,nA,HA,LambdaA,tlambdaA,DeltaIa,DeltaTA,DeltaTdotA,EpsilonA,OmegaA,tauA,sV_health,MnA\n";

std::string csvRow(int slot)
{
    return "305," + std::to_string(slot) + ",1,-0.75,33173.25,0.011,-2656.0,0.0002,0.0012,0.35,-1.2e-04,0,1\n";
}

// The row padded with blanks to `length` characters before its line end.
std::string csvPadded(std::string row, std::size_t length)
{
    row.pop_back();
    return row + std::string(length - row.size(), ' ') + "\n";
}

gpstk::CommonTime day(int year, int month, int dayOfMonth)
{
    return gpstk::CivilTime(year, month, dayOfMonth, 0, 0, 0.0, gpstk::TimeSystem::GLO).convertToCommonTime();
}

}  // namespace

TEST(GloAlmanacFile, AglFixtureGivesTwoRecordsWithTheCallersDayNumber)
{
    const GloYumaData almanac(constellationData("glo_two_sats.agl"), 2024, 3, 1);
    ASSERT_EQ(almanac.size(), 2u);
    const GloYumaDataElements first = almanac.GetGloYumaDataElementsAtPrn(1);
    EXPECT_EQ(first.dayOfReceivedAlmanac, 31);
    EXPECT_EQ(first.monthOfReceivedAlmanac, 10);
    EXPECT_EQ(first.yearOfReceivedAlmanac, 2012);
    EXPECT_EQ(first.timeOfDay, 10800);
    EXPECT_EQ(first.HA, 1);
    EXPECT_DOUBLE_EQ(first.tlambdaA, 33173.25);
    EXPECT_DOUBLE_EQ(first.timeCorrectionGlonassUtc, 1.6e-07);
    EXPECT_DOUBLE_EQ(first.timeCorrectionGpsGlonass, -9.3e-09);
    EXPECT_DOUBLE_EQ(first.timeCorrectionGlonassSystemTime, -1.2e-04);
    EXPECT_DOUBLE_EQ(first.LambdaA, -0.75);
    EXPECT_DOUBLE_EQ(first.DeltaTdotA, 0.0002);
    for (short slot : {1, 2}) {
        const GloYumaDataElements e = almanac.GetGloYumaDataElementsAtPrn(slot);
        EXPECT_EQ(e.N_A, 61) << slot;
        EXPECT_EQ(e.MnA, 1) << slot;
    }
    EXPECT_EQ(almanac.GetFreqSlotNumberAtPrn(2), 25);
}

TEST(GloAlmanacFile, DayNumberCountsFromTheLeapYear)
{
    const std::vector<std::tuple<int, int, int, int>> cases = {
        {2024, 1, 1, 1}, {2024, 3, 1, 61}, {2025, 1, 1, 367}, {2027, 12, 31, 1461}, {2012, 10, 31, 305}};
    for (const auto& [y, m, d, expected] : cases) {
        const GloYumaData almanac(constellationData("glo_two_sats.agl"), y, m, d);
        EXPECT_EQ(almanac.GetGloYumaDataElementsAtPrn(1).N_A, expected) << y << "-" << m << "-" << d;
    }
}

TEST(GloAlmanacFile, HowTheValuesSpreadOverTheThreeLinesDoesNotMatter)
{
    TempFile a("spread_4_10_6.agl", aglGroup(3, 5, {4, 10, 6}));
    TempFile b("spread_7_7_6.agl", aglGroup(3, 5, {7, 7, 6}));
    TempFile c("spread_20_0_0.agl", aglGroup(3, 5, {20, 0, 0}));
    const GloYumaData first(a.path(), 2012, 10, 31);
    const GloYumaData second(b.path(), 2012, 10, 31);
    const GloYumaData third(c.path(), 2012, 10, 31);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_TRUE(sameRecord(first.GetGloYumaDataElementsAtPrn(3), second.GetGloYumaDataElementsAtPrn(3)));
    EXPECT_TRUE(sameRecord(first.GetGloYumaDataElementsAtPrn(3), third.GetGloYumaDataElementsAtPrn(3)));
}

TEST(GloAlmanacFile, BlanksTabsAndShortLastGroups)
{
    // Any number of blanks separates values; a tab joins two values into one.
    TempFile blanks("blanks.agl", aglGroup(4, 6, {4, 10, 6}) + "\n\n");
    const GloYumaData almanac(blanks.path(), 2012, 10, 31);
    EXPECT_EQ(almanac.size(), 1u) << "a last group of two lines is dropped";

    std::string tabbed = aglGroup(4, 6, {4, 10, 6});
    tabbed.replace(tabbed.find("  4  6"), 6, "  4\t6");
    TempFile tab("tab.agl", tabbed);
    EXPECT_EQ(thrownText([&] { GloYumaData(tab.path(), 2012, 10, 31); }),
              "Format of Glonass Yuma file may be wrong. Expected 20 elements in 3 rows.");
}

TEST(GloAlmanacFile, Refusals)
{
    TempFile separated("separated.agl", aglGroup(1, 1, {4, 10, 6}) + "\n" + aglGroup(2, 2, {4, 10, 6}));
    std::string wide = aglGroup(1, 1, {4, 10, 6});
    wide.replace(wide.find("10800"), 5, "40000");
    TempFile wideTime("wide_time.agl", wide);
    TempFile shortCsv("short.csv", "header\n305,1,1,-0.75\n");
    // Three records, the second padded beyond the line buffer.
    TempFile longCsv("long.csv", kCsvHeader + csvRow(1) + csvPadded(csvRow(2), 16384) + csvRow(3));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Expected a Glonass Yuma data file input"},
        {separated.path(), "Format of Glonass Yuma file may be wrong. Expected 20 elements in 3 rows."},
        {wideTime.path(),
         "GloYumaData::PopulateGloYumaDataElements: Failed to read data file: Input stream not good when trying to "
         "read gloelements.nA"},
        {shortCsv.path(),
         "GloYumaData::PopulateGloYumaDataElements: Failed to read data file: Input stream not good when trying to "
         "read gloelements.tlambdaA"},
        {longCsv.path(), "QVZURODirizoz::initialize(): Refusing file 'long.csv': line 3 has 16384 or more characters"},
        {"no_such_almanac.agl", "no_such_almanac.agl cannot be converted to file stream."},
        {"no_such_almanac.csv", "no_such_almanac.csv cannot be converted to file stream."},
    };
    for (const auto& [path, text] : cases)
        EXPECT_EQ(thrownText([&] { GloYumaData(path, 2012, 10, 31); }), text) << path;
}

TEST(GloAlmanacFile, CsvFormCarriesThirteenColumns)
{
    const GloYumaData almanac(constellationData("glo_two_sats_csv.csv"), 2024, 3, 1);
    ASSERT_EQ(almanac.size(), 2u);
    const GloYumaDataElements e = almanac.GetGloYumaDataElementsAtPrn(2);
    EXPECT_EQ(e.N_A, 305) << "the CSV form carries its own day number";
    EXPECT_EQ(e.HA, 25);
    EXPECT_DOUBLE_EQ(e.LambdaA, 0.25);
    EXPECT_DOUBLE_EQ(e.tlambdaA, 12000.5);
    EXPECT_DOUBLE_EQ(e.DeltaIa, -0.004);
    EXPECT_DOUBLE_EQ(e.DeltaTA, -2655.5);
    EXPECT_DOUBLE_EQ(e.DeltaTdotA, -0.0001);
    EXPECT_DOUBLE_EQ(e.EpsilonA, 0.0009);
    EXPECT_DOUBLE_EQ(e.OmegaA, -0.61);
    EXPECT_DOUBLE_EQ(e.timeCorrectionGlonassSystemTime, 2.3e-05);
    EXPECT_EQ(e.sV_health, 0);
    EXPECT_EQ(e.MnA, 1);
}

TEST(GloAlmanacFile, CsvLinesOfUpTo16383CharactersAreRead)
{
    TempFile fits("fits.csv", kCsvHeader + csvRow(1) + csvPadded(csvRow(2), 16383) + csvRow(3));
    const GloYumaData almanac(fits.path(), 2024, 3, 1);
    EXPECT_EQ(almanac.size(), 3u);
    EXPECT_EQ(almanac.GetGloYumaDataElementsAtPrn(3).nA, 3);
}

TEST(GloAlmanacFile, LookupsFindTheFirstRecordOfASlot)
{
    TempFile twice("twice.agl", aglGroup(3, 30, {4, 10, 6}) + aglGroup(3, 5, {4, 10, 6}));
    const GloYumaData almanac(twice.path(), 2012, 10, 31);
    EXPECT_EQ(almanac.GetFreqSlotNumberAtPrn(3), 30);
    EXPECT_EQ(thrownText([&] { almanac.GetFreqSlotNumberAtPrn(9); }),
              "Cannot find PRN in the Glonass Yuma data. PRN : 9");
    EXPECT_EQ(thrownText([&] { almanac.GetGloYumaDataElementsAtPrn(9); }),
              "Cannot find PRN in the Glonass Yuma data. PRN : 9");
    EXPECT_EQ(GloYumaData().size(), 0u);
}

class GloAlmanacLoad : public WorkerTest {};

TEST_F(GloAlmanacLoad, LoadReturnsTheDateAndReplacesTheAlmanac)
{
    const gpstk::CommonTime date = day(2024, 3, 1);
    EXPECT_EQ(worker().setGloAlmanac(constellationData("glo_two_sats.agl"), date), date);
    EXPECT_TRUE(worker().isGloAlmanacAvailable());
    const GloYumaData copy = worker().getGloAlmanac();
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.GetGloYumaDataElementsAtPrn(1).N_A, 61);

    TempFile one("one.agl", aglGroup(7, 4, {4, 10, 6}));
    worker().setGloAlmanac(one.path(), date);
    EXPECT_EQ(worker().getGloAlmanac().size(), 1u);
    EXPECT_EQ(copy.size(), 2u) << "a copy handed out earlier is independent";
}

TEST_F(GloAlmanacLoad, EmptyNameWarnsAndKeepsTheAlmanac)
{
    worker().setGloAlmanac(constellationData("glo_two_sats.agl"), day(2024, 3, 1));
    const gpstk::CommonTime result = worker().setGloAlmanac("", day(2024, 3, 1));
    EXPECT_EQ(result.getTimeSystem(), gpstk::TimeSystem::Unknown);
    EXPECT_THAT(m_normal.str(),
                HasSubstr("WARN: QVZURODirizoz::initialize(): You didn't provide a valid AGL almanac file.\n"));
    EXPECT_EQ(worker().getGloAlmanac().size(), 2u);
}

TEST_F(GloAlmanacLoad, FailedLoadIsReportedAndKeepsAUsableAlmanac)
{
    worker().setGloAlmanac(constellationData("glo_two_sats.agl"), day(2024, 3, 1));
    TempFile separated("separated.agl", aglGroup(1, 1, {4, 10, 6}) + "\n" + aglGroup(2, 2, {4, 10, 6}));
    for (const std::string& path : {std::string("missing_almanac.agl"), separated.path()}) {
        SCOPED_TRACE(path);
        const std::string text = thrownText([&] { worker().setGloAlmanac(path, day(2024, 3, 1)); });
        EXPECT_THAT(text, HasSubstr("QVZURODirizoz::initialize(): Caught std::Exception while loading GLONASS Yuma "
                                    "almanac file '" +
                                    path + "'. Details: "));
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
        ASSERT_NE(Access::gloAlmanac(worker()), nullptr);
        EXPECT_TRUE(worker().isGloAlmanacAvailable()) << "the previous almanac stays";
        EXPECT_EQ(worker().getGloAlmanac().size(), 2u);
    }
    // And a later load still takes effect.
    TempFile one("one.agl", aglGroup(7, 4, {4, 10, 6}));
    worker().setGloAlmanac(one.path(), day(2024, 3, 1));
    EXPECT_EQ(worker().getGloAlmanac().size(), 1u);
}

TEST_F(GloAlmanacLoad, FreshWorkerHasNoAlmanacAvailable)
{
    EXPECT_FALSE(worker().isGloAlmanacAvailable());
    EXPECT_THAT(thrownText([&] { worker().getGloAlmanac(); }),
                HasSubstr("QVZURODirizoz::getGloAlmanac: QVZURODirizoz::initialize() has not yet been called"));
}
