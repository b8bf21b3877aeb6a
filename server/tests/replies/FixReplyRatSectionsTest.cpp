// The RAT part of a full fix reply: which sections are made, their bodies, lengths and
// counts, the header, and the log lines; and the database member with the session's
// positioning-method text and the plug-in's log.
#include <Taviron/FixReplyRatSections.h>
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace Taviron;

namespace {

// Runs the RAT formatter on hand-built fix records and compares the text and the log lines
// exactly. Format hands the formatter a callable that gives the positioning-method text and
// another that gathers each log line in order. In the expected texts a length counts the
// characters after its own header: "RAT:9:1,WLAN:0:0," has 9 because "WLAN:0:0," is nine
// characters long, its comma included. The last two tests leave this pattern: one goes through
// CGnssDatabase with the shared LppGlobalParams instance and a fake plug-in, the other walks a
// full text by its own lengths and checks it against RatSectionLayout.
struct Formatted {
    std::string text;
    std::vector<std::string> log;
};

Formatted Format(const PositionFixRecord& record, const std::string& method = "GNSS")
{
    Formatted out;
    out.text = FormatRatSectionsText(
        record, [&] { return method; }, [&](const std::string& line) { out.log.push_back(line); });
    return out;
}

TEST(FixReplyRatSectionsTest, NothingAskedAndNothingMeasuredGivesNoRatPart)
{
    // The method text names oTDOA and eCID as well, yet no section comes of it. The third log line
    // is the finished text, which is logged even when it is empty.
    const Formatted f = Format(PositionFixRecord{}, "GNSS_oTDOA_eCID");
    EXPECT_EQ(f.text, "");
    EXPECT_EQ(f.log, (std::vector<std::string>{"Number of LTE elements  == 0", "Number of WCDMA elements  == 0", ""}));
}

TEST(FixReplyRatSectionsTest, MethodTextMakesEmptySections)
{
    struct Case {
        const char* method;
        const char* text;
    };
    // With an empty record the method text alone decides. The HYBRIDIZED body is ten times "0,",
    // so 20 characters; its header "HYBRIDIZED:20:1," adds 16, which gives the outer 36. The other
    // sections made this way have length 0 and count 0.
    const Case cases[] = {
        {"WLAN", "RAT:9:1,WLAN:0:0,"},
        {"HYBRIDIZED", "RAT:36:1,HYBRIDIZED:20:1,0,0,0,0,0,0,0,0,0,0,"},
        {"TBS", "RAT:8:1,TBS:0:0,"},
        {"BT", "RAT:14:1,BLUETOOTH:0:0,"},
        {"wlan", ""},  // the test is case-sensitive
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(PositionFixRecord{}, c.method).text, c.text) << c.method;
    }
}

TEST(FixReplyRatSectionsTest, TwoSectionsAreJoinedAndCountedTwo)
{
    PositionFixRecord record;
    record.baroPresent = true;
    const Formatted f = Format(record, "WLAN");
    // An empty section ends in its own comma and the join adds another, hence the two commas in a
    // row: 9 for WLAN, 1 for the join and 24 for BAROMETRIC make 34.
    EXPECT_EQ(f.text, "RAT:34:2,WLAN:0:0,,BAROMETRIC:9:1,0,0,0,0,0");
}

TEST(FixReplyRatSectionsTest, WlanEntriesAreJoinedAndLogged)
{
    PositionFixRecord record;
    record.wlanEntries.resize(2);
    record.wlanEntries[0].text1 = "aa:bb";
    record.wlanEntries[0].text2 = "net";
    record.wlanEntries[0].real1 = -61.5;
    record.wlanEntries[0].real2 = 2412;
    record.wlanEntries[1].text1 = "cc";
    record.wlanEntries[1].real1 = 1.0 / 3.0;
    const Formatted f = Format(record);
    // The second entry leaves text2 and real2 unset: the text becomes an empty field and the
    // number is written as -1. Numbers have six significant digits, so 1/3 is 0.333333. The 36
    // counts the body of both entries with the comma that joins them.
    const std::string section = "WLAN:36:2,aa:bb,net,-61.5,2412,cc,,0.333333,-1";
    EXPECT_EQ(f.text, "RAT:" + std::to_string(section.size()) + ":1," + section);
    // Fatal on purpose: front() and back() on an empty vector would be undefined behaviour. The
    // section is logged first and the whole RAT text last.
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.front(), section);
    EXPECT_EQ(f.log.back(), f.text);
}

