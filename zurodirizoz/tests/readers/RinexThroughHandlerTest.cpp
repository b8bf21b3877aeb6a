// RINEX navigation files through the worker's loaders: counts per system in the final
// line, loading a file again, and the log of a toolkit failure.

#include "ReaderTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The shorthands take names from the test data folder and use the 2023 epoch; tests with files of
// their own or another epoch call Access directly.
class RinexThroughHandler : public WorkerTest {
protected:
    void loadGPS(const std::string& name) { Access::loadGPS(worker(), dataFile(name), epoch2023()); }
    void loadGAL(const std::string& name) { Access::loadGAL(worker(), dataFile(name), epoch2023()); }
    void loadBDS(const std::string& name) { Access::loadBDS(worker(), dataFile(name), epoch2023()); }
    unsigned count(gpstk::SatID::SatelliteSystem sys) { return combined().size(sys); }
};

// The line ends on both sides make the search match the whole line, not a piece of a longer one.
std::string doneLine(const char* label, unsigned n)
{
    return "\nQVZURODirizoz::initialize(): Done. " + std::string(label) + " Ephemeris Store now contains " +
           std::to_string(n) + " elements\n";
}

}  // namespace

TEST_F(RinexThroughHandler, FinalLineCountsTheLoadersSystemIncludingEarlierFiles)
{
    loadGPS("gps_76193040.14n");
    EXPECT_THAT(m_normal.str(), HasSubstr(doneLine("GPS", 13)));
    loadGAL("galileo.20n");
    EXPECT_THAT(m_normal.str(), HasSubstr(doneLine("GAL", 36)));
    loadBDS("BRDC00WRD_S_20230730000_01D_MN.rnx");
    EXPECT_THAT(m_normal.str(), HasSubstr(doneLine("BDS", 4)));
    // The counts add up over the files: 13 GPS entries from the GPS file, 1 from galileo.20n and 4
    // from the mixed file. A loader also stores entries of other systems than its own, which is
    // why 6 GLONASS entries appear although no GLONASS loader ran.
    EXPECT_EQ(count(gpstk::SatID::systemGPS), 13u + 1u + 4u);
    EXPECT_EQ(count(gpstk::SatID::systemGalileo), 36u + 22u);
    EXPECT_EQ(count(gpstk::SatID::systemGlonass), 6u);
    // RINEX entries go to the combined store only.
    EXPECT_EQ(Access::gpsStore(worker()).size(), 0u);
    // The store's contents go to the debug log, in full for small stores.
    EXPECT_THAT(m_debug.str(), HasSubstr("Rinex3EphemerisStore: "));
}

TEST_F(RinexThroughHandler, LoadingAFileAgainKeepsWhatOtherFilesAndCsvRowsAdded)
{
    // CSV rows go to the GPS store and to the combined store alike, so these 4 rows are part of
    // the GPS count below and would be lost if a repeated load emptied the combined store.
    Access::loadGPS(worker(), dataFile("gps_agnss_qv_nav.csv"), epoch2014());
    loadGAL("galileo.20n");
    loadGPS("BRDC00WRD_S_20230730000_01D_MN.rnx");
    const unsigned gps = count(gpstk::SatID::systemGPS);
    const unsigned gal = count(gpstk::SatID::systemGalileo);
    // 4 CSV rows, 1 entry from galileo.20n and 4 from the mixed file make 9.
    ASSERT_EQ(gps, 4u + 1u + 4u);
    ASSERT_EQ(gal, 36u + 22u);

    // The same mixed file for Galileo, then once more for GPS.
    m_normal.str("");
    // The mixed file is already in the combined store from the GPS loader, so it counts as a
    // duplicate although another loader asks for it now.
    loadGAL("BRDC00WRD_S_20230730000_01D_MN.rnx");
    EXPECT_THAT(m_normal.str(), HasSubstr(":\nDuplicate Ephemeris detected, clearing existing ephemeris and "
                                          "re-loading file\n"));
    // The total is still 36 + 22 = 58: the mixed file's 22 entries are replaced, not added a
    // second time, and the 36 of galileo.20n stay.
    EXPECT_THAT(m_normal.str(), HasSubstr(doneLine("GAL", gal)));
    loadGPS("BRDC00WRD_S_20230730000_01D_MN.rnx");
    EXPECT_EQ(count(gpstk::SatID::systemGPS), gps);
    EXPECT_EQ(count(gpstk::SatID::systemGalileo), gal);
    EXPECT_EQ(count(gpstk::SatID::systemBeiDou), 4u);
    EXPECT_EQ(count(gpstk::SatID::systemGlonass), 6u);
    EXPECT_EQ(Access::gpsStore(worker()).size(), 4u);
    // galileo.20n and the mixed file, which is listed once after three loads; the CSV file is not
    // among the names.
    EXPECT_EQ(combined().getFileNames().size(), 2u);
    EXPECT_THAT(m_normal.str(), Not(HasSubstr("ERROR")));
}

