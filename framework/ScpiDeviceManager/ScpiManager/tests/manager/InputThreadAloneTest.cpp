// The input-thread part built alone on a fake of its context and the parts it
// drives: what it does with each priority event, in which order after the
// last connection closed, and that a device clear aborts the message under
// way only when it is the current client's or the instrument's own.
#include <gmock/gmock.h>

#include "FakeChannel.h"
#include "FakeInputThreadParts.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiManagerPart.h"
#include "TestDeviceManagerParts.h"
#include "TestHost.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// The part as the manager holds it: its look-ups go to the fake. Its table
// parsers find the instrument locking and the language at the root.
struct SInputThreadAlone {
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    QvDeviceManagerTest::TestDeviceManagerParts deviceManager;
    QvDeviceManagerTest::TestRootWithParts root{deviceManager};
    FakeInputThreadParts parts;
    CScpiManagerPart<CScpiManager> inputThread{parts, &parts, parts.Parts()};
};

}  // namespace

TEST(InputThreadAlone, AfterTheLastConnectionClosedThePartsAreResetInOrderAndTheManagerGoesBack)
{
    QvTest::FakeChannel channel("last");
    SInputThreadAlone alone;
    alone.parts.SetCurrent(&channel);
    alone.parts.Script(PrioEvent_ConnectionClosed, nullptr);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_Reset);
    EXPECT_EQ(alone.parts.turn.Channel(), &channel) << "the turn ends as its reader sees the reset (RunTurn)";
    EXPECT_THAT(alone.parts.calls,
                ElementsAre("ReleaseLater", "Discard", "ResetMessage", "PurgeMacros", "SetMacrosEnabled(off)",
                            "ClearErrorQueue", "ClearPendingOperations", "ClearStatus", "PresetStatus",
                            "SetLockTimeout(2000)", "ReturnToDeviceManager"));
}

TEST(InputThreadAlone, ADeviceClearAbortsTheMessageOnlyForTheCurrentClientOrTheInstrument)
{
    QvTest::FakeChannel current("current");
    QvTest::FakeChannel other("other");
    SInputThreadAlone alone;
    alone.parts.SetCurrent(&current);
    alone.parts.Script(PrioEvent_DeviceClear, &other);
    alone.parts.Script(PrioEvent_DeviceClear, &current);
    alone.parts.Script(PrioEvent_DeviceClear, nullptr);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(0, 0), ChannelEvent_None);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(0, 0), ChannelEvent_Abort);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(0, 0), ChannelEvent_Abort);
    EXPECT_THAT(alone.parts.calls,
                ElementsAre("ReleaseLater", "Execute", "ReleaseLater", "Execute", "ReleaseLater", "Execute(none)"));
}

TEST(InputThreadAlone, AnotherChannelsInputBetweenMessagesEndsTheTurnAndComesFirstAgain)
{
    QvTest::FakeChannel first("first");
    QvTest::FakeChannel next("next");
    SInputThreadAlone alone;
    alone.parts.SetCurrent(&first);
    alone.parts.Script(PrioEvent_Input, &next);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_Reset) << "the turn's reader ends";
    EXPECT_EQ(alone.parts.turn.Channel(), &first) << "the turn ends in its own call (RunTurn), not here";
    EXPECT_THAT(alone.parts.calls, ElementsAre("ReleaseLater", "PushInputFirst"));
}

TEST(InputThreadAlone, InputWhileNoTurnRunsPicksItsChannelsSessionAndBeginsNoTurnHere)
{
    QvTest::FakeChannel next("next");
    SInputThreadAlone alone;
    alone.parts.Script(PrioEvent_Input, &next);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_Input);
    EXPECT_EQ(alone.parts.turn.Channel(), nullptr) << "its turn is the thread's next RunTurn";
    EXPECT_THAT(alone.parts.calls, ElementsAre("ReleaseLater"));
}

TEST(InputThreadAlone, ErrorsTriggersAndChainChangesAreHandledOnTheThread)
{
    QvTest::FakeChannel channel("client");
    SInputThreadAlone alone;
    alone.parts.Script(PrioEvent_Error, &channel, -350, "Queue overflow");
    alone.parts.Script(PrioEvent_Trigger, &channel);
    alone.parts.Script(PrioEvent_ChainChanged, nullptr);
    alone.parts.Script(PrioEvent_Input, &channel);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_None);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_None);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_Abort);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_Input);
    EXPECT_EQ(alone.inputThread.ProcessPrioEvent(1, 0), ChannelEvent_None) << "nothing queued";
    // A channel's event while no turn runs is handled in a turn of its session of its own.
    EXPECT_THAT(alone.parts.calls,
                ElementsAre("ReleaseLater", "AddError(-350,Queue overflow)", "EndTurn", "ReleaseLater", "Trigger",
                            "EndTurn", "ReleaseLater", "ReleaseLater", "ReleaseLater"));
    EXPECT_EQ(alone.parts.turn.Channel(), nullptr);
}

TEST(InputThreadAlone, TheThreadStopsWithTheConnectionsQueueAndErrorsLetGo)
{
    SInputThreadAlone alone;
    alone.inputThread.StopInputThread();
    EXPECT_FALSE(alone.inputThread.IsInputThreadRunning());
    EXPECT_THAT(alone.parts.calls, ElementsAre("ReleaseConnections", "Clear", "ClearErrorQueue"));
}

}  // namespace QvManagerTest
