// Measurement settings of the GNSS database: reporting, uncertainties, fine-time assistance,
// ports and rates, paths, SUPL notification and the NR deployment option.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include <algorithm>
#include <array>
#include <locale>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// The position of each text is the notification type exchanged with LppGlobalParams:
// "notificationOnly" is 1 and "privacyOverride" is 4. Reordering the entries would change what
// GetSuplNotification reports and SetSuplNotification stores.
constexpr std::array<const char*, 5> kNotificationTexts = {"NoNotificationAndNoVerification", "notificationOnly",
                                                           "notificationAndVerficationAllowed",
                                                           "notificationAndVerficationDenied", "privacyOverride"};

// Sets the error code and returns false, so a setter can leave in one statement. Its callers get
// here before they take the lock or write a member, so a refused value leaves the old setting in
// place.
bool Refuse(std::int16_t& error)
{
    error = -222;
    return false;
}

}  // namespace

std::uint32_t CGnssDatabase::GetWitsLocalPort()
{
    Locker hold(&m_settingsLock, true);
    return m_witsLocalPort;
}
bool CGnssDatabase::SetWitsLocalPort(std::uint32_t value)
{
    Locker hold(&m_settingsLock, true);
    m_witsLocalPort = value;
    return true;
}
std::uint32_t CGnssDatabase::GetWitsPort()
{
    Locker hold(&m_settingsLock, true);
    return m_witsPort;
}
bool CGnssDatabase::SetWitsPort(std::uint32_t value)
{
    Locker hold(&m_settingsLock, true);
    m_witsPort = value;
    return true;
}
double CGnssDatabase::GetReportingInterval()
{
    Locker hold(&m_settingsLock, true);
    return m_reportingInterval;
}

// LPP, LPPHYBRID and RRLP share one parameter of LppGlobalParams and RRC has its own; with another
// protocol the value stays in the database alone. 64000 is accepted, 64001 is refused.
bool CGnssDatabase::SetReportingInterval(std::int32_t value, std::int16_t& error)
{
    if (value > 64000) {
        return Refuse(error);
    }
    Locker hold(&m_settingsLock, true);
    m_reportingInterval = value;
    LppGlobalParams& p = LppGlobalParams::instance();
    if (m_protocol == "LPP" || m_protocol == "LPPHYBRID" || m_protocol == "RRLP") {
        p.setReportingInterval(static_cast<ReportingInterval>(value));
        // Reading back makes the cache show what LppGlobalParams holds after the set, which need
        // not be the number passed in.
        m_reportingInterval = p.getReportingInterval();
    } else if (m_protocol == "RRC") {
        p.setWcdmaReportingInterval(static_cast<WcdmaLbs::ReportingInterval>(value));
        m_reportingInterval = p.getWcdmaReportingInterval();
    }
    return true;
}

std::uint32_t CGnssDatabase::GetReportingAmount()
{
    Locker hold(&m_settingsLock, true);
    return m_reportingAmount;
}

// Caps the amount instead of refusing it: 250000 goes to LppGlobalParams as 100000. The cached
// amount is the one read back at the end.
bool CGnssDatabase::SetReportingAmount(std::uint32_t value)
{
    Locker hold(&m_settingsLock, true);
    m_reportingAmount = std::min<std::uint32_t>(value, 100000);
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setReportingAmount(static_cast<ReportingAmount>(m_reportingAmount.load()));
    // A single report has no period, so the interval parameter is switched to
    // noPeriodicalReporting. RRC is excepted; SetReportingInterval keeps its interval in a
    // separate parameter.
    if (m_reportingAmount == 1 && m_protocol != "RRC") {
        p.setReportingInterval(noPeriodicalReporting);
    }
    m_reportingAmount = static_cast<std::uint32_t>(p.getReportingAmount());
    return true;
}

double CGnssDatabase::GetMovingScnTimeout()
{
    Locker hold(&m_settingsLock, true);
    return m_movingScnTimeout;
}

// 1000 is the highest value accepted. A refusal is reported by false alone, since there is no
// error argument to fill.
bool CGnssDatabase::SetMovingScnTimeout(std::int32_t value)
{
    if (value > 1000) {
        return false;
    }
    Locker hold(&m_settingsLock, true);
    m_movingScnTimeout = static_cast<std::uint32_t>(value);
    LppGlobalParams::instance().setMovingScnTimeout(m_movingScnTimeout);
    m_movingScnTimeout = LppGlobalParams::instance().getMovingScnTimeout();
    return true;
}

// LppGlobalParams has no lock of its own: these four take the settings lock as well.
bool CGnssDatabase::SetAssistanceDataPath(std::string path)
{
    Locker hold(&m_settingsLock, true);
    LppGlobalParams::instance().AssistanceDataPath(std::move(path));
    return true;
}

std::string CGnssDatabase::GetAssistanceDataPath()
{
    Locker hold(&m_settingsLock, true);
    return LppGlobalParams::instance().AssistanceDataPath();
}

std::string CGnssDatabase::GetAdError()
{
    Locker hold(&m_settingsLock, true);
    return LppGlobalParams::instance().getAdError();
}

void CGnssDatabase::SetAdError(std::string text)
{
    Locker hold(&m_settingsLock, true);
    LppGlobalParams::instance().setAdError(std::move(text));
}

std::uint32_t CGnssDatabase::GetHorizontalUncertainty()
{
    Locker hold(&m_settingsLock, true);
    return m_horizontalUncertainty;
}

