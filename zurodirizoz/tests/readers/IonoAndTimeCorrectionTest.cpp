// The ionospheric (qv_ion) and time-correction (qv_utc) readers, their RINEX-sourced
// forms, and satellite positions requested at UTC-labelled times through the handler's store.

#include "ReaderTestSupport.hpp"

#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/IonoCorr.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The first line of an ionospheric file. Eight values follow per data line, four alphas and then
// four betas.
const char* const kIonoHeader = "alpha1,alpha2,alpha3,alpha4,beta1,beta2,beta3,beta4\n";
// The time-correction reader tells the GPS and GLONASS forms apart by comparing this whole line,
// so its spelling matters, blanks included.
const char* const kGpsUtcHeader = "a_0,a_1,t_ot,wn_t,delta_t_ls,delta_t_lsf,wn_lsf,dn\n";
const char* const kGloUtcHeader =
    "a_0,a_1,reference_date,tau_gps,a0_(utc-utc_su),a_1_(utc-utc_su),reference_date(utc-utc_su)\n";

// Runs the two readers on one worker and looks at what they leave: the ionospheric model, and the
// correction tables of the combined store. The tests load in sequence into the same worker, so a
// later step sees the results of earlier ones.
class IonoAndTimeCorrection : public WorkerTest {
protected:
    void loadIono(const std::string& name) { Access::loadIonosphere(worker(), name); }
    void readUtc(const std::string& name) { Access::readTimeCorrection(worker(), name); }
    const gpstk::IonoModel& model() { return Access::ionoModel(worker()); }
    // The two pointers select the range constructor of vector, so the four coefficients are
    // copied. A copy taken before a further load would not change with the model.
    std::vector<double> alpha() { return {model().getAlpha(), model().getAlpha() + 4}; }
    std::vector<double> beta() { return {model().getBeta(), model().getBeta() + 4}; }
    const std::map<std::string, gpstk::TimeSystemCorrection>& corrections() { return combined().getTimeCorrMap(); }
};

}  // namespace

// --- Ionospheric file ---

TEST_F(IonoAndTimeCorrection, LastIonosphericLineWinsAndEntersTheStoreTable)
{
    // Two data lines with a comma-less line between them: the middle one is skipped, and the
    // second data line replaces the first.
    const TempFile first("first_qv_ion.txt", std::string(kIonoHeader) +
                                                 "1e-8,2e-8,3e-8,4e-8,1e5,2e5,3e5,4e5\n"
                                                 "no comma\n"
                                                 "5e-8,6e-8,7e-8,8e-8,5e5,6e5,7e5,8e5\n");
    loadIono(first.path());
    ASSERT_TRUE(model().isValid());
    EXPECT_EQ(alpha(), (std::vector<double>{5e-8, 6e-8, 7e-8, 8e-8}));
    EXPECT_EQ(beta(), (std::vector<double>{5e5, 6e5, 7e5, 8e5}));
    const auto& table = combined().getIonoCorrMap();
    // One entry for the alphas and one for the betas. param counts from 0, so param[3] is alpha4
    // and param[0] is beta1.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("GPSA").type, gpstk::IonoCorr::GPSA);
    EXPECT_EQ(table.at("GPSA").param[3], 8e-8);
    EXPECT_EQ(table.at("GPSB").type, gpstk::IonoCorr::GPSB);
    EXPECT_EQ(table.at("GPSB").param[0], 5e5);
    EXPECT_THAT(m_normal.str(), HasSubstr("\nQVZURODirizoz::initialize(): Done. Ionospheric Model is now available\n"));
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): Reading ionospheric file 'first_qv_ion.txt'"));

    // A second file replaces the model.
    const TempFile second("second.csv", std::string(kIonoHeader) + "9e-9,0,0,0,7.2e4,0,0,0\n");
    loadIono(second.path());
    EXPECT_EQ(alpha(), (std::vector<double>{9e-9, 0, 0, 0}));
    // The entry in the store is overwritten too, so the model and the table stay in step.
    EXPECT_EQ(combined().getIonoCorrMap().at("GPSB").param[0], 7.2e4);
}

TEST_F(IonoAndTimeCorrection, IonosphericFailures)
{
    // Seven values end the line at beta3, so beta4 is the column reported.
    const TempFile shortLine("short_qv_ion", std::string(kIonoHeader) + "1,2,3,4,5,6,7\n");
    EXPECT_EQ(thrownText([&] { loadIono(shortLine.path()); }),
              "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read beta4");
    // The coefficients read before the failure do not become a partial model.
    EXPECT_FALSE(model().isValid());

    const std::string open = "QVZURODirizoz::initialize(): Cannot open Ionospheric CSV file: 'absent_qv_ion'";
    EXPECT_EQ(thrownText([&] { loadIono("absent_qv_ion"); }), open);
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + open + "\n"));
}

