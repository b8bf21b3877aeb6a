// The text-parsed settings of the GNSS database against the stand-in plug-in: forced
// assistance and the method mask, call flow, calculation method, transport, SUPL settings,
// reference positions, release versions, RRC stack, scenario time, signalling parameters
// and the scenario type.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Taviron;

namespace {

// Calls the database directly, without parser or SCPI manager, so these tests see return values,
// error codes and exceptions. Many checks look twice: at the database's answer and, through P(),
// at the values held in the library's global parameters. Those parameters are a process-wide
// singleton, which is why the constructor resets them for each test.
class TextSettingsTest : public ::testing::Test {
protected:
    // The order matters: the singleton is destroyed and the default scenario replaced before the
    // plug-in loader and the database are created, so neither starts from values an earlier test
    // left behind.
    TextSettingsTest()
    {
        ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
        LppGlobalParams::DestroyInstance();
        corvel::SetDefaultScenario(corvel::Scenario{});
        loader = std::make_shared<LoadPluginNr>();
        db = std::make_unique<CGnssDatabase>(loader);
    }
    // The database goes first, while the loader it was built with is still alive. Declaring loader
    // before db gives the same order; keep it if members are added.
    ~TextSettingsTest() override { db.reset(); }

    LppGlobalParams& P() { return LppGlobalParams::instance(); }
    std::vector<std::string> LogLines()
    {
        // If the plug-in is not the simulated device the cast gives null and the list is empty.
        // Tests that index into the lines must therefore assert the size first.
        auto* device = dynamic_cast<corvel::SimulatedDevice*>(loader->GetPlugin().get());
        return device != nullptr ? device->LogLines() : std::vector<std::string>{};
    }

