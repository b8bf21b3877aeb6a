#pragma once
// The library's plug-in: a simulated device under test, and the C++ control through which
// tests steer it.
//
// What the device does:
// - StartSession / StartSessionUserPlane snapshot the session parameters (on the calling
//   thread) and start a background session that makes response k (from 1) at k times the
//   reporting interval (1000 ms when the interval is 0 or below), scaled by the time scale
//   in real time. The session makes the reporting amount of responses (at least one), or
//   runs until StopSession, AbortSession or ResetConfiguration for amount 100000 and above.
//   A new start ends the running session first.
// - Response k: position slot 0 is the simulated position moved north at the maximum
//   velocity for k intervals of simulated time (so velocity 0 is a static fix); slot 1 (the
//   OTDOA position) is filled when the positioning-method mask has 0x1, slot 2 (the GNSS
//   position) when it has 0x2; the others answer -DBL_MAX. UTC reference time is the
//   scenario time (LbsScenarioTime date and time, UTC; the host clock at the start when its
//   year is 0) plus k intervals; response time and time from scenario start are k
//   intervals in ms. With 0x2 it carries a fixed constellation (8 GPS and 6 Galileo
//   satellites at fixed azimuth and elevation) as GNSS measurements and as a consistent
//   fix-satellite record (ECEF positions, pseudo-ranges as geometric ranges, residuals 0);
//   with 0x1 an OTDOA measurement, with 0x4 an E-CID measurement.
// - ResetConfiguration ends the session, drops what is pending and restores the session
//   parameters' defaults (LppGlobalParams::RestoreDefaults).
// - GetStatus()[0] is 1 once all responses of a finite session were handed out through
//   GetPositionResponses, never for amount 100000.
// - Protocol messages: at a start "<P>: RequestCapabilities", "<P>: ProvideCapabilities",
//   "<P>: ProvideAssistanceData", "<P>: RequestLocationInformation" (user plane first
//   "SUPL: SUPL INIT" and "SUPL: SUPL POS INIT"), then "<P>: ProvideLocationInformation"
//   with each response, where <P> names the plug-in type (VZW, LPP, RRC, RRLP, DUMMY).
//   A user-plane start with SUPL initiation method MT_SMS or WAP_PUSH_OVER_SG leaves the SMS
//   text "SUPL INIT slp=<SLP address>:<SLP port>".
// - Log lines go to Corvel.log in the log directory, <temp>/Corvel/Log (temp: TEMP, else
//   TMP, else /tmp). Assistance-data files (LppGlobalParams::getGnssAssistanceDataFiles,
//   names joined by ",", inside the folder LppGlobalParams::AssistanceDataPath) are opened
//   by ReInitializeAssistanceData only inside the data directory, <temp>/Corvel/Data:
//   an absolute path or a ".." part is refused with error -257 and the error string
//   "Corvel: refused assistance-data path outside the data directory: <name>", a path that
//   leaves the folder through a link likewise, and a missing file gives -256 with
//   "Corvel: assistance-data file not found: <name>".
// - GetSystemTimeOfScenarioStart(d) is the host time in ms since 1970 plus d (d below 0
//   counts as 0).
// - For tests the device keeps the messages, SMS texts, pushed data and log lines, up to
//   the last 10000 of each, and counts every call.
//
// Control: the process-wide default scenario (SetDefaultScenario) decides what
// createServerPlugin does and what each new device starts with. On first use it comes
// from two environment variables read only here: CORVEL_SCENARIO names a scenario file
// (Scenario.h) and CORVEL_TIME_SCALE a time scale; a bad file or value is reported on
// standard error once and left out. Without them: no faults, time scale 1, and a static
// fix at the configured simulated position.
//
// Threading: every member may be called from any thread at once. m_lock guards all state;
// it is released while a call is held by the blocking-call fault and while the control's
// waits wait, and is never held while LppGlobalParams is touched. m_sessionControl serialises starting
// and ending sessions and is taken before m_lock. The session runs on one background
// thread owned by the device, which takes only m_lock; starts, stops, aborts, resets,
// Initialize and the destructor join it.
//
// GetPositionResponses hands over every response made since the last call, up to the last
// kPendingResponseLimit of them: one more than the server's fix queue holds, so that a
// response lost here comes with more responses in one call than that queue takes, which
// the server reports as its own loss. Each session's first loss writes one log line.
//
// Usage in a test:
//   corvel::Scenario scenario;
//   scenario.timeScale = 0.01;
//   corvel::SimulatedDevice device(scenario);
//   device.StartSession();
//   ASSERT_TRUE(device.WaitForResponses(3, std::chrono::seconds(10)));
//   std::vector<LbsPositionResponse> responses;
//   device.GetPositionResponses(responses);

#include <Corvel/LbsCommon.h>
#include <Corvel/Mutex.h>
#include <Corvel/Scenario.h>
#include <Corvel/ServerPluginInterface.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvel {

class SessionState;

// The process-wide default scenario; see above.
void SetDefaultScenario(const Scenario& scenario);
Scenario DefaultScenario();
// Plug-ins made by createServerPlugin and released by destroyServerPlugin so far.
unsigned CreatedPluginCount();
unsigned DestroyedPluginCount();
// The device behind a plug-in of this library, or null.
class SimulatedDevice;
SimulatedDevice* AsSimulatedDevice(ServerPluginInterface* plugin);

