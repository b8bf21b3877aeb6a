/*
 * Checks the shell's static functions, which pass questions on to one registered host object, and
 * the helpers that judge identity numbers. A test sets fields of that host, calls the shell and
 * compares the answer. Complaints don't come back as return values but as reports to the host,
 * which the test collects with Take. The host is shared between tests, so reports are cleared
 * before each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/TestHost.h"
#include "QvEmbeddedShell.h"

using QvOrvane::CEmbeddedShell;

namespace {

class EmbeddedShellTest : public ::testing::Test {
protected:
    // Drops reports left from earlier tests, since the tests below compare exact counts.
    void SetUp() override { host.Take(); }
    QvTest::TestHost& host = QvTest::TestHost::Installed();
};

// Has its own device name, so the answer to GetDeviceName tells which host is registered.
class OtherHost : public QvTest::TestHost {
public:
    OtherHost() { deviceName = "Other"; }
};

}  // namespace

TEST_F(EmbeddedShellTest, SecondCallbackObjectIsRefusedAndTheFirstStays)
{
    OtherHost other;
    CEmbeddedShell::SetDeviceCallbacks(&other);
    // Null is ignored without a report: the single report expected below belongs to the call
    // before. It doesn't unregister the first host either.
    CEmbeddedShell::SetDeviceCallbacks(nullptr);
    EXPECT_EQ(CEmbeddedShell::GetDeviceName(), "TestDevice");
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Setting PAVLINE device callbacks twice. Second pointer ignored.");
    EXPECT_EQ(reports[0].condition, "s_pDeviceCallbacks == 0");
    EXPECT_EQ(reports[0].function, "QvOrvane::CEmbeddedShell::SetDeviceCallbacks");
    // The complaint goes to the host already registered, not to the one being refused.
    EXPECT_EQ(other.Count(), 0u);
}

TEST_F(EmbeddedShellTest, RuntimeDirEndsWithOneSeparator)
{
    struct Case {
        const char* answer;
        const char* expected;
    };
    // A separator is added where it is missing and not doubled where the host already gives one.
    for (const Case& c : {Case{"/tmp/run", "/tmp/run/"}, Case{"/tmp/run/", "/tmp/run/"}, Case{"", "/"}}) {
        host.runtimeDir = c.answer;
        // The old content has to be replaced, not extended.
        std::string dir = "stale";
        EXPECT_TRUE(CEmbeddedShell::GetRuntimeDir(5, dir));
        EXPECT_EQ(dir, c.expected) << c.answer;
    }
}

TEST_F(EmbeddedShellTest, IdentityHelpersRefuseDefaultsAndEmptyTexts)
{
    struct Case {
        const char* material;
        bool materialValid;
        const char* serial;
        bool serialValid;
    };
    // Only the exact default is refused: "0000.0000k00" fails, while "0000.0000k001" with one more
    // digit passes. These helpers therefore don't check the format; IsValidModelPartNo does that.
    for (const Case& c : {Case{"0000.0000k00", false, "000000", false}, Case{"", false, "", false},
                          Case{"0000.0000k001", true, "123456", true}, Case{"1234.5678k90", true, "0000001", true}}) {
        host.materialNumber = c.material;
        host.serialNumber = c.serial;
        std::string text;
        EXPECT_EQ(QvOrvane::GetMaterialNumber(text), c.materialValid) << c.material;
        // The text is filled in even when the result is false, so callers must look at the result
        // to tell a real number from a default.
        EXPECT_EQ(text, c.material);
        EXPECT_EQ(QvOrvane::GetSerialNumber(text), c.serialValid) << c.serial;
        EXPECT_EQ(text, c.serial);
    }
    std::string text;
    EXPECT_TRUE(QvOrvane::GetDeviceName(text));
    EXPECT_EQ(text, "TestDevice");
    EXPECT_TRUE(QvOrvane::GetSoftwareVersion(text));
    EXPECT_EQ(text, "1.0");
    EXPECT_TRUE(QvOrvane::GetTempDir(text));
    EXPECT_EQ(text, "") << "the default temporary directory";
    EXPECT_STREQ(QvOrvane::GetFrameworkVersion(), "4.2.165.0");
}

TEST_F(EmbeddedShellTest, ModelPartNumberFormat)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Valid is four digits, a dot, four digits, K or k, and two digits, 12 characters in all. One
    // digit less or more fails, and null is answered with false instead of being read.
    for (const Case& c : {Case{"1234.5678K90", true}, Case{"1234.5678k90", true}, Case{"1234.5678x90", false},
                          Case{"1234-5678k90", false}, Case{"1234.5678k9", false}, Case{"1234.5678k900", false},
                          Case{"12a4.5678k90", false}, Case{nullptr, false}}) {
        EXPECT_EQ(QvOrvane::IsValidModelPartNo(c.text), c.valid) << (c.text ? c.text : "null");
    }
}

TEST_F(EmbeddedShellTest, BadMaterialAndSerialNumbersAreReported)
{
    // Well-formed numbers cause no report, so the three counted further down come from the bad
    // calls.
    QvOrvane::SetMaterialNumber("1234.5678k90");
    QvOrvane::SetSerialNumber("654321");
    EXPECT_EQ(host.Count(), 0u);

    QvOrvane::SetMaterialNumber("12.34");
    QvOrvane::SetSerialNumber("12345a");
    // Null is reported just like a serial number with a letter in it, with the same message.
    QvOrvane::SetSerialNumber(nullptr);
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "SetMaterialNumber(): Given part no. has bad format: '12.34'.");
    EXPECT_EQ(reports[0].condition, "IsValidModelPartNo(csPartNo)");
    EXPECT_EQ(reports[1].message, "QvOrvane::SetSerialNumber(): Given serial no. has bad format.");
    EXPECT_EQ(reports[1].condition, "bOK");
    EXPECT_EQ(reports[2].message, reports[1].message);
}

TEST_F(EmbeddedShellTest, HostServicesDefaultToNone)
{
    int dummy = 0;
    // Each slot starts non-null, so a null found afterwards must have been written by the call.
    void* services[5] = {&dummy, &dummy, &dummy, &dummy, &dummy};
    CEmbeddedShell::GetHostServices(&services[0], &services[1], nullptr, &services[3], &services[4]);
    EXPECT_EQ(services[0], nullptr);
    EXPECT_EQ(services[1], nullptr);
    EXPECT_EQ(services[2], &dummy) << "a null out-pointer is skipped";
    EXPECT_EQ(services[4], nullptr);
}
