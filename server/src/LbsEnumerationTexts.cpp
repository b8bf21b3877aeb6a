// Enumerator names, the SUPL settings dump, the scenario date, the leap-second table and the
// GNSS id check.
#include <Taviron/LbsEnumerationTexts.h>

#include <array>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

using Name = std::pair<std::int64_t, const char*>;

// "???" left-adjusted in 40 characters; the adjustment of os is put back afterwards (the
// width resets itself after the write).
std::ostream& Unnamed(std::ostream& os)
{
    // Only the adjustment bits are saved; the result is 0 when the stream has no adjustment set.
    const std::ios_base::fmtflags adjust = os.flags() & std::ios_base::adjustfield;
    os << std::left << std::setw(40) << "???";
    // The two-argument setf clears the whole adjustment field before it sets the saved bits. With
    // the one-argument form, left would stay on beside the old adjustment.
    os.setf(adjust, std::ios_base::adjustfield);
    return os;
}

// Looks the value up by its number and not by its position, so a table may have gaps and any
// order. N is deduced from the table. The search is linear, which is enough for at most 17 rows.
template <std::size_t N>
std::ostream& WriteName(std::ostream& os, const std::array<Name, N>& names, std::int64_t value)
{
    for (const Name& name : names) {
        if (name.first == value) {
            // The name is written with whatever width the caller has set and is not padded here.
            // Only the fallback below sets its own width of 40, which replaces the caller's.
            return os << name.second;
        }
    }
    return Unnamed(os);
}

// Label padded to 40 characters, left-adjusted, as the dumps write them.
std::ostream& Label(std::ostream& os, const char* text)
{
    // The width holds for this one write, so the value that follows is not padded, but left stays
    // set on the stream. A label longer than 40 characters would be written in full and push its
    // value to the right.
    return os << std::left << std::setw(40) << text;
}

// In these tables the first member is the enumerator's number and the second the text written for
// it. The array size is spelled out, so a new row also needs a larger size.
constexpr std::array<Name, 4> kPluginTypes{{{0, "VZW"}, {1, "LPP"}, {2, "RRC"}, {3, "RRLP"}}};
constexpr std::array<Name, 2> kPlanes{{{0, "C_PLANE_TRANSPORT"}, {1, "U_PLANE_TRANSPORT"}}};
constexpr std::array<Name, 2> kFormatVersions{{{0, "Formatv1"}, {1, "Formatv2"}}};
constexpr std::array<Name, 9> kReportingAmounts{{{0, "NoneRa"},
                                                 {1, "ra1"},
                                                 {2, "ra2"},
                                                 {4, "ra4"},
                                                 {8, "ra8"},
                                                 {16, "ra16"},
                                                 {32, "ra32"},
                                                 {64, "ra64"},
                                                 {100000, "ra_Infinity"}}};
// The numbers are not the intervals in the names times one fixed factor: 4000 is "ri1" but 10000
// is "ri4". Look a value up here and do not calculate it from the name.
constexpr std::array<Name, 10> kReportingIntervals{{{0, "noPeriodicalReporting"},
                                                    {1000, "ri0_25"},
                                                    {2000, "ri0_5"},
                                                    {4000, "ri1"},
                                                    {8000, "ri2"},
                                                    {10000, "ri4"},
                                                    {16000, "ri8"},
                                                    {20000, "ri16"},
                                                    {32000, "ri32"},
                                                    {64000, "ri64"}}};
// Here the number is 1000 times the interval in the name, with an underscore for the decimal
// point: 250 is "ril0_25" and 12000 is "ril12".
constexpr std::array<Name, 16> kWcdmaIntervals{{{0, "WCDMA_LBS::ril0"},
                                                {250, "WCDMA_LBS::ril0_25"},
                                                {500, "WCDMA_LBS::ril0_5"},
                                                {1000, "WCDMA_LBS::ril1"},
                                                {2000, "WCDMA_LBS::ril2"},
                                                {3000, "WCDMA_LBS::ril3"},
                                                {4000, "WCDMA_LBS::ril4"},
                                                {6000, "WCDMA_LBS::ril6"},
                                                {8000, "WCDMA_LBS::ril8"},
                                                {12000, "WCDMA_LBS::ril12"},
                                                {16000, "WCDMA_LBS::ril16"},
                                                {20000, "WCDMA_LBS::ril20"},
                                                {24000, "WCDMA_LBS::ril24"},
                                                {28000, "WCDMA_LBS::ril28"},
                                                {32000, "WCDMA_LBS::ril32"},
                                                {64000, "WCDMA_LBS::ril64"}}};
