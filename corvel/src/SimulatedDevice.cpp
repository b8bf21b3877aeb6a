// The simulated device under test behind the plug-in interface.
#include <Corvel/SimulatedDevice.h>

#include <Corvel/LbsPositionResponse.h>
#include <Corvel/LppGlobalParams.h>

#include "DataPath.h"
#include "ResponseSynthesis.h"
#include "TextFields.h"

#include <filesystem>
#include <system_error>

namespace corvel {

namespace {

constexpr std::size_t kHistoryLimit = 10000;

const char* ProtocolTag(PluginType type)
{
    switch (type) {
    case PLUGIN_VZW: return "VZW";
    case PLUGIN_LPP: return "LPP";
    case PLUGIN_RRC: return "RRC";
    case PLUGIN_RRLP: return "RRLP";
    case PLUGIN_DUMMY: return "DUMMY";
    }
    return "LBS";
}

}  // namespace

// One session: what it runs with and how far it got. All members but the constants are
// guarded by the device's m_lock.
class SessionState {
public:
    SessionSettings settings;                     // constant
    double timeScale = 1.0;                       // constant
    std::chrono::steady_clock::time_point start;  // constant
    std::map<unsigned, std::string> errorCycles;  // constant
    unsigned hoBeforeResponse = 0;                // constant
    std::string hoErrorText;                      // constant
    unsigned oosBeforeResponse = 0;               // constant

    bool stop = false;                        // the thread is asked to end
    bool ended = false;                       // the thread has made its last response
    unsigned made = 0;                        // responses made
    unsigned firstPending = 1;                // index of pending.front()
    unsigned lost = 0;                        // made, dropped unfetched past the bound
    std::deque<LbsPositionResponse> pending;  // made, not yet handed out