// Also derives the fine-time class: 300 gives class 2, which GetFineTimeAssistance reports as
// FINE, and 301 gives class 1, COARse. A call here therefore overrides a class chosen earlier
// through SetFineTimeAssistance.
bool CGnssDatabase::SetHorizontalUncertainty(std::uint32_t value, std::int16_t& error)
{
    if (value > 1000) {
        return Refuse(error);
    }
    Locker hold(&m_settingsLock, true);
    // The class follows the new uncertainty.
    m_fineTimeAssist = value < 301 ? 2u : 1u;
    m_horizontalUncertainty = value;
    return true;
}

std::uint32_t CGnssDatabase::GetVerticalUncertainty()
{
    Locker hold(&m_settingsLock, true);
    return m_verticalUncertainty;
}

bool CGnssDatabase::SetVerticalUncertainty(std::uint32_t value, std::int16_t& error)
{
    if (value > 1000) {
        return Refuse(error);
    }
    Locker hold(&m_settingsLock, true);
    m_verticalUncertainty = value;
    return true;
}

std::string CGnssDatabase::GetFineTimeAssistance()
{
    Locker hold(&m_settingsLock, true);
    return m_fineTimeAssist == 2 ? "FINE" : m_fineTimeAssist == 1 ? "COARse" : "";
}

// LppGlobalParams keeps the class as a yes or no, so it is rebuilt after the set: index 4 sets
// true and comes back as 1 + 1 = 2, index 3 sets false and comes back as 0 + 1 = 1.
bool CGnssDatabase::SetFineTimeAssistance(std::uint32_t index, std::int16_t& /*error*/)
{
    Locker hold(&m_settingsLock, true);
    m_fineTimeAssist = index == 4 ? 2u : index == 3 ? 1u : 0u;
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setFineTimeAssist(m_fineTimeAssist == 2);
    m_fineTimeAssist = (p.getFineTimeAssist() ? 1u : 0u) + 1u;
    return true;
}

bool CGnssDatabase::GetRstGps()
{
    Locker hold(&m_settingsLock, true);
    return m_rstGps;
}

bool CGnssDatabase::SetRstGps(std::uint32_t value, std::int16_t& error)
{
    // Only 0 and 1 pass; a 2 is refused rather than read as true.
    if (value > 1) {
        return Refuse(error);
    }
    Locker hold(&m_settingsLock, true);
    m_rstGps = value == 1;
    return true;
}

std::uint32_t CGnssDatabase::GetUdpPort()
{
    Locker hold(&m_settingsLock, true);
    return m_udpPort;
}
bool CGnssDatabase::SetUdpPort(std::uint32_t value)
{
    Locker hold(&m_settingsLock, true);
    m_udpPort = value;
    return true;
}
std::uint32_t CGnssDatabase::GetUdpBitRate()
{
    Locker hold(&m_settingsLock, true);
    return m_udpBitRate;
}

bool CGnssDatabase::SetUdpBitRate(std::uint32_t value, std::int16_t& error)
{
    if (value > 1000000) {
        return Refuse(error);
    }
    Locker hold(&m_settingsLock, true);
    m_udpBitRate = value;
    return true;
}

std::string CGnssDatabase::GetSuplNotification()
{
    Locker hold(&m_settingsLock, true);
    // Types 0 to 3 pick their own text; 4 and everything outside the table, such as the -1 stored
    // for unknown text, give the last one. The range is tested before the cast because a negative
    // type would become a huge index.
    const int type = LppGlobalParams::instance().SuplNotification();
    return type >= 0 && type < 4 ? kNotificationTexts[static_cast<std::size_t>(type)] : kNotificationTexts[4];
}

bool CGnssDatabase::SetSuplNotification(std::string text)
{
    Locker hold(&m_settingsLock, true);
    const std::locale locale;
    // Both sides are lowered before the comparison, so "NOTIFICATIONONLY" matches entry 1 and
    // stores type 1.
    for (char& c : text) {
        c = std::tolower(c, locale);
    }
    for (std::size_t type = 0; type < kNotificationTexts.size(); ++type) {
        std::string accepted = kNotificationTexts[type];
        for (char& c : accepted) {
            c = std::tolower(c, std::locale::classic());
        }
        if (text == accepted) {
            LppGlobalParams::instance().SuplNotification(static_cast<int>(type));
            return true;
        }
    }
    // Unknown text does not keep the earlier type: it is replaced by -1, and false tells the
    // caller that nothing matched.
    LppGlobalParams::instance().SuplNotification(-1);
    return false;
}

std::uint32_t CGnssDatabase::GetNrDeploymentConfigOption()
{
    Locker hold(&m_settingsLock, true);
    return m_nrDeploymentConfigOption;
}

bool CGnssDatabase::SetNrDeploymentConfigOption(std::uint32_t value)
{
    // Options 1 to 5 and 7 pass; 0, 6 and 8 upwards leave both the cache and LppGlobalParams
    // untouched. The cast to the enum below relies on this check.
    if (!((value >= 1 && value <= 5) || value == 7)) {
        return false;
    }
    Locker hold(&m_settingsLock, true);
    m_nrDeploymentConfigOption = value;
    LppGlobalParams::instance().NrDeploymentConfigOption(static_cast<LbsCommon::NR_DEPLOYEMENT_OPTION>(value));
    return true;
}

std::string CGnssDatabase::GetLogDirectory()
{
    Locker hold(&m_settingsLock, true);
    // One hold of the lock spans the check and the use of m_plugin. If the check fails, the caller
    // gets an empty string and no error code.
    if (!RequirePlugin()) {
        return {};
    }
    return m_plugin->GetLogDirectory();
}

}  // namespace Taviron
