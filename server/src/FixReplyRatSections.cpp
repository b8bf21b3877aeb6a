// The hybrid and sensor sections of a full fix reply.
#include <Taviron/FixReplyRatSections.h>

#include <array>
#include <cstdint>
#include <locale>
#include <sstream>

namespace Taviron {

namespace {

// Turns the hybrid and sensor data of one position-fix record into the nested text at the end of a
// full reply. FormatRatSectionsText decides which sections appear, from the record's data and for
// some also from the method text. A body function writes the entries of a section, and Section
// puts name, length and count in front. The joined sections then pass through Section once more to
// become the RAT part. RatSectionLayout describes the same items as a table, so a change to a body
// function needs the same change there.
constexpr const char* kInteger = "integer";
constexpr const char* kDecimal = "decimal, 6 significant digits";

// A fresh stream for one body: classic locale, general notation, 6 significant digits.
class Body {
public:
    // A new stream takes the global locale, which might write 1.5 as "1,5"; that comma would read
    // as the end of an item.
    Body() { m_os.imbue(std::locale::classic()); }
    std::ostringstream& os() { return m_os; }
    std::string str() const { return m_os.str(); }

private:
    std::ostringstream m_os;
};

// The name brings its own colon, and the length covers the body alone, without name, count or the
// comma after it. "TBS:" with body "1,2,3" and count 1 gives "TBS:5:1,1,2,3"; wrapped as the only
// section, those 13 characters give "RAT:13:1,TBS:5:1,1,2,3".
std::string Section(const char* name, const std::string& body, std::uint64_t count)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << name << static_cast<std::uint32_t>(body.size()) << ":" << count << "," << body;
    return os.str();
}

// Asks for the method text anew on each call and matches case-sensitively anywhere in it. Callers
// put it after "||", so the text is not fetched when the record alone settles the matter.
bool Contains(const std::function<std::string()>& methodText, const char* word)
{
    return methodText().find(word) != std::string::npos;
}

// The comma goes before every entry but the first, so the body has no trailing comma and is empty
// without entries.
std::string WlanBody(const PositionFixRecord& record)
{
    Body body;
    bool first = true;
    for (const WlanEntry& entry : record.wlanEntries) {
        body.os() << (first ? "" : ",") << entry.text1 << "," << entry.text2 << "," << entry.real1 << ","
                  << entry.real2;
        first = false;
    }
    return body.str();
}

// Ten decimals, each with its comma, then the source without one: eleven items. Altitude follows
// the horizontal confidence, not the longitude. With 6 significant digits, 48.1234567 is written
// as 48.1235.
std::string HybridizedBody(const PositionFixRecord& r)
{
    Body body;
    for (double value : {r.dbhLatitude, r.dbhLongitude, r.cep, r.uncertSemimajor, r.uncertSemiminor, r.offsetAngle,
                         r.confHoriz, r.dbhAltitude, r.uncerAlt, r.confVert}) {
        body.os() << value << ",";
    }
    body.os() << r.locationSource;
    return body.str();
}

std::string TbsBody(const PositionFixRecord& record)
{
    Body body;
    bool first = true;
    for (const TbsEntry& entry : record.tbs.entries) {
        // The casts make the stream write numbers even if a field has a character-sized type.
        body.os() << (first ? "" : ",") << static_cast<std::int32_t>(entry.value1) << ","
                  << static_cast<std::int32_t>(entry.value2) << "," << static_cast<std::int32_t>(entry.value3);
        first = false;
    }
    return body.str();
}

// Each entry has six items, the first of them empty. With int1 1, text1 "a", int2 2, real1 255 and
// no text2 it reads ",1,a,2,,". From the second entry on, the separator and the empty item
// together give two commas.
std::string BluetoothBody(const PositionFixRecord& record)
{
    Body body;
    bool first = true;
    for (const BluetoothEntry& entry : record.bluetooth.entries) {
        if (!first) {
            body.os() << ",";
        }
        first = false;
        body.os() << "," << entry.int1 << "," << entry.text1 << "," << entry.int2 << ",";
        // Exactly 255 stands for no value: the item stays empty, but its comma is still written,
        // so text2 keeps its place.
        if (entry.real1 != 255.0) {
            body.os() << entry.real1;
        }
        body.os() << ",";
        if (!entry.text2.empty()) {
            body.os() << entry.text2;
        }
    }
    return body.str();
}

// Either the fifth value alone or the first four are written, always as five items. A fifth value
// of 3 gives ",,,,3"; the values 1, 2, 3, 4, -1 give "1,2,4,3,0", where the fourth stands before
// the third and 0 takes the last place.
std::string BarometricBody(const PositionFixRecord& record)
{
    Body body;
    const std::array<std::int32_t, 5>& v = record.baroValues;
    if (v[4] >= 0) {
        body.os() << ",,,," << v[4];
    } else {
        body.os() << v[0] << "," << v[1] << "," << v[3] << "," << v[2] << ",0";
    }
    return body.str();
}

// Ten items per entry. int1 is written unsigned; int2 to int6 appear as they are, negative values
// included, unlike in the WCDMA entries.
std::string LteBody(const PositionFixRecord& record)
{
    Body body;
    bool first = true;
    for (const LteEntry& e : record.lteEntries) {
        body.os() << (first ? "" : ",") << e.text1 << "," << e.text2 << "," << static_cast<std::uint32_t>(e.int1) << ","
                  << e.int2 << "," << e.int3 << "," << e.int4 << "," << e.int5 << "," << e.int6 << "," << e.flag1 << ","
                  << e.flag2;
        first = false;
    }
    return body.str();
}

std::string WcdmaBody(const PositionFixRecord& record)
{
    Body body;
    bool first = true;
    for (const WcdmaEntry& e : record.wcdmaEntries) {
        body.os() << (first ? "" : ",") << e.text1 << "," << e.text2 << "," << static_cast<std::uint32_t>(e.int1)
                  << ",";
        // A negative value leaves its item empty but keeps the comma, so the flags stay at a fixed
        // position: -1, 5, -1 gives ",5,,".
        for (std::int32_t value : {e.int2, e.int3, e.int4}) {
            if (value >= 0) {
                body.os() << value;
            }
            body.os() << ",";
        }
        body.os() << e.flag1 << "," << e.flag2;
        first = false;
    }
    return body.str();
}

}  // namespace

