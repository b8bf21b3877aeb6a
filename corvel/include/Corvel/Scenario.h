#pragma once
// What the simulated device does beyond its normal run: its time scale and the faults that
// tests (or, in the program, a scenario file) inject. A plain value type with a parser for
// the scenario-file text; not thread-safe.
//
// Scenario-file text: one "key = value" per line; blank lines and lines starting with "#"
// are skipped, blanks around keys and values too. Keys:
//   time_scale = 0.01            real time per simulated time (0 < scale <= 1000)
//   create = null | throw | throw_other
//   create_error = text          the exception text of create = throw
//   prestart_refusal = text      PreStartCheck answers 1 and sets this error string
//   error_cycle = 3: text        GetErrorString answers text in poll cycle 3 (repeatable)
//   ho_before_response = 2       hand-over timing error raised with response 2
//   ho_error_text = text
//   oos_before_response = 4      out-of-sync report raised with response 4
//   positioning_error = 2, 5, text   response 2 carries error code 5 and the text
//   assistance_error = -310, text    ReInitializeAssistanceData answers -310 with the text
//   block_call = GetStatus       the next call of that operation blocks (PluginCall name)
//   block_bound_ms = 3000        longest such a call blocks
// ParseScenario refuses an unknown key or a bad value, naming the line.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvel {

// The plug-in operations, for counting calls and choosing the one that blocks.
enum class PluginCall {
    PreStartCheck,
    Initialize,
    StartMonitor,
    StartSession,
    StopSession,
    AbortSession,
    Log,
    ResetConfiguration,
    GetLogDirectory,
    GetErrorString,
    GetStatus,
    Reserved1,
    StartSessionUserPlane,
    GetPositionResponses,
    GetMessages,
    GetSmsData,
    PushBinaryData,
    ReInitializeAssistanceData,
    Reserved2,
    GetSystemTimeOfScenarioStart,
    Count
};

// The operation's name as written above ("GetStatus"), and back (nullopt for an unknown name).
const char* PluginCallName(PluginCall call);
std::optional<PluginCall> PluginCallFromName(const std::string& name);

// What createServerPlugin does.
enum class CreateFault {
    None,             // returns a new plug-in
    ReturnNull,       // returns null
    Throw,            // throws std::runtime_error with createError
    ThrowNonStandard  // throws PluginCreationFailure, which is not a std::exception
};

struct PluginCreationFailure {
    std::string text;
};

struct Scenario {
    // Real time per simulated time: 0.01 delivers a 1000 ms interval every 10 ms. Values
    // outside (0, 1000] count as 1.
    double timeScale = 1.0;

    CreateFault createFault = CreateFault::None;
    std::string createError = "Corvel: plug-in creation failed";

    // PreStartCheck answers 1 and writes this text to LppGlobalParams::setErrorString.
    std::optional<std::string> preStartRefusal;

    // Poll cycle n of a session (the n-th GetStatus call since its start, from 1) makes
    // GetErrorString answer the text until the next GetStatus call.
    std::map<unsigned, std::string> errorCycles;

    // Handing over response k (from 1; 0 never) first sets LppGlobalParams::HOErrorStr to
    // hoErrorText and raises HOTimingError.
    unsigned hoBeforeResponse = 0;
    std::string hoErrorText = "Handover timing error";
    // Handing over response k (from 1; 0 never) first raises LppGlobalParams::OoSyncError.
    unsigned oosBeforeResponse = 0;

    // Response k (from 1; 0 never) carries this positioning error code and text.
    unsigned positioningErrorResponse = 0;
    std::uint32_t positioningErrorCode = 0;
    std::string positioningErrorText;

    // ReInitializeAssistanceData answers this error (0: none) and writes the text to
    // LppGlobalParams::setErrorString, before it looks at any file.
    std::int16_t assistanceDataError = 0;
    std::string assistanceDataErrorText;

    // The next call of this operation blocks until the test releases it or blockBoundMs
    // have passed.
    std::optional<PluginCall> blockingCall;
    unsigned blockBoundMs = 5000;
};

// Reads a scenario-file text into scenario (starting from its current values). On a bad
// line returns false with error naming it; scenario then holds the lines before it.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

}  // namespace corvel