    bool Finished() const { return settings.amount != 0 && made == settings.amount && pending.empty(); }
};

SimulatedDevice::SimulatedDevice(const Scenario& scenario)
    : m_scenario(scenario), m_logDirectory(DefaultLogDirectory()), m_dataDirectory(DefaultDataDirectory())
{
    std::error_code ec;
    std::filesystem::create_directories(m_logDirectory, ec);
    std::filesystem::create_directories(m_dataDirectory, ec);
    m_logFile.open(std::filesystem::path(m_logDirectory) / "Corvel.log", std::ios::app);
}

SimulatedDevice::~SimulatedDevice()
{
    MutexLock control(m_sessionControl);
    EndSession(true);
}

void SimulatedDevice::Enter(PluginCall call)
{
    MutexLock hold(m_lock);
    ++m_callCounts[static_cast<std::size_t>(call)];
    if (m_scenario.blockingCall != call) {
        return;
    }
    m_scenario.blockingCall.reset();
    m_callHeld = true;
    m_releaseHeld = false;
    m_changed.notify_all();
    hold.WaitFor(m_changed, std::chrono::milliseconds(m_scenario.blockBoundMs),
                 [this]() CORVEL_REQUIRES(m_lock) { return m_releaseHeld; });
    m_callHeld = false;
    m_releaseHeld = false;
    m_changed.notify_all();
}

void SimulatedDevice::Record(std::deque<std::string>& history, std::string text)
{
    history.push_back(std::move(text));
    if (history.size() > kHistoryLimit) {
        history.pop_front();
    }
}

void SimulatedDevice::EndSession(bool dropPending)
{
    std::thread finishing;
    {
        MutexLock hold(m_lock);
        if (m_session) {
            m_session->stop = true;
            if (dropPending) {
                m_session->pending.clear();
            }
        }
        finishing = std::move(m_sessionThread);
        m_changed.notify_all();
    }
    if (finishing.joinable()) {
        finishing.join();
    }
}

int SimulatedDevice::PreStartCheck()
{
    Enter(PluginCall::PreStartCheck);
    std::optional<std::string> refusal;
    {
        MutexLock hold(m_lock);
        refusal = m_scenario.preStartRefusal;
    }
    if (!refusal) {
        return 0;
    }
    LppGlobalParams::instance().setErrorString(*refusal);
    return 1;
}

void SimulatedDevice::Initialize(LppGlobalParams& params)
{
    Enter(PluginCall::Initialize);
    const PluginType type = params.getPluginType();
    MutexLock control(m_sessionControl);
    EndSession(true);
    MutexLock hold(m_lock);
    m_session.reset();
    m_sessionCaller = {};
    m_pluginType = type;
}

void SimulatedDevice::StartMonitor()
{
    Enter(PluginCall::StartMonitor);
}

void SimulatedDevice::StartSession()
{
    Enter(PluginCall::StartSession);
    StartSessionOn(C_PLANE_TRANSPORT);
}

void SimulatedDevice::StartSessionUserPlane()
{
    Enter(PluginCall::StartSessionUserPlane);
    StartSessionOn(U_PLANE_TRANSPORT);
}

void SimulatedDevice::StartSessionOn(LbsTransportPlane plane)
{
    // The settings are read under the session control, which a reset holds while it
    // restores their defaults.
    MutexLock control(m_sessionControl);
    LppGlobalParams& params = LppGlobalParams::instance();
    SessionSettings settings = ReadSessionSettings(params, std::time(nullptr));
    settings.plane = plane;
    Uplane::SUPL_Settings& supl = params.getSUPL_Settings();
    const Uplane::InitiationMethod initiation = supl.getInitiationMethod();
    const std::string sms = "SUPL INIT slp=" + supl.getSLP_Address() + ":" + std::to_string(supl.getSlpPortNumber());

    EndSession(true);

    auto session = std::make_shared<SessionState>();
    {
        MutexLock hold(m_lock);
        settings.pluginType = m_pluginType;
        settings.positioningErrorResponse = m_scenario.positioningErrorResponse;
        settings.positioningErrorCode = m_scenario.positioningErrorCode;
        settings.positioningErrorText = m_scenario.positioningErrorText;
        session->settings = settings;
        const double scale = m_scenario.timeScale;
        session->timeScale = scale > 0.0 && scale <= 1000.0 ? scale : 1.0;
        session->errorCycles = m_scenario.errorCycles;
        session->hoBeforeResponse = m_scenario.hoBeforeResponse;
        session->hoErrorText = m_scenario.hoErrorText;
        session->oosBeforeResponse = m_scenario.oosBeforeResponse;
        session->start = std::chrono::steady_clock::now();

        m_session = session;
        m_sessionCaller = std::this_thread::get_id();
        m_pollCycle = 0;
        m_pendingError.clear();

        const std::string tag = std::string(ProtocolTag(m_pluginType)) + ": ";
        std::vector<std::string> opening;
        if (plane == U_PLANE_TRANSPORT) {
            opening = {"SUPL: SUPL INIT", "SUPL: SUPL POS INIT"};
            if (initiation == Uplane::MT_SMS || initiation == Uplane::WAP_PUSH_OVER_SG) {
                m_pendingSms = sms;
                Record(m_smsHistory, sms);
            }
        }
        for (const char* name :
             {"RequestCapabilities", "ProvideCapabilities", "ProvideAssistanceData", "RequestLocationInformation"}) {
            opening.push_back(tag + name);
        }
        for (std::string& message : opening) {
            m_pendingMessages.push_back(message);
            Record(m_messageHistory, std::move(message));
        }
        if (m_pendingMessages.size() > kHistoryLimit) {
            m_pendingMessages.erase(m_pendingMessages.begin(),
                                    m_pendingMessages.begin() + (m_pendingMessages.size() - kHistoryLimit));
        }
        m_sessionThread = std::thread(&SimulatedDevice::RunSession, this, session);
    }
}

void SimulatedDevice::RunSession(std::shared_ptr<SessionState> session)
{
    const SessionSettings& settings = session->settings;
    const std::string message = std::string(ProtocolTag(settings.pluginType)) + ": ProvideLocationInformation";
    for (unsigned k = 1; settings.amount == 0 || k <= static_cast<unsigned long>(settings.amount); ++k) {
        const auto due = session->start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double, std::milli>(
                                                  double(k) * double(settings.intervalMs) * session->timeScale));
        {
            MutexLock hold(m_lock);
            hold.WaitUntil(m_changed, due, [&] { return session->stop; });
            if (session->stop) {
                break;
            }
        }
        LbsPositionResponse response = MakeResponse(settings, k);
        MutexLock hold(m_lock);
        if (session->stop) {
            break;
        }
        session->pending.push_back(std::move(response));
        if (session->pending.size() > kPendingResponseLimit) {
            session->pending.pop_front();
            ++session->firstPending;
            if (session->lost++ == 0) {
                const std::string text = "Corvel: position responses lost: more than " +
                                         std::to_string(kPendingResponseLimit) + " not fetched";
                if (m_logFile) {
                    m_logFile << 0 << ' ' << text << '\n';
                    m_logFile.flush();
                }
                Record(m_logLines, text);
            }
        }
        ++session->made;
        m_pendingMessages.push_back(message);
        if (m_pendingMessages.size() > kHistoryLimit) {
            m_pendingMessages.pop_front();
        }
        Record(m_messageHistory, message);
        m_changed.notify_all();
    }
    MutexLock hold(m_lock);
    session->ended = true;
    m_changed.notify_all();
}

