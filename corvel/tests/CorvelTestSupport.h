#pragma once
// Shared by the library's tests: the device's folders in the test's working folder, fresh
// session parameters, and the normal default scenario.

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include <cstdlib>
#include <filesystem>

namespace corvel::test {

// The temporary directory becomes the working folder, so the device's Log and Data
// folders land there; the session parameters start from their defaults.
inline void FreshProcessState()
{
    ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
    LppGlobalParams::DestroyInstance();
    SetDefaultScenario(Scenario{});
}

// A scenario that runs a 1000 ms interval in 10 ms.
inline Scenario FastScenario()
{
    Scenario scenario;
    scenario.timeScale = 0.01;
    return scenario;
}

constexpr auto kBound = std::chrono::seconds(20);

}  // namespace corvel::test
