// Release versions and the text-parsed session settings of the GNSS database: LPPe and SUPL
// release, RRC stack configuration, scenario time, signalling parameters, GNSS scenario type
// and the MDL flag.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include <climits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// Parses text settings into LppGlobalParams and keeps member copies from which most of the getters
// answer. A setter holds m_settingsLock from its first write to the refresh of the copy, so a
// reader meets both either old or new. Version and RRC texts are rebuilt from what LppGlobalParams
// holds after the write, while an accepted scenario time is kept as it was sent. Two integer
// readers serve different needs: ParseInt32 throws on bad input, ReadInt turns it into 0 or a
// limit value.
LppGlobalParams& Params()
{
    return LppGlobalParams::instance();
}

// Compares against the six blanks of the C locale directly, so the process locale has no influence
// and a char with a negative value is no problem, as it would be for isspace.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Joins the three numbers with dots, so 13, 2 and 0 give "13.2.0".
std::string VersionText(const s_Version& version)
{
    return std::to_string(version.majorNumber) + "." + std::to_string(version.minorNumber) + "." +
           std::to_string(version.patchNumber);
}

// A signed base-10 integer: leading blanks, an optional sign, the digits up to the first
// other character. No digit or a value beyond 32 bits throws.
int ParseInt32(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // At least one digit must follow the sign: "-" and "abc" throw, while "12abc" gives 12.
    if (i >= text.size() || !IsDigit(text[i])) {
        throw std::invalid_argument("invalid stoi argument");
    }
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The bound is INT_MAX + 1 because 2147483648 is still valid behind a minus sign. Testing
        // after each digit keeps the value below about ten times that bound, so the long long
        // cannot overflow however long the text is.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            throw std::out_of_range("stoi argument out of range");
        }
    }
    value = negative ? -value : value;
    // The sign decides the last case: -2147483648 passes, +2147483648 is refused.
    if (value > INT_MAX || value < INT_MIN) {
        throw std::out_of_range("stoi argument out of range");
    }
    return static_cast<int>(value);
}

// atoi's reading without its undefined overflow: blanks, a sign, the leading digits (no
// digit gives 0); the value saturates at the 32-bit limits.
int ReadInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Once past the limit, further digits are skipped but still consumed, which keeps the long
        // long from overflowing. With "99999999999" the value stops at 9999999999 and is then cut
        // to INT_MAX, or to INT_MIN behind a minus sign.
        if (value <= static_cast<long long>(INT_MAX) + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// An empty piece between commas counts as a field, but a final comma adds none: "1,,3," gives "1",
// "" and "3". An empty text gives no fields.
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    return fields;
}

// None covers both a missing field and one without a known name; SetScenarioTime accepts Utc
// alone.
enum class TimeSystem { None, Utc, Gps, Glo, Bds, Gal };

// Looks for the names anywhere in the field and with exact case, so " UTC" is found and "utc" is
// not. The first test that matches wins: a field holding both UTC and GPS reads as Utc.
TimeSystem TimeSystemOf(const std::string& field)
{
    if (field.size() < 3) {
        return TimeSystem::None;
    }
    if (field.find("UTC") != std::string::npos)
        return TimeSystem::Utc;
    if (field.find("GPS") != std::string::npos)
        return TimeSystem::Gps;
    if (field.find("GLO") != std::string::npos)
        return TimeSystem::Glo;
    if (field.find("BDS") != std::string::npos)
        return TimeSystem::Bds;
    if (field.find("GAL") != std::string::npos)
        return TimeSystem::Gal;
    return TimeSystem::None;
}

}  // namespace

std::string CGnssDatabase::GetLppeReleaseNumber()
{
    Locker hold(&m_settingsLock, true);
    return m_lppeReleaseText;
}

bool CGnssDatabase::SetLppeReleaseNumber(std::string text)
{
    Locker hold(&m_settingsLock, true);
    Params().setLppeReleaseNumber(text);
    // Built from the stored version, so the answer shows how LppGlobalParams understood the text
    // and not the text itself.
    m_lppeReleaseText = VersionText(Params().getLppeReleaseNumber());
    return true;
}

std::string CGnssDatabase::GetSuplReleaseNumber()
{
    Locker hold(&m_settingsLock, true);
    return m_suplReleaseText;
}

bool CGnssDatabase::SetSuplReleaseNumber(std::string text)
{
    Locker hold(&m_settingsLock, true);
    Params().setSuplReleaseNumber(text);
    m_suplReleaseText = VersionText(Params().getSuplReleaseNumber());
    return true;
}

