// The reply lines of the two fix queries: the fixed "Measurement Timeout" lines, number
// formats, unset coordinates, satellite names, the fix-information part with its mask bit
// and clamped counts, the position choices, and one whole line from a measurement of the
// stand-in plug-in.
#include <Taviron/GnssDatabase.h>
#include <Taviron/PositionFixReply.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Taviron;

namespace {

// Builds fix records by hand and compares the two reply lines as text, whole where the format
// itself is the subject and by a distinctive piece elsewhere. FixRecord gives a record with one
// entry in most lists, and each test changes only the members it is about. In the full line ";;,"
// separates the groups and each field ends in a comma, which is why Count and the layout test can
// find groups and fields by searching. One test takes its record from a running CGnssDatabase on
// the simulated device, and the last compares the line with FixLineLayout.
constexpr std::uint32_t kGnssMask = 0x2;
// Expected for a record that no fix was written to: response time -1, reference time 0, empty
// coordinates and cells, and a count of 0 for each list. The last "0," stands where the RAT text
// would be.
constexpr const char* kEmptyFull = "I:0,E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,;;,0,";
constexpr const char* kEmptyPositioning = "E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,";

// A small fix whose values can mostly be told apart in the text. The information block holds one
// system, one signal and one satellite, so each nested count is 1, and the E-CID lists stay empty.
PositionFixRecord FixRecord()
{
    PositionFixRecord r;
    r.infoValue = 3;
    r.responseTime = 1000;
    r.utcReferenceTime = 1700000000;
    r.latitude = 48.1;
    r.longitude = 11.5;
    r.altitude = 520;
    r.scenarioStartToFixTime = 1000;
    r.gnssSatellites.gnssIds = {LbsCommon::GPS};
    r.gnssSatellites.signalIds = {0};
    r.gnssSatellites.satelliteIds = {5};
    r.gnssSatellites.satelliteValues = {42.25};
    r.otdoaReference = {1, 2, 3, 4};
    r.otdoaNeighbours = {{5, 6, 7, 1.5, 2.5, 8, 9}};
    r.fixInfo.numGnss = 1;
    r.fixInfo.reserved = -1;
    r.fixInfo.fix_gnss_element[0].gnssId = 0;
    r.fixInfo.fix_gnss_element[0].numSigs = 1;
    r.fixInfo.fix_gnss_element[0].fix_signal_element[0].signalId = 0;
    r.fixInfo.fix_gnss_element[0].fix_signal_element[0].numSats = 1;
    r.fixInfo.fix_gnss_element[0].fix_signal_element[0].fix_sat_element[0] = {7, 12.5, -1.0, 0.0, 2e7, 0.25};
    return r;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // Goes on one character after each hit, so matches that share a comma are counted too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(PositionFixReplyTest, EmptyQueueGivesTheMeasurementTimeoutLines)
{
    const PositionFixRecord none;
    // The RAT text and the mask are both ignored for an empty record: a section text is passed
    // here and an empty one below, and the line is the same.
    EXPECT_EQ(FormatMeasurementFixReply(none, kGnssMask, "RAT:9:1,WLAN:0:0,"), kEmptyFull);
    EXPECT_EQ(FormatMeasurementFixReply(none, 0, ""), kEmptyFull);
    EXPECT_EQ(FormatPositioningFixReply(none, kGnssMask, PositionChoice::Gnss), kEmptyPositioning);
}

TEST(PositionFixReplyTest, WholeFullLine)
{
    PositionFixRecord r = FixRecord();
    r.positioningErrorCode = LbsCommon::HANDOVER_TIMING_ERROR;
    r.positioningErrorText = "late";
    // The counts stand before their lists: "1,GPS,0,5,42.25" is one satellite, and
    // "1,2,3,4,1,5,..." is the reference cell, one neighbour and its seven values. The third group
    // ends in 0 for no E-CID neighbours. Numbers in the information block have three fixed
    // decimals, so 2e7 is 20000000.000, while the satellite list above writes 42.25 as it is.
    EXPECT_EQ(FormatMeasurementFixReply(r, kGnssMask, "RAT:9:1,WLAN:0:0,"),
              "I:3,E:16:late,;;,1000,1700000000,48.1,11.5,520,1000,1,GPS,0,5,42.25,;;,"
              "1,2,3,4,1,5,6,7,1.5,2.5,8,9,;;,"
              "-1,-1,-1,0,0,0,0,-1,-1,0,0,0,;;,"
              "-1,1,GPS,1,0,1,7,12.500,-1.000,0.000,20000000.000,0.250,;;,"
              "RAT:9:1,WLAN:0:0,");
}

TEST(PositionFixReplyTest, CoordinatesUseTwelveThenSixDigitsAndUnsetOnesAreEmpty)
{
    PositionFixRecord r = FixRecord();
    // Twelve significant digits give 48.123456789, since the rest rounds away and trailing zeros
    // are dropped; -11.000000000001 needs fourteen and becomes -11. The altitude has six digits
    // and turns into 1.23457e+06.
    r.latitude = 48.1234567890123;
    r.longitude = -11.000000000001;
    r.altitude = 1234567;
    EXPECT_NE(FormatMeasurementFixReply(r, 0, "").find(",1700000000,48.123456789,-11,1.23457e+06,1000,"),
              std::string::npos);

    // The lowest double marks a coordinate as unset. The field is then empty but its comma stays,
    // so later fields keep their place.
    r.latitude = r.longitude = r.altitude = -DBL_MAX;
    EXPECT_NE(FormatMeasurementFixReply(r, 0, "").find(",1700000000,,,,1000,"), std::string::npos);
}

TEST(PositionFixReplyTest, SatellitesAreNamedWithoutTheNamespacePrefix)
{
    PositionFixRecord r = FixRecord();
    // The four lists are parallel: equal indexes make one satellite, written as name, signal,
    // satellite and value. They must have the same length.
    r.gnssSatellites.gnssIds = {LbsCommon::MODERNIZED_GPS, LbsCommon::GALILEO};
    r.gnssSatellites.signalIds = {1, 2};
    r.gnssSatellites.satelliteIds = {3, 4};
    r.gnssSatellites.satelliteValues = {0.5, 1e7};
    EXPECT_NE(FormatMeasurementFixReply(r, 0, "").find(",1000,2,MODERNIZED_GPS,1,3,0.5,GALILEO,2,4,1e+07,;;,"),
              std::string::npos);
    EXPECT_EQ(GnssSystemName(LbsCommon::BEIDOU), "BEIDOU");
    EXPECT_EQ(GnssSystemName(static_cast<LbsCommon::Gnss_ID>(7)), "???");

    r.gnssSatellites = {};
    EXPECT_NE(FormatMeasurementFixReply(r, 0, "").find(",520,1000,0,;;,"), std::string::npos);
}

TEST(PositionFixReplyTest, FixInformationNeedsTheGnssBit)
{
    const PositionFixRecord r = FixRecord();
    // These masks all lack bit 0x2. The group does not vanish; it shrinks to "0,0,", so the number
    // of groups stays the same.
    for (std::uint32_t mask : {0x0u, 0x1u, 0x4u, 0x5u}) {
        const std::string line = FormatMeasurementFixReply(r, mask, "");
        EXPECT_NE(line.find(",0,;;,0,0,;;,"), std::string::npos) << mask;
        EXPECT_EQ(line.find("12.500"), std::string::npos) << mask;
    }
    EXPECT_NE(FormatMeasurementFixReply(r, 0x7, "").find(",7,12.500,"), std::string::npos);
}

TEST(PositionFixReplyTest, FixInformationSystemsUseTheirOwnNames)
{
    PositionFixRecord r = FixRecord();
    r.fixInfo.numGnss = 3;
    // The ids in the information block are numbered apart from LbsCommon::Gnss_ID, so the two name
    // lookups can't be exchanged.
    r.fixInfo.fix_gnss_element[1].gnssId = 5;  // SBAS in this numbering
    r.fixInfo.fix_gnss_element[2].gnssId = 9;  // unknown: no name
    // For id 9 the name is left out together with its comma, so "SBAS,0," is followed directly by
    // that system's signal count 0.
    EXPECT_NE(FormatMeasurementFixReply(r, kGnssMask, "").find(",0.250,SBAS,0,0,;;,"), std::string::npos);
}

TEST(PositionFixReplyTest, FixInformationCountsAreClampedToTheBlock)
{
    struct Case {
        std::int32_t gnss, signals, sats;
        std::int32_t writtenGnss, writtenSignals, writtenSats;
    };
    // The limits are 8 systems, 6 signals and 64 satellites; larger counts are cut to them and
    // negative ones become 0. The counts index fixed arrays, so an unclamped 9 would read past the
    // end. The first case writes 8 * 6 = 48 signals with 64 satellites each.
    const Case cases[] = {{9, 7, 65, 8, 6, 64}, {1, 1, -3, 1, 1, 0}, {-1, 1, 1, 0, 0, 0}, {1, 1000, 1, 1, 6, 1}};
    for (const Case& c : cases) {
        PositionFixRecord r = FixRecord();
        r.fixInfo.numGnss = c.gnss;
        for (auto& gnss : r.fixInfo.fix_gnss_element) {
            gnss.numSigs = c.signals;
            for (auto& signal : gnss.fix_signal_element) {
                signal.numSats = c.sats;
                // Signal id 4 gives the search below a mark: ",4,64," can then be counted once per
                // signal.
                signal.signalId = 4;
            }
        }
        const std::string line = FormatMeasurementFixReply(r, kGnssMask, "");
        // The line ends in ";;,", which begins at size - 3. Searching back from size - 4 skips it
        // and finds the separator before the information group.
        const std::string part = line.substr(line.rfind(";;,", line.size() - 4) + 3);
        EXPECT_EQ(part.rfind("-1," + std::to_string(c.writtenGnss) + ",", 0), 0u) << part.substr(0, 40);
        const std::size_t signals = static_cast<std::size_t>(c.writtenGnss * c.writtenSignals);
        // Names and whole numbers hold no point, so each point in this part belongs to one of the
        // fixed doubles.
        EXPECT_EQ(Count(part, ",4," + std::to_string(c.writtenSats) + ","), signals) << c.gnss;
        // five fixed doubles per satellite, each with three decimals
        EXPECT_EQ(Count(part, "."), signals * static_cast<std::size_t>(c.writtenSats) * 5) << c.gnss;
    }
}

TEST(PositionFixReplyTest, PositioningLineCarriesTheChosenPosition)
{
    PositionFixRecord r = FixRecord();
    r.gnssLatitude = 1.25;
    r.gnssLongitude = 2.5;
    r.gnssAltitude = 3;
    r.otdoaLatitude = 4;
    // Everything after the coordinates is the same for each choice. The line has no information
    // group, only "0,0,", and stops without a last separator.
    const std::string rest =
        "1000,1,GPS,0,5,42.25,;;,1,2,3,4,1,5,6,7,1.5,2.5,8,9,;;,"
        "-1,-1,-1,0,0,0,0,-1,-1,0,0,0,;;,0,0,";
    EXPECT_EQ(FormatPositioningFixReply(r, 0, PositionChoice::Gnss), "1000,1700000000,1.25,2.5,3," + rest);
    // Only the OTDOA latitude is set; the two unset values give empty fields, hence "4,,,".
    EXPECT_EQ(FormatPositioningFixReply(r, 0, PositionChoice::Otdoa), "1000,1700000000,4,,," + rest);
    EXPECT_EQ(FormatPositioningFixReply(r, 0, PositionChoice::Unsupported),
              "1000,1700000000,Err: Not yet supported" + rest);
}

TEST(PositionFixReplyTest, PositionChoices)
{
    struct Case {
        const char* text;
        PositionChoice keyword;
        PositionChoice substring;
    };
    // The two functions differ on purpose. The keyword form knows "OTDoa" and takes no text around
    // it, while the other looks for "GNSS" or "oTDOA" anywhere with exact case, so "OTDoa" fails
    // there and "x_oTDOA" passes.
    const Case cases[] = {
        {"GNSS", PositionChoice::Gnss, PositionChoice::Gnss},
        {"GNSS_otdoa", PositionChoice::Gnss, PositionChoice::Gnss},
        {"GNSS_ecid", PositionChoice::Gnss, PositionChoice::Gnss},
        {"GNSS_otdoa_ecid", PositionChoice::Gnss, PositionChoice::Gnss},
        {"OTDoa", PositionChoice::Otdoa, PositionChoice::Unsupported},
        {"OTDoa_ecid", PositionChoice::Otdoa, PositionChoice::Unsupported},
        {"ECID", PositionChoice::Unsupported, PositionChoice::Unsupported},
        {"", PositionChoice::Unsupported, PositionChoice::Unsupported},
        {"x_oTDOA", PositionChoice::Unsupported, PositionChoice::Otdoa},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionChoiceFromKeyword(c.text), c.keyword) << c.text;
        EXPECT_EQ(PositionChoiceFromText(c.text), c.substring) << c.text;
    }
}

// One measurement of the stand-in plug-in, fetched from the database's queue.
TEST(PositionFixReplyTest, StandInFixGivesAWholeLine)
{
    ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
    // Starts from fresh parameters, so that settings from earlier tests can't reach this
    // measurement.
    LppGlobalParams::DestroyInstance();
    corvel::Scenario scenario;
    scenario.timeScale = 0.01;
    corvel::SetDefaultScenario(scenario);
    {
        // The inner block ends the database's life before the default scenario is put back at the
        // end.
        CGnssDatabase db(std::make_shared<LoadPluginNr>());
        LppGlobalParams& params = LppGlobalParams::instance();
        params.setSimuLatitude(48.1);
        params.setSimuLongitude(11.5);
        params.setSimuAltitude(520);
        // A large amount keeps the session reporting while the test polls for its first fix.
        ASSERT_TRUE(db.SetReportingAmount(100000));
        std::int16_t error = 0;
        ASSERT_TRUE(db.StartMeasurementThread(0, error));

        PositionFixRecord record;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // A response time of -1 means that no fix has been fetched yet. The deadline bounds the
        // wait, so a session that never delivers fails the test and does not hang it.
        while (record.responseTime == -1 && std::chrono::steady_clock::now() < deadline) {
            db.GetPositionFixes(record);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(record.responseTime, -1) << "no fix within 15 s";
        std::string rat;
        db.FormatRatSections(record, rat);
        const std::string line =
            FormatMeasurementFixReply(record, LppGlobalParams::instance().getPositioningMethod(), rat);
        EXPECT_EQ(line.rfind("I:", 0), 0u) << line.substr(0, 80);
        EXPECT_NE(line.find(",48.1,11.5,520,"), std::string::npos) << line.substr(0, 120);
        EXPECT_NE(line.find(",GPS,"), std::string::npos);
        EXPECT_TRUE(db.StopMeasurementThread(error));
    }
    corvel::SetDefaultScenario(corvel::Scenario{});
}

}  // namespace

namespace {

// Looks a group up by name. It returns a value, so it can't use a fatal assertion; it records a
// failure and returns 0, which makes the comparison fail as well.
std::size_t LayoutFields(const std::string& group)
{
    for (const SFixLineGroup& g : FixLineLayout()) {
        if (g.name == group) {
            return g.fields.size();
        }
    }
    ADD_FAILURE() << "no group " << group;
    return 0;
}

// The manual's field table comes from the layout: each group of a line with one entry of
// every list holds as many fields as the layout gives it.
TEST(PositionFixReplyTest, LayoutCountsTheFieldsTheLineHolds)
{
    PositionFixRecord r = FixRecord();
    // FixRecord has no E-CID neighbour; one is added so that the neighbour group appears in the
    // line and can be counted.
    r.ecidNeighbours = {EcidCellEntry{}};
    const std::string line = FormatMeasurementFixReply(r, kGnssMask, "");
    std::vector<std::size_t> fields;
    // Cuts the line at each ";;," and counts commas, which equals the fields because each field
    // ends in one. The line ends in a separator, so the last piece is empty and gives 0.
    for (std::size_t begin = 0;;) {
        const std::size_t end = line.find(";;,", begin);
        fields.push_back(Count(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin), ","));
        if (end == std::string::npos) {
            break;
        }
        begin = end + 3;
    }
    // Several layout groups share one stretch between separators, so their field counts are added.
    // This only works with exactly one entry per list.
    const std::vector<std::size_t> expected = {
        LayoutFields("error"),
        LayoutFields("position") + LayoutFields("GNSS measurement"),
        LayoutFields("OTDOA reference cell") + LayoutFields("OTDOA neighbour cell"),
        LayoutFields("E-CID serving cell") + LayoutFields("E-CID neighbour cell"),
        LayoutFields("fix information") + LayoutFields("fix-information system") +
            LayoutFields("fix-information signal") + LayoutFields("fix-information satellite"),
        0,  // no RAT sections
    };
    EXPECT_EQ(fields, expected) << line;
    // The layout's groups after a separator are the line's groups.
    std::size_t separated = 0;
    for (const SFixLineGroup& g : FixLineLayout()) {
        separated += g.afterSeparator ? 1 : 0;
    }
    // The line has six pieces. The first has no separator before it and the last is the empty RAT
    // piece, which the layout does not list, so four separated groups plus one equal six minus
    // one.
    EXPECT_EQ(separated + 1, fields.size() - 1);
}

}  // namespace
