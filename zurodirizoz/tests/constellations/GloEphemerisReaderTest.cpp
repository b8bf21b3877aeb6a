// The GLONASS ephemeris file: the CSV rows with their optional columns, times and
// frequency channels from the almanac, the column-error rule, and the RINEX path.

#include "ReaderTestSupport.hpp"

#include "GloEphemerisCsv.hpp"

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

const char* const kFullHeader =
    "satId,svHealth,iOD,tauN,gammaN,deltaTauN,eN,P1,P2,M,X,X_Dot,X_DotDot,Y,Y_Dot,Y_DotDot,Z,Z_Dot,Z_DotDot\n";
const char* const kPlainHeader =
    "satId,tauN,gammaN,deltaTauN,eN,P1,P2,M,X,X_Dot,X_DotDot,Y,Y_Dot,Y_DotDot,Z,Z_Dot,Z_DotDot\n";

// The state part of a row (from tauN on), with tauN as given.
std::string rowTail(const std::string& tauN = "2.4706e-05")
{
    return tauN + ",1.8e-12,0,1,0,0,1,-23809.82,0.22894,-3.7e-09,-8908.93,0.25361,9.3e-10,2209.43,3.55604,-1.86e-09";
}

std::string fullRow(int slot, int iod, const std::string& tauN = "2.4706e-05", int health = 0)
{
    return std::to_string(slot) + "," + std::to_string(health) + "," + std::to_string(iod) + "," + rowTail(tauN);
}

gpstk::CommonTime glo(int y, int mo, int d, int h, int mi, double s = 0.0)
{
    return gpstk::CivilTime(y, mo, d, h, mi, s, gpstk::TimeSystem::GLO).convertToCommonTime();
}

const char* const kAlmanac = "glo_two_sats.agl";

class GloEphemerisLoad : public WorkerTest {
protected:
    void withAlmanac() { worker().setGloAlmanac(dataFile(kAlmanac), glo(2023, 3, 14, 0, 0)); }
    void load(const std::string& file, const gpstk::CommonTime& reference = glo(2023, 3, 14, 12, 0))
    {
        Access::loadGLO(worker(), file, reference);
    }
    std::vector<const gpstk::GloEphemeris*> ephemerides(int slot)
    {
        return combined().getGLOEphemerisStore().getEphemerides(gpstk::SatID(slot, gpstk::SatID::systemGlonass));
    }
    const gpstk::GloEphemeris& only(int slot)
    {
        const auto all = ephemerides(slot);
        EXPECT_EQ(all.size(), 1u);
        return *all.at(0);
    }
};

}  // namespace

TEST(GloCsvColumns, HeaderWordsSwitchTheOptionalColumns)
{
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {kFullHeader, true, true},          {kPlainHeader, false, false},     {"SATID,SVHEALTH,IOD", true, true},
        {"satId,period,tauN", false, true}, {"satId,unhealthy", true, false}, {"", false, false},
    };
    for (const auto& [header, health, iod] : cases) {
        const GloCsvColumns c = gloCsvColumnsOf(header);
        EXPECT_EQ(c.health, health) << header;
        EXPECT_EQ(c.iod, iod) << header;
    }
    const std::vector<std::pair<short, short>> channels = {{25, -7}, {31, -1}, {6, 6}, {24, 24}, {0, 0}};
    for (const auto& [almanac, channel] : channels)
        EXPECT_EQ(signedGloChannel(almanac), channel) << almanac;
}

TEST_F(GloEphemerisLoad, IodGivesTheTimeThreeHoursBeforeMoscowTime)
{
    withAlmanac();
    // Slot 1 at iOD 180, slot 2 at iOD 0 (the previous day), a second slot-1 record at 1439.
    TempFile file("glo_iod_qv_nav.csv",
                  std::string(kFullHeader) + fullRow(1, 180) + "\n" + fullRow(2, 0) + "\n" + fullRow(1, 1439) + "\n");
    load(file.path());
    const auto slot1 = ephemerides(1);
    ASSERT_EQ(slot1.size(), 2u);
    EXPECT_EQ(slot1.at(0)->getEpochTime(), glo(2023, 3, 14, 0, 0));
    EXPECT_EQ(slot1.at(1)->getEpochTime(), glo(2023, 3, 14, 20, 59));
    EXPECT_EQ(only(2).getEpochTime(), glo(2023, 3, 13, 21, 0)) << "iOD 0 is 21:00 of the day before";
    EXPECT_EQ(only(2).getEpochTime().getTimeSystem(), gpstk::TimeSystem::GLO);
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): detected Health field\n"));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): detected IOD field\n"));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): Reading GLONASS ephemeris file '"));
    EXPECT_THAT(m_normal.str(),
                HasSubstr("\nQVZURODirizoz::initialize(): Done. GLONASS Ephemeris Store now contains 3 elements\n"));
}

