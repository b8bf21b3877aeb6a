// The server's device callbacks and its reset observer.
#include <Taviron/OrvaneCallbackHandler.h>

#include <Taviron/GnssDatabase.h>
#include <Taviron/LoadPlugin.h>

#include <Corvel/SimulatedDevice.h>
#include <QvEmbeddedShell.h>
#include <QvErrorObject.h>
#include <QvSystemError.h>

#include "ReportRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Taviron::COrvaneCallbackHandler;

// Sets or unsets one environment variable for the test's scope.
class ScopedVariable {
public:
    // Takes a copy of the name and remembers the present value before changing it, so the scope
    // can be undone whatever the variable held before.
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // A null result means the variable was not set; m_old then stays empty and the destructor
        // unsets the variable again. A variable that was set to "" is remembered as "" and comes
        // back as "". The text is copied at once, because the pointer from getenv may not survive
        // the setenv or unsetenv in Apply.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        Apply(value);
    }
    // Objects in one scope are destroyed in reverse order, so two of them for the same variable
    // still end with the outermost value.
    ~ScopedVariable() { Apply(m_old); }

private:
    void Apply(const std::optional<std::string>& value)
    {
        // An engaged optional holding "" sets an empty variable, while nullopt removes it; the
        // tests below rely on that difference.
        if (value) {
            // The last argument 1 asks for overwriting. With 0, a variable already in the
            // environment would keep its old value.
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

// The process's device callbacks: installed first, so that the front ends of the other tests
// leave it in place.
COrvaneCallbackHandler& ProcessHandler()
{
    // A function-local static lives until the process ends, so the pointer handed to the shell
    // stays valid for the tests that run later.
    static COrvaneCallbackHandler handler(nullptr);
    // The initialiser of a static runs once, so later calls return the same handler without
    // installing it again.
    static const bool installed = [] {
        QvOrvane::CEmbeddedShell::SetDeviceCallbacks(&handler);
        return true;
    }();
    (void)installed;
    return handler;
}

TEST(CallbackHandler, AnswersTheServersIdentity)
{
    COrvaneCallbackHandler handler(nullptr);
    EXPECT_EQ(handler.GetDeviceName(), "Taviron");
    EXPECT_EQ(handler.GetSerialNumber(), "999999");
    EXPECT_EQ(handler.GetMaterialNumber(), "999999");
    EXPECT_EQ(handler.GetSoftwareVersion(), "12.53.3");
    // The five pointers start out non-null, so a null afterwards shows that the call wrote that
    // output and did not just leave it alone.
    void* services[5] = {&handler, &handler, &handler, &handler, &handler};
    handler.GetHostServices(&services[0], &services[1], &services[2], &services[3], &services[4]);
    for (void* p : services) {
        EXPECT_EQ(p, nullptr);
    }
}

TEST(CallbackHandler, IdentityReachesTheFrameworkThroughTheShell)
{
    // The handler has to be installed before the free functions below are asked, since the answers
    // expected from them are the handler's.
    ProcessHandler();
    std::string text;
    EXPECT_TRUE(QvOrvane::GetDeviceName(text));
    EXPECT_EQ(text, "Taviron");
    EXPECT_TRUE(QvOrvane::GetSerialNumber(text));
    EXPECT_EQ(text, "999999");
    EXPECT_TRUE(QvOrvane::GetMaterialNumber(text));
    EXPECT_EQ(text, "999999");
    EXPECT_TRUE(QvOrvane::GetSoftwareVersion(text));
    EXPECT_EQ(text, "12.53.3");
}

// One row of the environment table: nullopt leaves the variable unset, "" sets it to nothing.
struct TempCase {
    const char* name;
    std::optional<std::string> temp;
    std::optional<std::string> tmp;
    std::string expected;  // GetTempDir and the handler's GetRuntimeDir
};

class CallbackHandlerTempDir : public ::testing::TestWithParam<TempCase> {};

TEST_P(CallbackHandlerTempDir, TakesTempThenTmpThenTheSystemFolder)
{
    const TempCase& c = GetParam();
    // Both variables are set or unset in each case, so the environment the tests are started from
    // has no influence on the result.
    ScopedVariable temp("TEMP", c.temp);
    ScopedVariable tmp("TMP", c.tmp);
    COrvaneCallbackHandler handler(nullptr);
    EXPECT_EQ(handler.GetTempDir(), c.expected);
    // The kind makes no difference to the folder, not even a negative one. The string starts as
    // "old" to show that it is replaced and not appended to.
    for (int32_t kind : {0, 1, 7, -1}) {
        std::string directory = "old";
        EXPECT_TRUE(handler.GetRuntimeDir(kind, directory));
        EXPECT_EQ(directory, c.expected);
    }
}

// The first non-empty value of TEMP and TMP is taken as it stands: "/srv/temp" gains no separator
// and "/srv/tmp/" keeps its own. With TEMP "" and TMP "/srv/tmp" the answer is "/srv/tmp"; with
// both empty it is "/tmp/". The row names become test names, so they have to be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CallbackHandlerTempDir,
                         ::testing::Values(TempCase{"TempWins", "/srv/temp", "/srv/tmp", "/srv/temp"},
                                           TempCase{"TmpWhenTempUnset", std::nullopt, "/srv/tmp/", "/srv/tmp/"},
                                           TempCase{"NeitherGivesSlashTmp", std::nullopt, std::nullopt, "/tmp/"},
                                           TempCase{"EmptyTempCountsAsUnset", "", "/srv/tmp", "/srv/tmp"},
                                           TempCase{"BothEmptyGiveSlashTmp", "", "", "/tmp/"}),
                         [](const ::testing::TestParamInfo<TempCase>& info) { return std::string(info.param.name); });

// The handler alone returns the folder unchanged, as the cases above show; through the shell's
// GetRuntimeDir it ends with a separator. "/srv/tmp" becomes "/srv/tmp/", and "/tmp/", which
// already has one, does not get a second. GetTempDir of the shell adds nothing.
TEST(CallbackHandler, ShellRuntimeDirectoryIsTmpsFolderWithItsSeparator)
{
    ProcessHandler();
    // TEMP goes before TMP, so a value left in it would hide the TMP values this test sets.
    ScopedVariable temp("TEMP", std::nullopt);
    {
        // The inner scope puts the outside value of TMP back before the second part unsets the
        // variable for itself.
        ScopedVariable tmp("TMP", "/srv/tmp");
        std::string directory;
        EXPECT_TRUE(QvOrvane::CEmbeddedShell::GetRuntimeDir(3, directory));
        EXPECT_EQ(directory, "/srv/tmp/");
        EXPECT_EQ(QvOrvane::CEmbeddedShell::GetTempDir(), "/srv/tmp");
    }
    ScopedVariable tmp("TMP", std::nullopt);
    std::string directory;
    EXPECT_TRUE(QvOrvane::CEmbeddedShell::GetRuntimeDir(0, directory));
    EXPECT_EQ(directory, "/tmp/");
}

// An error object as the framework builds one, from a non-fatal or a fatal report.
std::unique_ptr<QvOrvane::CErrorObject> MakeError(int32_t kind, const char* condition, const char* function,
                                                  const char* message)
{
    return std::unique_ptr<QvOrvane::CErrorObject>(
        QvOrvane::CreateErrorObject(kind, 118, 1, condition, "/src/framework/RemoteCommon/QvTcpIpServer.cpp", "",
                                    function, nullptr, nullptr, message));
}

// One report and the line it has to give. Empty strings stand for parts the report does not have.
struct ReportLineCase {
    const char* name;
    int32_t kind;
    const char* condition;
    const char* function;
    const char* message;
    // Not an argument of MakeError: the test sets it on the finished object with SetObjectName.
    const char* objectName;
    std::string expected;
};

class CallbackHandlerReportLine : public ::testing::TestWithParam<ReportLineCase> {};

TEST_P(CallbackHandlerReportLine, NamesTheTextAndWhereItCameFromOnOneLine)
{
    const ReportLineCase& c = GetParam();
    auto error = MakeError(c.kind, c.condition, c.function, c.message);
    error->SetObjectName(c.objectName);
    std::vector<std::string> lines;
    // The second argument receives the finished line, so the text can be checked without touching
    // standard error. The vector is declared before the handler because the lambda refers to it.
    COrvaneCallbackHandler handler(nullptr, [&](const std::string& line) { lines.push_back(line); });
    handler.OnErrorReport(error.get());
    // Comparing the whole vector also proves that one report gives exactly one line.
    EXPECT_EQ(lines, std::vector<std::string>{c.expected});
}

// Missing parts vanish together with their comma, so the second case leaves just the file and line
// in the brackets. In the third, "\n" turns into one blank and "\r\n" into two; with the blank
// before the bracket that makes the three blanks after "second".
INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackHandlerReportLine,
    ::testing::Values(
        ReportLineCase{"NonFatalWithEverything", QvOrvane::ErrorObjectKind_NonFatal, "iResult != (-1)",
                       "QvOrvane::CTcpIpServer::CreateIPv4Socket",
                       "Binding port to IPv4 server socket for TCPIP::h::5045::SOCKET failed.", "TcpSockets.Inst10",
                       "Velgor: error: Binding port to IPv4 server socket for TCPIP::h::5045::SOCKET failed. "
                       "[QvOrvane::CTcpIpServer::CreateIPv4Socket, TcpSockets.Inst10, QvTcpIpServer.cpp:118]\n"},
        ReportLineCase{"FatalWithoutMessageShowsTheCondition", QvOrvane::ErrorObjectKind_Fatal, "p != NULL", "", "", "",
                       "Velgor: fatal error: (p != NULL) failed [QvTcpIpServer.cpp:118]\n"},
        ReportLineCase{"LineFeedsInTheTextBecomeBlanks", QvOrvane::ErrorObjectKind_NonFatal, "", "F",
                       "first\nsecond\r\n", "", "Velgor: error: first second   [F, QvTcpIpServer.cpp:118]\n"}),
    [](const ::testing::TestParamInfo<ReportLineCase>& info) { return std::string(info.param.name); });

