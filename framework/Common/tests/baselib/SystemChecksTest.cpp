// The all-users data directory from the environment, and the platform checks.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QvSystemChecks.h"

using namespace QvOrvane;

namespace {

// Runs in a child, so that each case starts with nothing cached: sets the two
// variables (null: unset), asks twice with a change between, prints both.
[[noreturn]] void PrintProgramDataDir(const char* programData, const char* allUsers, const char* laterProgramData)
{
    for (const auto& [name, value] : {std::pair{"ProgramData", programData}, std::pair{"ALLUSERSPROFILE", allUsers}}) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    const std::string first = GetProgramDataDir();
    setenv("ProgramData", laterProgramData, 1);
    const std::string second = GetProgramDataDir();
    std::fprintf(stderr, "<%s|%s>\n", first.c_str(), second.c_str());
    std::fflush(stderr);
    _exit(0);
}

std::string Quoted(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

TEST(ProgramDataDir, ComesFromTheEnvironmentAndIsKeptOnceFound)
{
    struct Case {
        const char* programData;
        const char* allUsers;
        const char* expected;  // first answer, then the answer after ProgramData changed to "/later"
    };
    const Case cases[] = {
        {"/srv/data", "/ignored", "</srv/data|/srv/data>"},
        {"", "/ignored", "<|/later>"},  // set but empty: empty, and asked again next time
        {nullptr, "C:/Documents and Settings/All Users",
         "<C:/Documents and Settings/All Users/Application Data|"
         "C:/Documents and Settings/All Users/Application Data>"},
        {nullptr, "/home/all", "</home/all/Anwendungsdaten|/home/all/Anwendungsdaten>"},
        {nullptr, nullptr, "<|/later>"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(PrintProgramDataDir(c.programData, c.allUsers, "/later"), ::testing::ExitedWithCode(0),
                    Quoted(c.expected))
            << (c.allUsers != nullptr ? c.allUsers : "(none)");
    }
}

TEST(SystemChecks, ThePlatformHasNoneOfTheWindowsFacilities)
{
    EXPECT_FALSE(IsWow64());
    EXPECT_EQ(IsWindowsVersionOrGreater(6, 1, 0, 0), -1);
    EXPECT_FALSE(IsUserAdministrator());
    EXPECT_FALSE(IsLxiServiceEnabled());
    EXPECT_FALSE(CanChangeSystemTime());
}

TEST(SystemChecks, TheLxiStartValueRule)
{
    struct Case {
        SQvRegistryValue value;
        bool enabled;
    };
    const Case cases[] = {
        {{false, kRegistryTypeDword, 2}, false},  // missing
        {{true, 1, 2}, false},                    // not a 32-bit value
        {{true, kRegistryTypeDword, kServiceStartDisabled}, false},
        {{true, kRegistryTypeDword, 2}, true},
        {{true, kRegistryTypeDword, 3}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLxiServiceStartValueEnabled(c.value), c.enabled) << c.value.m_nType << " " << c.value.m_nValue;
    }
}