constexpr std::array<Name, 2> kLbsInitiators{{{0, "LBS_COMMON::NetworkInitiated"}, {1, "LBS_COMMON::UeInitiated"}}};
// This numbering differs from that of kSuplGnssIds: 1 is SBAS here and GALILEO there, and 5 is
// BEIDOU here and GLONASS there. Only GPS has the same number, 0, in both, so an id must not be
// cast from one enum to the other.
constexpr std::array<Name, 7> kLbsGnssIds{{{0, "LBS_COMMON::GPS"},
                                           {1, "LBS_COMMON::SBAS"},
                                           {2, "LBS_COMMON::QZSS"},
                                           {3, "LBS_COMMON::GALILEO"},
                                           {4, "LBS_COMMON::GLONASS"},
                                           {5, "LBS_COMMON::BEIDOU"},
                                           {6, "LBS_COMMON::MODERNIZED_GPS"}}};
constexpr std::array<Name, 3> kLbsModes{
    {{0, "LBS_COMMON::UE_STANDALONE"}, {1, "LBS_COMMON::UE_BASED"}, {2, "LBS_COMMON::UE_ASSISTED"}}};
// This table has no numbers: the position is the value, so the order matters. 3 is GNSS_oTDOA and
// 6 is oTDOA_eCID; an entry put in the middle would shift the names after it.
constexpr std::array<const char*, 7> kLbsMethods{
    "LBS_COMMON::GNSS",      "LBS_COMMON::oTDOA",           "LBS_COMMON::eCID",      "LBS_COMMON::GNSS_oTDOA",
    "LBS_COMMON::GNSS_eCID", "LBS_COMMON::GNSS_oTDOA_eCID", "LBS_COMMON::oTDOA_eCID"};
constexpr std::array<Name, 2> kSuplInitiators{{{0, "LPP_SUPL::NetworkInitiated"}, {1, "LPP_SUPL::UeInitiated"}}};
constexpr std::array<Name, 6> kSuplInitiationMethods{{{0, "LPP_SUPL::WAP_PUSH_OVER_SG"},
                                                      {1, "LPP_SUPL::WAP_PUSH_OVER_IMS"},
                                                      {2, "LPP_SUPL::UDP_PUSH"},
                                                      {3, "LPP_SUPL::SIP_PUSH"},
                                                      {4, "LPP_SUPL::MT_SMS"},
                                                      {5, "LPP_SUPL::MT_SMS_IMS"}}};
constexpr std::array<Name, 2> kSuplIpVersions{{{0, "LPP_SUPL::IPV4"}, {1, "LPP_SUPL::IPV6"}}};
// The ver2_ names begin at 10. The assisted and based modes occur in both ranges, for example 0
// for agpsSETassisted and 11 for ver2_agnssSETassisted.
constexpr std::array<Name, 17> kSuplModes{{{0, "LPP_SUPL::agpsSETassisted"},
                                           {1, "LPP_SUPL::agpsSETbased"},
                                           {2, "LPP_SUPL::agpsSETassistedpref"},
                                           {3, "LPP_SUPL::agpsSETbasedpref"},
                                           {4, "LPP_SUPL::autonomousGPS"},
                                           {5, "LPP_SUPL::aFLT"},
                                           {6, "LPP_SUPL::eCID"},
                                           {7, "LPP_SUPL::eOTD"},
                                           {8, "LPP_SUPL::oTDOA"},
                                           {9, "LPP_SUPL::noPosition"},
                                           {10, "LPP_SUPL::ver2_historicalDataRetrieval"},
                                           {11, "LPP_SUPL::ver2_agnssSETassisted"},
                                           {12, "LPP_SUPL::ver2_agnssSETbased"},
                                           {13, "LPP_SUPL::ver2_agnssSETassistedpref"},
                                           {14, "LPP_SUPL::ver2_agnssSETbasedpre"},
                                           {15, "LPP_SUPL::ver2_autonomousGNSS"},
                                           {16, "LPP_SUPL::ver2_sessioninfoquery"}}};
