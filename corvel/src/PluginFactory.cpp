// createServerPlugin and destroyServerPlugin, the process-wide default scenario with its
// two environment variables, and the device's folders.
#include <Corvel/ServerPluginInterface.h>
#include <Corvel/SimulatedDevice.h>

#include "TextFields.h"

#include <Corvel/Mutex.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvel {

namespace {

Mutex g_defaultsLock;
bool g_defaultsRead CORVEL_GUARDED_BY(g_defaultsLock) = false;
Scenario g_defaultScenario CORVEL_GUARDED_BY(g_defaultsLock);
std::atomic<unsigned> g_created{0};
std::atomic<unsigned> g_destroyed{0};

void Report(const std::string& text)
{
    std::fprintf(stderr, "Corvel: %s\n", text.c_str());
}

// The scenario of the two environment variables; what they spoil is left out.
Scenario ScenarioFromEnvironment()
{
    Scenario scenario;
    if (const char* file = std::getenv("CORVEL_SCENARIO"); file != nullptr && *file != '\0') {
        std::ifstream in(file);
        if (!in) {
            Report(std::string("cannot read the scenario file ") + file);
        } else {
            std::ostringstream text;
            text << in.rdbuf();
            Scenario parsed;
            std::string error;
            if (ParseScenario(text.str(), parsed, error)) {
                scenario = parsed;
            } else {
                Report(std::string(file) + ": " + error + "; the scenario is left out");
            }
        }
    }
    if (const char* scale = std::getenv("CORVEL_TIME_SCALE"); scale != nullptr && *scale != '\0') {
        const auto value = ParseDouble(scale);
        if (value && *value > 0.0 && *value <= 1000.0) {
            scenario.timeScale = *value;
        } else {
            Report(std::string("time scale ") + scale + " is not in (0, 1000]; it is left out");
        }
    }
    return scenario;
}

std::string FromTemporary(const char* leaf)
{
    return TemporaryDirectory() + "/Corvel/" + leaf;
}

}  // namespace

void SetDefaultScenario(const Scenario& scenario)
{
    MutexLock hold(g_defaultsLock);
    g_defaultScenario = scenario;
    g_defaultsRead = true;
}

Scenario DefaultScenario()
{
    MutexLock hold(g_defaultsLock);
    if (!g_defaultsRead) {
        g_defaultScenario = ScenarioFromEnvironment();
        g_defaultsRead = true;
    }
    return g_defaultScenario;
}

unsigned CreatedPluginCount()
{
    return g_created.load();
}
unsigned DestroyedPluginCount()
{
    return g_destroyed.load();
}

SimulatedDevice* AsSimulatedDevice(ServerPluginInterface* plugin)
{
    return dynamic_cast<SimulatedDevice*>(plugin);
}

std::string TemporaryDirectory()
{
    for (const char* name : {"TEMP", "TMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "/tmp";
}

std::string DefaultLogDirectory()
{
    return FromTemporary("Log");
}
std::string DefaultDataDirectory()
{
    return FromTemporary("Data");
}

}  // namespace corvel

ServerPluginInterface* createServerPlugin()
{
    const corvel::Scenario scenario = corvel::DefaultScenario();
    switch (scenario.createFault) {
    case corvel::CreateFault::ReturnNull: return nullptr;
    case corvel::CreateFault::Throw: throw std::runtime_error(scenario.createError);
    case corvel::CreateFault::ThrowNonStandard: throw corvel::PluginCreationFailure{scenario.createError};
    case corvel::CreateFault::None: break;
    }
    ServerPluginInterface* plugin = new corvel::SimulatedDevice(scenario);
    corvel::g_created.fetch_add(1);
    return plugin;
}

void destroyServerPlugin(ServerPluginInterface* plugin)
{
    if (plugin != nullptr) {
        delete plugin;
        corvel::g_destroyed.fetch_add(1);
    }
}