TEST_F(RinexThroughHandler, ToolkitFailuresAreLoggedAndPassedOnUnchanged)
{
    // The header is complete, but the GPS record stops after its first line, so the failure comes
    // while reading a record and not on opening.
    const std::string bad = "broken.rnx";
    const TempFile broken(bad,
                          "     3.04           N: GNSS NAV DATA    M                   RINEX VERSION / TYPE\n"
                          "                                                            END OF HEADER\n"
                          "G02 2023 03 14 02 00 00-6.145141087472e-04 2.842170943040e-12 0.0\n");
    const struct {
        const char* what;
        std::string file;
        std::function<void()> load;
    } cases[] = {
        {"missing GPS file", "absent.rnx", [&] { Access::loadGPS(worker(), "absent.rnx", epoch2023()); }},
        {"missing Galileo file", "absent.20l", [&] { Access::loadGAL(worker(), "absent.20l", epoch2023()); }},
        {"truncated record", bad, [&] { Access::loadBDS(worker(), bad, epoch2023()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied in each round so that the error line of an earlier case cannot pass for this
        // one's.
        m_normal.str("");
        std::string first;
        // The catch takes the toolkit's base class, so it cannot tell whether the thrown type was
        // kept; the check after the loop does that.
        try {
            c.load();
            ADD_FAILURE() << "nothing thrown";
        } catch (const gpstk::Exception& e) {
            first = e.getText(0);
        }
        EXPECT_FALSE(first.empty());
        // The log must carry the same first text that the caller receives, together with the file
        // name as it was passed in.
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::initialize: Failed to load ephemeris file '" +
                                              c.file + "': Caught gpstk::Exception. Details: " + first + "\n"));
        EXPECT_THAT(m_normal.str(), Not(HasSubstr("Done.")));
    }
    // A missing file keeps its toolkit type.
    EXPECT_THROW(Access::loadGPS(worker(), "absent.rnx", epoch2023()), gpstk::FileMissingException);
    // Neither the missing files nor the truncated record left an entry behind.
    EXPECT_EQ(combined().size(), 0u);
}

TEST_F(RinexThroughHandler, ImpossibleCorrectionDateRefusesItsFileAndSparesTheOthers)
{
    // Gives the worker corrections from a sound file first; their number is the baseline for the
    // check after the refusal.
    worker().initializeGPS_epoch(dataFile("gps_76193040.14n"), epoch2014(), "", "", "");
    const auto corrections = combined().getTimeCorrMap().size();
    const TempFile bad("glonass_7047.14g",
                       "     2.10           G: GLONASS NAV DATA                     RINEX VERSION / TYPE\n"
                       "  7047    10    30    1.597218215466D-07                    CORR TO SYSTEM TIME\n"
                       "                                                            END OF HEADER\n");
    m_normal.str("");
    const std::string first = toolkitErrorText([&] { Access::loadGPS(worker(), bad.path(), epoch2023()); });
    EXPECT_THAT(first, HasSubstr("line 2: CORR TO SYSTEM TIME date 7047-10-30"));
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::initialize: Failed to load ephemeris file '" +
                                          bad.path() + "': Caught gpstk::Exception. Details: " + first + "\n"));
    EXPECT_EQ(combined().getTimeCorrMap().size(), corrections);

    // Every later initialiser still works, on the files loaded before as on new ones.
    EXPECT_NO_THROW(
        worker().initializeGPS_epoch(dataFile("BRDC00WRD_S_20230730000_01D_MN.rnx"), epoch2023(), "", "", ""));
    EXPECT_NO_THROW(worker().initializeGAL_epoch(dataFile("galileo.20n"), epoch2023(), "", "", ""));
    // 13 from the first GPS file, 4 from the mixed file and 1 from galileo.20n; the refused file
    // adds nothing.
    EXPECT_EQ(count(gpstk::SatID::systemGPS), 13u + 4u + 1u);
}

TEST_F(RinexThroughHandler, GalileoAndBeiDouCsvFilesThatCannotBeOpenedAreRefused)
{
    // The names are passed without the data folder and the test creates no such files, so opening
    // them in the working folder has to fail.
    for (const auto& load :
         std::vector<std::function<void()>>{[&] { Access::loadGAL(worker(), "gal_qv_nav.csv", epoch2023()); },
                                            [&] { Access::loadBDS(worker(), "bds.csv", epoch2023()); }}) {
        m_normal.str("");
        // Unlike a missing RINEX file, which gives a toolkit exception, a missing CSV file must
        // give a std::runtime_error, or thrownText() would not catch it.
        const std::string text = thrownText(load);
        EXPECT_THAT(text, HasSubstr("QVZURODirizoz::initialize(): Cannot open Ephemeris CSV file: '"));
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
        EXPECT_THAT(m_normal.str(), Not(HasSubstr("Done.")));
    }
}