TEST_F(GloEphemerisLoad, RecordFieldsFromTheRowAndTheAlmanac)
{
    withAlmanac();
    TempFile file("glo_fields_qv_nav.csv",
                  std::string(kFullHeader) + fullRow(1, 180, "1.5e-5", 1) + "\n" + fullRow(2, 180) + "\n");
    load(file.path());
    const gpstk::GloEphemeris& first = only(1);
    EXPECT_DOUBLE_EQ(first.getTauN(), -1.5e-5) << "tauN is stored negated as the clock bias";
    EXPECT_EQ(first.getHealth(), 0) << "a health of 1 in the file is not taken";
    EXPECT_EQ(first.getfreqNum(), 1);
    EXPECT_DOUBLE_EQ(first.getGammaN(), 1.8e-12);
    EXPECT_DOUBLE_EQ(first.getAgeOfInfo(), 1.0);
    EXPECT_DOUBLE_EQ(first.getPos()[0], -23809.82);
    EXPECT_DOUBLE_EQ(first.getVel()[2], 3.55604);
    EXPECT_DOUBLE_EQ(first.getAcc()[2], -1.86e-09);
    EXPECT_EQ(only(2).getfreqNum(), -7) << "almanac channel 25";
}

TEST_F(GloEphemerisLoad, WithoutIodTheReferenceHourGivesMinute15Or45)
{
    withAlmanac();
    TempFile file("glo_plain_qv_nav.csv", std::string(kPlainHeader) + "1," + rowTail() + "\n");
    load(file.path(), glo(2023, 3, 14, 10, 29, 59.0));
    EXPECT_EQ(only(1).getEpochTime(), glo(2023, 3, 14, 10, 15));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): Iod not present, using refdate "));
    Access::loadGLO(worker(), file.path(), glo(2023, 3, 14, 10, 30));
    ASSERT_EQ(ephemerides(1).size(), 2u);
    EXPECT_EQ(ephemerides(1).at(1)->getEpochTime(), glo(2023, 3, 14, 10, 45));
}

TEST_F(GloEphemerisLoad, LoadedBeforeTheAlmanacTheFirstRowFails)
{
    TempFile file("glo_early_qv_nav.csv", std::string(kFullHeader) + fullRow(1, 180) + "\n");
    EXPECT_EQ(thrownText([&] { load(file.path()); }), "Cannot find PRN in the Glonass Yuma data. PRN : 1");
    EXPECT_EQ(combined().size(gpstk::SatID::systemGlonass), 0u);
}

TEST_F(GloEphemerisLoad, ColumnErrorsNameTheNextColumn)
{
    withAlmanac();
    std::string tail = fullRow(1, 180);
    const std::string upToZDot = tail.substr(0, tail.rfind(','));           // ends after Z_Dot
    const std::string upToYDotDot = tail.substr(0, tail.find(",2209.43"));  // ends after Y_DotDot
    const std::string failure =
        "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when "
        "trying to read ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {upToZDot, failure + "Z_DotDot"},
        {upToYDotDot, failure + "Z"},
        {"1,0,abc," + rowTail(), failure + "tauN"},
        {"1,0,1440," + rowTail(),
         "QVZURODirizoz::initialize: GLONASS ephemeris of satellite 1: iOD 1440 is not a "
         "minute of the day"},
    };
    for (const auto& [row, text] : cases) {
        SCOPED_TRACE(row);
        TempFile file("glo_bad_qv_nav.csv", std::string(kFullHeader) + row + "\n");
        EXPECT_EQ(thrownText([&] { load(file.path()); }), text);
    }
    TempFile trailing("glo_trailing_qv_nav.csv", std::string(kFullHeader) + upToZDot + ",\n\nno comma here\n");
    load(trailing.path());
    EXPECT_EQ(only(1).getAcc()[2], 0.0) << "a missing last column reads as 0";
}

TEST_F(GloEphemerisLoad, CsvFileThatCannotBeOpened)
{
    const std::string text = thrownText([&] { load("missing_glo_qv_nav.csv"); });
    EXPECT_EQ(text, "QVZURODirizoz::initialize(): Cannot open GLONASS Ephemeris CSV file: 'missing_glo_qv_nav.csv'");
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
}

TEST_F(GloEphemerisLoad, RinexPathLoadsTheGlonassRecordsOfRealFiles)
{
    load(std::string(QV_READERS_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx");
    const unsigned mixed = combined().size(gpstk::SatID::systemGlonass);
    EXPECT_GT(mixed, 0u);
    EXPECT_EQ(combined().getGLOEphemerisStore().size(), mixed);
    EXPECT_THAT(m_normal.str(), HasSubstr("QVZURODirizoz::initialize(): Done. GLONASS Ephemeris Store now contains " +
                                          std::to_string(mixed) + " elements\n"));
    const auto r01 = ephemerides(1);
    ASSERT_FALSE(r01.empty());
    EXPECT_EQ(r01.at(0)->getEpochTime(), glo(2023, 3, 14, 0, 15));
    EXPECT_DOUBLE_EQ(r01.at(0)->getTauN(), 2.470612525940e-05) << "the file's -tauN as stored";

    load(dataFile("brdc3050_trimmed.12g"));
    EXPECT_EQ(combined().size(gpstk::SatID::systemGlonass), mixed + 14);

    const std::string text = toolkitErrorText([&] { load("missing_glonass.12g"); });
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::initialize: Failed to load GLONASS ephemeris file "
                                          "'missing_glonass.12g': Caught gpstk::Exception. Details: " +
                                          text));
}
