// The instrument-lock check of command execution.
#include <thread>

#include "ParserFixture.h"
#include "QvEvent.h"

namespace QvParserTest {
namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::Return;

// Starts with a locked instrument and the lock flag on, so a command waits unless a test changes
// one of them. The three events are the ways out of that wait: unlock, stop and device clear.
class ParserLockTest : public ParserTest {
protected:
    ParserLockTest()
    {
        // Replaces the answer set by the base constructor, since the latest matching ON_CALL wins.
        // The variable locked is read at each call, so a test can change it between messages.
        ON_CALL(locking, GetUnlockEvents(_, _, _))
            .WillByDefault(Invoke([this](uint32_t instrument, const SQvLockSource& source, CQvEvent** e) {
                askedInstrument = instrument;
                askedKind = static_cast<uint32_t>(source.m_iSourceType);
                *e = locked ? &unlock : nullptr;
                return true;
            }));
        ON_CALL(deviceManagement, GetStopEvent()).WillByDefault(Return(&stop));
        ON_CALL(deviceManagement, GetDeviceClearEvent()).WillByDefault(Return(&abort));
        // Large, so that the waits below end by an event and not by the time-out.
        ON_CALL(deviceManagement, GetLockTimeout()).WillByDefault(Return(60000));
    }

    bool locked = true;
    uint32_t askedInstrument = 0;
    uint32_t askedKind = 0;
    CQvEvent unlock{true, false};
    CQvEvent stop{true, false};
    CQvEvent abort{true, false};
};

// With the flag off there is no wait, though the time-out would permit one. Setting, querying and
// a command without parameters are all refused alike, and the flag stays off for the next command.
TEST_F(ParserLockTest, LockedInstrumentRefusesAtOnceWithoutTheLockFlag)
{
    lockFlag = false;
    for (const char* message : {"SYST:TIME 5\n", "SYST:TIME?\n", "LOCK\n"}) {
        EXPECT_EQ(RunLast(message), QvScpiParser_MessageComplete) << message;
        EXPECT_THAT(TakeErrors(), ::testing::ElementsAre(SQueuedError{-200, "Instrument locked"})) << message;
        EXPECT_FALSE(lockFlag);
    }
    EXPECT_TRUE(sink.calls.empty());
    // The 3 comes from GetInstrument of the device management, not from the 7 given to
    // SetInstrumentNumber.
    EXPECT_EQ(askedInstrument, 3u) << "the sub-instrument of the connection";
    EXPECT_EQ(askedKind, 255u);
}

// The permission belongs to the form, not the header: LOCK without the question mark is refused in
// the test above.
TEST_F(ParserLockTest, QueryMarkedToFollowTheLockRunsAnyway)
{
    lockFlag = false;
    EXPECT_EQ(RunLast("LOCK?\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kLockQuery));
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_FALSE(lockFlag) << "a form allowed despite the lock leaves the flag";
}

TEST_F(ParserLockTest, FreeInstrumentSetsTheLockFlag)
{
    locked = false;
    lockFlag = false;
    EXPECT_EQ(RunLast("SYST:TIME?\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(lockFlag);
}

// When the error management publishes its flag as an atomic word, the parser can see that it is
// already on and spare the call of SetLockWaitAllowed.
TEST_F(ParserLockTest, APublishedFlagIsSetOnlyWhileItIsOff)
{
    std::atomic<bool> word{true};
    int sets = 0;
    ON_CALL(errorManagement, GetLockWaitWord()).WillByDefault(Return(&word));
    ON_CALL(errorManagement, SetLockWaitAllowed(_)).WillByDefault(Invoke([&](bool b) {
        ++sets;
        word = b;
    }));
    locked = false;
    EXPECT_EQ(RunLast("SYST:TIME?;TIME 5\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sets, 0) << "the flag was on";

    word = false;
    EXPECT_EQ(RunLast("SYST:TIME?;TIME 5\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(sink.calls.size(), 4u);
    EXPECT_EQ(sets, 1) << "set on by the first command, then left";
    EXPECT_TRUE(word);

    locked = true;
    // The replaced SetLockWaitAllowed writes only the word, so lockFlag, which IsLockWaitAllowed
    // returns, is turned off by hand to get a refusal without a wait.
    lockFlag = false;
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiParser_MessageComplete);
    EXPECT_THAT(TakeErrors(), ::testing::ElementsAre(SQueuedError{-200, "Instrument locked"}));
    EXPECT_FALSE(word) << "a refusal still turns it off";
}

TEST_F(ParserLockTest, StopDuringTheWaitEndsTheUnitSilently)
{
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.Set();
    });
    // EXPECT and not ASSERT: leaving the test before the join would destroy a running thread and
    // terminate the process.
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiInput_Stopping);
    stopper.join();
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_FALSE(lockFlag);
}

TEST_F(ParserLockTest, AbortEndsTheWaitAndUnlockLetsTheCommandRun)
{
    // Set before the message runs, so the wait ends as soon as it begins.
    abort.Set();
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiInput_DeviceClear);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FALSE(lockFlag);
    // The event would otherwise still be set and end the next wait too.
    abort.Reset();

    // The aborted wait turned the flag off; without this the next command would be refused instead
    // of waiting for the unlock.
    lockFlag = true;
    std::thread unlocker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unlock.Set();
    });
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiParser_MessageComplete);
    unlocker.join();
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kTimeSet));
    EXPECT_TRUE(lockFlag);
    EXPECT_TRUE(TakeErrors().empty());
}