    // Kept beside the database's share so that LogLines can reach the plug-in the database works
    // with.
    std::shared_ptr<LoadPluginNr> loader;
    std::unique_ptr<CGnssDatabase> db;
    // Shared by all calls of a test and not reset between them. A test that checks a code after an
    // earlier failure sets it back to 0 first, or a stale code could pass.
    std::int16_t error = 0;
};

// ---- Forced assistance and the positioning-method mask ----

TEST_F(TextSettingsTest, ForcedAssistanceWritesTheNamedSystemAndTheQueryListsIt)
{
    EXPECT_TRUE(db->SetForcedAssistance("GPS EPH_ON ALM_OFF", error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(db->GetForcedAssistance(), "GPS: ALMANAC: OFF;NAV: ON; GAL:  GLO:  BDS: ");
    // An element the text does not name is stored as not forced, which is different from forced
    // off; the reply leaves it out.
    EXPECT_EQ(P().isIonoModelForced(LbsCommon::GPS), FORCE_NONE);

    // Every GPS element on: the nine entries in the query's order.
    EXPECT_TRUE(
        db->SetForcedAssistance("GPS EPH_ON IONO_ON ACQ_ON UTC_ON REFT_ON REFL_ON TIME_ON AUX_ON ALM_ON", error));
    EXPECT_EQ(db->GetForcedAssistance(),
              "GPS: ALMANAC: ON;NAV: ON;ACQ: ON;IONO: ON;UTC: ON;AUX: ON;REFT: ON;REFL: ON;TIMEMOD: ON;"
              " GAL:  GLO:  BDS: ");

    // A later text rewrites the whole record: elements it does not name become not forced.
    EXPECT_TRUE(db->SetForcedAssistance("GPS IONO_ON IONO_OFF", error));
    // With both words present OFF wins. NAV, ALMANAC and the rest, forced on by the previous text,
    // are gone from the reply.
    EXPECT_EQ(db->GetForcedAssistance(), "GPS: IONO: OFF; GAL:  GLO:  BDS: ");
}

TEST_F(TextSettingsTest, ForcedAssistanceSystemOrderAndUnreportedSystems)
{
    // One system is written per text, and its place in the text does not decide which: GLO comes
    // first here, yet GPS gets the element and GLONASS stays untouched.
    EXPECT_TRUE(db->SetForcedAssistance("GLO GPS ACQ_ON", error));
    EXPECT_EQ(P().isAcqAssistForced(LbsCommon::GPS), FORCE_ON);
    EXPECT_EQ(P().isAcqAssistForced(LbsCommon::GLONASS), FORCE_NONE);

    // Each of these texts names another system, and writing one leaves the others' records alone,
    // so the query at the end shows GPS, GAL and BDS together.
    EXPECT_TRUE(db->SetForcedAssistance("GAL UTC_ON", error));
    EXPECT_TRUE(db->SetForcedAssistance("BDS AUX_OFF", error));
    EXPECT_TRUE(db->SetForcedAssistance("SBAS REFT_ON", error));
    // SBAS is stored but does not appear in the query's reply, so it can only be checked in the
    // library.
    EXPECT_EQ(P().isRefTimeForced(LbsCommon::SBAS), FORCE_ON);
    EXPECT_EQ(db->GetForcedAssistance(), "GPS: ACQ: ON; GAL: UTC: ON; GLO:  BDS: AUX: OFF;");
}

TEST_F(TextSettingsTest, ForcedAssistanceRefusesTheEmptyText)
{
    EXPECT_FALSE(db->SetForcedAssistance("", error));
    // The empty text is refused, whereas a text with words but no system or technology is accepted
    // and changes nothing.
    EXPECT_EQ(error, -222);
}

TEST_F(TextSettingsTest, TechnologySwitchChangesOnlyItsOwnBit)
{
    struct Case {
        const char* text;
        unsigned before;
        unsigned after;
    };
    // The mask is written anew for each row, so the rows do not depend on each other. A technology
    // without ON is switched off: "WLAN" turns 0x20003 into 0x3. When two are named only one
    // changes: "BT ECID ON" adds 0x40 to 0x2 and gives 0x42.
    const Case cases[] = {
        {"WLAN OFF", 0x3FFFF, 0x3FFFF & ~0x20000u},  // GNSS and OTDOA stay
        {"WLAN", 0x20003, 0x3},
        {"WLAN ON", 0x2, 0x20002},
        {"OTDOA ON", 0x2, 0x3},
        {"OTDOA OFF", 0x3, 0x2},
        {"BT OFF", 0x7F, 0x3F},
        {"BT ECID ON", 0x2, 0x42},  // BT first; ECID's bit stays clear
        {"ECID OFF", 0x7, 0x3},
        {"ECID ON", 0x2, 0x6},
        {"EPH_ON EPH_OFF", 0x1234, 0x1234},  // no system, no technology
    };
    for (const Case& c : cases) {
        P().setPositioningMethod(c.before);
        EXPECT_TRUE(db->SetForcedAssistance(c.text, error)) << c.text;
        EXPECT_EQ(P().getPositioningMethod(), c.after) << c.text;
        // A switch must not spill over into forced assistance; in the last row EPH_ON and EPH_OFF
        // name no system, so GPS must stay unforced.
        EXPECT_EQ(P().isNavModelForced(LbsCommon::GPS), FORCE_NONE) << c.text;
    }
}

TEST_F(TextSettingsTest, TechnologyQueryNamesEachWordOnce)
{
    // An empty mask gives an empty text, not a word such as None as the calculation method does.
    P().setPositioningMethod(0);
    EXPECT_EQ(db->GetLbsPositioningMethod(), "");
    // Seven bits are set but six words come back, so the reply is not simply one word per bit. The
    // order is the query's own: GNSS (0x2) stands before OTDOA (0x1). Every word, the last
    // included, is followed by a comma.
    P().setPositioningMethod(0x2 | 0x1 | 0x200000 | 0x4 | 0x1000 | 0x20000 | 0x2000);
    EXPECT_EQ(db->GetLbsPositioningMethod(), "GNSS,OTDOA,NBIOTOTDOA,ECID,WLAN,BT,");
    P().setPositioningMethod(0x8 | 0x10 | 0x4000 | 0x100000 | 0x200 | 0x10000 | 0x8000);
    EXPECT_EQ(db->GetLbsPositioningMethod(), "ECID_RSRP,ECID_RSRQ,TBS,HYBRIDIZED,LPPE,BTLE,BARO,");
}

// ---- Call flow ----

TEST_F(TextSettingsTest, CallFlowReportCountsAssistanceTransitions)
{
    EXPECT_FALSE(db->SetLbsPositioningMethod("", error));
    EXPECT_EQ(error, -222);
    error = 0;

    // The number before the first semicolon is the response time, 12. Each group after it holds
    // transition id, response time, early response time and technology, so the second group reads
    // 2, 8, 3 and LOCATION. Two of the three groups are GNSSASTDATA.
    const std::string text = "12;1,5,2,GNSSASTDATA;2,8,3,LOCATION;3,9,4,GNSSASTDATA";
    // Only the growth of the counter is compared, so the test does not rely on its starting value.
    const int before = P().getAsstDataCount();
    EXPECT_TRUE(db->SetLbsPositioningMethod(text, error));
    EXPECT_EQ(P().getAsstDataCount() - before, 2);
    EXPECT_EQ(P().getResponseTime(), 12);

    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    // The raw text is logged as a line of its own, apart from the report, which is the last line.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), text) != lines.end());
    const std::string& report = lines.back();
    // rfind with position 0 can only match at the very start, so a result of 0 means the report
    // begins with this text.
    EXPECT_EQ(report.rfind("Response Time is = 12\n Number of Requested Technology = 3\n", 0), 0u) << report;
    EXPECT_NE(report.find("TransitionId = 2\nResponseTime = 8\nEarlyResponseTime= 3\nTechnology= LOCATION\n"),
              std::string::npos);
    const std::string tail = "AsstData Count= 2\n";
    // Guards the subtraction below, which would wrap around for a report shorter than the tail.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

// ---- Calculation method ----

TEST_F(TextSettingsTest, CalculationMethodOfTheWordsPresent)
{
    struct Case {
        const char* text;
        const char* answer;
    };
    // The words found decide, not their order: "NBIOTOTDOA GNSS ECID" still answers GNSS first. BT
    // adds nothing to GNSS, "ECID+RSRP" counts as ECID, and lower-case "gnss" is not recognised.
    // Without a known word the answer is None, also for the empty text.
    const Case cases[] = {
        {"GNSS OTDOA", "GNSS_oTDOA,"},
        {"NBIOTOTDOA", "oTDOA,"},
        {"NBIOTOTDOA GNSS ECID", "GNSS_oTDOA_eCID,"},
        {"WLAN", "WLAN,"},
        {"nothing known", "None,"},
        {"", "None,"},
        {"GNSS BT", "GNSS,"},
        {"ECID", "eCID,"},
        {"OTDOA ECID", "oTDOA_eCID,"},
        {"GNSS ECID", "GNSS_eCID,"},
        {"ECID+RSRP", "eCID,"},
        {"GNSS ECID+RSRQ", "GNSS_eCID,"},
        {"GNSS OTDOA ECID+RSRP", "GNSS_oTDOA_eCID,"},
        {"gnss", "None,"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(db->SetLbsPositionCalculationMethod(c.text));
        EXPECT_EQ(db->GetLbsPositionCalculationMethods(), c.answer) << c.text;
    }
}

// ---- CSV parsing, transport, assistance files ----

TEST_F(TextSettingsTest, CsvParsingAndTransportMethod)
{
    EXPECT_EQ(db->GetCsvParsingMode(), "OFF");
    EXPECT_TRUE(db->SetCsvParsingMode("DUAL"));
    EXPECT_EQ(db->GetCsvParsingMode(), "DUAL");
    EXPECT_TRUE(db->SetCsvParsingMode("PARSE"));
    EXPECT_EQ(db->GetCsvParsingMode(), "PARSE");
    // An unknown mode is accepted but ignored. PARSE was set just before, so falling back to the
    // initial OFF would be noticed.
    EXPECT_TRUE(db->SetCsvParsingMode("unknown"));
    EXPECT_EQ(db->GetCsvParsingMode(), "PARSE");
    EXPECT_TRUE(db->SetCsvParsingMode("OFF"));
    EXPECT_EQ(db->GetCsvParsingMode(), "OFF");

    struct Case {
        const char* text;
        const char* answer;
    };
    // The expected answers alternate between SAP and SCPI, so from the second row on a set that is
    // ignored fails. The empty text selects SAP; a leading blank is enough to make " SAP" count as
    // SCPI.
    const Case cases[] = {{"Sap", "SAP"},   {"sap", "SCPI"}, {"", "SAP"},
                          {"SCPI", "SCPI"}, {"SAP", "SAP"},  {" SAP", "SCPI"}};
    for (const Case& c : cases) {
        db->SetCplTransportMethod(c.text);
        EXPECT_EQ(db->GetCplTransportMethod(), c.answer) << '"' << c.text << '"';
    }

    // Starts from a non-zero code to show that success writes 0 instead of leaving the variable as
    // it was.
    error = 5;
    EXPECT_TRUE(db->SetGnssAssistanceDataFiles("a.txt,b.txt", error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(db->GetGnssAssistanceDataFiles(), P().getGnssAssistanceDataFiles());
}

// ---- SUPL ----

TEST_F(TextSettingsTest, SuplFlagsAndMnemonics)
{
    EXPECT_FALSE(db->SetSuplSsl(2, error));
    EXPECT_EQ(error, -222);
    error = 0;
    EXPECT_TRUE(db->SetSuplSsl(1, error));
    EXPECT_TRUE(db->GetSuplSsl());
    EXPECT_TRUE(P().getSUPL_Settings().getSsl());
    // The emergency flag, like the SSL flag above, takes 0 or 1 only.
    EXPECT_FALSE(db->SetSuplEmergency(7, error));
    EXPECT_TRUE(db->SetSuplEmergency(1, error));
    EXPECT_TRUE(db->GetSuplEmergency());

    // The setter takes the number of a mnemonic and the query answers its text: 9 is UEINit and 8
    // NETWorkinit, as 11 and 10 below are IPV6 and IPV4.
    EXPECT_TRUE(db->SetSuplMessageInitiator(9, error));
    EXPECT_EQ(db->GetSuplMessageInitiator(), "UEINit");
    EXPECT_TRUE(db->SetSuplMessageInitiator(8, error));
    EXPECT_EQ(db->GetSuplMessageInitiator(), "NETWorkinit");
    error = 0;
    // The call is refused with -222, the code that out-of-range flags get as well.
    EXPECT_FALSE(db->SetSuplMessageInitiator(1001, error));
    EXPECT_EQ(error, -222);

    EXPECT_TRUE(db->SetSuplIpVersion(11, error));
    EXPECT_EQ(db->GetSuplIpVersion(), "IPV6");
    EXPECT_TRUE(db->SetSuplIpVersion(10, error));
    EXPECT_EQ(db->GetSuplIpVersion(), "IPV4");
}

TEST_F(TextSettingsTest, SuplPositioningModesRoundTripExactTextsOnly)
{
    // The order is part of the test: the position of each text is the number the library must
    // store for it, from 0 for the first through 5 for aFLT to 16 for the last. An entry inserted
    // or moved shifts all the numbers after it.
    const char* modes[] = {"agpsSETassisted",
                           "agpsSETbased",
                           "agpsSETassistedpref",
                           "agpsSETbasedpref",
                           "autonomousGPS",
                           "aFLT",
                           "eCID",
                           "eOTD",
                           "oTDOA",
                           "noPosition",
                           "ver2_historicalDataRetrieval",
                           "ver2_agnssSETassisted",
                           "ver2_agnssSETbased",
                           "ver2_agnssSETassistedpref",
                           "ver2_agnssSETbasedpre",
                           "ver2_autonomousGNSS",
                           "ver2_sessioninfoquery"};
    int value = 0;
    for (const char* mode : modes) {
        EXPECT_TRUE(db->SetSuplPositioningModes(mode, error));
        EXPECT_EQ(db->GetSuplPositioningModes(), mode);
        EXPECT_EQ(static_cast<int>(P().getSUPL_Settings().getPositioningModes()), value++);
    }
    EXPECT_TRUE(db->SetSuplPositioningModes("aFLT", error));
    // Unknown texts return true and change nothing. The known spelling ends in "pre", so the
    // longer one is no match and aFLT, set just before, stays.
    EXPECT_TRUE(db->SetSuplPositioningModes("ver2_agnssSETbasedpref", error));  // one letter more
    EXPECT_EQ(db->GetSuplPositioningModes(), "aFLT");
}

TEST_F(TextSettingsTest, SuplInitiationMethodAndTechnologyKeepTheValueForUnknownText)
{
    EXPECT_TRUE(db->SetSuplInitiationMethod("MT_SMS_IMS", error));
    EXPECT_EQ(db->GetSuplInitiationMethod(), "MT_SMS_IMS");
    // Both texts return true but store nothing: the comparison is case-sensitive, and the blank
    // before UDP_PUSH is not trimmed.
    EXPECT_TRUE(db->SetSuplInitiationMethod("mt_sms", error));
    EXPECT_TRUE(db->SetSuplInitiationMethod(" UDP_PUSH", error));
    EXPECT_EQ(db->GetSuplInitiationMethod(), "MT_SMS_IMS");
    EXPECT_EQ(P().getSUPL_Settings().getInitiationMethod(), Uplane::MT_SMS_IMS);

    EXPECT_TRUE(db->SetSuplPositioningTechnology("BEIDOU", error));
    EXPECT_EQ(db->GetSuplPositioningTechnology(), "BEIDOU");
    // BDS, the word forced assistance uses for this system, is unknown to this setter. Since
    // BEIDOU is already stored, the query shows only that the value was kept.
    EXPECT_TRUE(db->SetSuplPositioningTechnology("BDS", error));
    EXPECT_EQ(db->GetSuplPositioningTechnology(), "BEIDOU");
    EXPECT_EQ(P().getSUPL_Settings().getPositioningTechnology(), Uplane::BEIDOU);
}

TEST_F(TextSettingsTest, SuplTextsAndPortAreStoredUnchanged)
{
    // At this level the quotes go in and out as they are; the doubling a SCPI client sees is not
    // part of the database's answer.
    EXPECT_TRUE(db->SetSuplSlpAddress("slp.\"x\".test", error));
    EXPECT_EQ(db->GetSuplSlpAddress(), "slp.\"x\".test");
    // An empty address is a real value here and replaces the old one.
    EXPECT_TRUE(db->SetSuplSlpAddress("", error));
    EXPECT_EQ(db->GetSuplSlpAddress(), "");
    EXPECT_TRUE(db->SetSuplUeAddress("10.0.0.1", error));
    EXPECT_EQ(db->GetSuplUeAddress(), "10.0.0.1");
    EXPECT_TRUE(db->SetSuplEslpFqdn("e.slp", error));
    EXPECT_EQ(db->GetSuplEslpFqdn(), "e.slp");
    EXPECT_TRUE(db->SetSuplSlpFqdn("h.slp", error));
    EXPECT_EQ(db->GetSuplSlpFqdn(), "h.slp");
    EXPECT_EQ(P().getSUPL_Settings().getSLP_FQDN(), "h.slp");
    // Any of these numbers is taken, 0 included, with no check against the 16-bit port range;
    // 70000 must not come back as 4464.
    for (std::uint32_t port : {0u, 70000u, 7275u}) {
        EXPECT_TRUE(db->SetSuplSlpPort(port, error));
        EXPECT_EQ(db->GetSuplSlpPort(), port);
    }
}

// ---- Reference positions ----

TEST_F(TextSettingsTest, ReferenceLocationReadsUpToEightFields)
{
    struct Case {
        const char* text;
        const char* answer;
    };
    // Empty and missing fields read as 0, blanks before a number are skipped, letters behind it
    // are ignored, and the ninth field onwards is not read. The answer has six significant digits,
    // so 1000000 becomes 1e+06.
    const Case cases[] = {
        {"48.1,11.5,520", "48.1,11.5,520,0,0,0,0,0"},
        {"", "0,0,0,0,0,0,0,0"},
        {"48.1,,520", "48.1,0,520,0,0,0,0,0"},
        {" 48.1, 11.5", "48.1,11.5,0,0,0,0,0,0"},
        {"48.1,12x", "48.1,12,0,0,0,0,0,0"},
        {"1,2,3,4,5,6,7,8,9,10", "1,2,3,4,5,6,7,8"},
        {"48.1234567", "48.1235,0,0,0,0,0,0,0"},
        {"1000000,0.5,-3", "1e+06,0.5,-3,0,0,0,0,0"},
        {"1,2,", "1,2,0,0,0,0,0,0"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(db->SetReferenceLocation(c.text, error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(db->GetReferenceLocation(), c.answer) << c.text;
    }
    // A field with no number in it is refused, and the setting is kept.
    EXPECT_FALSE(db->SetReferenceLocation("abc,12x", error));
    EXPECT_EQ(error, -224);
    // These are the values of the table's last row, "1,2,", which is why the longitude below is 2.
    // Changing that row changes these checks.
    EXPECT_EQ(db->GetReferenceLocation(), "1,2,0,0,0,0,0,0");
    EXPECT_DOUBLE_EQ(P().getRefLongitude(), 2.0);
    EXPECT_DOUBLE_EQ(P().getMaxVelocity(), 0.0);
}

TEST_F(TextSettingsTest, ReferencePositionsRefuseValuesThatAreNotFiniteAndKeepTheOldOnes)
{
    ASSERT_TRUE(db->SetReferenceLocation("48.1,11.5,520,48.1,11.5,520,10,0", error));
    ASSERT_TRUE(db->SetBsReferenceLocation("1,2,3", error));
    struct Case {
        const char* text;
        std::int16_t error;
    };
    // Not-a-number gives -224 and an infinite value -222. 1e999 is too large for a double and
    // counts as infinite. In "1,inf,nan" the infinity comes first, yet -224 is reported, so the
    // code does not simply follow the first bad field.
    const Case cases[] = {
        {"nan,11.5,520", -224}, {"48.1,NAN", -224}, {"48.1,11.5,inf", -222},
        {"-Infinity", -222},    {"1e999,0", -222},  {"1,inf,nan", -224},
    };
    for (const Case& c : cases) {
        error = 0;
        EXPECT_FALSE(db->SetReferenceLocation(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(db->GetReferenceLocation(), "48.1,11.5,520,48.1,11.5,520,10,0") << c.text;
        // Reset so that the code left by the first setter cannot pass for the second one's.
        error = 0;
        EXPECT_FALSE(db->SetBsReferenceLocation(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(db->GetBsReferenceLocation(), "1,2,3") << c.text;
    }
    // The library's own values are checked too, since a refused text must change neither side.
    EXPECT_DOUBLE_EQ(P().getRefLatitude(), 48.1);
    EXPECT_DOUBLE_EQ(P().getSimuAltitude(), 520.0);
    EXPECT_DOUBLE_EQ(P().getBSRefLatitude(), 1.0);
    // Only the fields that are read count: a ninth (fourth) field is ignored as before.
    error = 0;
    EXPECT_TRUE(db->SetReferenceLocation("1,2,3,4,5,6,7,8,nan", error));
    EXPECT_EQ(db->GetReferenceLocation(), "1,2,3,4,5,6,7,8");
    EXPECT_TRUE(db->SetBsReferenceLocation("4,5,6,inf", error));
    EXPECT_EQ(db->GetBsReferenceLocation(), "4,5,6");
    // Neither call may report an error for a field it does not read: the ninth is nan in the first
    // text, the fourth inf in the second.
    EXPECT_EQ(error, 0);
}

TEST_F(TextSettingsTest, BaseStationLocationStartsEmptyAndReadsThreeFields)
{
    // Before the first set the answer is empty rather than 0,0,0, so a client can tell an unset
    // position from one at zero.
    EXPECT_EQ(db->GetBsReferenceLocation(), "");
    EXPECT_TRUE(db->SetBsReferenceLocation("1,2,3,4", error));
    EXPECT_EQ(db->GetBsReferenceLocation(), "1,2,3");
    EXPECT_DOUBLE_EQ(P().getBSRefAltitude(), 3.0);
}

// ---- Releases, RRC, scenario time, signalling, scenario type ----

TEST_F(TextSettingsTest, ReleaseVersionsShowWhatCorvelHolds)
{
    EXPECT_EQ(db->GetLppeReleaseNumber(), "1.0.0");
    EXPECT_EQ(db->GetSuplReleaseNumber(), "2.0.0");
    EXPECT_TRUE(db->SetLppeReleaseNumber("2.1.0"));
    EXPECT_EQ(db->GetLppeReleaseNumber(), "2.1.0");
    // A text that is no version still returns true; the answer shows what the library kept, not
    // what was sent.
    EXPECT_TRUE(db->SetLppeReleaseNumber("bad"));
    EXPECT_EQ(db->GetLppeReleaseNumber(), "2.1.0");
    EXPECT_TRUE(db->SetSuplReleaseNumber("2.0.4"));
    EXPECT_EQ(db->GetSuplReleaseNumber(), "2.0.4");
}

TEST_F(TextSettingsTest, RrcStackConfigParsesStrictlyAndWritesOnlyWhenBothPartsRead)
{
    EXPECT_EQ(db->GetRrcStackConfig(), "");
    struct Case {
        const char* text;
        const char* answer;
    };
    // Parts are read as std::stoi does: leading blanks and a plus sign are allowed and reading
    // stops at the first other character, so " -5 ,+7x" gives -5 and 7. A missing or empty second
    // part becomes 10, the empty text 148,10, and a third part is ignored. 2147483647 is the
    // largest value an int holds.
    const Case cases[] = {{"148,10", "148,10"},
                          {"100", "100,10"},
                          {"100,", "100,10"},
                          {"", "148,10"},
                          {"200,20,30", "200,20"},
                          {" -5 ,+7x", "-5,7"},
                          {"2147483647,1", "2147483647,1"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(db->SetRrcStackConfig(c.text));
        EXPECT_EQ(db->GetRrcStackConfig(), c.answer) << c.text;
    }
    ASSERT_TRUE(db->SetRrcStackConfig("100,11"));
    // Unreadable parts leave the database as exceptions, not as an error code. A caller has to
    // catch them; at the SCPI level they appear as -224 and -222.
    try {
        db->SetRrcStackConfig(" 7,x");
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    try {
        db->SetRrcStackConfig("99999999999");
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
    // One below the smallest 32-bit int, and in the second part, so the range check covers both
    // parts.
    EXPECT_THROW(db->SetRrcStackConfig("1,-2147483649"), std::out_of_range);
    // An empty first part has no default when a second one follows, unlike the wholly empty text.
    EXPECT_THROW(db->SetRrcStackConfig(",5"), std::invalid_argument);
    // In two of the refused texts the first part was readable, yet 100,11 is intact: both parts
    // are read before either is written.
    EXPECT_EQ(db->GetRrcStackConfig(), "100,11");
    EXPECT_EQ(P().getRrcTransportBlock(), 100);
    EXPECT_EQ(P().getRrcTti(), 11);
    // The lock was released as the exception passed: another set still works.
    EXPECT_TRUE(db->SetRrcStackConfig("1,2"));
}

TEST_F(TextSettingsTest, ScenarioTimeWritesOnlyUtc)
{
    EXPECT_TRUE(db->SetScenarioTime("2020,3,5,7,8,9,UTC", error));
    EXPECT_EQ(error, 0);
    const LbsScenarioTime& t = P().getScenarioTime();
    EXPECT_EQ(t.getYear(), 2020);
    EXPECT_EQ(t.getSeconds(), 9);

    for (const char* refused : {"2021,1,1,1,1,1,GPS", "2021,1,1,1,1,1", "2021,1,1,1,1,1,UT", "2021,1,1,1,1,1,GAL"}) {
        error = 0;
        EXPECT_FALSE(db->SetScenarioTime(refused, error)) << refused;
        EXPECT_EQ(error, -224) << refused;
        // The setting lives in two places, the text the query answers and the parsed fields in the
        // library; a refusal must leave both alone.
        EXPECT_EQ(db->GetScenarioTime(), "2020,3,5,7,8,9,UTC");
        EXPECT_EQ(P().getScenarioTime().getYear(), 2020);
    }

    error = 0;
    // It is enough that the seventh field contains UTC. The numbers are not checked against a
    // calendar: month 13 is stored, and a day without digits becomes 0. The query returns the text
    // exactly as sent, leading blank and extra field included.
    EXPECT_TRUE(db->SetScenarioTime(" 2022,13,x,4,5,6,xUTCx,extra", error));
    EXPECT_EQ(P().getScenarioTime().getYear(), 2022);
    EXPECT_EQ(P().getScenarioTime().getMonth(), 13);
    EXPECT_EQ(P().getScenarioTime().getDay(), 0);
    EXPECT_EQ(db->GetScenarioTime(), " 2022,13,x,4,5,6,xUTCx,extra");
}

TEST_F(TextSettingsTest, SignalingParametersRefusedByCorvelGive220)
{
    // An index of 4 serves as a marker: it must survive a refused parameter text as well as an
    // accepted one.
    ASSERT_TRUE(db->SetCurrentGnssProfileIndex(4, error));
    const std::string before = db->GetSignalingParameters();
    EXPECT_FALSE(db->SetSignalingParameters("NoSuchName=1", error));
    EXPECT_EQ(error, -220);
    EXPECT_EQ(db->GetSignalingParameters(), before);
    EXPECT_EQ(db->GetCurrentGnssProfileIndex(), 4u);

    error = 0;
    EXPECT_TRUE(db->SetSignalingParameters("GnssAlmanacWeekNumber=31", error));
    EXPECT_EQ(error, 0);
    // Searched for rather than compared, so the test does not depend on what else the parameter
    // text lists.
    EXPECT_NE(db->GetSignalingParameters().find("GnssAlmanacWeekNumber=31"), std::string::npos);
    EXPECT_EQ(db->GetCurrentGnssProfileIndex(), 4u);
}

TEST_F(TextSettingsTest, ScenarioTypeLooksFor3gppCaseSensitively)
{
    EXPECT_EQ(db->GetGnssScenarioType(), "3GPP");
    struct Case {
        const char* text;
        const char* answer;
    };
    // The type is 3GPP if the text contains that word anywhere, as in "x3GPPy"; everything else,
    // the empty text included, is User. The first row differs from the starting value, so it
    // proves that the set took effect.
    const Case cases[] = {{"3gpp", "User"}, {"x3GPPy", "3GPP"}, {"", "User"}, {"3GPP", "3GPP"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(db->SetGnssScenarioType(c.text, error));
        EXPECT_EQ(db->GetGnssScenarioType(), c.answer) << c.text;
    }
}

TEST_F(TextSettingsTest, MdlFlagIsWrittenWithCorvelsField)
{
    // The refused value comes first, while the flag is still off, so a setter that took any
    // non-zero number as on would be caught.
    EXPECT_FALSE(db->SetMdlEnabled(2, error));
    EXPECT_EQ(error, -222);
    EXPECT_FALSE(db->GetMdlFlag());
    error = 0;
    EXPECT_TRUE(db->SetMdlEnabled(1, error));
    EXPECT_TRUE(db->GetMdlFlag());
    EXPECT_TRUE(P().MdlUse());
    EXPECT_TRUE(db->SetMdlEnabled(0, error));
    // Switching off must reach the library's field as well, not just the database's flag.
    EXPECT_FALSE(P().MdlUse());
}

}  // namespace
