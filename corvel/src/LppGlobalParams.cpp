// The session-parameter singleton and the members that the library defines.
#include <Corvel/LppGlobalParams.h>

#include "TextFields.h"

#include <Corvel/Mutex.h>

// The GNSS elements that an RRLP session requests (none are configurable here).
class RrlpGnssRequestedElements {
public:
    // A new object requests GPS alone; RestoreDefaults returns to this by assigning a fresh one.
    std::vector<LbsCommon::Gnss_ID> requested{LbsCommon::GPS};
};

namespace {

// Guards the instance pointer, not the fields behind it. The getters and setters below take no
// lock, so threads that share the instance must coordinate their access themselves.
corvel::Mutex g_instanceLock;
LppGlobalParams* g_instance CORVEL_GUARDED_BY(g_instanceLock) = nullptr;
// "M.m.p" with three non-negative numbers of at most nine digits.
std::optional<s_Version> ParseVersion(std::string_view text)
{
    const auto parts = corvel::Split(corvel::Trim(text), '.');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    std::int32_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string_view part = parts[i];
        // Nine digits reach at most 999999999, which fits in 32 bits, so the ParseInt32 result
        // below can be dereferenced without a test. Checking for digits also rejects signs and
        // spaces inside a part.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        numbers[i] = *corvel::ParseInt32(part);
    }
    return s_Version{numbers[0], numbers[1], numbers[2]};
}

// The text form of CallFlowMethodList.h; nullopt when malformed.
std::optional<t_CallFlowMethodList> ParseCallFlow(const std::string& text)
{
    // The first entry is the overall response time and each later one describes a message.
    // "30;1,10,5,GNSS;" gives responseTime 30 and one message with transitionId 1, responseTime
    // 10, earlyResponseTime 5 and technology "GNSS".
    const auto entries = corvel::Split(text, ';');
    t_CallFlowMethodList list;
    const auto responseTime = corvel::ParseInt32(entries.front());
    if (!responseTime) {
        return std::nullopt;
    }
    list.responseTime = *responseTime;
    // Keeps the text exactly as received next to the parsed form.
    list.callFlowText = text;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        std::string_view entry = entries[i];
        // Only the last entry may be blank; a blank one in the middle has no comma and makes the
        // whole text malformed.
        if (i + 1 == entries.size() && corvel::Trim(entry).empty()) {
            break;  // a final ";"
        }
        t_CallFlowMsgInfo info;
        std::int32_t* numbers[3] = {&info.transitionId, &info.responseTime, &info.earlyResponseTime};
        // Takes three numbers off the front, each ended by a comma. The order of the pointers is
        // the order of the fields in the text.
        for (std::int32_t* number : numbers) {
            const std::size_t comma = entry.find(',');
            if (comma == std::string_view::npos) {
                return std::nullopt;
            }
            const auto value = corvel::ParseInt32(entry.substr(0, comma));
            if (!value) {
                return std::nullopt;
            }
            *number = *value;
            entry.remove_prefix(comma + 1);
        }
        // Whatever follows the third comma is the technology, untrimmed; it may be empty or hold
        // further commas.
        info.technology = std::string(entry);
        list.msgInfoList.push_back(std::move(info));
    }
    return list;
}

}  // namespace

// Allocates two objects that the destructor does not free. Code that creates an instance has to
// release them itself, as DestroyInstance and RestoreDefaults do.
LppGlobalParams::LppGlobalParams()
    : m_lbsSignalingParams(new LbsSignalingParameters), m_rrlpGnssRequestedElements(new RrlpGnssRequestedElements)
{
}

// The pointed-to objects belong to the instance; DestroyInstance releases them, so that a
// copy (which shares them) never does.
LppGlobalParams::~LppGlobalParams() = default;

// Creates the instance on first use, under the lock so that two threads cannot each create one.
// The reference stays valid until DestroyInstance; a later call then builds a new instance with
// default values.
LppGlobalParams& LppGlobalParams::instance()
{
    corvel::MutexLock hold(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new LppGlobalParams;
    }
    return *g_instance;
}

