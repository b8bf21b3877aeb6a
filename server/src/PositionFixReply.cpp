// The reply lines of FETCh:GNSS:MEASurement:FIXes? and FETCh:POSitioning:LBS:FIXes?.
#include <Taviron/PositionFixReply.h>

#include <Taviron/LbsEnumerationTexts.h>

#include <algorithm>
#include <cfloat>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>

namespace Taviron {

namespace {

constexpr const char* kTimeoutBody = "E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,";
constexpr std::uint32_t kGnssMethodBit = 0x2;
constexpr std::int32_t kMaxGnss = WRAPPER_MAX_GNSS;
constexpr std::int32_t kMaxSignals = WRAPPER_MAX_SIGNALS;
constexpr std::int32_t kMaxSats = WRAPPER_MAX_SATS;

std::int32_t Clamp(std::int32_t count, std::int32_t size)
{
    return std::clamp(count, 0, size);
}

// The system names of the fix-information block's own numbering.
const char* FixInfoSystemName(std::int32_t id)
{
    static constexpr const char* kNames[] = {"GPS", "GLONASS", "GALILEO", "QZSS", "BEIDOU", "SBAS"};
    return id >= 0 && id < 6 ? kNames[id] : nullptr;
}

void Coordinate(std::ostringstream& os, double value)
{
    if (value != -DBL_MAX) {
        os << value;
    }
    os << ",";
}

// Latitude and longitude with 12 significant digits, then the altitude with 6; the
// precision stays 6 for the rest of the line.
void Position(std::ostringstream& os, double latitude, double longitude, double altitude)
{
    os << std::setprecision(12);
    Coordinate(os, latitude);
    Coordinate(os, longitude);
    os << std::setprecision(6);
    Coordinate(os, altitude);
}

void EcidCell(std::ostringstream& os, const EcidCellEntry& c)
{
    os << c.int1 << "," << c.int2 << "," << c.int3 << "," << c.real1 << "," << c.real2 << "," << c.real3 << ","
       << c.real4 << "," << c.int4 << "," << c.int5 << "," << c.real5 << "," << c.real6 << ",";
}

// From the scenario-start-to-fix time to the end of the fix-information satellites.
void Measurements(std::ostringstream& os, const PositionFixRecord& r, std::uint32_t methodMask)
{
    os << r.scenarioStartToFixTime << ",";

    const GnssSatelliteLists& g = r.gnssSatellites;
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
    os << ";;"
       << ",";

    for (std::int32_t value : r.otdoaReference) {
        os << value << ",";
    }
    os << static_cast<std::uint64_t>(r.otdoaNeighbours.size()) << ",";
    for (const OtdoaNeighbourEntry& e : r.otdoaNeighbours) {
        os << e.int1 << "," << e.int2 << "," << e.int3 << "," << e.real1 << "," << e.real2 << "," << e.int4 << ","
           << e.int5 << ",";
    }
    os << ";;"
       << ",";

    EcidCell(os, r.ecidServingCell);
    os << static_cast<std::uint64_t>(r.ecidNeighbours.size()) << ",";
    for (const EcidCellEntry& e : r.ecidNeighbours) {
        EcidCell(os, e);
    }
    os << ";;"
       << ",";

    if ((methodMask & kGnssMethodBit) == 0) {
        os << "0,0"
           << ",";
        return;
    }
    const WrapperDll::_FIX_INFO& info = r.fixInfo;
    const std::int32_t gnssCount = Clamp(info.numGnss, kMaxGnss);
    os << info.reserved << "," << gnssCount << ",";
    for (std::int32_t gi = 0; gi < gnssCount; ++gi) {
        const WrapperDll::_FIX_GNSS_ELEMENT& gnss = info.fix_gnss_element[gi];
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
    os.imbue(std::locale::classic());
    return os;
}

}  // namespace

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
    if (r.responseTime == -1) {
        os << kTimeoutBody << ";;,"
           << "0,";
        return os.str();
    }
    os << "E:" << static_cast<std::uint32_t>(r.positioningErrorCode) << ":" << r.positioningErrorText;
    os << ",;;,";
    os << r.responseTime << "," << static_cast<std::int64_t>(r.utcReferenceTime) << ",";
    Position(os, r.latitude, r.longitude, r.altitude);
    Measurements(os, r, methodMask);
    os << ";;,";
    os << ratSections;
    return os.str();
}

std::string FormatPositioningFixReply(const PositionFixRecord& r, std::uint32_t methodMask, PositionChoice choice)
{
    if (r.responseTime == -1) {
        return kTimeoutBody;
    }
    std::ostringstream os = ClassicStream();
    os << r.responseTime << "," << static_cast<std::int64_t>(r.utcReferenceTime) << ",";
    switch (choice) {
    case PositionChoice::Gnss: Position(os, r.gnssLatitude, r.gnssLongitude, r.gnssAltitude); break;
    case PositionChoice::Otdoa: Position(os, r.otdoaLatitude, r.otdoaLongitude, r.otdoaAltitude); break;
    case PositionChoice::Unsupported: os << "Err: Not yet supported"; break;
    }
    Measurements(os, r, methodMask);
    return os.str();
}

}  // namespace Taviron
