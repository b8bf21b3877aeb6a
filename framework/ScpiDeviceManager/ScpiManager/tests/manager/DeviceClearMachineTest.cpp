// The device-clear and trigger machines built alone on fakes: what a clear
// empties, in which order, for the current client and for another one, whose
// clear signals it sets and resets, that a second clear waits for the first,
// and that a trigger arriving while one is carried out is dropped.
#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeChannel.h"
#include "FakeDeviceClearContext.h"
#include "FakeTriggerContext.h"

namespace QvManagerTest {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(DeviceClearMachine, EveryClientsClearIsQueuedAndASecondOneOfTheSameJoinsTheFirst)
{
    FakeDeviceClearContext context;
    QvTest::FakeChannel a("a");
    QvTest::FakeChannel b("b");
    CDeviceClear machine(context);
    context.Connect(machine);
    const auto sessionA = context.MakeSession(&a);
    const auto sessionB = context.MakeSession(&b);
    CQvEvent& noClient = context.turn.NoClientSignal()->Event();
    // A null channel stands for the instrument's own clear. Acknowledge returns true when it
    // queues a new clear and false when an equal one is already waiting.
    EXPECT_TRUE(machine.Acknowledge(nullptr));
    EXPECT_TRUE(noClient.IsSet());
    EXPECT_TRUE(sessionA->ClearSignal()->Event().IsSet()) << "the instrument's clear reaches every session";
    EXPECT_FALSE(machine.Acknowledge(nullptr));
    // These calls come from the first acknowledgement alone. The repeated one adds none.
    EXPECT_THAT(context.calls, ElementsAre("ResetOperationComplete", "SignalDeviceClear"));
    // Clients' clears beside it are each queued; a's second joins its first.
    EXPECT_TRUE(machine.Acknowledge(&a));
    EXPECT_TRUE(machine.Acknowledge(&b));
    EXPECT_FALSE(machine.Acknowledge(&a));
    // The instrument, a and b each have one clear waiting. The second clear of a is not counted.
    EXPECT_EQ(machine.GetPendingCount(), 3U);
    machine.Execute(nullptr);
    EXPECT_FALSE(noClient.IsSet()) << "no client's signal: only the instrument's clear concerns it";
    // Two clears had set this signal, the instrument's and a's own. Executing one must not reset
    // it while the other is pending, or a's message would no longer be broken off.
    EXPECT_TRUE(sessionA->ClearSignal()->Event().IsSet()) << "a's own clear still waits";
    EXPECT_TRUE(sessionB->ClearSignal()->Event().IsSet());
    // A further clear of the instrument comes and goes while both clients still wait, and must not
    // use up their entries.
    EXPECT_TRUE(machine.Acknowledge(nullptr));
    machine.Execute(nullptr);
    // b is executed before a although a was acknowledged first: Execute takes the entry of the
    // given channel, not the oldest one.
    machine.Execute(&b);
    EXPECT_FALSE(sessionB->ClearSignal()->Event().IsSet());
    EXPECT_TRUE(sessionA->ClearSignal()->Event().IsSet());
    machine.Execute(&a);
    EXPECT_FALSE(sessionA->ClearSignal()->Event().IsSet());
    // a asked twice but is acknowledged once, because the joined clears are carried out together.
    EXPECT_EQ(a.Acknowledges(), 1);
    EXPECT_EQ(b.Acknowledges(), 1);
    EXPECT_EQ(machine.GetPendingCount(), 0U);
    EXPECT_TRUE(machine.Acknowledge(&a)) << "a clear after the execution is a new one";
}

TEST(DeviceClearMachine, EachSessionsSignalStandsOnlyForAClearOfItsClientAndNothingIsReaimedAtATurn)
{
    QvTest::FakeChannel current("current");
    QvTest::FakeChannel other("other");
    FakeDeviceClearContext context;  // its turn holds a channel: gone before them
    CDeviceClear machine(context);
    context.Connect(machine);
    const auto currentSession = context.MakeSession(&current);
    const auto otherSession = context.MakeSession(&other);
    CQvEvent& currentSignal = currentSession->ClearSignal()->Event();
    CQvEvent& otherSignal = otherSession->ClearSignal()->Event();
    // The turn's ClearEvent follows the session that holds the turn, so the same pending clear may
    // or may not show in it, depending on whose turn it is.
    context.GiveTurn(currentSession);
    ASSERT_TRUE(machine.Acknowledge(&other));
    EXPECT_FALSE(context.turn.ClearEvent().IsSet()) << "another client's clear breaks off nothing";
    EXPECT_TRUE(otherSignal.IsSet());
    // A client's clear resets the operation-complete state of that client only. The instrument's
    // clear uses ResetOperationComplete without "Of".
    EXPECT_THAT(context.calls, ElementsAre("ResetOperationCompleteOf", "SignalDeviceClear"));
    // The other client's turn comes while its clear waits: its signal breaks off its message.
    context.GiveTurn(otherSession);
    EXPECT_TRUE(context.turn.ClearEvent().IsSet());
    // The clear of the other client is still pending here, but with no session holding the turn
    // its signal is not looked at.
    context.GiveTurn(nullptr);
    EXPECT_FALSE(context.turn.ClearEvent().IsSet()) << "between turns only the instrument's clear counts";
    context.GiveTurn(currentSession);
    EXPECT_FALSE(context.turn.ClearEvent().IsSet());
    ASSERT_TRUE(machine.Acknowledge(&current));
    EXPECT_TRUE(context.turn.ClearEvent().IsSet());
    // Both clears are pending now, so this shows that executing one resets the signal of its own
    // client alone.
    machine.Execute(&other);
    EXPECT_FALSE(otherSignal.IsSet());
    EXPECT_TRUE(currentSignal.IsSet()) << "the current client's clear still waits";
    machine.Execute(&current);
    EXPECT_FALSE(currentSignal.IsSet());
    // A session made while its client's clear is pending begins with it set.
    ASSERT_TRUE(machine.Acknowledge(&other));
    // Acknowledge ran before this session existed and could not set its signal, so the session has
    // to take the state from the pending clears. The current client has none pending and starts
    // with the signal reset.
    EXPECT_TRUE(context.MakeSession(&other)->ClearSignal()->Event().IsSet());
    EXPECT_FALSE(context.MakeSession(&current)->ClearSignal()->Event().IsSet());
    machine.Execute(&other);
    EXPECT_FALSE(otherSignal.IsSet());
}

TEST(DeviceClearMachine, AClearAcknowledgedWhileItsClientsSessionIsMadeIsSeenByThatSession)
{
    // The session is made on the input thread while the acknowledgement runs
    // on another: either the acknowledgement finds the session's signal
    // watched or the watch finds the clear pending.
    QvTest::FakeChannel current("current");
    FakeDeviceClearContext context;
    CDeviceClear machine(context);
    context.Connect(machine);
    int missed = 0;
    // The order of the two threads cannot be forced, so the race is repeated and each session
    // whose signal stayed reset is counted.
    for (int i = 0; i < 500; ++i) {
        std::thread acknowledging([&] { machine.Acknowledge(&current); });
        const auto session = context.MakeSession(&current);
        // The join has to come before the check: until the acknowledgement has returned, a reset
        // signal proves nothing.
        acknowledging.join();
        missed += session->ClearSignal()->Event().IsSet() ? 0 : 1;
        // Takes the pending entry away, so that the next round's Acknowledge queues a new clear
        // instead of joining this one.
        machine.Execute(&current);
        EXPECT_FALSE(session->ClearSignal()->Event().IsSet());
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(machine.GetPendingCount(), 0U);
}

TEST(DeviceClearMachine, TheCurrentClientsClearEmptiesTheBuffersAnotherClientsOnlyItsPendingOperations)
{
    // The calls are listed in the order they must happen when the current client clears.
    const std::vector<std::string> emptied = {
        "Discard",        "SetHeaderPath", "ResetMessage", "RemoveAllResponseBuffers", "ClearPendingOperationsOf",
        "ClearDiscarding"};
    std::vector<std::string> instrument = emptied;
    // The replacement has to come before the insertion, while index 4 still names the pending
    // operations. Afterwards NotifyDeviceClear stands at 4 and ClearPendingOperations at 5.
    instrument[4] = "ClearPendingOperations";
    instrument.insert(instrument.begin() + 4, "NotifyDeviceClear");
    QvTest::FakeChannel current("current");
    QvTest::FakeChannel other("other");
    struct SCase {
        const char* name;
        QvTest::FakeChannel* clearing;
        std::vector<std::string> calls;
        int currentTold;  // the current channel's OnDeviceClear
    };
    for (const SCase& c : {SCase{"current", &current, emptied, 1}, SCase{"instrument", nullptr, instrument, 0},
                           SCase{"other", &other, {"ClearPendingOperationsOf"}, 0}}) {
        SCOPED_TRACE(c.name);
        FakeDeviceClearContext context;
        CDeviceClear machine(context);
        context.Connect(machine);
        context.SetCurrent(&current);
        // The channel lives through all three cases, so its count is compared as a difference.
        const int told = current.DeviceClears();
        ASSERT_TRUE(machine.Acknowledge(c.clearing));
        // Drops the calls that Acknowledge recorded, leaving those of Execute.
        context.calls.clear();
        machine.Execute(c.clearing);
        EXPECT_THAT(context.calls, ElementsAreArray(c.calls));
        EXPECT_FALSE(context.turn.ClearEvent().IsSet());
        EXPECT_EQ(current.DeviceClears() - told, c.currentTold);
        EXPECT_EQ(other.DeviceClears(), 0);
        // The instrument's clear has no channel that could receive an acknowledgement.
        if (c.clearing != nullptr) {
            EXPECT_EQ(c.clearing->Acknowledges(), 1);
        }
    }
}

TEST(TriggerMachine, ATriggerWhileOneIsCarriedOutIsDroppedAndAThrowingObserverLeavesItIdle)
{
    FakeTriggerContext context;
    CTrigger machine(context);
    // The observer triggers again on the same thread from inside the running trigger. If the
    // nested call signalled as well, the two would call each other without end.
    context.onSignal = [&] {
        EXPECT_EQ(machine.GetState(), CTrigger::State_Triggering);
        machine.Trigger(nullptr);
    };
    machine.Trigger(nullptr);
    EXPECT_EQ(context.signalled, 1);
    EXPECT_EQ(machine.GetState(), CTrigger::State_Idle);

    context.onSignal = [] { throw std::runtime_error("observer"); };
    // The state has to return to idle even when the exception passes through, since a machine left
    // in State_Triggering would drop every later trigger.
    EXPECT_THROW(machine.Trigger(nullptr), std::runtime_error);
    EXPECT_EQ(machine.GetState(), CTrigger::State_Idle);
    context.onSignal = nullptr;
    machine.Trigger(nullptr);
    // The first trigger, the one whose observer threw and the last one count. The nested one does
    // not.
    EXPECT_EQ(context.signalled, 3);
}

}  // namespace QvManagerTest
