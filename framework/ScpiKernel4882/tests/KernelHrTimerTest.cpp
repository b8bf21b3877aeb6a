// SYSTem:TIME:HRTimer of the kernel on a session of the real device manager:
// timer waits as pending operations, the absolute start time per remote path,
// and the counter replaced to reach its failure paths.
#include "KernelFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "QvSystemDateTime.h"
#include "QvThreadPool.h"

namespace QvKernel4882Test {
namespace {

using Replies = std::vector<std::string>;
using Codes = std::vector<int16_t>;

// Set by the tests and read by SteppedCounter, which has no object of its own to keep it in. It
// outlives a single test, so a test that depends on the value sets it first.
std::atomic<int64_t> s_counter{0};

bool SteppedCounter(int64_t* pValue)
{
    *pValue = s_counter.load();
    return true;
}

// Fails without writing a value.
bool BrokenCounter(int64_t*)
{
    return false;
}

// The host clock standing at 2024-06-15 12:00:00.250 UTC.
class FixedClock : public IQvClockBackend {
public:
    std::chrono::system_clock::time_point HostNow() override
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1718452800)) + std::chrono::milliseconds(250);
    }
    bool MayChange() override { return true; }
};

class KernelHrTimerTest : public KernelTest {
protected:
    // Taken after the base constructor has started the device manager and connected the channel,
    // so threads in use by then count as the baseline and not as timers.
    KernelHrTimerTest() { m_iBaseThreads = CThreadPool::GetInstance().GetUsedThreadCount(); }
    ~KernelHrTimerTest() override
    {
        // The base destructor deletes the kernel later, so the pointer is still valid here. Clock
        // and counter are put back even for tests that did not replace them.
        kernel->SetHrTimerCounter(nullptr, 1000000000);
        SetClockBackend(nullptr);
    }

