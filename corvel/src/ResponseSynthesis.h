#pragma once
// The simulated device's responses: the session parameters a session runs with, and the
// k-th position response made from them. Pure functions; the same settings and k give the
// same response.

#include <Corvel/LbsCommon.h>
#include <Corvel/LbsPositionResponse.h>

#include <cstdint>
#include <ctime>
#include <string>

class LppGlobalParams;

namespace corvel {

struct SessionSettings {
    PluginType pluginType = PLUGIN_LPP;
    LbsTransportPlane plane = C_PLANE_TRANSPORT;
    long amount = 1;         // responses to make; 0 for a session until stopped
    long intervalMs = 1000;  // simulated time between responses
    double latitude = 0.0;   // simulated position, degrees and metres
    double longitude = 0.0;
    double altitude = 0.0;
    double maxVelocity = 0.0;  // metres per second, northwards
    unsigned positioningMethod = 0x2;
    std::int64_t scenarioStartUtc = 0;  // seconds since 1970
    int earfcn = 0;                     // LTE downlink channel of the simulated cells
    unsigned positioningErrorResponse = 0;
    std::uint32_t positioningErrorCode = 0;
    std::string positioningErrorText;
};

// Reads the settings of a session from the parameters; hostNow stands for a scenario time
// whose year is 0.
SessionSettings ReadSessionSettings(LppGlobalParams& params, std::time_t hostNow);

// Seconds since 1970 of a UTC civil date and time (any month and day numbers are folded).
std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second);

// Response k (from 1) of a session.
LbsPositionResponse MakeResponse(const SessionSettings& settings, unsigned k);

}  // namespace corvel
