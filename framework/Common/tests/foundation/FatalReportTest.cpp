// Fatal reports are counted per process, so every scenario runs in a process
// of its own (death-test style "threadsafe" starts a fresh one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/TestHost.h"
#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"
#include "QvSystemError.h"

using QvOrvane::CErrorObject;

namespace {

// Used in place of the test framework's checks, whose failures in the child process wouldn't
// change its exit code. A failed condition is printed and ends the process with 1, which the
// parent sees as a failed test.
#define REQUIRE(condition)                                                       \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            _exit(1);                                                            \
        }                                                                        \
    } while (false)

// One list for handlers and host, so comparing it checks the order of calls across both.
std::vector<std::string> g_calls;

// Logs the message too, which shows that handlers receive the finished error object.
void HandlerA(CErrorObject* p)
{
    g_calls.push_back(std::string("A:") + p->GetAdditionalInfo().c_str());
}
void HandlerB(CErrorObject*)
{
    g_calls.push_back("B");
}
// Logs before throwing, so the list proves it was reached.
void ThrowingHandler(CErrorObject*)
{
    g_calls.push_back("T");
    throw std::runtime_error("handler failed");
}

// Host that logs its calls into the same list as the handlers.
class LoggingHost : public QvTest::TestHost {
public:
    void OnErrorReport(CErrorObject* p) override
    {
        g_calls.push_back("host");
        // Passing the call on keeps the base class's record, which Count reads later.
        QvTest::TestHost::OnErrorReport(p);
    }
    void OnFatalErrorReported() override
    {
        g_calls.push_back("fatal");
        QvTest::TestHost::OnFatalErrorReported();
    }
};

// Runs one fatal report; answers the error object's message or the text of the
// runtime error thrown instead.
std::string Fatal(const char* message, CErrorObject** ppKept = nullptr)
{
    try {
        // A fatal report throws a pointer to the error object, and whoever catches it owns it.
        // Past the limit a std::runtime_error is thrown instead; the prefixes "object:" and
        // "runtime:" keep the two apart.
        QV_SYSTEM_ERROR("count < 10", nullptr, message, -1);
    } catch (CErrorObject* p) {
        // Copied before the object may be deleted, since the text belongs to it.
        std::string text = p->GetAdditionalInfo().c_str();
        // With ppKept given, ownership moves to the caller, who must delete the object.
        if (ppKept != nullptr) {
            *ppKept = p;
        } else {
            delete p;
        }
        return "object:" + text;
    } catch (const std::runtime_error& e) {
        return std::string("runtime:") + e.what();
    }
    // Reached only if the report returned normally, and no scenario accepts this result.
    return "none";
}

void TenFatalReportsThenIgnored()
{
    // Not deleted, as the shell goes on using it until _exit ends the process.
    auto* host = new LoggingHost;
    QvOrvane::CEmbeddedShell::SetDeviceCallbacks(host);
    QvOrvane::AddStopRemoteOnSystemError(HandlerA);
    QvOrvane::AddStopRemoteOnSystemError(HandlerB);
    // The same handler may be registered twice and is then called twice.
    QvOrvane::AddStopRemoteOnSystemError(HandlerA);

    for (int i = 1; i <= 10; ++i) {
        g_calls.clear();
        const std::string message = "report " + std::to_string(i);
        CErrorObject* p = nullptr;
        REQUIRE(Fatal(message.c_str(), &p) == "object:" + message);
        // Handlers run in the order they were added, then the host gets the report, then the fatal
        // notice, and only after that is the object thrown.
        const std::vector<std::string> expected = {"A:" + message, "B", "A:" + message, "host", "fatal"};
        REQUIRE(g_calls == expected);
        REQUIRE(!p->IsNonFatal());
        REQUIRE(p->GetCode() == -1);
        REQUIRE(std::string(p->GetCondition().c_str()) == "count < 10");
        // The function was passed as null and reads back as an empty text.
        REQUIRE(std::string(p->GetFunction().c_str()).empty());
        REQUIRE(std::string(p->GetSourceFile().c_str()).find("FatalReportTest.cpp") != std::string::npos);
        REQUIRE(p->GetLine() > 0);
        delete p;
    }
    REQUIRE(QvOrvane::GetSystemErrorCount() == 10);

    // From the eleventh report on, neither handlers nor host are called; only the runtime error is
    // left.
    for (int i = 11; i <= 12; ++i) {
        g_calls.clear();
        REQUIRE(Fatal("late") == "runtime:ORVANE SystemError (ignored)");
        REQUIRE(g_calls.empty());
    }
    // Still ten: the two ignored reports never reached the host.
    REQUIRE(host->Count() == 10);
    _exit(0);
}

void ThrowingHandlerStopsTheRestButTheReportStillThrows()
{
    QvOrvane::CEmbeddedShell::SetDeviceCallbacks(new LoggingHost);
    // Empty list: straight to the host.
    REQUIRE(Fatal("first") == "object:first");
    // The extra parentheses keep the commas of the braces from splitting the macro's argument.
    REQUIRE((g_calls == std::vector<std::string>{"host", "fatal"}));

    QvOrvane::AddStopRemoteOnSystemError(HandlerA);
    QvOrvane::AddStopRemoteOnSystemError(ThrowingHandler);
    QvOrvane::AddStopRemoteOnSystemError(HandlerB);
    g_calls.clear();
    REQUIRE(Fatal("second") == "object:second");
    // HandlerB behind the throwing handler is skipped, but the host is still told, and Fatal
    // receives the error object, not the handler's own exception.
    REQUIRE((g_calls == std::vector<std::string>{"A:second", "T", "host", "fatal"}));
    _exit(0);
}

