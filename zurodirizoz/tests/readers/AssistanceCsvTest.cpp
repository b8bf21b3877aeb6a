// The assistance-data CSV reader: header words, time keys, satellite groups and failures.

#include "ReaderTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;

namespace {

// The word dTow selects time stamps in seconds, and the bracketed units are picked up as Hz and
// chips. There is no bit column, so a group has nine values. The closing newline lets tests append
// data lines directly.
const char* const kTowHeader =
    "dTow[s],satId,doppler_0[Hz],doppler_1[Hz/s],doppler_uncertainty[Hz],code_phase_chip[_chips],"
    "code_phase_integer[ms],code_phase_search_window[_chips],azimuth[deg],elevation[deg]\n";

// satId, nine values: d0, d1, unc, chips, integer, window, azimuth, elevation (no bit column).
std::string group(int sat, double d0)
{
    // std::to_string writes six decimals, so -1200.25 becomes "-1200.250000" and reads back
    // exactly. The caller supplies the time stamp, the commas between groups and the newline.
    return std::to_string(sat) + "," + std::to_string(d0) + ",0.5,100,511.5,3,12,45,30";
}

class AssistanceCsv : public WorkerTest {
protected:
    // Runs the reader on the fixture's store, so a test can look at what was kept even after the
    // load has thrown.
    void load(const std::string& name) { Access::loadAssistance(worker(), name, m_store); }
    // Lives as long as one test and is shared by its loads, which is how the tests see whether a
    // new load drops the old sets.
    AssistanceDataStore m_store;
};

}  // namespace

TEST_F(AssistanceCsv, TowHeaderGivesMillisecondKeysAndUnits)
{
    // One line carries two satellites, the next has no comma and is skipped without an error, and
    // the third has a time stamp below one millisecond. Two sets must result.
    const TempFile f("acq_tow.csv", std::string(kTowHeader) + "1.5," + group(3, -1200.25) + "," + group(7, 880) +
                                        "\nno comma here\n0.0005," + group(9, 1) + "\n");
    load(f.path());
    ASSERT_EQ(m_store.size(), 2u);
    unsigned int key = 1500;
    const AssistanceDataSet set = m_store.getSet(key);
    // The key is checked again after the lookup, so a match at some neighbouring time would show
    // up here.
    EXPECT_EQ(key, 1500u);
    ASSERT_TRUE(set.isDataAvailable(SatID(3)));
    ASSERT_TRUE(set.isDataAvailable(SatID(7)));
    const AssistanceDataValues v3 = set.getData(SatID(3));
    EXPECT_DOUBLE_EQ(v3.getDoppler0(), -1200.25);
    EXPECT_DOUBLE_EQ(v3.getDoppler1(), 0.5);
    EXPECT_DOUBLE_EQ(v3.getDopplerUncertainty(), 100);
    EXPECT_DOUBLE_EQ(v3.getCodePhaseChips(), 511.5);
    EXPECT_DOUBLE_EQ(v3.getCodePhase(), 3);
    // Without a bit column in the header the value defaults to 0, and the columns after it don't
    // shift.
    EXPECT_DOUBLE_EQ(v3.getGPSBit(), 0);
    EXPECT_DOUBLE_EQ(v3.getSearchWindow(), 12);
    EXPECT_DOUBLE_EQ(v3.getAzimuth(), 45);
    EXPECT_DOUBLE_EQ(v3.getElevation(), 30);
    // Each satellite's values carry the time in milliseconds too: 1.5 s * 1000 = 1500.
    EXPECT_DOUBLE_EQ(v3.getTow(), 1500);
    EXPECT_EQ(v3.getDopplerUnit(), AssistanceDataValues::DOPPLER_HZ);
    EXPECT_EQ(v3.getCodePhaseUnit(), AssistanceDataValues::CODEPHASE_CHIPS);
    EXPECT_DOUBLE_EQ(set.getData(SatID(7)).getDoppler0(), 880);

    // 0.0005 s truncates to key 0.
    unsigned int zero = 0;
    EXPECT_TRUE(m_store.getSet(zero).isDataAvailable(SatID(9)));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): found Time stamp in TOW format\n"));
    EXPECT_THAT(m_normal.str(), HasSubstr("_chips] found in headers\n"));
    EXPECT_THAT(m_normal.str(), HasSubstr("\nQVZURODirizoz::initialize(): Assistance Store now contains 2 elements\n"));
}