// Numbered differently from kLbsGnssIds; see there.
constexpr std::array<Name, 7> kSuplGnssIds{{{0, "LPP_SUPL::GPS"},
                                            {1, "LPP_SUPL::GALILEO"},
                                            {2, "LPP_SUPL::SBAS"},
                                            {3, "LPP_SUPL::MODERNIZED_GPS"},
                                            {4, "LPP_SUPL::QZSS"},
                                            {5, "LPP_SUPL::GLONASS"},
                                            {6, "LPP_SUPL::BEIDOU"}}};

// First month (year * 12 + month - 1) of each leap-second count from 1 on.
constexpr int Month(int year, int month)
{
    // Makes months of different years comparable as plain integers without a gap at the turn of
    // the year: December 2016 is 24203 and January 2017 is 24204.
    return year * 12 + month - 1;
}
// A further leap second needs one more entry and a size of 19. The size must match exactly: a size
// too large fills the rest with 0, and a 0 counts as a step for every date from year 0 on.
constexpr std::array<int, 18> kLeapSecondSteps{
    Month(1981, 7), Month(1982, 7), Month(1983, 7), Month(1985, 7), Month(1988, 1), Month(1990, 1),
    Month(1991, 1), Month(1992, 7), Month(1993, 7), Month(1994, 7), Month(1996, 1), Month(1997, 7),
    Month(1999, 1), Month(2006, 1), Month(2009, 1), Month(2012, 7), Month(2015, 7), Month(2017, 1)};

}  // namespace

std::ostream& operator<<(std::ostream& os, PluginType value)
{
    // The enum value converts implicitly to the std::int64_t that WriteName takes, and the same
    // holds for the other operators that call it.
    return WriteName(os, kPluginTypes, value);
}
std::ostream& operator<<(std::ostream& os, LbsTransportPlane value)
{
    return WriteName(os, kPlanes, value);
}
std::ostream& operator<<(std::ostream& os, FormatVersion value)
{
    return WriteName(os, kFormatVersions, value);
}
std::ostream& operator<<(std::ostream& os, ReportingAmount value)
{
    return WriteName(os, kReportingAmounts, value);
}
std::ostream& operator<<(std::ostream& os, ReportingInterval value)
{
    // The global enum has its own table, apart from the WCDMA one: 1000 is "ri0_25" here and
    // "WCDMA_LBS::ril1" there.
    return WriteName(os, kReportingIntervals, value);
}

std::ostream& operator<<(std::ostream& os, const LbsScenarioTime& time)
{
    // The label has 39 characters, so one space of padding is added before the year.
    Label(os, "UTC Scenario Date (YY/MM/DD HH/MM/SS): ");
    // No fill or width is set for the parts, so this code adds no leading zeros to one-digit
    // months or minutes.
    return os << time.getYear() << "/" << time.getMonth() << "/" << time.getDay() << " " << time.getHour() << ":"
              << time.getMinutes() << ":" << time.getSeconds() << std::endl;
}

namespace WcdmaLbs {
// The operator stands in the namespace of its enum so that argument-dependent lookup finds it from
// other namespaces. The same holds for the operators in LbsCommon and Uplane.
std::ostream& operator<<(std::ostream& os, ReportingInterval value)
{
    return WriteName(os, kWcdmaIntervals, value);
}
}  // namespace WcdmaLbs

