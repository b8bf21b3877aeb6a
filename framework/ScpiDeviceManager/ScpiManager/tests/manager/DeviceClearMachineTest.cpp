// The device-clear and trigger machines built alone on fakes: what a clear
// empties, in which order, for the current client and for another one, that
// a second clear waits for the first, and that a trigger arriving while one
// is carried out is dropped.
#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FakeChannel.h"
#include "FakeDeviceClearContext.h"
#include "FakeTriggerContext.h"

namespace QvManagerTest {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(DeviceClearMachine, ASecondClearIsRefusedUntilTheFirstIsCarriedOut)
{
    FakeDeviceClearContext context;
    CDeviceClear machine(context);
    context.Connect(machine);
    EXPECT_TRUE(machine.Acknowledge());
    EXPECT_TRUE(machine.GetEvent().IsSet());
    EXPECT_FALSE(machine.Acknowledge());
    EXPECT_THAT(context.calls, ElementsAre("ResetOperationComplete", "SignalDeviceClear"));
    machine.Execute(nullptr);
    EXPECT_FALSE(machine.GetEvent().IsSet());
    EXPECT_TRUE(machine.Acknowledge());
}

TEST(DeviceClearMachine, TheCurrentClientsClearEmptiesTheBuffersAnotherClientsOnlyItsPendingOperations)
{
    const std::vector<std::string> emptied = {
        "Discard",           "SetHeaderPath",          "ResetMessage",   "RemoveAllResponseBuffers",
        "NotifyDeviceClear", "ClearPendingOperations", "ClearDiscarding"};
    QvTest::FakeChannel current("current");
    QvTest::FakeChannel other("other");
    struct SCase {
        const char* name;
        QvTest::FakeChannel* clearing;
        std::vector<std::string> calls;
    };
    for (const SCase& c : {SCase{"current", &current, emptied}, SCase{"instrument", nullptr, emptied},
                           SCase{"other", &other, {"ClearPendingOperations"}}}) {
        SCOPED_TRACE(c.name);
        FakeDeviceClearContext context;
        context.current = &current;
        CDeviceClear machine(context);
        context.Connect(machine);
        ASSERT_TRUE(machine.Acknowledge());
        context.calls.clear();
        machine.Execute(c.clearing);
        EXPECT_THAT(context.calls, ElementsAreArray(c.calls));
        EXPECT_FALSE(machine.GetEvent().IsSet());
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