TEST_F(IonoAndTimeCorrection, RinexSourcedIonosphereNeedsBothKlobucharSets)
{
    // No table: unchanged, yet the "Done" line.
    loadIono("navigation.rnx");
    EXPECT_FALSE(model().isValid());
    EXPECT_THAT(m_normal.str(), HasSubstr("Done. Ionospheric Model is now available"));

    // Alpha alone does not make a model.
    combined().addIonoCorr("GPSA", gpstk::IonoCorr(gpstk::IonoCorr::GPSA, 1e-8, 0, 0, 0));
    // The store now has GPSA but no GPSB, and the reader needs both before it sets the model.
    loadIono("navigation.rnx");
    EXPECT_FALSE(model().isValid());

    // From the header of a real file.
    Access::loadGPS(worker(), dataFile("gps_76193040.14n"), epoch2014());
    // The coefficients come from the table that loadGPS filled from the header, so that load has
    // to come first. The bare name just selects the RINEX form.
    loadIono("gps_76193040.14n");
    ASSERT_TRUE(model().isValid());
    // The alpha1 of 1e-8 entered by hand above is gone: the header's set replaced it.
    EXPECT_EQ(alpha(), (std::vector<double>{0.2794e-07, -0.7451e-08, -0.1192e-06, 0.1192e-06}));
    EXPECT_EQ(beta(), (std::vector<double>{0.1372e+06, -0.4915e+05, -0.1311e+06, -0.2621e+06}));
}

// --- Time-correction file ---

TEST_F(IonoAndTimeCorrection, GpsTimeCorrectionAddsGputAndTheLeapSeconds)
{
    // The header is compared in lower case.
    const TempFile file("gps_qv_utc.txt",
                        "A_0,A_1,T_OT,WN_T,DELTA_T_LS,DELTA_T_LSF,WN_LSF,DN\r\n"
                        "1.0e-9,2.0e-15,61440,1816,16,16,1816,5\n"
                        "2.0e-9,3.0e-15,147456,1817,17,18,1900,7\n");
    // The last data line wins, as in the ionospheric file, so the values of week 1817 are
    // expected. The CR at the end of the header does not stop it from being recognised.
    readUtc(file.path());
    ASSERT_EQ(corrections().count("GPUT"), 1u);
    const gpstk::TimeSystemCorrection& gput = corrections().at("GPUT");
    EXPECT_EQ(gput.A0, 2.0e-9);
    EXPECT_EQ(gput.A1, 3.0e-15);
    EXPECT_EQ(gput.refWeek, 1817);
    EXPECT_EQ(gput.refSOW, 147456);
    // Of the leap-second columns, delta_t_ls alone is taken. The 18, 1900 and 7 that follow it in
    // the file are not stored, and their fields remain 0.
    const auto& leap = combined().getLeapSecondRecord();
    EXPECT_EQ(leap.leapSeconds, 17);
    EXPECT_EQ(leap.leapDelta, 0);
    EXPECT_EQ(leap.weekNumber, 0);
    EXPECT_EQ(leap.dayNumber, 0);
    EXPECT_THAT(m_normal.str(),
                HasSubstr("\nQVZURODirizoz::initialize(): Done. Time Correction Model is now available\n"));

    // Four values reach as far as wn_t, so the fifth column is reported. The message spells it
    // delta_t_LS, unlike the lower-case header.
    const TempFile four("four_qv_utc", std::string(kGpsUtcHeader) + "1e-9,0,61440,1816\n");
    EXPECT_EQ(thrownText([&] { readUtc(four.path()); }),
              "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read "
              "delta_t_LS");
}

TEST_F(IonoAndTimeCorrection, GlonassTimeCorrectionUsesTheFirstLineWithItsSignTurned)
{
    const TempFile file("glo_qv_utc.csv", std::string(kGloUtcHeader) +
                                              "0,0,2014-10-31,1e-8,1.86E-9,0,2014-10-30\n"
                                              "0,0,2014-11-01,1e-8,5.0E-9,0,2014-11-01\n");
    // A0 is the fifth column with its sign turned, and the date is the seventh column, 2014-10-30,
    // not the third, 2014-10-31. The second data line is ignored, the reverse of the GPS form,
    // where the last line wins.
    readUtc(file.path());
    ASSERT_EQ(corrections().count("GLUT"), 1u);
    const gpstk::TimeSystemCorrection& glut = corrections().at("GLUT");
    EXPECT_EQ(glut.A0, -1.86e-9);
    EXPECT_EQ(glut.A1, 0.0);
    EXPECT_EQ(glut.refYr, 2014);
    EXPECT_EQ(glut.refMon, 10);
    EXPECT_EQ(glut.refDay, 30);
    EXPECT_THAT(m_debug.str(), HasSubstr("Reference_Date_UTC_UTC_SU_year30\n"));
    // Not expanded here: the map holds GLUT alone.
    EXPECT_EQ(corrections().size(), 1u);

    // Here the column that failed is itself named, not the one after it: the "x" in the fifth
    // column reports the fifth. Six values leave the seventh, the reference date, missing.
    const struct {
        const char* line;
        const char* column;
    } bad[] = {{"0,0,2014-10-31,1e-8\n", "a0_(utc-utc_su)"},
               {"0,0,2014-10-31,1e-8,x,0,2014-10-30\n", "a0_(utc-utc_su)"},
               {"0,0,2014-10-31,1e-8,1e-9,0\n", "reference_date(utc-utc_su)"}};
    for (const auto& b : bad) {
        const TempFile broken("broken_qv_utc", std::string(kGloUtcHeader) + b.line);
        EXPECT_EQ(thrownText([&] { readUtc(broken.path()); }),
                  std::string("QVZURODirizoz::initialize: Failed to read data file: Input stream not good when "
                              "trying to read ") +
                      b.column)
            << b.line;
    }
}