// Standard error as a pipe for the scope; Captured() ends the capture and gives what came.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        // O_CLOEXEC keeps these two descriptors out of a program started by exec during the
        // capture. Nothing reads the pipe until Captured(), so the text written in between has to
        // fit into the pipe's buffer.
        EXPECT_EQ(::pipe2(m_pipe, O_CLOEXEC), 0);
        // A duplicate of the real standard error has to be kept before dup2 replaces it, or there
        // would be nothing to go back to.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    // Covers a scope that is left without Captured(); after Captured() the second Restore does
    // nothing.
    ~StandardErrorCapture() { Restore(); }
    std::string Captured()
    {
        // Restoring first closes both write ends held here, the one behind standard error and
        // m_pipe[1]. The read loop ends when no writer is left; with one still open it would block
        // on the empty pipe.
        Restore();
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        // The bytes carry no terminating zero, so exactly n of them are appended. A result of 0 is
        // the end of the data and a negative one an error; both end the loop.
        while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    void Restore()
    {
        // m_saved doubles as the mark of a running capture, which makes a repeated call harmless.
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            // Without this a second call would use descriptor numbers that are already closed and
            // may by then belong to something else.
            m_saved = -1;
            ::close(m_pipe[1]);
        }
    }
    // Index 0 is the end to read from and index 1 the end to write to, as pipe2 fills them.
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