TEST(FixReplyRatSectionsTest, HybridizedCarriesTheTenValuesAndTheSource)
{
    PositionFixRecord record;
    record.position3dPresent = true;
    record.dbhLatitude = 48.123456789;
    record.dbhLongitude = 11.5;
    record.cep = 3;
    record.uncertSemimajor = 4;
    record.uncertSemiminor = 5;
    record.offsetAngle = 6;
    record.confHoriz = 7;
    record.dbhAltitude = 1234567;
    record.uncerAlt = 9;
    record.confVert = 10;
    record.locationSource = "UNKNOWN";
    // Default stream precision of six significant digits rounds 48.123456789 to 48.1235 and turns
    // 1234567 into 1.23457e+06. The source text follows as an eleventh field.
    const std::string body = "48.1235,11.5,3,4,5,6,7,1.23457e+06,9,10,UNKNOWN";
    // The 16 is the section header: "HYBRIDIZED:" has 11 characters, the length 2 and ":1," 3. It
    // holds only while the body length has two digits, as the 47 here does.
    EXPECT_EQ(Format(record).text, "RAT:" + std::to_string(body.size() + 16) +
                                       ":1,HYBRIDIZED:" + std::to_string(body.size()) + ":1," + body);
}

TEST(FixReplyRatSectionsTest, TbsValuesAreWrittenSigned)
{
    PositionFixRecord record;
    record.tbs.elementCount = 2;
    // 0xFFFFFFFF comes out as -1, since the unsigned value is written as a signed 32-bit number.
    record.tbs.entries = {{1, 2, 3}, {0xFFFFFFFFu, 5, 6}};
    EXPECT_EQ(Format(record).text, "RAT:21:1,TBS:12:2,1,2,3,-1,5,6");
}

TEST(FixReplyRatSectionsTest, BluetoothCases)
{
    PositionFixRecord errorOnly;
    errorOnly.bluetooth.errorType = 3;
    // An error type without entries still makes a section, with count 1: the body is the error
    // type and two empty fields, "3,,".
    EXPECT_EQ(Format(errorOnly).text, "RAT:17:1,BLUETOOTH:3:1,3,,");

    PositionFixRecord entries;
    entries.bluetooth.entries.resize(2);
    // 255.0 stands for no value and leaves an empty field, as does the empty name. The last
    // member, 0, adds nothing to the body.
    entries.bluetooth.entries[0] = {1, "mac1", 2, 255.0, "", 0};
    entries.bluetooth.entries[1] = {3, "mac2", 4, -70.5, "name", 0};
    const Formatted f = Format(entries);
    // Each entry starts with the error-type field, empty here because errorType is still -1. That
    // makes four commas after the first entry's 2: two for the empty value and name, one for the
    // join, one for the second entry's empty error field.
    const std::string body = ",1,mac1,2,,,,3,mac2,4,-70.5,name";
    EXPECT_EQ(f.text,
              "RAT:" + std::to_string(body.size() + 15) + ":1,BLUETOOTH:" + std::to_string(body.size()) + ":2," + body);
    EXPECT_EQ(f.log.front(), "Number of BT elements=2");

    PositionFixRecord none;  // errorType -1 and no "BT" in the method text
    EXPECT_EQ(Format(none, "GNSS").text, "");
}

TEST(FixReplyRatSectionsTest, BarometerBodies)
{
    PositionFixRecord record;
    record.baroPresent = true;
    EXPECT_EQ(Format(record).text, "RAT:24:1,BAROMETRIC:9:1,0,0,0,0,0");
    record.baroValues = {1, 2, 3, 4, -1};
    // The third and fourth values change places in the text, and a last value of -1 is written as
    // 0.
    EXPECT_EQ(Format(record).text, "RAT:24:1,BAROMETRIC:9:1,1,2,4,3,0");
    record.baroValues[4] = 2;
    // A positive last value empties the four fields before it. The body ",,,,2" has 5 characters,
    // so the outer length falls from 24 to 20.
    EXPECT_EQ(Format(record).text, "RAT:20:1,BAROMETRIC:5:1,,,,,2");
}

TEST(FixReplyRatSectionsTest, LteEntriesWriteTheFirstIntegerUnsigned)
{
    PositionFixRecord record;
    record.lteEntries.resize(1);
    // The -1 is written as 4294967295, the opposite of the TBS values, which are written signed.
    // The two flags come out as 1 and 0.
    record.lteEntries[0] = {"262", "01", -1, 2, 3, 4, 5, 6, true, false};
    const Formatted f = Format(record);
    const std::string body = "262,01,4294967295,2,3,4,5,6,1,0";
    EXPECT_EQ(f.text,
              "RAT:" + std::to_string(body.size() + 9) + ":1,LTE:" + std::to_string(body.size()) + ":1," + body);
    EXPECT_EQ(f.log[0], "Number of LTE elements=1");
}