void SimulatedDevice::StopSession()
{
    Enter(PluginCall::StopSession);
    MutexLock control(m_sessionControl);
    EndSession(false);
}

void SimulatedDevice::AbortSession()
{
    Enter(PluginCall::AbortSession);
    MutexLock control(m_sessionControl);
    EndSession(true);
    MutexLock hold(m_lock);
    m_session.reset();
    m_sessionCaller = {};
}

void SimulatedDevice::Log(int level, const std::string& text)
{
    Enter(PluginCall::Log);
    MutexLock hold(m_lock);
    if (m_logFile) {
        m_logFile << level << ' ' << text << '\n';
        m_logFile.flush();
    }
    Record(m_logLines, text);
}

void SimulatedDevice::ResetConfiguration()
{
    Enter(PluginCall::ResetConfiguration);
    MutexLock control(m_sessionControl);
    EndSession(true);
    {
        MutexLock hold(m_lock);
        m_session.reset();
        m_sessionCaller = {};
        m_pendingError.clear();
        m_pendingMessages.clear();
        m_pendingSms.clear();
    }
    LppGlobalParams::instance().RestoreDefaults();  // under the session control, outside m_lock
}

std::string SimulatedDevice::GetLogDirectory()
{
    Enter(PluginCall::GetLogDirectory);
    return m_logDirectory;
}

std::string SimulatedDevice::GetErrorString()
{
    Enter(PluginCall::GetErrorString);
    MutexLock hold(m_lock);
    if (!m_pendingError.empty()) {
        return m_pendingError;
    }
    if (m_session && std::this_thread::get_id() == m_sessionCaller) {
        return std::string();
    }
    return "SCLBS_ERR_SUCCESS";
}

std::vector<std::uint32_t> SimulatedDevice::GetStatus()
{
    Enter(PluginCall::GetStatus);
    MutexLock hold(m_lock);
    if (!m_session) {
        return {0, 0, 0};
    }
    ++m_pollCycle;
    const auto error = m_session->errorCycles.find(m_pollCycle);
    m_pendingError = error == m_session->errorCycles.end() ? std::string() : error->second;
    return {m_session->Finished() ? 1u : 0u, 0, 0};
}

void SimulatedDevice::Reserved1()
{
    Enter(PluginCall::Reserved1);
}
void SimulatedDevice::Reserved2()
{
    Enter(PluginCall::Reserved2);
}

void SimulatedDevice::GetPositionResponses(std::vector<LbsPositionResponse>& responses)
{
    Enter(PluginCall::GetPositionResponses);
    std::deque<LbsPositionResponse> taken;
    bool raiseHo = false;
    bool raiseOos = false;
    std::string hoText;
    {
        MutexLock hold(m_lock);
        if (!m_session) {
            return;
        }
        SessionState& session = *m_session;
        const unsigned first = session.firstPending;
        const unsigned end = first + static_cast<unsigned>(session.pending.size());
        const auto within = [&](unsigned k) { return k != 0 && k >= first && k < end; };
        raiseHo = within(session.hoBeforeResponse);
        raiseOos = within(session.oosBeforeResponse);
        hoText = session.hoErrorText;
        taken.swap(session.pending);
        session.firstPending = end;
        if (session.Finished()) {
            m_changed.notify_all();
        }
    }
    // The flags go up before the responses reach the caller.
    if (raiseHo || raiseOos) {
        LppGlobalParams& params = LppGlobalParams::instance();
        if (raiseHo) {
            params.HOErrorStr(hoText);
            params.HOTimingError(true);
        }
        if (raiseOos) {
            params.OoSyncError(true);
        }
    }
    for (LbsPositionResponse& response : taken) {
        responses.push_back(std::move(response));
    }
}

void SimulatedDevice::GetMessages(std::vector<std::string>& messages)
{
    Enter(PluginCall::GetMessages);
    MutexLock hold(m_lock);
    for (std::string& message : m_pendingMessages) {
        messages.push_back(std::move(message));
    }
    m_pendingMessages.clear();
}

void SimulatedDevice::GetSmsData(std::string& text)
{
    Enter(PluginCall::GetSmsData);
    MutexLock hold(m_lock);
    text = std::move(m_pendingSms);
    m_pendingSms.clear();
}

void SimulatedDevice::PushBinaryData(const std::string& data)
{
    Enter(PluginCall::PushBinaryData);
    MutexLock hold(m_lock);
    Record(m_pushedData, data);
}