// Detaches the pointer under the lock and deletes afterwards, so the lock is not held during
// destruction and a second call finds null and does nothing. References from instance() and
// pointers to its sub-objects dangle afterwards, so their users must be finished first.
void LppGlobalParams::DestroyInstance()
{
    LppGlobalParams* gone = nullptr;
    {
        corvel::MutexLock hold(g_instanceLock);
        gone = g_instance;
        g_instance = nullptr;
    }
    if (gone != nullptr) {
        // The sub-objects go first, while the pointers to them can still be read from the
        // instance.
        delete gone->m_lbsSignalingParams;
        delete gone->m_rrlpGnssRequestedElements;
        delete gone;
    }
}

// Resets the instance by assigning a default-built one over it. The signalling and RRLP objects
// are reset in place, not replaced, so pointers to them held elsewhere remain valid. Plugin type,
// log file names and log path survive the reset.
void LppGlobalParams::RestoreDefaults()
{
    LppGlobalParams defaults;
    // The temporary's own sub-objects are freed before its pointers are redirected, since they
    // would leak otherwise. After that it shares this instance's objects, and its destructor
    // leaves them alone.
    delete defaults.m_lbsSignalingParams;
    delete defaults.m_rrlpGnssRequestedElements;
    defaults.m_lbsSignalingParams = m_lbsSignalingParams;
    defaults.m_rrlpGnssRequestedElements = m_rrlpGnssRequestedElements;
    *m_lbsSignalingParams = LbsSignalingParameters();
    *m_rrlpGnssRequestedElements = RrlpGnssRequestedElements();
    // These have to be carried over before the final assignment, which overwrites every field of
    // this object, including the lists, the error texts and the assistance data counter.
    defaults.m_pluginType = m_pluginType;
    defaults.m_fileNameNormalLog = std::move(m_fileNameNormalLog);
    defaults.m_fileNameDebugLog = std::move(m_fileNameDebugLog);
    defaults.m_logPath = std::move(m_logPath);
    *this = defaults;
}

void LppGlobalParams::setPluginType(PluginType type)
{
    m_pluginType = type;
}
PluginType LppGlobalParams::getPluginType() const
{
    return m_pluginType;
}

// Reduces the bit mask to one enumerator: 0x7 gives GNSS_oTDOA_eCID and 0x5 gives oTDOA_eCID. WLAN
// is reported only when none of the three low bits is set, so 0x22 gives plain GNSS. Bits not
// tested here are ignored, and a mask holding nothing else yields NONE_METHOD.
LbsCommon::PositioningMethods LppGlobalParams::getPositionMethod() const
{
    const bool gnss = (m_positioningMethod & 0x2u) != 0;
    const bool otdoa = (m_positioningMethod & 0x1u) != 0;
    const bool ecid = (m_positioningMethod & 0x4u) != 0;
    const bool wlan = (m_positioningMethod & (0x20u | 0x1000u | 0x20000u)) != 0;
    if (gnss) {
        return otdoa ? (ecid ? LbsCommon::GNSS_oTDOA_eCID : LbsCommon::GNSS_oTDOA)
                     : (ecid ? LbsCommon::GNSS_eCID : LbsCommon::GNSS);
    }
    if (otdoa) {
        return ecid ? LbsCommon::oTDOA_eCID : LbsCommon::oTDOA;
    }
    if (ecid) {
        return LbsCommon::eCID;
    }
    return wlan ? LbsCommon::WLAN : LbsCommon::NONE_METHOD;
}

// The enumerator is used directly as the array index, so the names must stay in the numeric order
// of LbsCommon::PositioningMethods. Adding or reordering an enumerator means changing this table
// as well.
std::string LppGlobalParams::getPositionMethodStr() const
{
    static const char* const names[] = {"GNSS",       "oTDOA", "eCID", "GNSS_oTDOA", "GNSS_eCID", "GNSS_oTDOA_eCID",
                                        "oTDOA_eCID", "WLAN",  "None"};
    return names[getPositionMethod()];
}

// The raw mask, with the bits that getPositionMethod cannot express.
unsigned LppGlobalParams::getPositioningMethod() const
{
    return m_positioningMethod;
}
void LppGlobalParams::setPositioningMethod(unsigned mask)
{
    m_positioningMethod = mask;
}
LbsCommon::PositioningModes LppGlobalParams::getPositionMode() const
{
    return m_positionMode;
}
void LppGlobalParams::setPositionMode(LbsCommon::PositioningModes mode)
{
    m_positionMode = mode;
}