void RemoveTakesTheFirstEntryFromTheHead()
{
    QvOrvane::CEmbeddedShell::SetDeviceCallbacks(new LoggingHost);
    QvOrvane::AddStopRemoteOnSystemError(HandlerA);
    QvOrvane::AddStopRemoteOnSystemError(HandlerB);
    QvOrvane::AddStopRemoteOnSystemError(HandlerA);
    // From the list A, B, A only the first A is taken out, leaving B, A. Removing the last one
    // would leave A, B, and removing both just B.
    QvOrvane::RemoveStopRemoteOnSystemError(HandlerA);
    QvOrvane::RemoveStopRemoteOnSystemError(ThrowingHandler);  // not there: nothing
    REQUIRE(Fatal("x") == "object:x");
    REQUIRE((g_calls == std::vector<std::string>{"B", "A:x", "host", "fatal"}));
    _exit(0);
}

void ReportsWithoutCallbacksAreFatal()
{
    // The missing callbacks report fatally from inside each fatal report, ten
    // deep; the outermost report's object leaves ReportError.
    QvOrvane::CEmbeddedShell::SetDeviceCallbacks(nullptr);
    try {
        // Code 1 would be a non-fatal report, but with no host to take it the missing callbacks
        // become the error. That is why the code checked below is -3 and not 1.
        QV_REPORT_ERROR("x", "f", nullptr, "early", 1);
        REQUIRE(false);
    } catch (CErrorObject* p) {
        REQUIRE(std::string(p->GetCondition().c_str()) == "s_pDeviceCallbacks != NULL");
        REQUIRE(std::string(p->GetAdditionalInfo().c_str()) == "General PAVLINE callbacks aren't registered.");
        REQUIRE(p->GetCode() == -3);
        delete p;
    }
    // One more than the ten allowed: the attempt that runs into the limit is counted as well.
    REQUIRE(QvOrvane::GetSystemErrorCount() == 11);
    // The limit is used up for good, also once the host is there.
    QvOrvane::CEmbeddedShell::SetDeviceCallbacks(new LoggingHost);
    REQUIRE(Fatal("later") == "runtime:ORVANE SystemError (ignored)");
    REQUIRE(g_calls.empty());
    _exit(0);
}

void ForwarderWithoutCallbacksIsFatal()
{
    try {
        // A plain getter also needs the host, and ends in the same fatal report when none is
        // registered.
        QvOrvane::CEmbeddedShell::GetDeviceName();
        REQUIRE(false);
    } catch (CErrorObject* p) {
        REQUIRE(std::string(p->GetCondition().c_str()) == "s_pDeviceCallbacks != NULL");
        delete p;
    }
    _exit(0);
}

void OutOfMemoryReportLeavesCountAndHandlersAlone()
{
    QvOrvane::CEmbeddedShell::SetDeviceCallbacks(new LoggingHost);
    QvOrvane::AddStopRemoteOnSystemError(HandlerB);
    try {
        // Throws an error object like a fatal report does, but the empty call list shows it goes
        // past handlers and host, and it uses up none of the ten reports.
        QvOrvane::OutOfMemoryError("no memory left");
        REQUIRE(false);
    } catch (CErrorObject* p) {
        REQUIRE(!p->IsNonFatal());
        // No source position is passed to this function, so the line stays 0.
        REQUIRE(p->GetLine() == 0);
        REQUIRE(std::string(p->GetAdditionalInfo().c_str()) == "no memory left");
        delete p;
    }
    REQUIRE(g_calls.empty());
    REQUIRE(QvOrvane::GetSystemErrorCount() == 0);
    _exit(0);
}

}  // namespace

class FatalReport : public ::testing::Test {
protected:
    // Set in the fixture so that it is in place before EXPECT_EXIT reads the style.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalReport, FirstTenThrowTheObjectThenIgnored)
{
    // Exit code 0 is given only by the scenario's last statement, so a failed REQUIRE or an early
    // end of the process fails the test.
    EXPECT_EXIT(TenFatalReportsThenIgnored(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalReport, ThrowingHandlerStopsTheHandlersBehindIt)
{
    EXPECT_EXIT(ThrowingHandlerStopsTheRestButTheReportStillThrows(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalReport, RemoveTakesTheFirstEntry)
{
    EXPECT_EXIT(RemoveTakesTheFirstEntryFromTheHead(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalReport, ReportBeforeTheHostIsConnectedThrows)
{
    // Needs its own process twice over: no host may be registered yet, and the run uses up the
    // limit on fatal reports.
    EXPECT_EXIT(ReportsWithoutCallbacksAreFatal(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalReport, ForwarderBeforeTheHostIsConnectedThrows)
{
    EXPECT_EXIT(ForwarderWithoutCallbacksIsFatal(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalReport, OutOfMemory)
{
    EXPECT_EXIT(OutOfMemoryReportLeavesCountAndHandlersAlone(), ::testing::ExitedWithCode(0), "");
}