// The flag is on and the time-out infinite, so only the mode Refuse can cause the refusal. Each of
// the two units is refused for itself, and the first does not end the message.
TEST_F(ParserLockTest, AManagerThatMayNotWaitRefusesAtOnceWhateverTheTimeOut)
{
    ON_CALL(deviceManagement, GetLockWaitMode()).WillByDefault(Return(ELockWaitMode::Refuse));
    ON_CALL(deviceManagement, GetLockTimeout()).WillByDefault(Return(CQvEvent::Infinite));
    // Ends a wrong wait, so that the test fails instead of hanging.
    CQvEvent done(true, false);
    std::thread watchdog([&] {
        if (done.Wait(10000) != CQvEvent::WaitResult_Signaled) {
            stop.Set();
        }
    });
    const int32_t result = RunLast("SYST:TIME 5;:SYST:TIME 6\n");
    // Releases the watchdog before the join, which would otherwise last until its own wait ran
    // out.
    done.Set();
    watchdog.join();
    EXPECT_EQ(result, QvScpiParser_MessageComplete);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_THAT(TakeErrors(), ::testing::ElementsAre(SQueuedError{-200, "Instrument locked"},
                                                     SQueuedError{-200, "Instrument locked"}));
}

TEST_F(ParserLockTest, AManagerThatParksGetsTheUnitBackUnreadAndItRunsOnceUnlocked)
{
    ON_CALL(deviceManagement, GetLockWaitMode()).WillByDefault(Return(ELockWaitMode::Park));
    // The message is set once and run with RunOnce, because Run would set it anew and end it,
    // hiding whether the parked unit is still in the buffer.
    input.SetMessage("SYST:TIME 5\n");
    EXPECT_EQ(RunOnce(), QvScpiParser_LockParked);
    EXPECT_EQ(input.GetFillLevel(), 12u) << "nothing of the unit is consumed";
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(TakeErrors().empty());
    // Parking is no refusal, so the flag stays on and the same unit can run later.
    EXPECT_TRUE(lockFlag);

    locked = false;
    EXPECT_EQ(RunOnce(), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kTimeSet));

    // After a refusal in the queue the next one is refused at once, not parked.
    locked = true;
    // The flag is checked ahead of the mode: Park is still in force, yet the command is refused
    // with an error.
    lockFlag = false;
    EXPECT_EQ(RunLast("SYST:TIME 5\n"), QvScpiParser_MessageComplete);
    EXPECT_THAT(TakeErrors(), ::testing::ElementsAre(SQueuedError{-200, "Instrument locked"}));
}

}  // namespace
}  // namespace QvParserTest