std::vector<LbsCommon::PositioningMethods> LppGlobalParams::getLbsPositionCalculationMethods() const
{
    return m_lbsPositionCalculationMethods;
}
// Appends despite its name, and keeps duplicates. To replace the selection, call
// clearLbsPositionCalculationMethod first.
void LppGlobalParams::setLbsPositionCalculationMethod(LbsCommon::PositioningMethods method)
{
    m_lbsPositionCalculationMethods.push_back(method);
}
void LppGlobalParams::clearLbsPositionCalculationMethod()
{
    m_lbsPositionCalculationMethods.clear();
}

ReportingAmount LppGlobalParams::getReportingAmount() const
{
    return m_reportingAmount;
}
void LppGlobalParams::setReportingAmount(ReportingAmount amount)
{
    m_reportingAmount = amount;
}
ReportingInterval LppGlobalParams::getReportingInterval() const
{
    return m_reportingInterval;
}
void LppGlobalParams::setReportingInterval(ReportingInterval interval)
{
    m_reportingInterval = interval;
}
// Held apart from m_reportingInterval and of a different enumeration; setting one does not change
// the other.
WcdmaLbs::ReportingInterval LppGlobalParams::getWcdmaReportingInterval() const
{
    return m_wcdmaReportingInterval;
}
void LppGlobalParams::setWcdmaReportingInterval(WcdmaLbs::ReportingInterval interval)
{
    m_wcdmaReportingInterval = interval;
}

int LppGlobalParams::getHorizontalAccuracy() const
{
    return m_horizontalAccuracy;
}
// Stored as given. Like the other plain setters here it checks no range, so an unusable value
// shows up only where it is read.
void LppGlobalParams::setHorizontalAccuracy(int value)
{
    m_horizontalAccuracy = value;
}
int LppGlobalParams::getResponseTime() const
{
    return m_responseTime;
}
void LppGlobalParams::setResponseTime(int value)
{
    m_responseTime = value;
}
int LppGlobalParams::getTimeOfDay() const
{
    return m_timeOfDay;
}
void LppGlobalParams::setTimeOfDay(int value)
{
    m_timeOfDay = value;
}
int LppGlobalParams::getRandomOffset4TOD() const
{
    return m_randomOffset4TOD;
}
void LppGlobalParams::setRandomOffset4TOD(int value)
{
    m_randomOffset4TOD = value;
}
int LppGlobalParams::getRandomOffset4FrameStructureStart() const
{
    return m_randomOffset4FrameStructureStart;
}
void LppGlobalParams::setRandomOffset4FrameStructureStart(int value)
{
    m_randomOffset4FrameStructureStart = value;
}
bool LppGlobalParams::getFineTimeAssist() const
{
    return m_fineTimeAssist;
}
void LppGlobalParams::setFineTimeAssist(bool value)
{
    m_fineTimeAssist = value;
}
double LppGlobalParams::getLocUncert() const
{
    return m_locUncert;
}
void LppGlobalParams::setLocUncert(double value)
{
    m_locUncert = value;
}
double LppGlobalParams::getMaxVelocity() const
{
    return m_maxVelocity;
}
void LppGlobalParams::setMaxVelocity(double value)
{
    m_maxVelocity = value;
}

// The radio values are independent fields: changing one does not adjust or invalidate the others.
int LppGlobalParams::getRadioArfcn() const
{
    return m_radioArfcn;
}
void LppGlobalParams::setRadioArfcn(int value)
{
    m_radioArfcn = value;
}
int LppGlobalParams::getLtedlEarfcn() const
{
    return m_ltedlEarfcn;
}
void LppGlobalParams::setLtedlEarfcn(int value)
{
    m_ltedlEarfcn = value;
}
int LppGlobalParams::getFrameMarkerSfn() const
{
    return m_frameMarkerSfn;
}
void LppGlobalParams::setFrameMarkerSfn(int value)
{
    m_frameMarkerSfn = value;
}
int LppGlobalParams::getRrcTransportBlock() const
{
    return m_rrcTransportBlock;
}
void LppGlobalParams::setRrcTransportBlock(int value)
{
    m_rrcTransportBlock = value;
}
int LppGlobalParams::getRrcTti() const
{
    return m_rrcTti;
}
void LppGlobalParams::setRrcTti(int value)
{
    m_rrcTti = value;
}

