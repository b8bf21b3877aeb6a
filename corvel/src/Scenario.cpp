// Scenario-file text and the names of the plug-in operations.
#include <Corvel/Scenario.h>

#include "TextFields.h"

#include <cmath>

namespace corvel {

namespace {

const char* const kCallNames[] = {
    "PreStartCheck",
    "Initialize",
    "StartMonitor",
    "StartSession",
    "StopSession",
    "AbortSession",
    "Log",
    "ResetConfiguration",
    "GetLogDirectory",
    "GetErrorString",
    "GetStatus",
    "Reserved1",
    "StartSessionUserPlane",
    "GetPositionResponses",
    "GetMessages",
    "GetSmsData",
    "PushBinaryData",
    "ReInitializeAssistanceData",
    "Reserved2",
    "GetSystemTimeOfScenarioStart",
};
static_assert(sizeof(kCallNames) / sizeof(kCallNames[0]) == static_cast<std::size_t>(PluginCall::Count),
              "one name per plug-in operation");

std::optional<unsigned> ParseCount(std::string_view text)
{
    const auto value = ParseInt32(text);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(*value);
}

// Applies one "key = value" line; false when the key or value is bad.
bool ApplyLine(std::string_view key, std::string_view value, Scenario& scenario)
{
    if (key == "time_scale") {
        const auto scale = ParseDouble(value);
        if (!scale || !(*scale > 0.0) || *scale > 1000.0) {
            return false;
        }
        scenario.timeScale = *scale;
    } else if (key == "create") {
        if (value == "null") {
            scenario.createFault = CreateFault::ReturnNull;
        } else if (value == "throw") {
            scenario.createFault = CreateFault::Throw;
        } else if (value == "throw_other") {
            scenario.createFault = CreateFault::ThrowNonStandard;
        } else {
            return false;
        }
    } else if (key == "create_error") {
        scenario.createError = std::string(value);
    } else if (key == "prestart_refusal") {
        scenario.preStartRefusal = std::string(value);
    } else if (key == "error_cycle") {
        const std::size_t colon = value.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        const auto cycle = ParseCount(value.substr(0, colon));
        if (!cycle || *cycle == 0) {
            return false;
        }
        scenario.errorCycles[*cycle] = std::string(Trim(value.substr(colon + 1)));
    } else if (key == "ho_before_response" || key == "oos_before_response") {
        const auto response = ParseCount(value);
        if (!response) {
            return false;
        }
        (key == "ho_before_response" ? scenario.hoBeforeResponse : scenario.oosBeforeResponse) = *response;
    } else if (key == "ho_error_text") {
        scenario.hoErrorText = std::string(value);
    } else if (key == "positioning_error") {
        const auto parts = Split(value, ',');
        if (parts.size() < 2) {
            return false;
        }
        const auto response = ParseCount(parts[0]);
        const auto code = ParseCount(parts[1]);
        if (!response || !code) {
            return false;
        }
        scenario.positioningErrorResponse = *response;
        scenario.positioningErrorCode = *code;
        // The text runs to the end of the line, commas included.
        const std::size_t second = value.find(',', value.find(',') + 1);
        scenario.positioningErrorText =
            second == std::string_view::npos ? std::string() : std::string(Trim(value.substr(second + 1)));
    } else if (key == "assistance_error") {
        const std::size_t comma = value.find(',');
        const auto code = ParseInt32(value.substr(0, comma));
        if (!code || *code < -32768 || *code > 32767) {
            return false;
        }
        scenario.assistanceDataError = static_cast<std::int16_t>(*code);
        scenario.assistanceDataErrorText =
            comma == std::string_view::npos ? std::string() : std::string(Trim(value.substr(comma + 1)));
    } else if (key == "block_call") {
        const auto call = PluginCallFromName(std::string(value));
        if (!call) {
            return false;
        }
        scenario.blockingCall = *call;
    } else if (key == "block_bound_ms") {
        const auto bound = ParseCount(value);
        if (!bound) {
            return false;
        }
        scenario.blockBoundMs = *bound;
    } else {
        return false;
    }
    return true;
}

}  // namespace

const char* PluginCallName(PluginCall call)
{
    const auto index = static_cast<std::size_t>(call);
    return index < static_cast<std::size_t>(PluginCall::Count) ? kCallNames[index] : "?";
}

std::optional<PluginCall> PluginCallFromName(const std::string& name)
{
    for (std::size_t i = 0; i < static_cast<std::size_t>(PluginCall::Count); ++i) {
        if (name == kCallNames[i]) {
            return static_cast<PluginCall>(i);
        }
    }
    return std::nullopt;
}

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error)
{
    unsigned number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        line = Trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        const bool good = equals != std::string_view::npos &&
                          ApplyLine(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), scenario);
        if (!good) {
            error = "scenario line " + std::to_string(number) + " not understood: " + std::string(line);
            return false;
        }
    }
    return true;
}

}  // namespace corvel