TEST(FixReplyRatSectionsTest, WcdmaNegativeValuesLeaveEmptyFields)
{
    PositionFixRecord record;
    record.wcdmaEntries.resize(2);
    record.wcdmaEntries[0] = {"262", "02", 7, -1, 8, -3, false, true};
    record.wcdmaEntries[1] = {"a", "b", 1, 2, 3, 4, true, true};
    const Formatted f = Format(record);
    // -1 and -3 both leave their field empty but keep its comma, so the field count of an entry
    // does not change. The flags are written as 0 or 1.
    const std::string section = "WCDMA:32:2,262,02,7,,8,,0,1,a,b,1,2,3,4,1,1";
    EXPECT_EQ(f.text, "RAT:" + std::to_string(section.size()) + ":1," + section);
    EXPECT_EQ(f.log, (std::vector<std::string>{"Number of LTE elements  == 0", "Number of Wcdma elements =2", section,
                                               f.text}));
}

TEST(FixReplyRatSectionsTest, DatabaseReadsTheSessionsMethodTextAndLogsToThePlugin)
{
    // The parameters are a process-wide instance; without this, a positioning method set by an
    // earlier test could reach this one.
    LppGlobalParams::DestroyInstance();
    auto plugin = std::make_shared<TavironTest::FakePlugin>();
    CGnssDatabase db(std::make_shared<TavironTest::FakeLoader>(plugin));
    LppGlobalParams::instance().setPositioningMethod(0x20);  // WLAN alone
    std::string text;
    db.FormatRatSections(PositionFixRecord{}, text);
    EXPECT_EQ(text, "RAT:9:1,WLAN:0:0,");
    // The count of one shows that LogCount compares whole lines, because the RAT line logged after
    // it contains the same text.
    EXPECT_EQ(plugin->LogCount("WLAN:0:0,"), 1u);
    EXPECT_EQ(plugin->LogCount("RAT:9:1,WLAN:0:0,"), 1u);

    LppGlobalParams::instance().setPositioningMethod(0x2);
    db.FormatRatSections(PositionFixRecord{}, text);
    // The string still holds the first call's text, so this also proves that the call replaces the
    // text and does not append to it.
    EXPECT_EQ(text, "");
    EXPECT_EQ(plugin->LogCount(""), 1u);
}

}  // namespace

namespace {

// The manual's field table comes from the layout: with one entry of each kind, every
// section's entry holds as many fields as the layout gives its kind.
TEST(FixReplyRatSectionsTest, LayoutCountsTheFieldsOfEachSection)
{
    PositionFixRecord record;
    record.wlanEntries = {WlanEntry{"a", "b", 1.5, 2.5}};
    record.position3dPresent = true;
    record.locationSource = "GNSS";
    record.tbs.elementCount = 1;
    record.tbs.entries = {TbsEntry{1, 2, 3}};
    record.bluetooth.entries = {BluetoothEntry{1, "x", 2, 3.5, "y", 4}};
    record.baroPresent = true;
    record.lteEntries = {LteEntry{"l", "m", 1, 2, 3, 4, 5, 6, true, false}};
    record.wcdmaEntries = {WcdmaEntry{"w", "v", 1, 2, 3, 4, true, false}};
    const std::string text = Format(record).text;
    ASSERT_EQ(text.rfind("RAT:", 0), 0u) << text;

    std::map<std::string, std::size_t> layout;
    for (const SFixLineGroup& g : RatSectionLayout()) {
        // Only the part of the layout name before the first space is the section name; a name
        // without a space is taken whole, because substr accepts npos as the length.
        layout[g.name.substr(0, g.name.find(' '))] = g.fields.size();
    }
    // Past "RAT:<length>:<count>,", each section is "<NAME>:<length>:<count>,<body>".
    std::size_t at = text.find(',') + 1;
    std::size_t sections = 0;
    while (at < text.size()) {
        const std::size_t nameEnd = text.find(':', at);
        const std::size_t lengthEnd = text.find(':', nameEnd + 1);
        const std::size_t countEnd = text.find(',', lengthEnd + 1);
        ASSERT_NE(countEnd, std::string::npos) << text.substr(at);
        const std::string name = text.substr(at, nameEnd - at);
        const std::size_t length = std::stoul(text.substr(nameEnd + 1, lengthEnd - nameEnd - 1));
        const std::string body = text.substr(countEnd + 1, length);
        // One more than the commas gives the fields, which works because no text in this record
        // holds a comma. A section name that the layout lacks makes layout[name] zero, and the
        // comparison fails.
        EXPECT_EQ(static_cast<std::size_t>(std::count(body.begin(), body.end(), ',')) + 1, layout[name])
            << name << ": " << body;
        // Steps over the body by its stated length and then over the joining comma, so a wrong
        // length also upsets the reading of the next section. After the last section this lands
        // past the end and the loop stops.
        at = countEnd + 1 + length + 1;
        ++sections;
    }
    EXPECT_EQ(sections, 7u) << text;
}

}  // namespace