// The temporary directory and the device's folders below it.
std::string TemporaryDirectory();
std::string DefaultLogDirectory();
std::string DefaultDataDirectory();

class SimulatedDevice final : public ServerPluginInterface {
public:
    explicit SimulatedDevice(const Scenario& scenario);
    ~SimulatedDevice() override;  // ends the session; no call may still be running

    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // ---- ServerPluginInterface ----
    int PreStartCheck() override;
    void Initialize(LppGlobalParams& params) override;
    void StartMonitor() override;
    void StartSession() override;
    void StopSession() override;
    void AbortSession() override;
    void Log(int level, const std::string& text) override;
    void ResetConfiguration() override;
    std::string GetLogDirectory() override;
    std::string GetErrorString() override;
    std::vector<std::uint32_t> GetStatus() override;
    void Reserved1() override;
    void StartSessionUserPlane() override;
    void GetPositionResponses(std::vector<LbsPositionResponse>& responses) override;
    void GetMessages(std::vector<std::string>& messages) override;
    void GetSmsData(std::string& text) override;
    void PushBinaryData(const std::string& data) override;
    void ReInitializeAssistanceData(std::uint32_t value, std::int16_t& error) override;
    void Reserved2() override;
    std::uint64_t GetSystemTimeOfScenarioStart(std::int32_t delayMs) override;

    // Unfetched responses kept per session.
    static constexpr std::size_t kPendingResponseLimit = 1001;

    // ---- Control for tests ----
    // Replaces the scenario; time scale and response faults apply from the next session
    // start, a blocking call from the next call of that operation.
    void SetScenario(const Scenario& scenario);
    Scenario GetScenario() const;
    void SetDataDirectory(const std::string& directory);
    std::string DataDirectory() const;

    // Waits until the current session has made at least count responses; false when the
    // bound passed first or no session runs.
    bool WaitForResponses(std::size_t count, std::chrono::milliseconds bound);
    // Waits until a call is held by the blocking-call fault; false when the bound passed.
    bool WaitForBlockedCall(std::chrono::milliseconds bound);
    // Lets a held call return (and disarms the fault if it was not used yet).
    void ReleaseBlockedCall();
    // Waits until the running session thread has ended (all responses made or stopped).
    bool WaitForSessionEnd(std::chrono::milliseconds bound);
    // Responses of the current session dropped unfetched past kPendingResponseLimit.
    unsigned LostResponses() const;

    unsigned CallCount(PluginCall call) const;
    std::vector<std::string> MessageHistory() const;
    std::vector<std::string> SmsHistory() const;
    std::vector<std::string> PushedData() const;
    std::vector<std::string> LogLines() const;
    std::uint32_t LastAssistanceDataValue() const;

private:
    void Enter(PluginCall call);
    void StartSessionOn(LbsTransportPlane plane);
    void EndSession(bool dropPending) CORVEL_REQUIRES(m_sessionControl);
    void RunSession(std::shared_ptr<SessionState> session);
    void Record(std::deque<std::string>& history, std::string text) CORVEL_REQUIRES(m_lock);

    Mutex m_sessionControl;  // serialises session starts and ends; before m_lock
    mutable Mutex m_lock;
    std::condition_variable m_changed;  // responses made, call held or released, session ended
    Scenario m_scenario CORVEL_GUARDED_BY(m_lock);
    std::string m_logDirectory;                         // fixed at construction
    std::ofstream m_logFile CORVEL_GUARDED_BY(m_lock);  // Corvel.log in the log directory
    std::string m_dataDirectory CORVEL_GUARDED_BY(m_lock);
    std::array<unsigned, static_cast<std::size_t>(PluginCall::Count)> m_callCounts CORVEL_GUARDED_BY(m_lock){};
    bool m_callHeld CORVEL_GUARDED_BY(m_lock) = false;                  // a blocking call waits
    bool m_releaseHeld CORVEL_GUARDED_BY(m_lock) = false;               // the test let it go
    std::shared_ptr<SessionState> m_session CORVEL_GUARDED_BY(m_lock);  // the current session
    std::thread m_sessionThread;                                        // joined by EndSession and the destructor
    std::thread::id m_sessionCaller CORVEL_GUARDED_BY(m_lock);          // thread that started it
    unsigned m_pollCycle CORVEL_GUARDED_BY(m_lock) = 0;                 // GetStatus calls this session
    std::string m_pendingError CORVEL_GUARDED_BY(m_lock);               // for GetErrorString
    std::deque<std::string> m_pendingMessages CORVEL_GUARDED_BY(m_lock);
    std::string m_pendingSms CORVEL_GUARDED_BY(m_lock);
    std::deque<std::string> m_messageHistory CORVEL_GUARDED_BY(m_lock);
    std::deque<std::string> m_smsHistory CORVEL_GUARDED_BY(m_lock);
    std::deque<std::string> m_pushedData CORVEL_GUARDED_BY(m_lock);
    std::deque<std::string> m_logLines CORVEL_GUARDED_BY(m_lock);
    std::uint32_t m_lastAssistanceDataValue CORVEL_GUARDED_BY(m_lock) = 0;
    PluginType m_pluginType CORVEL_GUARDED_BY(m_lock) = PLUGIN_LPP;  // from Initialize
};

}  // namespace corvel
