// The device-clear and trigger machines built alone on fakes: what a clear
// empties, in which order, for the current client and for another one, that
// a second clear waits for the first, and that a trigger arriving while one
// is carried out is dropped.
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
    EXPECT_TRUE(machine.Acknowledge(nullptr));
    EXPECT_TRUE(machine.GetEvent().IsSet());
    EXPECT_FALSE(machine.Acknowledge(nullptr));
    EXPECT_THAT(context.calls, ElementsAre("ResetOperationComplete", "SignalDeviceClear"));
    // Clients' clears beside it are each queued; a's second joins its first.
    EXPECT_TRUE(machine.Acknowledge(&a));
    EXPECT_TRUE(machine.Acknowledge(&b));
    EXPECT_FALSE(machine.Acknowledge(&a));
    EXPECT_EQ(machine.GetPendingCount(), 3U);
    machine.Execute(nullptr);
    EXPECT_FALSE(machine.GetEvent().IsSet()) << "neither a nor b is current";
    EXPECT_TRUE(machine.Acknowledge(nullptr));
    machine.Execute(nullptr);
    machine.Execute(&b);
    machine.Execute(&a);
    EXPECT_EQ(a.Acknowledges(), 1);
    EXPECT_EQ(b.Acknowledges(), 1);
    EXPECT_EQ(machine.GetPendingCount(), 0U);
    EXPECT_TRUE(machine.Acknowledge(&a)) << "a clear after the execution is a new one";
}

TEST(DeviceClearMachine, TheEventStandsOnlyForAClearOfTheCurrentClient)
{
    QvTest::FakeChannel current("current");
    QvTest::FakeChannel other("other");
    FakeDeviceClearContext context;  // its turn holds a channel: gone before them
    context.SetCurrent(&current);
    CDeviceClear machine(context);
    context.Connect(machine);
    ASSERT_TRUE(machine.Acknowledge(&other));
    EXPECT_FALSE(machine.GetEvent().IsSet()) << "another client's clear breaks off nothing";
    EXPECT_THAT(context.calls, ElementsAre("ResetOperationCompleteOf", "SignalDeviceClear"));
    // The other client's turn comes while its clear waits: now it concerns the message.
    context.SetCurrent(&other);
    machine.RetargetEvent();
    EXPECT_TRUE(machine.GetEvent().IsSet());
    context.SetCurrent(&current);
    machine.RetargetEvent();
    EXPECT_FALSE(machine.GetEvent().IsSet());
    ASSERT_TRUE(machine.Acknowledge(&current));
    EXPECT_TRUE(machine.GetEvent().IsSet());
    machine.Execute(&other);
    EXPECT_TRUE(machine.GetEvent().IsSet()) << "the current client's clear still waits";
    machine.Execute(&current);
    EXPECT_FALSE(machine.GetEvent().IsSet());
}

TEST(DeviceClearMachine, AClearAcknowledgedWhileTheClientsTurnBeginsIsSeenByThatTurn)
{
    // The turn's retargeting finds nothing pending most of the time and then
    // takes no lock: an acknowledgement on another thread at the same moment
    // must still leave the event set for the client whose turn has begun.
    QvTest::FakeChannel current("current");
    QvTest::FakeChannel other("other");
    FakeDeviceClearContext context;
    CDeviceClear machine(context);
    context.Connect(machine);
    int missed = 0;
    for (int i = 0; i < 500; ++i) {
        context.SetCurrent(&other);
        machine.RetargetEvent();
        std::thread acknowledging([&] { machine.Acknowledge(&current); });
        context.SetCurrent(&current);
        machine.RetargetEvent();
        acknowledging.join();
        missed += machine.GetEvent().IsSet() ? 0 : 1;
        machine.Execute(&current);
    }
    context.SetCurrent(nullptr);
    EXPECT_EQ(missed, 0);
    EXPECT_FALSE(machine.GetEvent().IsSet());
}

TEST(DeviceClearMachine, TheCurrentClientsClearEmptiesTheBuffersAnotherClientsOnlyItsPendingOperations)
{
    const std::vector<std::string> emptied = {
        "Discard",        "SetHeaderPath", "ResetMessage", "RemoveAllResponseBuffers", "ClearPendingOperationsOf",
        "ClearDiscarding"};
    std::vector<std::string> instrument = emptied;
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
        context.SetCurrent(&current);
        CDeviceClear machine(context);
        context.Connect(machine);
        const int told = current.DeviceClears();
        ASSERT_TRUE(machine.Acknowledge(c.clearing));
        context.calls.clear();
        machine.Execute(c.clearing);
        EXPECT_THAT(context.calls, ElementsAreArray(c.calls));
        EXPECT_FALSE(machine.GetEvent().IsSet());
        EXPECT_EQ(current.DeviceClears() - told, c.currentTold);
        EXPECT_EQ(other.DeviceClears(), 0);
        if (c.clearing != nullptr) {
            EXPECT_EQ(c.clearing->Acknowledges(), 1);
        }
    }
}

TEST(TriggerMachine, ATriggerWhileOneIsCarriedOutIsDroppedAndAThrowingObserverLeavesItIdle)
{
    FakeTriggerContext context;
    CTrigger machine(context);
    context.onSignal = [&] {
        EXPECT_EQ(machine.GetState(), CTrigger::State_Triggering);
        machine.Trigger(nullptr);
    };
    machine.Trigger(nullptr);
    EXPECT_EQ(context.signalled, 1);
    EXPECT_EQ(machine.GetState(), CTrigger::State_Idle);

    context.onSignal = [] { throw std::runtime_error("observer"); };
    EXPECT_THROW(machine.Trigger(nullptr), std::runtime_error);
    EXPECT_EQ(machine.GetState(), CTrigger::State_Idle);
    context.onSignal = nullptr;
    machine.Trigger(nullptr);
    EXPECT_EQ(context.signalled, 3);
}

}  // namespace QvManagerTest