const std::vector<SFixLineGroup>& RatSectionLayout()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<SFixLineGroup> layout = {
        {"RAT sections",
         "",
         true,
         {{"`RAT:`, the length of the sections that follow, `:` and their count; without sections the line ends "
           "after `;;,`",
           "characters, count"}}},
        {"section",
         "once per section, joined with \",\"",
         false,
         {{"the section's name (WLAN, HYBRIDIZED, TBS, BLUETOOTH, BAROMETRIC, LTE, WCDMA) and `:`, the length of "
           "its entries, `:` and their count",
           "characters, count"}}},
        {"WLAN entry",
         "per entry",
         false,
         {{"text 1", "text"}, {"text 2", "text"}, {"value 1", kDecimal}, {"value 2", kDecimal}}},
        {"HYBRIDIZED entry (one)",
         "",
         false,
         {{"latitude", kDecimal},
          {"longitude", kDecimal},
          {"CEP", kDecimal},
          {"uncertainty semi-major axis", kDecimal},
          {"uncertainty semi-minor axis", kDecimal},
          {"offset angle", kDecimal},
          {"horizontal confidence", kDecimal},
          {"altitude", kDecimal},
          {"altitude uncertainty", kDecimal},
          {"vertical confidence", kDecimal},
          {"location source (UNKNOWN when the device named none)", "text"}}},
        {"TBS entry", "per entry", false, {{"value 1", kInteger}, {"value 2", kInteger}, {"value 3", kInteger}}},
        {"BLUETOOTH entry",
         "per entry; a section of no entries but an error type is \"<error type>,,\"",
         false,
         {{"(empty)", ""},
          {"value 1", kInteger},
          {"text 1", "text"},
          {"value 2", kInteger},
          {"decimal value; empty when 255", kDecimal},
          {"text 2", "text"}}},
        {"BAROMETRIC entry (one)",
         "",
         false,
         {{"value 1; empty when value 5 is 0 or more", kInteger},
          {"value 2; empty when value 5 is 0 or more", kInteger},
          {"value 4; empty when value 5 is 0 or more", kInteger},
          {"value 3; empty when value 5 is 0 or more", kInteger},
          {"value 5 when it is 0 or more, else 0", kInteger}}},
        {"LTE entry",
         "per entry",
         false,
         {{"text 1", "text"},
          {"text 2", "text"},
          {"value 1", "integer >= 0"},
          {"value 2", kInteger},
          {"value 3", kInteger},
          {"value 4", kInteger},
          {"value 5", kInteger},
          {"value 6", kInteger},
          {"flag 1", "0 or 1"},
          {"flag 2", "0 or 1"}}},
        {"WCDMA entry",
         "per entry",
         false,
         {{"text 1", "text"},
          {"text 2", "text"},
          {"value 1", "integer >= 0"},
          {"value 2; empty when negative", kInteger},
          {"value 3; empty when negative", kInteger},
          {"value 4; empty when negative", kInteger},
          {"flag 1", "0 or 1"},
          {"flag 2", "0 or 1"}}},
    };
    return layout;
}

