// The reply lines of FETCh:GNSS:MEASurement:FIXes? and FETCh:POSitioning:LBS:FIXes?.
#include <Taviron/PositionFixReply.h>

#include <Taviron/LbsEnumerationTexts.h>

#include <algorithm>
#include <cfloat>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>
#include <string_view>
#include <tuple>
#include <variant>

namespace Taviron {

namespace {

// Writes a position fix record as comma-separated reply text for two queries, and describes the
// layout of that text as data. Both formatters send one stream through Position and then
// Measurements, and number formats set on that stream stay in force for whatever is written later,
// so the order of the steps matters. The neighbour and E-CID tables drive both the output and its
// description, while other groups in FixLineLayout are written by hand and must be changed
// together with the writers. A response time of -1 replaces the fix data with the fixed body
// below.
constexpr const char* kTimeoutBody = "E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,";
constexpr std::uint32_t kGnssMethodBit = 0x2;
// Upper bounds for the three nested counts of the fix-information block. Measurements clamps to
// them before it indexes the element arrays.
constexpr std::int32_t kMaxGnss = WRAPPER_MAX_GNSS;
constexpr std::int32_t kMaxSignals = WRAPPER_MAX_SIGNALS;
constexpr std::int32_t kMaxSats = WRAPPER_MAX_SATS;

// A count of -3 becomes 0, so the loop after it does not run, and a count above the size becomes
// the size. The size itself must not be negative, because std::clamp needs its bounds in order.
std::int32_t Clamp(std::int32_t count, std::int32_t size)
{
    return std::clamp(count, 0, size);
}

// The system names of the fix-information block's own numbering.
const char* FixInfoSystemName(std::int32_t id)
{
    static constexpr const char* kNames[] = {"GPS", "GLONASS", "GALILEO", "QZSS", "BEIDOU", "SBAS"};
    // Id 4 gives "BEIDOU". An id outside 0 to 5 gives null, which tells Measurements to leave out
    // the name together with its comma.
    return id >= 0 && id < 6 ? kNames[id] : nullptr;
}

void Coordinate(std::ostringstream& os, double value)
{
    // -DBL_MAX marks a coordinate the device did not give. Its comma is still written, so the
    // fields after it keep their places.
    if (value != -DBL_MAX) {
        os << value;
    }
    os << ",";
}

// Latitude and longitude with 12 significant digits, then the altitude with 6; the
// precision stays 6 for the rest of the line.
void Position(std::ostringstream& os, double latitude, double longitude, double altitude)
{
    // Trailing zeros are dropped in this format: 48.123456789012 is rounded to 12 digits and
    // appears as 48.123456789.
    os << std::setprecision(12);
    Coordinate(os, latitude);
    Coordinate(os, longitude);
    os << std::setprecision(6);
    Coordinate(os, altitude);
}

// A field of an entry: the member it is written from, and what it is.
template <class Entry>
struct SMemberField {
    // One table can hold both integer and floating-point members this way; WriteFields picks the
    // right kind with std::visit.
    std::variant<std::int32_t Entry::*, double Entry::*> member;
    const char* name;
    const char* unit;
};

constexpr const char* kInteger = "integer";
constexpr const char* kDecimal = "decimal, 6 significant digits";

// The names are the signalling stand-in's (the values pass through as the library reports them).
constexpr const char* kOtdoaReferenceFields[][2] = {
    {"reference cell: physical cell identity (stand-in: 1)", kInteger},
    {"reference cell: EARFCN (stand-in: CONFigure:GNSS:LPP:LTEDl:EARFcn)", kInteger},
    {"reference value 3 (stand-in: 0)", kInteger},
    {"reference value 4 (stand-in: 0)", kInteger},
};

// The order of the rows is the order in the reply line, and it differs from the numbering of the
// members: int4 comes after real2. Moving a row changes the reply and its description together.
constexpr SMemberField<OtdoaNeighbourEntry> kOtdoaNeighbourFields[] = {
    {&OtdoaNeighbourEntry::int1, "neighbour cell: physical cell identity", kInteger},
    {&OtdoaNeighbourEntry::int2, "neighbour cell: EARFCN", kInteger},
    {&OtdoaNeighbourEntry::int3, "neighbour value 3 (stand-in: 1)", kInteger},
    {&OtdoaNeighbourEntry::real1, "reference signal time difference (stand-in: 100 x cell)", kDecimal},
    {&OtdoaNeighbourEntry::real2, "its uncertainty (stand-in: 5)", kDecimal},
    {&OtdoaNeighbourEntry::int4, "neighbour value 6 (stand-in: 0)", kInteger},
    {&OtdoaNeighbourEntry::int5, "neighbour value 7 (stand-in: 0)", kInteger},
};

// A neighbour cell keeps the last four at -1, -1, 0, 0.
constexpr SMemberField<EcidCellEntry> kEcidCellFields[] = {
    {&EcidCellEntry::int1, "cell: physical cell identity", kInteger},
    {&EcidCellEntry::int2, "cell: EARFCN", kInteger},
    {&EcidCellEntry::int3, "RSRP result index (stand-in: 50 - cell)", kInteger},
    {&EcidCellEntry::real1, "value 4 (stand-in: -80 - cell)", kDecimal},
    {&EcidCellEntry::real2, "value 5 (stand-in: -10)", kDecimal},
    {&EcidCellEntry::real3, "value 6 (stand-in: 0)", kDecimal},
    {&EcidCellEntry::real4, "value 7 (stand-in: 0)", kDecimal},
    {&EcidCellEntry::int4, "serving cell: RSRQ result index (stand-in: 20); neighbour: -1", kInteger},
    {&EcidCellEntry::int5, "serving cell: device Rx-Tx time difference (stand-in: 100); neighbour: -1", kInteger},
    {&EcidCellEntry::real5, "serving cell: value 10 (stand-in: 1); neighbour: 0", kDecimal},
    {&EcidCellEntry::real6, "serving cell: value 11 (stand-in: 2); neighbour: 0", kDecimal},
};

// The lambda is compiled for both member types, so integers print as integers and decimals with
// the precision the stream has at that moment. A comma follows the last field too, so the next
// writer can start straight away.
template <class Entry, std::size_t N>
void WriteFields(std::ostringstream& os, const Entry& entry, const SMemberField<Entry> (&fields)[N])
{
    for (const SMemberField<Entry>& field : fields) {
        std::visit([&](auto member) { os << entry.*member << ","; }, field.member);
    }
}

template <class Entry, std::size_t N>
std::vector<SFixLineField> Described(const SMemberField<Entry> (&fields)[N])
{
    std::vector<SFixLineField> out;
    for (const SMemberField<Entry>& field : fields) {
        out.push_back({field.name, field.unit});
    }
    return out;
}

// Serving and neighbour cells share one table, so both take eleven fields in the line.
void EcidCell(std::ostringstream& os, const EcidCellEntry& c)
{
    WriteFields(os, c, kEcidCellFields);
}

// From the scenario-start-to-fix time to the end of the fix-information satellites.
void Measurements(std::ostringstream& os, const PositionFixRecord& r, std::uint32_t methodMask)
{
    os << r.scenarioStartToFixTime << ",";

    const GnssSatelliteLists& g = r.gnssSatellites;
    // The four lists run in parallel, one entry per measurement. The shortest sets the count, so
    // sizes 5, 5, 4 and 5 give 4 entries and no list is read past its end.
    const std::size_t n =
        std::min({g.gnssIds.size(), g.signalIds.size(), g.satelliteIds.size(), g.satelliteValues.size()});
    if (n > 0) {
        os << n << ",";
        for (std::size_t k = 0; k < n; ++k) {
            os << GnssSystemName(g.gnssIds[k]) << "," << g.signalIds[k] << "," << g.satelliteIds[k] << ","
               << g.satelliteValues[k] << ",";
        }
    } else {
        os << "0,";
    }
    // The mark ";;" takes a field of its own and closes the section even when the count before it
    // is 0.
    os << ";;"
       << ",";

    // A value added to the record without a row in the description table stops the build, which
    // keeps FixLineLayout in step with the loop below.
    static_assert(std::size(kOtdoaReferenceFields) == std::tuple_size_v<decltype(r.otdoaReference)>);
    for (std::int32_t value : r.otdoaReference) {
        os << value << ",";
    }
    os << static_cast<std::uint64_t>(r.otdoaNeighbours.size()) << ",";
    for (const OtdoaNeighbourEntry& e : r.otdoaNeighbours) {
        WriteFields(os, e, kOtdoaNeighbourFields);
    }
    os << ";;"
       << ",";

    // The serving cell is written whatever its contents, with no count before it; the count after
    // it covers the neighbours alone.
    EcidCell(os, r.ecidServingCell);
    os << static_cast<std::uint64_t>(r.ecidNeighbours.size()) << ",";
    for (const EcidCellEntry& e : r.ecidNeighbours) {
        EcidCell(os, e);
    }
    os << ";;"
       << ",";

    // A mask of 0x5 lacks bit 0x2, so the block shrinks to the reserved value 0 and a system count
    // of 0, and fixInfo is not read. A mask of 0x3 writes the whole block.
    if ((methodMask & kGnssMethodBit) == 0) {
        os << "0,0"
           << ",";
        return;
    }
    const WrapperDll::_FIX_INFO& info = r.fixInfo;
    // The clamped count is the one printed, so it agrees with the number of entries that follow.
    // The signal and satellite counts below keep the same rule.
    const std::int32_t gnssCount = Clamp(info.numGnss, kMaxGnss);
    os << info.reserved << "," << gnssCount << ",";
    for (std::int32_t gi = 0; gi < gnssCount; ++gi) {
        const WrapperDll::_FIX_GNSS_ELEMENT& gnss = info.fix_gnss_element[gi];
        // For an unknown system the signal count comes first, so a reader of the line must look at
        // whether this field is a name or a number.
        if (const char* name = FixInfoSystemName(gnss.gnssId)) {
            os << name << ",";
        }
        const std::int32_t signalCount = Clamp(gnss.numSigs, kMaxSignals);
        os << signalCount << ",";
        for (std::int32_t si = 0; si < signalCount; ++si) {
            const WrapperDll::_FIX_SIGNAL_ELEMENT& signal = gnss.fix_signal_element[si];
            const std::int32_t satCount = Clamp(signal.numSats, kMaxSats);
            os << signal.signalId << "," << satCount << ",";
            for (std::int32_t ti = 0; ti < satCount; ++ti) {
                const WrapperDll::_FIX_SAT_ELEMENT& sat = signal.fix_sat_element[ti];
                os << sat.satId << ",";
                // With this setting 12 is written as 12.000 and 1234.5678 as 1234.568. The format
                // is not put back afterwards; the fields still to come are numbers without
                // decimals or finished text.
                os << std::fixed << std::setprecision(3);
                for (double value : {sat.x, sat.y, sat.z, sat.pseudorange, sat.residual}) {
                    os << value << ",";
                }
            }
        }
    }
}

std::ostringstream ClassicStream()
{
    std::ostringstream os;
    // The global locale could write a decimal comma or group digits with commas, and either would
    // split one value into two fields.
    os.imbue(std::locale::classic());
    return os;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. C++ makes
// this first initialisation happen once even when several threads call at the same time. The
// groups stand in the order of the line.
const std::vector<SFixLineGroup>& FixLineLayout()
{
    static const std::vector<SFixLineGroup> layout = [] {
        std::vector<SFixLineGroup> groups;
        // FormatMeasurementFixReply writes this group from the record. The reply of
        // FormatPositioningFixReply starts with the next group instead, unless it is the timeout
        // body.
        groups.push_back({"error",
                          "",
                          false,
                          {{"`I:` and the information value the device reported", "integer"},
                           {"`E:`, the positioning error code, `:` and its text", "code: integer"}}});
        groups.push_back({"position",
                          "",
                          true,
                          {{"response time from the start of the positioning session", "ms"},
                           {"UTC time of the fix", "s since 1970-01-01 00:00 UTC"},
                           {"latitude; empty when the device gave none", "deg, 12 significant digits"},
                           {"longitude; empty when the device gave none", "deg, 12 significant digits"},
                           {"altitude; empty when the device gave none", "m, 6 significant digits"},
                           {"scenario start to fix", "ms"},
                           {"count n of GNSS measurements", ""}}});
        groups.push_back({"GNSS measurement",
                          "n times",
                          false,
                          {{"system name (GPS, GALILEO, GLONASS, BEIDOU, QZSS, SBAS, MODERNIZED_GPS)", ""},
                           {"signal number", "integer"},
                           {"satellite number", "integer"},
                           {"measured value (stand-in: the pseudo-range)", "m, 6 significant digits"}}});
        SFixLineGroup otdoa{"OTDOA reference cell", "", true, {}};
        for (const auto& field : kOtdoaReferenceFields) {
            otdoa.fields.push_back({field[0], field[1]});
        }
        // The count belongs to this group because it is written once, even when no neighbour group
        // follows.
        otdoa.fields.push_back({"count n of OTDOA neighbour cells", ""});
        groups.push_back(otdoa);
        groups.push_back({"OTDOA neighbour cell", "n times", false, Described(kOtdoaNeighbourFields)});
        SFixLineGroup serving{"E-CID serving cell", "", true, Described(kEcidCellFields)};
        serving.fields.push_back({"count n of E-CID neighbour cells", ""});
        groups.push_back(serving);
        groups.push_back({"E-CID neighbour cell", "n times", false, Described(kEcidCellFields)});
        groups.push_back({"fix information",
                          "",
                          true,
                          {{"reserved value; 0 when the positioning method has no GNSS, and the line goes on with "
                            "the count 0",
                            "integer"},
                           {"count s of systems", ""}}});
        // The counts nest: one system with two signals of three satellites each gives one group of
        // this kind, two signal groups and six satellite groups.
        groups.push_back({"fix-information system",
                          "s times",
                          false,
                          {{"system name (GPS, GLONASS, GALILEO, QZSS, BEIDOU, SBAS); left out for another system", ""},
                           {"count g of signals", ""}}});
        groups.push_back({"fix-information signal",
                          "g times per system",
                          false,
                          {{"signal number", "integer"}, {"count k of satellites", ""}}});
        groups.push_back({"fix-information satellite",
                          "k times per signal",
                          false,
                          {{"satellite number", "integer"},
                           {"X", "m, ECEF, 3 decimals"},
                           {"Y", "m, ECEF, 3 decimals"},
                           {"Z", "m, ECEF, 3 decimals"},
                           {"pseudo-range", "m, 3 decimals"},
                           {"residual", "m, 3 decimals"}}});
        return groups;
    }();
    return layout;
}

// Looks for a part of the text, with upper and lower case kept apart. GNSS is tested first, so a
// text that names both methods gives Gnss.
PositionChoice PositionChoiceFromText(const std::string& text)
{
    if (text.find("GNSS") != std::string::npos) {
        return PositionChoice::Gnss;
    }
    if (text.find("oTDOA") != std::string::npos) {
        return PositionChoice::Otdoa;
    }
    return PositionChoice::Unsupported;
}

// Unlike PositionChoiceFromText, this compares the whole keyword. A combination that includes GNSS
// takes the GNSS position, even when OTDoa is part of it.
PositionChoice PositionChoiceFromKeyword(const std::string& keyword)
{
    if (keyword == "GNSS" || keyword == "GNSS_otdoa" || keyword == "GNSS_ecid" || keyword == "GNSS_otdoa_ecid") {
        return PositionChoice::Gnss;
    }
    if (keyword == "OTDoa" || keyword == "OTDoa_ecid") {
        return PositionChoice::Otdoa;
    }
    return PositionChoice::Unsupported;
}

std::string GnssSystemName(LbsCommon::Gnss_ID id)
{
    static constexpr std::string_view kPrefix = "LBS_COMMON::";
    std::ostringstream os = ClassicStream();
    os << id;
    const std::string text = os.str();
    return text.compare(0, kPrefix.size(), kPrefix) == 0 ? text.substr(kPrefix.size()) : std::string("???");
}

std::string FormatMeasurementFixReply(const PositionFixRecord& r, std::uint32_t methodMask,
                                      const std::string& ratSections)
{
    std::ostringstream os = ClassicStream();
    os << "I:" << r.infoValue << ",";
    // The information value is already in the line, so it is reported for a timeout as well. The
    // text in ratSections is not used here; a 0 takes its place after the end mark.
    if (r.responseTime == -1) {
        os << kTimeoutBody << ";;,"
           << "0,";
        return os.str();
    }
    // The cast makes the code appear as a number, whatever stream output its own type may have.
    os << "E:" << static_cast<std::uint32_t>(r.positioningErrorCode) << ":" << r.positioningErrorText;
    os << ",;;,";
    os << r.responseTime << "," << static_cast<std::int64_t>(r.utcReferenceTime) << ",";
    Position(os, r.latitude, r.longitude, r.altitude);
    Measurements(os, r, methodMask);
    os << ";;,";
    os << ratSections;
    return os.str();
}

// Leaves out the leading information and error fields and the closing sections of the measurement
// reply. The choice decides the position alone; the measurements follow in the same form for each
// choice.
std::string FormatPositioningFixReply(const PositionFixRecord& r, std::uint32_t methodMask, PositionChoice choice)
{
    // The body is returned as it stands, without the end mark and the 0 that
    // FormatMeasurementFixReply adds.
    if (r.responseTime == -1) {
        return kTimeoutBody;
    }
    std::ostringstream os = ClassicStream();
    os << r.responseTime << "," << static_cast<std::int64_t>(r.utcReferenceTime) << ",";
    switch (choice) {
    // The record holds separate GNSS and OTDOA positions beside the general one that the
    // measurement reply uses.
    case PositionChoice::Gnss: Position(os, r.gnssLatitude, r.gnssLongitude, r.gnssAltitude); break;
    case PositionChoice::Otdoa: Position(os, r.otdoaLatitude, r.otdoaLongitude, r.otdoaAltitude); break;
    case PositionChoice::Unsupported: os << "Err: Not yet supported"; break;
    }
    Measurements(os, r, methodMask);
    return os.str();
}

}  // namespace Taviron