    // Waits, with a bound, until no timer thread is in use any more.
    bool TimerThreadsEnded()
    {
        // At most 1000 rounds of 10 ms, about ten seconds. The count may also drop below the
        // baseline, hence the comparison with <=.
        for (int i = 0; i < 1000; ++i) {
            if (CThreadPool::GetInstance().GetUsedThreadCount() <= m_iBaseThreads) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    uint32_t m_iBaseThreads = 0;
};

// *OPC? answers only when no operation is pending, so a reply of 1 shows that the timer ended. A
// time of 0 must complete as well and not stay pending.
TEST_F(KernelHrTimerTest, RelativeTimerCompletesOperationCompleteQuery)
{
    Send("SYST:TIME:HRT:REL 500;*OPC?\n");
    Send("SYST:TIME:HRT:REL 0;*OPC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"1\n", "1\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    EXPECT_TRUE(TimerThreadsEnded());
}

TEST_F(KernelHrTimerTest, DeviceClearEndsARunningTimer)
{
    // *OPC, unlike *OPC?, does not hold up the session: it sets a bit in the event status register
    // once nothing is pending. The 0 from *ESR? therefore means the timer still runs.
    Send("SYST:TIME:HRT:REL 600000;*OPC\n");
    Send("*ESR?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0\n"})) << "the timer is pending";
    EXPECT_GT(CThreadPool::GetInstance().GetUsedThreadCount(), m_iBaseThreads);
    connection->channel.Provider()->PostDeviceClear(&connection->channel);
    // The clear is only posted by the line above, so its acknowledge has to be awaited before the
    // threads are checked.
    ASSERT_TRUE(connection->channel.WaitForAcknowledges(1));
    EXPECT_TRUE(TimerThreadsEnded()) << "the ten-minute wait ended with the device clear";
    Send("*OPC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"1\n"}));
}

// The longest wait stays finite, below the event wait's "infinite" 0xFFFFFFFF.
TEST_F(KernelHrTimerTest, LongestRelativeWaitIsFinite)
{
    struct Case {
        const char* time;
        uint32_t delayMs;
    };
    // 4294967294 is 0xFFFFFFFE and passes unchanged; 4294967295 would be 0xFFFFFFFF and is lowered
    // by one.
    const Case cases[] = {
        {"600000", 600000u},
        {"4294967294", 0xFFFFFFFEu},
        {"4294967295", 0xFFFFFFFEu},
    };
    int clears = 0;
    for (const Case& c : cases) {
        Send(std::string("SYST:TIME:HRT:REL ") + c.time + ";*OPC\n");
        // Expects exactly one running delay, which holds only because each round waits for its
        // timer to end before the next one starts.
        EXPECT_EQ(kernel->GetRunningHrTimerDelays(), std::vector<uint32_t>{c.delayMs}) << c.time;
        connection->channel.Provider()->PostDeviceClear(&connection->channel);
        // Acknowledges are counted over the whole connection, so the number expected rises from 1
        // to 3.
        ASSERT_TRUE(connection->channel.WaitForAcknowledges(++clears)) << c.time;
        EXPECT_TRUE(TimerThreadsEnded()) << c.time;
    }
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelHrTimerTest, RefusedTimesAndMissingStartTime)
{
    struct Case {
        const char* message;
        const char* error;
    };
    // The order matters: the first ABS case relies on no start time having been set so far, and
    // the CLE case has to remove the one it sets. In a message of several commands the error text
    // quotes only the failing one, with its leading colon. The upper limit is exact: 4294967296 is
    // 2^32, one more than the longest time accepted above.
    const Case cases[] = {
        {"SYST:TIME:HRT:REL -1\n", "-224,\"Illegal parameter value;SYST:TIME:HRT:REL -1\"\n"},
        {"SYST:TIME:HRT:REL 4294967296\n", "-224,\"Illegal parameter value;SYST:TIME:HRT:REL 4294967296\"\n"},
        {"SYST:TIME:HRT:ABS 1000\n", "-200,\"Execution error;No timer start time set.,SYST:TIME:HRT:ABS 1000\"\n"},
        {"SYST:TIME:HRT:ABS:SET;CLE;:SYST:TIME:HRT:ABS 5\n",
         "-200,\"Execution error;No timer start time set.,:SYST:TIME:HRT:ABS 5\"\n"},
        {"SYST:TIME:HRT:ABS:SET;:SYST:TIME:HRT:ABS -1\n", "-224,\"Illegal parameter value;:SYST:TIME:HRT:ABS -1\"\n"},
    };
    for (const Case& c : cases) {
        Send(c.message);
        EXPECT_EQ(NextErrorReply(), c.error) << c.message;
        // NextErrorReply took the one expected error; nothing further may be queued.
        EXPECT_EQ(TakeErrorCodes(), Codes{}) << c.message;
    }
}

TEST_F(KernelHrTimerTest, StartTimeIsTheUtcTimeOfTheSet)
{
    // A standing clock makes the time of the set predictable down to the 250 ms.
    SetClockBackend(std::make_shared<FixedClock>());
    // Before any set the query answers zeros rather than an error.
    Send("SYST:TIME:HRT:ABS:SET?\n");
    Send("SYST:TIME:HRT:ABS:SET;SET?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0,0,0,0,0,0,0\n", "2024,6,15,12,0,0,250\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelHrTimerTest, AbsoluteTimerWaitsOnlyWhatIsLeftAfterTheStart)
{
    kernel->SetHrTimerCounter(SteppedCounter, 1000);  // counts of 1 ms
    s_counter = 0;
    Send("SYST:TIME:HRT:ABS:SET\n");
    // 10000 counts of 1 ms put the present 10 s after the start.
    s_counter = 10000;
    // 5 s after a start 10 s ago has passed: no wait.
    Send("SYST:TIME:HRT:ABS 5000;*OPC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"1\n"}));
    // 10 min after the start is still ahead: pending until the device clear.
    Send("SYST:TIME:HRT:ABS 600000;*OPC;*ESR?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0\n"}));
    connection->channel.Provider()->PostDeviceClear(&connection->channel);
    ASSERT_TRUE(connection->channel.WaitForAcknowledges(1));
    EXPECT_TRUE(TimerThreadsEnded());
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

// A frequency of 0 takes the absolute commands away, the query included: they answer -113, as an
// undefined header does, not an execution error.
TEST_F(KernelHrTimerTest, WithoutCounterFrequencyTheAbsoluteTimerIsUndefined)
{
    kernel->SetHrTimerCounter(SteppedCounter, 0);
    for (const char* message : {"SYST:TIME:HRT:ABS:SET\n", "SYST:TIME:HRT:ABS:SET?\n", "SYST:TIME:HRT:ABS 5\n"}) {
        Send(message);
        EXPECT_EQ(TakeErrorCodes(), (Codes{-113})) << message;
    }
    Send("SYST:TIME:HRT:REL 0;*OPC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"1\n"})) << "the relative timer needs no counter";
}

TEST_F(KernelHrTimerTest, UnreadableCounterIsAnExecutionError)
{
    kernel->SetHrTimerCounter(BrokenCounter, 1000000000);
    Send("SYST:TIME:HRT:ABS:SET\n");
    EXPECT_EQ(NextErrorReply(), "-200,\"Execution error;Reading performance counter failed.,SYST:TIME:HRT:ABS:SET\"\n");
    // The failed set stored no start time, and the query itself succeeds with the broken counter.
    Send("SYST:TIME:HRT:ABS:SET?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0,0,0,0,0,0,0\n"}));
}

TEST_F(KernelHrTimerTest, ClosedConnectionLeavesNoStartTimeToTheNextOnItsPath)
{
    Send("SYST:TIME:HRT:ABS:SET\n");
    CloseChannel(*connection);
    connection = &NewConnection("second");
    // The new channel counts its messages and replies from zero, so the fixture's counters have to
    // follow. With the old values Send would wait for messages that never came.
    m_processed = 0;
    m_repliesSeen = 0;
    ASSERT_TRUE(ConnectChannel(*connection));
    Send("SYST:TIME:HRT:ABS:SET?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0,0,0,0,0,0,0\n"}));
    // The same code as for a start time that was never set.
    Send("SYST:TIME:HRT:ABS 5\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-200}));
}

}  // namespace
}  // namespace QvKernel4882Test