int LppGlobalParams::getLppReleaseNumber() const
{
    return m_lppReleaseNumber;
}
void LppGlobalParams::setLppReleaseNumber(int value)
{
    m_lppReleaseNumber = value;
}
int LppGlobalParams::getWcdmaReleaseNumber() const
{
    return m_wcdmaReleaseNumber;
}
void LppGlobalParams::setWcdmaReleaseNumber(int value)
{
    m_wcdmaReleaseNumber = value;
}
int LppGlobalParams::getGsmReleaseNumber() const
{
    return m_gsmReleaseNumber;
}
void LppGlobalParams::setGsmReleaseNumber(int value)
{
    m_gsmReleaseNumber = value;
}
s_Version LppGlobalParams::getLppeReleaseNumber() const
{
    return m_lppeReleaseNumber;
}
s_Version LppGlobalParams::getSuplReleaseNumber() const
{
    return m_suplReleaseNumber;
}
// A text that ParseVersion refuses leaves the previous version in place and reports nothing.
// "2.0.4" is stored as 2, 0, 4, while "2.0" has two parts and is ignored; read the value back to
// see whether it was taken.
void LppGlobalParams::setLppeReleaseNumber(std::string text)
{
    if (const auto version = ParseVersion(text)) {
        m_lppeReleaseNumber = *version;
    }
}
void LppGlobalParams::setSuplReleaseNumber(std::string text)
{
    if (const auto version = ParseVersion(text)) {
        m_suplReleaseNumber = *version;
    }
}

// The reference, simulated and base-station (BSRef) positions are three separate sets. Each
// coordinate has its own setter, so moving a position takes three calls, and a reader in between
// sees old and new values mixed.
double LppGlobalParams::getRefLatitude() const
{
    return m_refLatitude;
}
double LppGlobalParams::getRefLongitude() const
{
    return m_refLongitude;
}
double LppGlobalParams::getRefAltitude() const
{
    return m_refAltitude;
}
void LppGlobalParams::setRefLatitude(double value)
{
    m_refLatitude = value;
}
void LppGlobalParams::setRefLongitude(double value)
{
    m_refLongitude = value;
}
void LppGlobalParams::setRefAltitude(double value)
{
    m_refAltitude = value;
}
double LppGlobalParams::getSimuLatitude() const
{
    return m_simuLatitude;
}
double LppGlobalParams::getSimuLongitude() const
{
    return m_simuLongitude;
}
double LppGlobalParams::getSimuAltitude() const
{
    return m_simuAltitude;
}
void LppGlobalParams::setSimuLatitude(double value)
{
    m_simuLatitude = value;
}
void LppGlobalParams::setSimuLongitude(double value)
{
    m_simuLongitude = value;
}
void LppGlobalParams::setSimuAltitude(double value)
{
    m_simuAltitude = value;
}
double LppGlobalParams::getBSRefLatitude() const
{
    return m_bsRefLatitude;
}
double LppGlobalParams::getBSRefLongitude() const
{
    return m_bsRefLongitude;
}
double LppGlobalParams::getBSRefAltitude() const
{
    return m_bsRefAltitude;
}
void LppGlobalParams::setBSRefLatitude(double value)
{
    m_bsRefLatitude = value;
}
void LppGlobalParams::setBSRefLongitude(double value)
{
    m_bsRefLongitude = value;
}
void LppGlobalParams::setBSRefAltitude(double value)
{
    m_bsRefAltitude = value;
}

LbsCommon::MessageInitiator LppGlobalParams::getMessageInitiator() const
{
    return m_messageInitiator;
}
void LppGlobalParams::setMessageInitiator(LbsCommon::MessageInitiator value)
{
    m_messageInitiator = value;
}
LbsTransportPlane LppGlobalParams::getTransportPlane() const
{
    return m_transportPlane;
}
void LppGlobalParams::setTransportPlane(LbsTransportPlane value)
{
    m_transportPlane = value;
}

