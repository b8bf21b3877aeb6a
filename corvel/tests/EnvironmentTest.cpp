// The default scenario read from the two environment variables, once per process.
#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include <gtest/gtest.h>

#include "OwnProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Writes a scenario file, points the environment variables at it and follows the values into
// DefaultScenario and the plug-ins created from it. The body runs through InOwnProcess because the
// variables are read once, so an earlier read in a shared process would already have fixed the
// result.
TEST(EnvironmentTest, ScenarioFileAndTimeScaleMakeTheDefaultScenario)
{
    QvTest::InOwnProcess([] {
        const std::filesystem::path file = std::filesystem::current_path() / "run.scenario";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // DefaultScenario reads it.
        std::ofstream(file) << "time_scale = 0.02\nprestart_refusal = No SIM\ncreate = null\n";
        ::setenv("CORVEL_SCENARIO", file.c_str(), 1);
        ::setenv("CORVEL_TIME_SCALE", "0.05", 1);
        ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);

        const corvel::Scenario scenario = corvel::DefaultScenario();
        EXPECT_EQ(0.05, scenario.timeScale) << "the time-scale variable wins over the file";
        EXPECT_EQ("No SIM", scenario.preStartRefusal.value_or(""));
        EXPECT_EQ(nullptr, createServerPlugin());

        // The variables are read once: changing them later changes nothing.
        ::setenv("CORVEL_TIME_SCALE", "0.5", 1);
        EXPECT_EQ(0.05, corvel::DefaultScenario().timeScale);

        corvel::Scenario refusing = scenario;
        // The copy still carries create = null from the file; the fault has to be cleared before a
        // plug-in can be made, while the refusal text stays.
        refusing.createFault = corvel::CreateFault::None;
        corvel::SetDefaultScenario(refusing);
        ServerPluginInterface* plugin = createServerPlugin();
        ASSERT_NE(nullptr, plugin);
        EXPECT_EQ(1, plugin->PreStartCheck());
        EXPECT_EQ("No SIM", LppGlobalParams::instance().getErrorString());
        destroyServerPlugin(plugin);
        LppGlobalParams::DestroyInstance();
    });
}

}  // namespace