void SimulatedDevice::ReInitializeAssistanceData(std::uint32_t value, std::int16_t& error)
{
    Enter(PluginCall::ReInitializeAssistanceData);
    LppGlobalParams& params = LppGlobalParams::instance();
    const std::string files = params.getGnssAssistanceDataFiles();
    const std::string folder = params.AssistanceDataPath();
    std::string dataDirectory;
    std::int16_t injected = 0;
    std::string injectedText;
    {
        MutexLock hold(m_lock);
        m_lastAssistanceDataValue = value;
        dataDirectory = m_dataDirectory;
        injected = m_scenario.assistanceDataError;
        injectedText = m_scenario.assistanceDataErrorText;
    }
    if (injected != 0) {
        error = injected;
        params.setErrorString(injectedText);
        return;
    }
    error = 0;
    for (std::string_view piece : Split(files, ',')) {
        const std::string name(Trim(piece));
        if (name.empty()) {
            continue;
        }
        std::string resolved;
        if (ResolveDataPath(dataDirectory, folder, name, resolved) != DataPathResult::Inside) {
            error = -257;
            params.setErrorString("Corvel: refused assistance-data path outside the data directory: " + name);
            return;
        }
        std::ifstream file(resolved, std::ios::binary);
        std::error_code ec;
        if (!file || !std::filesystem::is_regular_file(resolved, ec)) {
            error = -256;
            params.setErrorString("Corvel: assistance-data file not found: " + name);
            return;
        }
    }
}

std::uint64_t SimulatedDevice::GetSystemTimeOfScenarioStart(std::int32_t delayMs)
{
    Enter(PluginCall::GetSystemTimeOfScenarioStart);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return static_cast<std::uint64_t>(now) + static_cast<std::uint64_t>(delayMs > 0 ? delayMs : 0);
}

void SimulatedDevice::SetScenario(const Scenario& scenario)
{
    MutexLock hold(m_lock);
    m_scenario = scenario;
}

Scenario SimulatedDevice::GetScenario() const
{
    MutexLock hold(m_lock);
    return m_scenario;
}

void SimulatedDevice::SetDataDirectory(const std::string& directory)
{
    MutexLock hold(m_lock);
    m_dataDirectory = directory;
}

std::string SimulatedDevice::DataDirectory() const
{
    MutexLock hold(m_lock);
    return m_dataDirectory;
}

bool SimulatedDevice::WaitForResponses(std::size_t count, std::chrono::milliseconds bound)
{
    MutexLock hold(m_lock);
    return hold.WaitFor(m_changed, bound,
                        [&]() CORVEL_REQUIRES(m_lock) { return m_session && m_session->made >= count; });
}

bool SimulatedDevice::WaitForBlockedCall(std::chrono::milliseconds bound)
{
    MutexLock hold(m_lock);
    return hold.WaitFor(m_changed, bound, [this]() CORVEL_REQUIRES(m_lock) { return m_callHeld; });
}

void SimulatedDevice::ReleaseBlockedCall()
{
    MutexLock hold(m_lock);
    m_releaseHeld = true;
    m_scenario.blockingCall.reset();
    m_changed.notify_all();
}

bool SimulatedDevice::WaitForSessionEnd(std::chrono::milliseconds bound)
{
    MutexLock hold(m_lock);
    return hold.WaitFor(m_changed, bound, [this]() CORVEL_REQUIRES(m_lock) { return !m_session || m_session->ended; });
}

unsigned SimulatedDevice::LostResponses() const
{
    MutexLock hold(m_lock);
    return m_session ? m_session->lost : 0;
}

unsigned SimulatedDevice::CallCount(PluginCall call) const
{
    MutexLock hold(m_lock);
    const auto index = static_cast<std::size_t>(call);
    return index < m_callCounts.size() ? m_callCounts[index] : 0;
}

std::vector<std::string> SimulatedDevice::MessageHistory() const
{
    MutexLock hold(m_lock);
    return {m_messageHistory.begin(), m_messageHistory.end()};
}

std::vector<std::string> SimulatedDevice::SmsHistory() const
{
    MutexLock hold(m_lock);
    return {m_smsHistory.begin(), m_smsHistory.end()};
}

std::vector<std::string> SimulatedDevice::PushedData() const
{
    MutexLock hold(m_lock);
    return {m_pushedData.begin(), m_pushedData.end()};
}

std::vector<std::string> SimulatedDevice::LogLines() const
{
    MutexLock hold(m_lock);
    return {m_logLines.begin(), m_logLines.end()};
}

std::uint32_t SimulatedDevice::LastAssistanceDataValue() const
{
    MutexLock hold(m_lock);
    return m_lastAssistanceDataValue;
}

}  // namespace corvel