TEST_F(AssistanceCsv, HeaderWordsSelectLayoutAndUnits)
{
    struct Case {
        const char* header;
        const char* line;
        double gpsBit;
        AssistanceDataValues::doppler_unit doppler;
        AssistanceDataValues::codephase_unit codePhase;
        // With dTVal the stamp is already in milliseconds and only its fraction is dropped:
        // 12.9999 gives 12, not 13, and 1000 stays 1000.
        unsigned int key;
        const char* unitLine;
    };
    const Case cases[] = {
        // Value format, bit column by "bit" and "number" (case-blind), m/s and ms units.
        {"dTVal,satId,Doppler_0[M/S],x,x,x[ms],x,Gps_Bit_Number,x,x,x", "12.9999,5,1,2,3,4,5,2,6,7,8", 2,
         AssistanceDataValues::DOPPLER_MPS, AssistanceDataValues::CODEPHASE_MS, 12, "[ms] found in headers"},
        // "bit" without "number": nine values per group, no units.
        {"dTVal,satId,bit,x", "1000,5,1,2,3,4,5,6,7,8", 0, AssistanceDataValues::DOPPLER_UNKNOWN,
         AssistanceDataValues::CODEPHASE_UNKNOWN, 1000, "no unit found in headers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Drops the text of the previous case, so the unit message found below belongs to this
        // header.
        m_normal.str("");
        const TempFile f("acq_case.csv", std::string(c.header) + "\n" + c.line + "\n");
        load(f.path());
        unsigned int key = c.key;
        ASSERT_TRUE(m_store.isSetAvailable(key));
        EXPECT_EQ(key, c.key);
        const AssistanceDataValues v = m_store.getSet(key).getData(SatID(5));
        EXPECT_DOUBLE_EQ(v.getGPSBit(), c.gpsBit);
        // Elevation is the last value of a group, so 8 proves that the column count was right. If
        // the bit column of the first case went unnoticed, the values after it would shift by one
        // and 7 would land here.
        EXPECT_DOUBLE_EQ(v.getElevation(), 8);
        EXPECT_EQ(v.getDopplerUnit(), c.doppler);
        EXPECT_EQ(v.getCodePhaseUnit(), c.codePhase);
        EXPECT_THAT(m_normal.str(), HasSubstr(std::string(c.unitLine) + "\n"));
    }
}

TEST_F(AssistanceCsv, LaterLinesReplaceSetsAndRepeatedSatellites)
{
    // The stamp of 1 s occurs twice, first with satellite 3 listed two times and later with
    // satellite 5 alone. Keys 1000 and 2000 remain.
    const TempFile f("acq_replace.csv", std::string(kTowHeader) + "1," + group(3, 10) + "," + group(3, 20) + "\n" +
                                            "2," + group(4, 1) + "\n" + "1," + group(5, 30) + "\n");
    load(f.path());
    EXPECT_EQ(m_store.size(), 2u);
    unsigned int key = 1000;
    const AssistanceDataSet set = m_store.getSet(key);
    // The later line replaces the whole set for its key instead of merging into it, so satellite 3
    // is gone.
    EXPECT_FALSE(set.isDataAvailable(SatID(3)));
    EXPECT_DOUBLE_EQ(set.getData(SatID(5)).getDoppler0(), 30);

    // A second load starts from an empty store.
    const TempFile g("acq_second.csv", std::string(kTowHeader) + "7," + group(6, 1) + "\n");
    load(g.path());
    EXPECT_EQ(m_store.size(), 1u);
}

TEST_F(AssistanceCsv, FailuresNameTheColumnAndKeepEarlierLines)
{
    // The message is built in two layers: readAssistance puts the file name in front of the text
    // raised by initialize, which ends with the column name.
    const std::string prefix = "QVZURODirizoz::readAssistance: Failed to load assistance data file '";
    const std::string details =
        "': Caught gpstk::Exception. Details: "
        "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when "
        "trying to read ";
    // A trailing comma starts another group, whose doppler_0 test fails.
    const TempFile trailing("acq_trailing.csv",
                            std::string(kTowHeader) + "1," + group(3, 1) + "\n2," + group(4, 1) + ",\n");
    EXPECT_EQ(thrownText([&] { load(trailing.path()); }), prefix + trailing.path() + details + "doppler_0");
    // Satellite 4 was complete, yet the set for 2 s is missing: a line enters the store only after
    // all its groups have been read.
    EXPECT_EQ(m_store.size(), 1u);

    // A bad doppler_0 is named by the column after it.
    const TempFile bad("acq_bad.csv", std::string(kTowHeader) + "1,3,x,0.5,100,511.5,3,12,45,30\n");
    EXPECT_EQ(thrownText([&] { load(bad.path()); }), prefix + bad.path() + details + "doppler_1");

    // An unreadable time stamp is named by its own column, in both time formats; the lines
    // before it stay and no set appears under key 0.
    const char* const kValueHeader =
        "dTVal,satId,doppler_0,doppler_1,doppler_uncertainty,code_phase_chip,"
        "code_phase_integer,code_phase_search_window,azimuth,elevation\n";
    const struct {
        const char* header;
        const char* column;
        // The same moment in both formats, 10 in seconds and 10000 in milliseconds, each with the
        // comma that leads into the group.
        const char* first;  // 10 s
    } stamps[] = {{kTowHeader, "dTow", "10,"}, {kValueHeader, "dTVal", "10000,"}};
    for (const auto& c : stamps) {
        SCOPED_TRACE(c.column);
        const TempFile stamp("acq_stamp.csv", std::string(c.header) + c.first + group(3, 1) + "\nnoon," + group(4, 1) +
                                                  "\n" + "3," + group(5, 1) + "\n");
        EXPECT_EQ(thrownText([&] { load(stamp.path()); }), prefix + stamp.path() + details + c.column);
        // Reading stops at the bad stamp, so the valid line for 3 after it isn't loaded either.
        EXPECT_EQ(m_store.size(), 1u) << "the line before stays";
        unsigned int zero = 0;
        EXPECT_FALSE(m_store.isSetAvailable(zero));
    }

    // A time stamp beyond the 64-bit range is refused rather than converted.
    const TempFile huge("acq_huge.csv", std::string(kTowHeader) + "1e300," + group(3, 1) + "\n");
    // 1e300 is a readable double, so the column check passes and the range check has to catch it
    // before the conversion to an integer key.
    EXPECT_THAT(thrownText([&] { load(huge.path()); }), HasSubstr("time stamp out of range in dTow"));
    EXPECT_EQ(m_store.size(), 0u);
}

TEST_F(AssistanceCsv, BadLastColumnLeavesTheGroupInvalid)
{
    // The x stands in the elevation column, the last of the group. No later column follows whose
    // check could report it, so the load ends without an exception.
    const TempFile f("acq_noelev.csv", std::string(kTowHeader) + "1,3,1,2,3,4,5,6,7,x\n");
    load(f.path());
    unsigned int key = 1000;
    const AssistanceDataSet set = m_store.getSet(key);
    EXPECT_FALSE(set.isDataAvailable(SatID(3)));
    // The group is stored but marked unavailable: elevation keeps its undefined value, while the
    // columns read before it, such as azimuth 7, hold their data.
    EXPECT_EQ(set.getData(SatID(3)).getElevation(), UNDEF_DOUBLE);
    EXPECT_DOUBLE_EQ(set.getData(SatID(3)).getAzimuth(), 7);
}

TEST_F(AssistanceCsv, MissingFileGivesTwoErrorLines)
{
    const std::string open = "QVZURODirizoz::initialize(): Cannot open Assistance data CSV file: 'absent_acq.csv'";
    const std::string text =
        "QVZURODirizoz::readAssistance: Failed to load assistance data file 'absent_acq.csv': "
        "Caught gpstk::Exception. Details: " +
        open;
    // The outer message contains the inner one in full. Both are also logged as separate ERROR
    // lines, so the cause appears twice in the log.
    EXPECT_EQ(thrownText([&] { load("absent_acq.csv"); }), text);
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + open + "\n"));
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
    // The flag tells whether a name was given, not whether the file could be opened.
    EXPECT_FALSE(Access::noAssistanceFile(worker()));
}

TEST_F(AssistanceCsv, EmptyNameMeansNoAssistanceFile)
{
    // An empty name is a normal way to run without assistance data: nothing is thrown, the store
    // stays empty and the flag is set, unlike for a file that can't be opened.
    load("");
    EXPECT_EQ(m_store.size(), 0u);
    EXPECT_TRUE(Access::noAssistanceFile(worker()));
    EXPECT_THAT(m_normal.str(), HasSubstr("QVZURODirizoz::initialize(): No assistance data file specified.\n"));
}