int LppGlobalParams::getCallFlowMethod() const
{
    return m_callFlowMethod;
}
// Accepts 0 to 9; any other number returns false and keeps the previous method. The argument is a
// non-const reference, so the caller needs a variable, but it is not modified.
bool LppGlobalParams::setCallFlowMethod(int& method)
{
    if (method < 0 || method > 9) {
        return false;
    }
    m_callFlowMethod = method;
    return true;
}

// Parses completely before storing, so a malformed text leaves the previous list untouched and is
// reported through m_errorString, with the text quoted in it.
void LppGlobalParams::SetLbsCallFlowMethodInfo(std::string text)
{
    auto list = ParseCallFlow(text);
    if (!list) {
        m_errorString = "Corvel: bad call-flow text: " + text;
        return;
    }
    m_callFlowMethodList = std::move(*list);
}

// Copies the message list and the original text on each call.
t_CallFlowMethodList LppGlobalParams::GetCallFlowMsgInfoList() const
{
    return m_callFlowMethodList;
}
// The count goes up by one per call and returns to its default through RestoreDefaults.
void LppGlobalParams::incrementAndSetAsstDataCount()
{
    ++m_asstDataCount;
}
int LppGlobalParams::getAsstDataCount() const
{
    return m_asstDataCount;
}

std::string LppGlobalParams::getGnssAssistanceDataFiles() const
{
    return m_gnssAssistanceDataFiles;
}
void LppGlobalParams::setGnssAssistanceDataFiles(std::string files)
{
    m_gnssAssistanceDataFiles = std::move(files);
}
LbsCommon::ParsingMode LppGlobalParams::getCsvParsingMode() const
{
    return m_csvParsingMode;
}
void LppGlobalParams::setCsvParsingMode(LbsCommon::ParsingMode mode)
{
    m_csvParsingMode = mode;
}
std::string LppGlobalParams::getAdError() const
{
    return m_adError;
}
void LppGlobalParams::setAdError(std::string text)
{
    m_adError = std::move(text);
}

bool LppGlobalParams::getEcidRSRPMeasurementEnabled() const
{
    return m_ecidRSRPMeasurementEnabled;
}
void LppGlobalParams::setEcidRSRPMeasurementEnabled(bool value)
{
    m_ecidRSRPMeasurementEnabled = value;
}
bool LppGlobalParams::getEcidRSRQMeasurementEnabled() const
{
    return m_ecidRSRQMeasurementEnabled;
}
void LppGlobalParams::setEcidRSRQMeasurementEnabled(bool value)
{
    m_ecidRSRQMeasurementEnabled = value;
}

// Hands out the stored object itself, so changes through the reference take effect at once,
// without a setter. RestoreDefaults assigns over this object: the reference stays valid, but the
// values behind it change.
Uplane::SUPL_Settings& LppGlobalParams::getSUPL_Settings()
{
    return m_suplSettings;
}
int LppGlobalParams::getSuplWarmBoot() const
{
    return m_suplWarmBoot;
}
// Needs a variable because of the reference parameter, yet only reads it; unlike setCallFlowMethod
// it accepts any number.
void LppGlobalParams::setSuplWarmBoot(int& value)
{
    m_suplWarmBoot = value;
}

// Also a reference into the instance, with the same lifetime as the one from getSUPL_Settings.
LbsScenarioTime& LppGlobalParams::getScenarioTime()
{
    return m_scenarioTime;
}
std::uint64_t LppGlobalParams::getTbzSystemTimeOfScenarioStart() const
{
    return m_tbzSystemTimeOfScenarioStart;
}
void LppGlobalParams::setTbzSystemTimeOfScenarioStart(std::uint64_t value)
{
    m_tbzSystemTimeOfScenarioStart = value;
}

// Valid indexes are 0 to 15; 16 is refused and the current index kept. The type is unsigned, so no
// test for negative values is needed.
bool LppGlobalParams::setCurrentGnssProfileIndex(unsigned& index)
{
    if (index > 15) {
        return false;
    }
    m_currentGnssProfileIndex = index;
    return true;
}
