// The scenario-file text.
#include <Corvel/Scenario.h>

#include <gtest/gtest.h>

namespace {

using corvel::CreateFault;
using corvel::ParseScenario;
using corvel::PluginCall;
using corvel::Scenario;

// Checks how ParseScenario turns "key = value" text into a Scenario, and how PluginCall values map
// to names and back. Each case parses into a new Scenario and error string, so a field can only
// differ from its default through the text given. The accepted texts are compared field by field.
// The refused ones must name the offending line and leave the settings of the lines before it in
// place.
TEST(ScenarioTest, EveryKeySetsItsField)
{
    // The layout varies on purpose: a comment line, a blank line, spaces around the key and value,
    // and "3: " beside "5:" without a space. A key given twice, like error_cycle, adds an entry to
    // the map instead of replacing the first.
    const std::string text =
        "# faults of one run\n"
        "\n"
        "  time_scale = 0.01 \n"
        "create = throw\n"
        "create_error = no licence\n"
        "prestart_refusal = Device not attached\n"
        "error_cycle = 3: Lost radio link\n"
        "error_cycle = 5:Protocol error, again\n"
        "ho_before_response = 2\n"
        "ho_error_text = HO timing\n"
        "oos_before_response = 4\n"
        "positioning_error = 2, 5, Not enough satellites, sorry\n"
        "assistance_error = -310, System error\n"
        "block_call = GetStatus\n"
        "block_bound_ms = 3000\n";
    Scenario s;
    std::string error;
    ASSERT_TRUE(ParseScenario(text, s, error)) << error;
    EXPECT_EQ(0.01, s.timeScale);
    EXPECT_EQ(CreateFault::Throw, s.createFault);
    EXPECT_EQ("no licence", s.createError);
    EXPECT_EQ("Device not attached", s.preStartRefusal.value_or(""));
    EXPECT_EQ((std::map<unsigned, std::string>{{3, "Lost radio link"}, {5, "Protocol error, again"}}), s.errorCycles);
    EXPECT_EQ(2u, s.hoBeforeResponse);
    EXPECT_EQ("HO timing", s.hoErrorText);
    EXPECT_EQ(4u, s.oosBeforeResponse);
    EXPECT_EQ(2u, s.positioningErrorResponse);
    EXPECT_EQ(5u, s.positioningErrorCode);
    // Only the first two commas separate fields, so the comma inside the text stays part of it.
    EXPECT_EQ("Not enough satellites, sorry", s.positioningErrorText);
    EXPECT_EQ(-310, s.assistanceDataError);
    EXPECT_EQ("System error", s.assistanceDataErrorText);
    EXPECT_EQ(PluginCall::GetStatus, s.blockingCall);
    EXPECT_EQ(3000u, s.blockBoundMs);
}

TEST(ScenarioTest, CreateFaultWords)
{
    const std::pair<const char*, CreateFault> cases[] = {
        {"create = null", CreateFault::ReturnNull},
        {"create = throw", CreateFault::Throw},
        {"create = throw_other", CreateFault::ThrowNonStandard},
    };
    for (const auto& [line, fault] : cases) {
        Scenario s;
        std::string error;
        ASSERT_TRUE(ParseScenario(line, s, error)) << line;
        EXPECT_EQ(fault, s.createFault) << line;
    }
}

TEST(ScenarioTest, BadLineIsNamedAndKeepsTheLinesBefore)
{
    // Each entry fails by itself: out of range (time_scale 0, -1 and 1001, cycle 0), not a number,
    // a missing part, an unknown word or key, or no equals sign. 40000 is refused while -310 is
    // accepted above; it exceeds the signed 16-bit maximum of 32767.
    const char* const bad[] = {
        "time_scale = 0",        "time_scale = -1",          "time_scale = 1001",    "time_scale = fast",
        "create = sometimes",    "error_cycle = 0: x",       "error_cycle = x",      "ho_before_response = -1",
        "positioning_error = 2", "block_call = Nothing",     "block_bound_ms = 1.5", "unknown = 1",
        "assistance_error = x",  "assistance_error = 40000", "no equals sign",
    };
    for (const char* line : bad) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(std::string("ho_before_response = 7\n") + line + "\n", s, error)) << line;
        EXPECT_EQ(std::string("scenario line 2 not understood: ") + line, error);
        EXPECT_EQ(7u, s.hoBeforeResponse);
    }
}

TEST(ScenarioTest, OperationNamesGoBothWays)
{
    // The cast relies on the enumerators running without gaps from 0 up to Count, which must stay
    // last.
    for (int i = 0; i < static_cast<int>(PluginCall::Count); ++i) {
        const auto call = static_cast<PluginCall>(i);
        EXPECT_EQ(call, corvel::PluginCallFromName(corvel::PluginCallName(call)));
    }
    EXPECT_STREQ("GetSystemTimeOfScenarioStart", corvel::PluginCallName(PluginCall::GetSystemTimeOfScenarioStart));
    // Lookup is case-sensitive: "getstatus" does not find GetStatus.
    EXPECT_FALSE(corvel::PluginCallFromName("getstatus"));
}

}  // namespace