TEST_F(IonoAndTimeCorrection, UnknownHeadersAndRinexNames)
{
    // A blank after a comma makes the header unknown: one line per data line, nothing added.
    const TempFile file("blank_qv_utc", "a_0, a_1,t_ot,wn_t,delta_t_ls,delta_t_lsf,wn_lsf,dn\n1,2,3,4,5\n1,2,3,4,5\n");
    readUtc(file.path());
    const std::string unknown =
        "\nQVZURODirizoz::readTimeCorrection(): Unknown time correction model in csv: blank_qv_utc\n";
    const std::string log = m_normal.str();
    // A second search that starts past the first hit proves that the message was written at least
    // twice; one HasSubstr check could not tell.
    const auto first = log.find(unknown);
    // Fatal, because npos + 1 wraps to 0 and the next search would start again at the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(unknown, first + 1), std::string::npos);
    EXPECT_TRUE(corrections().empty());

    const std::string open = "QVZURODirizoz::initialize(): Cannot open TimeCorrection CSV file: 'absent.csv'";
    EXPECT_EQ(thrownText([&] { readUtc("absent.csv"); }), open);
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + open + "\n"));

    // Any other name completes the corrections a RINEX header left: GPS to Galileo follows
    // from GAUT and GPUT.
    Access::loadGAL(worker(), dataFile("galileo.20n"), epoch2023());
    // GPGA must be absent after the load, or the check below could not show that readUtc added it.
    ASSERT_EQ(corrections().count("GPGA"), 0u);
    readUtc("navigation.rnx");
    EXPECT_EQ(corrections().count("GPGA"), 1u);
}

// --- Positions at UTC-labelled times ---

TEST_F(IonoAndTimeCorrection, UtcRequestForAGpsSatelliteAppliesLeapSecondsAndGput)
{
    // This file's header holds no time corrections.
    Access::loadGPS(worker(), dataFile("BRDC00WRD_S_20230730000_01D_MN.rnx"), epoch2023());
    const gpstk::SatID g02(2, gpstk::SatID::systemGPS);
    const gpstk::CommonTime utc =
        gpstk::CivilTime(2023, 3, 14, 2, 15, 0.0, gpstk::TimeSystem::UTC).convertToCommonTime();
    // Without a GPUT entry the store has no way from UTC to GPS time and throws instead of
    // treating the two as equal.
    EXPECT_THAT(toolkitErrorText([&] { combined().getXvt(g02, utc); }),
                HasSubstr("Unable to convert time systems from UTC to GPS"));

    // An offset large enough to be seen in the position: 1 ms is about 4 m of orbit.
    const TempFile file("gput_qv_utc", std::string(kGpsUtcHeader) + "1.0e-3,0,0,2253,18,18,2253,1\n");
    readUtc(file.path());
    const gpstk::Xvt atUtc = combined().getXvt(g02, utc);

    gpstk::CommonTime gps = utc;
    // Changes the label and leaves the clock reading as it is, so the 18.001 s can be added by
    // hand below. The work is done on a copy because utc carries the label the request needs.
    gps.setTimeSystem(gpstk::TimeSystem::GPS);
    const gpstk::OrbitEph* eph = combined().getOrbitEphStore().findEphemeris(g02, gps);
    // The orbit is evaluated directly from the ephemeris, past the store's own time conversion,
    // which makes the expected position independent of what is tested.
    const gpstk::Xvt expected = eph->svXvt(gps + (18.0 + 1.0e-3));
    const gpstk::Xvt leapOnly = eph->svXvt(gps + 18.0);
    EXPECT_LT((atUtc.x - expected.x).mag(), 1e-3);
    // The satellite moves at nearly 4 km/s, about 4 m in 1 ms, so a conversion that left out A0
    // would lie close to leapOnly and fail here.
    EXPECT_GT((atUtc.x - leapOnly.x).mag(), 1.0);
}