TEST(CallbackHandler, EveryFrameworkReportReachesStandardErrorThroughTheShell)
{
    ProcessHandler();
    // Has to stand before the report, since just what is written during the capture ends up in the
    // pipe.
    StandardErrorCapture capture;
    QV_REPORT_ERROR("x != 0", "Taviron::Test", nullptr, "a report of the framework", 1);
    const std::string text = capture.Captured();
    // The expected text stops after the colon, so the line number of the report may change when
    // this file is edited. The report has no object name, and none appears in the brackets.
    EXPECT_NE(text.find("Velgor: error: a report of the framework [Taviron::Test, CallbackHandlerTest.cpp:"),
              std::string::npos)
        << text;
}

TEST(CallbackHandler, SubscribesToTheResetAndPresetEventsOnly)
{
    COrvaneCallbackHandler handler(nullptr);
    // 0x180000 is 0x100000 plus 0x080000, so two bits are set, 20 and 19, and no others.
    EXPECT_EQ(handler.GetEventMask(), 0x180000u);
    QvOrvane::QvUuid id{};
    handler.GetObserverId(&id);
    EXPECT_EQ(id, QvOrvane::QvUuid{});
    handler.Reset(0, 0);  // without a database nothing happens
    handler.Preset(0, 0);
}

TEST(CallbackHandler, ResetResetsTheDatabaseConfigurationOncePerReset)
{
    // The database below gets the same loader the device is taken from, so the device's call
    // counter sees what the database asks of the plugin.
    auto loader = std::make_shared<LoadPluginNr>();
    auto* device = corvel::AsSimulatedDevice(loader->GetPlugin().get());
    ASSERT_NE(device, nullptr);
    auto database = std::make_shared<Taviron::CGnssDatabase>(loader);
    COrvaneCallbackHandler handler(database);
    // The tests compare with a starting count, so calls made while the objects were being set up
    // do not matter.
    const unsigned before = device->CallCount(corvel::PluginCall::ResetConfiguration);
    // The arguments differ widely between the two resets, yet each adds exactly one call.
    handler.Reset(3, 0xFFFFFFFFu);
    EXPECT_EQ(device->CallCount(corvel::PluginCall::ResetConfiguration), before + 1);
    handler.Reset(0, 0);
    EXPECT_EQ(device->CallCount(corvel::PluginCall::ResetConfiguration), before + 2);
    handler.Preset(0, 0);  // SYSTem:PRESet resets the same way
    EXPECT_EQ(device->CallCount(corvel::PluginCall::ResetConfiguration), before + 3);
}