namespace LbsCommon {
std::ostream& operator<<(std::ostream& os, MessageInitiator value)
{
    return WriteName(os, kLbsInitiators, value);
}
std::ostream& operator<<(std::ostream& os, Gnss_ID value)
{
    return WriteName(os, kLbsGnssIds, value);
}
std::ostream& operator<<(std::ostream& os, PositioningModes value)
{
    return WriteName(os, kLbsModes, value);
}
std::ostream& operator<<(std::ostream& os, PositioningMethods value)
{
    // The cast to unsigned turns a negative value into a very large one, so the single comparison
    // below covers both ends of the range.
    const auto index = static_cast<std::uint32_t>(value);
    return os << (index < kLbsMethods.size() ? kLbsMethods[index] : "???");
}
}  // namespace LbsCommon

namespace Uplane {
std::ostream& operator<<(std::ostream& os, MessageInitiator value)
{
    return WriteName(os, kSuplInitiators, value);
}
std::ostream& operator<<(std::ostream& os, InitiationMethod value)
{
    return WriteName(os, kSuplInitiationMethods, value);
}
std::ostream& operator<<(std::ostream& os, IP_Version value)
{
    return WriteName(os, kSuplIpVersions, value);
}
std::ostream& operator<<(std::ostream& os, PositioningModes value)
{
    return WriteName(os, kSuplModes, value);
}
std::ostream& operator<<(std::ostream& os, Gnss_ID value)
{
    return WriteName(os, kSuplGnssIds, value);
}

// Writes one line per setting, label first. Label returns the stream, so the value is chained to
// it, and std::endl flushes after every line. The order of the lines is fixed by the statements,
// so anything that reads the dump by position depends on it.
std::ostream& operator<<(std::ostream& os, const SUPL_Settings& settings)
{
    Label(os, "SUPL Secure Socket Layer: ") << settings.getSsl() << std::endl;
    Label(os, "SUPL SLP Address: ") << settings.getSLP_Address() << std::endl;
    Label(os, "SUPL UE IP Address: ") << settings.getUE_Address() << std::endl;
    Label(os, "SUPL Message Initiator: ") << settings.getMessageInitiator() << std::endl;
    Label(os, "SUPL Initiation Method: ") << settings.getInitiationMethod() << std::endl;
    Label(os, "SUPL SLP FQDN: ") << settings.getSLP_FQDN() << std::endl;
    Label(os, "SUPL E-SLP FQDN: ") << settings.getESLP_FQDN() << std::endl;
    Label(os, "SUPL IP Version: ") << settings.getIpVersion() << std::endl;
    Label(os, "SUPL Pos Mode: ") << settings.getPositioningModes() << std::endl;
    Label(os, "SUPL Pos Tech: ") << settings.getPositioningTechnology() << std::endl;
    Label(os, "SUPL Emergency: ") << settings.getEmergency() << std::endl;
    return os;
}
}  // namespace Uplane

namespace Taviron {

// Counts the steps that lie at or before the given month. December 2016 (24203) passes 17 of them
// and gives 17; January 2017 (24204) reaches the last and gives 18. Dates before July 1981 give 0,
// and dates after the last step stay at 18. The year must be written in full: 17 instead of 2017
// gives 0.
int GetGpsUtcLeapSeconds(int year, int month)
{
    // Widened before the multiplication so that a very large year cannot overflow int. The month
    // is not checked: month 13 of 2016 counts as January 2017.
    const long long when = static_cast<long long>(year) * 12 + month - 1;
    int count = 0;
    for (int step : kLeapSecondSteps) {
        if (when >= step) {
            ++count;
        }
    }
    return count;
}

// Hands a valid id back unchanged, so the call can stand inside an expression; any other id ends
// in an exception.
std::uint32_t CheckGnssId(std::uint32_t id)
{
    // Accepts 0 to 6, the range that both GNSS name tables cover. The parameter is unsigned, so a
    // negative number converted to it is large and is refused too.
    if (id < 7) {
        return id;
    }
    std::ostringstream text;
    text << "Invalid GnssID enum argument received from ProvideCapabilities.";
    // The text is fixed and does not contain the refused id.
    throw std::runtime_error(text.str());
}

}  // namespace Taviron
