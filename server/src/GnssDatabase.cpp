// The GNSS database: construction and binding, snapshot, device reset, logging and the
// status and error reports.
#include <Taviron/GnssDatabase.h>
#include <Taviron/QuestionableBits.h>

#include <Corvel/LppGlobalParams.h>

#include <exception>
#include <sstream>

namespace Taviron {

namespace {

// Text that RequirePlugin enters with error -300 when no plug-in is bound.
constexpr const char* kNoPlugin = "no signalling plug-in";

}  // namespace

// Binds the plug-in that the loader supplies and brings the settings to a first consistent state.
// A std::exception from the loader does not leave the constructor: its text is kept in
// m_bindingError and the object lives on without a plug-in, so later operations have to check for
// one through RequirePlugin or PluginRef.
CGnssDatabase::CGnssDatabase(std::shared_ptr<ILoadPlugin> loader) : m_loader(std::move(loader))
{
    const std::string prefix = std::string("*INFO: ") + "CGnssDatabase" + " **: ";
    try {
        SetPlugin(m_loader->GetPlugin());
    } catch (const std::exception& e) {
        m_bindingError = e.what();
        // Opened in append mode, so the entries of earlier runs stay in the file. The log is
        // opened nowhere else in the constructor; without a loader exception AppendErrorLog finds
        // it closed and writes nothing.
        m_errorLog.open("TavironError.log", std::ios::out | std::ios::app);
    }
    if (m_plugin) {
        // The lock covers type, initialisation and snapshot as one step. LoadSettingsSnapshot
        // takes the same lock again, so the critical section must stay re-entrant for the owning
        // thread.
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        ApplyPluginType();
        m_plugin->Initialize(LppGlobalParams::instance());
        LoadSettingsSnapshot();
    } else {
        AppendErrorLog(prefix);
    }
}

CGnssDatabase::~CGnssDatabase()
{
    // Every thread is stopped and joined, even when a later protocol switch bound a plug-in
    // to a database with a binding error: none may outlive the members it uses.
    {
        // Holding the control lock keeps a concurrent start or stop from replacing m_thread while
        // the threads are being ended.
        QvOrvane::CCritSectionLocker control(&m_controlLock, true);
        if (m_thread || m_RunningEvent.IsSet()) {
            try {
                std::int16_t error = 0;
                StopMeasurementThread(error);
            } catch (...) {
            }
        }
        m_MeasThreadStopEvent.Set();  // a thread that ended late must not wait any longer
        m_thread.reset();             // joins, without limit once the bounded stop gave up
        m_lateThreads.clear();        // likewise
    }
    // The shared parameters are destroyed after the joins above, because a measurement thread may
    // still read them until it has returned. After a binding error this block is skipped.
    if (m_bindingError.empty()) {
        LppGlobalParams::DestroyInstance();
        m_positionResponses.clear();
        QvOrvane::CCritSectionLocker hold(&m_fixQueueLock, true);
        m_fixQueue.clear();
        m_protocolMessages.clear();
    }
    m_errorLog.close();
}

void CGnssDatabase::SetStatusManagement(std::shared_ptr<QvOrvane::IQVScpiStatusManagement> status)
{
    // Declared before the locker and therefore destroyed after it: if this was the last reference,
    // the old object's destructor runs with m_refLock already released. The two setters below the
    // constructor and SetPlugin share this pattern, so the order of the declarations matters.
    std::shared_ptr<QvOrvane::IQVScpiStatusManagement> old;
    QvOrvane::CCritSectionLocker hold(&m_refLock, true);
    old = std::exchange(m_status, std::move(status));
}

void CGnssDatabase::SetErrorManagement(std::shared_ptr<QvOrvane::IQVScpiErrorManagement> errors)
{
    std::shared_ptr<QvOrvane::IQVScpiErrorManagement> old;
    QvOrvane::CCritSectionLocker hold(&m_refLock, true);
    old = std::exchange(m_errors, std::move(errors));
}

// Hands out a counted copy, so the plug-in stays alive for the caller even if SetPlugin binds
// another one meanwhile. m_refLock is held just for the copy of the pointer, never during a call
// into the plug-in.
std::shared_ptr<ServerPluginInterface> CGnssDatabase::PluginRef()
{
    QvOrvane::CCritSectionLocker hold(&m_refLock, true);
    return m_plugin;
}

void CGnssDatabase::SetPlugin(std::shared_ptr<ServerPluginInterface> plugin)
{
    std::shared_ptr<ServerPluginInterface> old;
    QvOrvane::CCritSectionLocker hold(&m_refLock, true);
    old = std::exchange(m_plugin, std::move(plugin));
}

// Translates the protocol name into the plug-in type of the shared parameters. LPP and LPPHYBRID
// share one type; a name without a branch leaves the type as it was. Both callers here run it
// before Initialize, so that the plug-in is handed parameters that already carry the new type.
void CGnssDatabase::ApplyPluginType()
{
    LppGlobalParams& params = LppGlobalParams::instance();
    if (m_protocol == "LPP" || m_protocol == "LPPHYBRID") {
        params.setPluginType(PLUGIN_LPP);
    } else if (m_protocol == "RRC") {
        params.setPluginType(PLUGIN_RRC);
    } else if (m_protocol == "RRLP") {
        params.setPluginType(PLUGIN_RRLP);
    } else if (m_protocol == "DUMMY") {
        params.setPluginType(PLUGIN_DUMMY);
    }
}

// Copies the shared parameters into the members, so that queries can be answered from one
// consistent set taken under the settings lock. It has to run after the plug-in's Initialize,
// otherwise the members would hold the values from before it.
void CGnssDatabase::LoadSettingsSnapshot()
{
    QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
    LppGlobalParams& p = LppGlobalParams::instance();
    // The interval comes from a different parameter for RRC. For DUMMY neither branch applies and
    // m_reportingInterval keeps its value, which is why RestoreKeptSettings sets it to 0.0 before
    // the snapshot of a reset.
    if (m_protocol == "LPP" || m_protocol == "LPPHYBRID" || m_protocol == "RRLP") {
        m_reportingInterval = static_cast<double>(p.getReportingInterval());
    } else if (m_protocol == "RRC") {
        m_reportingInterval = static_cast<double>(p.getWcdmaReportingInterval());
    }
    m_movingScnTimeout = p.getMovingScnTimeout();
    m_transportPlane = static_cast<std::uint32_t>(p.getTransportPlane());
    m_reportingAmount = static_cast<std::uint32_t>(p.getReportingAmount());
    // The flag is stored as a number that starts at one: false gives 0 + 1 = 1 and true gives 1 +
    // 1 = 2.
    m_fineTimeAssist = (p.getFineTimeAssist() ? 1u : 0u) + 1u;
    m_horizontalAccuracy = p.getHorizontalAccuracy();
    m_responseTime = p.getResponseTime();
    m_scenarioStartTime = p.getTbzSystemTimeOfScenarioStart();
    m_timeOfDay = p.getTimeOfDay();
    m_randomOffset4TOD = p.getRandomOffset4TOD();
    m_randomOffset4FrameStructureStart = p.getRandomOffset4FrameStructureStart();
    m_positionMode = static_cast<std::uint32_t>(p.getPositionMode());
    m_messageInitiator = static_cast<std::uint32_t>(p.getMessageInitiator());
    m_ltedlEarfcn = p.getLtedlEarfcn();
    m_frameMarkerSfn = p.getFrameMarkerSfn();
    m_wcdmaReleaseNumber = p.getWcdmaReleaseNumber();
    m_gsmReleaseNumber = p.getGsmReleaseNumber();
    m_lppReleaseNumber = p.getLppReleaseNumber();
    m_ecidRsrp = p.getEcidRSRPMeasurementEnabled();
    m_ecidRsrq = p.getEcidRSRQMeasurementEnabled();
    m_currentGnssProfileIndex = p.getCurrentGnssProfileIndex();
    m_callFlowMethod = p.getCallFlowMethod();
    m_radioArfcn = p.getRadioArfcn();

    const Uplane::SUPL_Settings& supl = p.getSUPL_Settings();
    m_suplMessageInitiator = static_cast<std::uint32_t>(supl.getMessageInitiator());
    m_suplIpVersion = static_cast<std::uint32_t>(supl.getIpVersion());
    m_suplInitiationMethod = static_cast<std::uint32_t>(supl.getInitiationMethod());
    m_suplPositioningMode = static_cast<std::uint32_t>(supl.getPositioningModes());
    m_suplPositioningTechnology = static_cast<std::uint32_t>(supl.getPositioningTechnology());
    m_slpAddress = supl.getSLP_Address();
    m_ueAddress = supl.getUE_Address();
    m_slpFqdn = supl.getSLP_FQDN();
    m_eslpFqdn = supl.getESLP_FQDN();
    m_suplSsl = supl.getSsl();
    m_suplEmergency = supl.getEmergency();
    m_slpPort = static_cast<std::uint32_t>(supl.getSlpPortNumber());

    // Eight comma-separated values in a fixed order: reference latitude, longitude and altitude,
    // the same three of the simulated position, then uncertainty and maximum velocity.
    std::ostringstream location;
    location << p.getRefLatitude() << ',' << p.getRefLongitude() << ',' << p.getRefAltitude() << ','
             << p.getSimuLatitude() << ',' << p.getSimuLongitude() << ',' << p.getSimuAltitude() << ','
             << p.getLocUncert() << ',' << p.getMaxVelocity();
    m_referenceLocationText = location.str();

    const LbsScenarioTime& t = p.getScenarioTime();
    std::ostringstream time;
    time << t.getYear() << ',' << t.getMonth() << ',' << t.getDay() << ',' << t.getHour() << ',' << t.getMinutes()
         << ',' << t.getSeconds() << ",UTC";
    m_scenarioTimeText = time.str();
}

std::string CGnssDatabase::GetBindingErrorText()
{
    return m_bindingError;
}

std::string CGnssDatabase::GetReferenceLocationText()
{
    QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
    return m_referenceLocationText;
}

// Resets in a fixed order: plug-in configuration, running measurement, protocol and settings,
// queued results, status bits. Each part takes its own lock in turn under the control lock, which
// keeps another start or stop out until the end.
bool CGnssDatabase::ResetConfig()
{
    // The measurement is stopped outside the settings lock: the thread takes that lock once
    // per cycle, so a stop under it could only end by its time-out.
    QvOrvane::CCritSectionLocker control(&m_controlLock, true);
    {
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        // Tested before RequirePlugin, so the loader's own text is reported instead of the general
        // one. A database with a binding error refuses the reset even if a plug-in was bound
        // later.
        if (!m_bindingError.empty()) {
            SetStatusBit(Questionable::kRegister, Questionable::kDeviceError, true);
            AddScpiError(-300, m_bindingError);
            return false;
        }
        if (!RequirePlugin()) {
            return false;
        }
        Log("SCPI::CGnssDatabase::ResetConfig() Start");
        m_plugin->ResetConfiguration();
    }
    SetStatusBit(Questionable::kRegister, Questionable::kExecutionError, false);
    // Stop of a running measurement; its own error number is not reported.
    if (m_RunningEvent.IsSet()) {
        std::int16_t error = 0;
        // If the thread does not end within its bound, the reset stops here: protocol, kept
        // settings, snapshot and queues are then left as they are.
        if (!StopMeasurementThread(error)) {
            return false;
        }
    }
    {
        // The plug-in has restored its defaults; the protocol and the settings that only the
        // database keeps go back to theirs, and the snapshot takes the rest.
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        m_protocol = "DUMMY";
        ApplyPluginType();
        m_plugin->Initialize(LppGlobalParams::instance());
        // Must come before the snapshot. Both write m_reportingInterval, and for protocols other
        // than DUMMY the value from the parameters is meant to be the final one.
        RestoreKeptSettings();
        LoadSettingsSnapshot();
    }
    {
        // No fix, message or SMS text of the run before the reset stays to be fetched.
        QvOrvane::CCritSectionLocker hold(&m_fixQueueLock, true);
        m_fixQueue.clear();
        m_protocolMessages.clear();
        m_smsText.clear();
        m_fixFetched = false;
        m_fixOverflowReported = false;
    }
    SetStatusBit(Questionable::kRegister, Questionable::kTestEnded, false);
    SetStatusBit(Questionable::kRegister, Questionable::kFixArrived, false);
    SetStatusBit(Questionable::kRegister, Questionable::kFixesArrived, false);
    Log("SCPI::CGnssDatabase::ResetConfig() End");
    return true;
}

// Sets the defaults of settings that LoadSettingsSnapshot does not fill, apart from the reporting
// interval. It takes no lock itself; ResetConfig calls it with m_settingsLock held.
void CGnssDatabase::RestoreKeptSettings()
{
    m_witsLocalPort = 0;
    m_witsPort = 0;
    m_horizontalUncertainty = 0;
    m_verticalUncertainty = 0;
    m_reportingInterval = 0.0;
    m_rstGps = false;
    m_udpPort = 0;
    m_udpBitRate = 0;
    m_callFlowText.clear();
    m_suplWarmBoot = 0;
    m_suplReleaseText = "2.0.0";
    m_rrcStackConfigText.clear();
    m_lppeReleaseText = "1.0.0";
    m_bsReferenceLocationText.clear();
    m_nrDeploymentConfigOption = 3;
}

// Enters the error and raises the matching condition bit. Numbers from -299 to -200 count as
// execution errors, the rest as device errors: -222 sets kExecutionError, -300 sets kDeviceError.
void CGnssDatabase::ReportScpiError(std::int16_t error, std::string text)
{
    QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
    // A failure with no text of its own is entered with the number's standard text.
    AddScpiError(error, text);
    SetStatusBit(Questionable::kRegister,
                 error >= -299 && error <= -200 ? Questionable::kExecutionError : Questionable::kDeviceError, true);
}

// Guard for operations that need a plug-in. On failure it has already reported -300 itself, so
// callers just return and need not report again.
bool CGnssDatabase::RequirePlugin()
{
    QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
    if (m_plugin) {
        return true;
    }
    ReportScpiError(-300, kNoPlugin);
    return false;
}

// Writes through the plug-in's log; without a plug-in the text is dropped silently. It calls
// neither SetStatusBit nor AddScpiError, so those two can log from here without recursion.
void CGnssDatabase::Log(const std::string& text)
{
    const std::shared_ptr<ServerPluginInterface> plugin = PluginRef();
    if (plugin) {
        plugin->Log(0, text);
    }
}

void CGnssDatabase::SetStatusBit(const char* name, std::uint32_t bit, bool value)
{
    // The reference is copied under m_refLock and used after its release, so the status management
    // is not called with that lock held and cannot vanish during the call.
    std::shared_ptr<QvOrvane::IQVScpiStatusManagement> status;
    {
        QvOrvane::CCritSectionLocker hold(&m_refLock, true);
        status = m_status;
    }
    if (!status) {
        Log(std::string("SCPI::CGnssDatabase:: no status management yet; dropped ") + name + " bit " +
            std::to_string(bit) + (value ? " set" : " clear"));
        return;
    }
    status->SetConditionBit(name, bit, value);
}

void CGnssDatabase::AddScpiError(std::int16_t error, const std::string& text)
{
    // Same pattern as in SetStatusBit: copy under the lock, call outside it. Before an error
    // management is set, the error goes to the log instead of being kept for later.
    std::shared_ptr<QvOrvane::IQVScpiErrorManagement> errors;
    {
        QvOrvane::CCritSectionLocker hold(&m_refLock, true);
        errors = m_errors;
    }
    if (!errors) {
        Log("SCPI::CGnssDatabase:: no error management yet; dropped error " + std::to_string(error) + " " + text);
        return;
    }
    errors->AddError(error, text.c_str());
}

void CGnssDatabase::AppendErrorLog(const std::string& prefix)
{
    if (m_errorLog.is_open()) {
        m_errorLog << prefix << m_bindingError << '\n';
        // Flushed at once, so the entry does not wait in the stream's buffer until the destructor
        // closes the file.
        m_errorLog.flush();
    }
}

}  // namespace Taviron