TEST(CallbackHandler, ResetDuringAMeasurementResetsOnceAndStopsItWithoutMinus200)
{
    using ::testing::NiceMock;
    // Declared before the mocks and the database, so it is destroyed after them and is still there
    // for anything they report.
    TavironTest::ReportRecorder recorder;
    auto status = std::make_shared<NiceMock<TavironTest::MockStatusManagement>>();
    auto errors = std::make_shared<NiceMock<TavironTest::MockErrorManagement>>();
    // The recorder is attached before the database gets the mocks, so no report from the
    // measurement can be missed.
    recorder.Attach(*status, *errors);
    auto loader = std::make_shared<LoadPluginNr>();
    auto* device = corvel::AsSimulatedDevice(loader->GetPlugin().get());
    ASSERT_NE(device, nullptr);
    auto database = std::make_shared<Taviron::CGnssDatabase>(loader);
    database->SetStatusManagement(status);
    database->SetErrorManagement(errors);
    COrvaneCallbackHandler handler(database);

    std::int16_t error = 0;
    // An assertion that ends the test: without a running measurement the reset below would not
    // exercise the case at all.
    ASSERT_TRUE(database->StartMeasurementThread(0, error));
    ASSERT_EQ(error, 0);
    const unsigned before = device->CallCount(corvel::PluginCall::ResetConfiguration);
    handler.Reset(0, 0);
    // Stopping the measurement must not bring a second configuration reset with it.
    EXPECT_EQ(device->CallCount(corvel::PluginCall::ResetConfiguration), before + 1);
    for (const auto& e : recorder.Errors()) {
        // The number of the report is compared and its text is printed if the check fails. Other
        // reports are allowed here.
        EXPECT_NE(e.first, -200) << e.second;
    }
    // The measurement has ended: a new one starts at once.
    ASSERT_TRUE(database->StartMeasurementThread(0, error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(database->StopMeasurementThread(error));
    // The mocks are taken back from the database before the locals are destroyed.
    database->SetStatusManagement(nullptr);
    database->SetErrorManagement(nullptr);
}

TEST(CallbackHandler, HoldsTheDatabaseUntilItIsDestroyed)
{
    auto database = std::make_shared<Taviron::CGnssDatabase>(std::make_shared<LoadPluginNr>());
    // A weak_ptr watches the database without keeping it alive, so it tells when the last owner is
    // gone.
    std::weak_ptr<Taviron::CGnssDatabase> watch = database;
    auto handler = std::make_unique<COrvaneCallbackHandler>(database);
    // From here on the handler's reference has to be the one that keeps the database alive.
    database.reset();
    EXPECT_FALSE(watch.expired());
    handler.reset();
    // Expiry also shows that nothing else, such as a cycle inside the database, still holds a
    // reference.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
