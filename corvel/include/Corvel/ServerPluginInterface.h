#pragma once
// The signalling plug-in through which the server runs positioning sessions, and the two
// functions that create and release it.
//
// Contract: createServerPlugin returns a new plug-in, or null when none can be made; it
// may throw. Release each plug-in exactly once with destroyServerPlugin, after every call
// into it has returned; never delete it directly.
//
// Threading: every operation may be called from several threads at once (command threads
// and the measurement thread do). No operation blocks for long (unless a test asks for it,
// SimulatedDevice.h): session starts return at once and responses arrive in the background. Operations that read
// LppGlobalParams (Initialize, PreStartCheck, StartSession, StartSessionUserPlane, ReInitializeAssistanceData,
// GetPositionResponses) do so on the calling thread, so their callers must not write the parameters at the same time.
//
// The library's plug-in is a simulated device under test; SimulatedDevice.h describes what
// it answers and how tests steer it.

#include <cstdint>
#include <string>
#include <vector>

class LbsPositionResponse;
class LppGlobalParams;

class ServerPluginInterface {
public:
    virtual ~ServerPluginInterface() = default;

    // 0 lets a measurement start; otherwise the reason is in LppGlobalParams::getErrorString.
    virtual int PreStartCheck() = 0;
    // Binds the session parameters; called after each binding or protocol switch.
    virtual void Initialize(LppGlobalParams& params) = 0;
    virtual void StartMonitor() = 0;
    // Starts a control-plane session with the current session parameters.
    virtual void StartSession() = 0;
    virtual void StopSession() = 0;
    // Ends the session after the measurement thread has ended; drops what was not fetched.
    virtual void AbortSession() = 0;
    virtual void Log(int level, const std::string& text) = 0;
    // Device reset: ends any session and drops everything pending.
    virtual void ResetConfiguration() = 0;
    virtual std::string GetLogDirectory() = 0;
    // The pending error text: empty when none to the thread that started the running
    // session, "SCLBS_ERR_SUCCESS" when none to every other thread.
    virtual std::string GetErrorString() = 0;
    // Element 0 is 1 once the session has delivered all its responses; elements 1 and 2 are
    // the UDP states (always 0 here).
    virtual std::vector<std::uint32_t> GetStatus() = 0;
    virtual void Reserved1() = 0;  // not used; keeps the slot order
    // Starts a user-plane (SUPL) session with the current session parameters.
    virtual void StartSessionUserPlane() = 0;
    // Appends the responses that arrived since the last call.
    virtual void GetPositionResponses(std::vector<LbsPositionResponse>& responses) = 0;
    // Appends the pending protocol messages, oldest first.
    virtual void GetMessages(std::vector<std::string>& messages) = 0;
    // Replaces the text with the pending SMS text (empty when none); hands each text out once.
    virtual void GetSmsData(std::string& text) = 0;
    virtual void PushBinaryData(const std::string& data) = 0;
    // Reads the assistance-data files again; error 0 on success, else an SCPI error number
    // with the reason in LppGlobalParams::getErrorString.
    virtual void ReInitializeAssistanceData(std::uint32_t value, std::int16_t& error) = 0;
    virtual void Reserved2() = 0;  // not used; keeps the slot order
    // System time (milliseconds since 1970) at which a scenario started now plus delayMs
    // milliseconds begins.
    virtual std::uint64_t GetSystemTimeOfScenarioStart(std::int32_t delayMs) = 0;
};

ServerPluginInterface* createServerPlugin();
void destroyServerPlugin(ServerPluginInterface* plugin);