std::string CGnssDatabase::GetRrcStackConfig()
{
    Locker hold(&m_settingsLock, true);
    return m_rrcStackConfigText;
}

// Reads "block,tti" and fills what is missing with 148 and 10: "200" gives 200 and 10, and
// "200,20,7" ignores the 7. Both numbers are parsed before anything is written, so when ParseInt32
// throws, as it does for ",20", the stored values and the answer text stay unchanged. The
// exception goes on to the caller.
bool CGnssDatabase::SetRrcStackConfig(std::string text)
{
    Locker hold(&m_settingsLock, true);
    int block = 148;
    int tti = 10;
    if (!text.empty()) {
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos) {
            block = ParseInt32(text);
        } else {
            block = ParseInt32(text.substr(0, comma));
            // A comma at the very end leaves tti at its default; handing the empty rest to
            // ParseInt32 would throw.
            if (comma + 1 < text.size()) {
                const std::size_t next = text.find(',', comma + 1);
                tti = ParseInt32(
                    text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
            }
        }
    }
    LppGlobalParams& p = Params();
    p.setRrcTransportBlock(block);
    p.setRrcTti(tti);
    m_rrcStackConfigText = std::to_string(p.getRrcTransportBlock()) + "," + std::to_string(p.getRrcTti());
    return true;
}

std::string CGnssDatabase::GetScenarioTime()
{
    Locker hold(&m_settingsLock, true);
    return m_scenarioTimeText;
}

bool CGnssDatabase::SetScenarioTime(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    const std::vector<std::string> fields = SplitFields(text);
    int values[6] = {0, 0, 0, 0, 0, 0};
    // Fields that are absent or hold no digits count as 0, and those past the seventh are ignored.
    for (std::size_t i = 0; i < 6 && i < fields.size(); ++i) {
        values[i] = ReadInt(fields[i]);
    }
    // The time system is the seventh field, as in "2024,5,17,8,30,0,UTC". With fewer fields it is
    // None, which is refused below.
    const TimeSystem system = fields.size() >= 7 ? TimeSystemOf(fields[6]) : TimeSystem::None;
    if (system != TimeSystem::Utc) {
        // Only UTC can be written; the refusal is reported and the last accepted text stays.
        error = -224;
        return false;
    }
    LbsScenarioTime& time = Params().getScenarioTime();
    time.setYear(values[0]);
    time.setMonth(values[1]);
    time.setDay(values[2]);
    time.setHour(values[3]);
    time.setMinutes(values[4]);
    time.setSeconds(values[5]);
    // Reached after the UTC test has passed, so a refused text never replaces the last accepted
    // one.
    m_scenarioTimeText = std::move(text);
    return true;
}

bool CGnssDatabase::SetSignalingParameters(std::string text, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    LbsSignalingParameters* parameters = Params().getLbsSignalingParams();
    // The null test must come first, since the parser is called through this pointer.
    const bool accepted = parameters != nullptr && parameters->setSignalingParam(text);
    if (accepted) {
        error = 0;
        // GetCurrentGnssProfileIndex answers from this copy, so it is read again in case the
        // accepted parameters changed the profile.
        m_currentGnssProfileIndex = Params().getCurrentGnssProfileIndex();
    } else {
        error = -220;
    }
    return accepted;
}

std::string CGnssDatabase::GetSignalingParameters()
{
    Locker hold(&m_settingsLock, true);
    const LbsSignalingParameters* parameters = Params().getLbsSignalingParams();
    // Read live, with no member copy; without a parameter object the answer is empty.
    return parameters != nullptr ? parameters->getSignaligParams() : std::string();
}

bool CGnssDatabase::SetGnssScenarioType(std::string text, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    // "3GPP" anywhere in the text selects that type; every other text, an empty one included,
    // selects the user type.
    Params().setGnssScenarioType(text.find("3GPP") != std::string::npos ? LbsCommon::GNSS_SCENARIO_3GPP
                                                                        : LbsCommon::GNSS_SCENARIO_USER);
    error = 0;
    return true;
}

std::string CGnssDatabase::GetGnssScenarioType()
{
    Locker hold(&m_settingsLock, true);
    return Params().getGnssScenarioType() == LbsCommon::GNSS_SCENARIO_3GPP ? "3GPP" : "User";
}

bool CGnssDatabase::SetMdlEnabled(std::uint32_t value, std::int16_t& error)
{
    if (value > 1) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    // CollectResponses reads the flag through the MdlUse overload without an argument. While it is
    // set, polled position responses are discarded instead of queued.
    m_mdlFlag = value == 1;
    Params().MdlUse(value == 1);
    return true;
}

}  // namespace Taviron