// Section order is fixed by the order of the blocks below. The log function must be set, as it is
// called on every path; the method text function must be set too, since it is called whenever a
// record lacks data for WLAN, HYBRIDIZED or TBS.
std::string FormatRatSectionsText(const PositionFixRecord& record, const std::function<std::string()>& methodText,
                                  const std::function<void(const std::string&)>& log)
{
    std::string joined;
    std::uint32_t sections = 0;
    // A section is never empty, as it holds at least its name, so an empty joined text reliably
    // means that this is the first one. The count kept here becomes the count of the RAT part.
    const auto add = [&](const std::string& section, bool logged) {
        if (!joined.empty()) {
            joined += ",";
        }
        joined += section;
        ++sections;
        if (logged) {
            log(section);
        }
    };

    // A method that was asked for but brought no entries still gets its section, here "WLAN:0:0,",
    // which differs from leaving it out.
    if (!record.wlanEntries.empty() || Contains(methodText, "WLAN")) {
        add(Section("WLAN:", WlanBody(record), record.wlanEntries.size()), true);
    }
    // The count is always 1: when only the method text asks for the section, the record's position
    // fields are written as they stand.
    if (record.position3dPresent || Contains(methodText, "HYBRIDIZED")) {
        add(Section("HYBRIDIZED:", HybridizedBody(record), 1), true);
    }
    if (record.tbs.elementCount > 0 || Contains(methodText, "TBS")) {
        add(Section("TBS:", TbsBody(record), record.tbs.entries.size()), true);
    }
    // Entries take precedence over an error type, and an error type over the method text. Error
    // type 2 gives "BLUETOOTH:3:1,2,,", and 0 counts as an error type too. The method text is
    // searched for "BT", not for the section's name.
    if (!record.bluetooth.entries.empty()) {
        log("Number of BT elements=" + std::to_string(record.bluetooth.entries.size()));
        add(Section("BLUETOOTH:", BluetoothBody(record), record.bluetooth.entries.size()), false);
    } else if (record.bluetooth.errorType >= 0) {
        add(Section("BLUETOOTH:", std::to_string(record.bluetooth.errorType) + ",,", 1), false);
    } else if (Contains(methodText, "BT")) {
        add(Section("BLUETOOTH:", std::string(), 0), false);
    }
    // From here on only the record decides; the method text cannot bring in an empty BAROMETRIC,
    // LTE or WCDMA section.
    if (record.baroPresent) {
        add(Section("BAROMETRIC:", BarometricBody(record), 1), false);
    }
    if (record.lteEntries.empty()) {
        log("Number of LTE elements  == 0");
    } else {
        log("Number of LTE elements=" + std::to_string(record.lteEntries.size()));
        add(Section("LTE:", LteBody(record), record.lteEntries.size()), false);
    }
    if (record.wcdmaEntries.empty()) {
        log("Number of WCDMA elements  == 0");
    } else {
        log("Number of Wcdma elements =" + std::to_string(record.wcdmaEntries.size()));
        add(Section("WCDMA:", WcdmaBody(record), record.wcdmaEntries.size()), true);
    }

    // Without sections the result stays empty instead of becoming "RAT:0:0,", and the empty text
    // is still logged and returned.
    std::string result;
    if (sections > 0) {
        result = Section("RAT:", joined, sections);
    }
    log(result);
    return result;
}

}  // namespace Taviron
