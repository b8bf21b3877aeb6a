// Remote operation: its start on the "StartRemote" pool thread, its stop
// after a fatal framework error, and the "[Orvane] " debug lines.
#include "DeviceManagerWorld.h"

#include <thread>

#include "Platform/QvDebugOutput.h"
#include "QvComponentServiceInterfaces.h"
#include "QvPerformanceDiagnose.h"
#include "QvSystemError.h"
#include "TestDeviceManagerParts.h"

namespace QvDeviceManagerTest {
namespace {

// Polls the condition up to 1000 times with 10 ms between tries, so it gives up with false after
// roughly ten seconds plus the time the condition itself takes. The condition is tried before the
// first sleep, so one that already holds costs no delay.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(DeviceManagerTest, EventControlStartsRemoteOperationOnItsPoolThreadAndStopsIt)
{
    Create({});
    auto* pEvents = QvQueryInterface<IQVFwManagementEventControl>(Base());
    ASSERT_NE(pEvents, nullptr);
    int32_t value = 0;
    pEvents->Event0(&value);
    EXPECT_EQ(value, 0x07000400);
    pEvents->BeginStartRemote();
    pEvents->StartRemote();
    // The start finishes on the pool thread, so the started flag and the input thread may only be
    // checked after this wait.
    ASSERT_TRUE(dm->WaitForStartRemote(10000));
    EXPECT_TRUE(dm->IsRemoteOperationStarted());
    EXPECT_TRUE(Functionality().GetManager(0)->GetInputThreadPart().IsInputThreadRunning());
    pEvents->StopRemote();
    // Nothing is waited for here: the flag and the input thread must both be down by the time
    // StopRemote returns.
    EXPECT_FALSE(dm->IsRemoteOperationStarted());
    EXPECT_FALSE(Functionality().GetManager(0)->GetInputThreadPart().IsInputThreadRunning());
}

TEST_F(DeviceManagerTest, FatalErrorWhileRemoteRunsQueuesMinus310AndStopsRemoteOperation)
{
    Create({});
    Start();
    Connection& first = NewConnection("first");
    ASSERT_TRUE(ConnectChannel(first));
    CallSystemErrorHandlers(nullptr);
    // The stop is polled for, because it need not be complete when the handler call returns.
    ASSERT_TRUE(WaitUntil([&] { return !dm->IsRemoteOperationStarted(); }));
    // The stop clears the queue; the -310 went in before.
    EXPECT_TRUE(events.WaitFor("ErrorAdded -310"));
    // Emptied before the restart and not after it, so the last check also requires that this start
    // and stop record no event.
    events.Take();
    host.Take();
    // Stopped: the handler is out of the list again.
    Start();
    Admin().StopRemoteOperation();
    CallSystemErrorHandlers(nullptr);
    // An absent event cannot be waited for, so a short pause gives a wrongly queued error the time
    // to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(events.Events().empty());
}

TEST_F(DeviceManagerTest, DebugTraceNamesAllocatedManagersOnlyWhileOn)
{
    std::vector<std::string> lines;
    std::mutex lock;
    QvPlatform::SetDebugOutputSink([&](std::string_view line) {
        std::lock_guard<std::mutex> guard(lock);
        // The line is a view, so its text is copied into a string that outlives the callback.
        lines.emplace_back(line);
    });
    Create({.multichannel = true, .boundary = 1});
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(lines.empty());
    }
    SetDebugTraceEnabled(true);
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    SetDebugTraceEnabled(false);
    // The sink refers to the local list and mutex, so it is taken out before they go out of scope.
    QvPlatform::SetDebugOutputSink({});
    std::lock_guard<std::mutex> guard(lock);
    const std::vector<std::string> allocation = {"[Orvane] Allocating new ScpiManager. RemotePath = 1\n",
                                                 "[Orvane] Allocated new ScpiManager. RemotePath = 1\n"};
    // The search wants the two lines next to each other and in this order; other lines may stand
    // before or after them.
    EXPECT_NE(std::search(lines.begin(), lines.end(), allocation.begin(), allocation.end()), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Orvane] Connect interface = (\"SOCKET\",'localhost',5025)\n"),
              lines.end());
}

TEST_F(DeviceManagerTest, ConnectionTraceAndChannelSettingsReachTheConnection)
{
    Create({});
    Start();
    RecordingTraceSink sink({7});
    ASSERT_TRUE(dm->RegisterTraceSink(&sink, 3));
    Connection& first = NewConnection("first");
    ASSERT_TRUE(ConnectChannel(first));
    CloseChannel(first);
    std::vector<std::string> operations;
    for (const SNotice& n : sink.Take()) {
        operations.push_back(n.operation);
    }
    // One notice comes from connecting and one from closing, both taken in a single go.
    EXPECT_EQ(operations, (std::vector<std::string>{"TraceConnection", "TraceConnection"}));
    dm->UnregisterTraceSink(&sink);

    dm->GetParserLanguagePart().SetLanguage("HP", false, true, 0x141, 2, 0, nullptr);
    dm->GetParserLanguagePart().SetChannelOptionText("ABCD");
    SChannelSettings settings = dm->GetConnectionsList().GetChannelSettings();
    EXPECT_EQ(settings.m_iEnabled, 1u);
    // The 0x141 passed in comes back as 0x41, its low byte.
    EXPECT_EQ(settings.m_iValue, 0x41);
    // Of the four characters "ABCD" three are kept. The text is therefore built with an explicit
    // length and needs no terminator.
    EXPECT_EQ(settings.m_iCount, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.m_aCharacters), 3), "ABC");
    // Only the language name differs from the first call, yet the enabled mark, the count and the
    // flags all fall back to 0.
    dm->GetParserLanguagePart().SetLanguage("SCPI", false, true, 0x141, 2, 0, nullptr);
    settings = dm->GetConnectionsList().GetChannelSettings();
    EXPECT_EQ(settings.m_iEnabled, 0u);
    EXPECT_EQ(settings.m_iCount, 0);
    EXPECT_EQ(settings.m_iFlags, 0u);
}

}  // namespace
}  // namespace QvDeviceManagerTest
