// The priority event queue over a plain context.
#include <gmock/gmock.h>

#include <vector>

#include "FakeChannel.h"
#include "ScpiDeviceManager/ScpiManager/QvPriorityQueue.h"
#include "TestHost.h"

namespace QvManagerTest {

using namespace QvOrvane;

namespace {

class Context : public IPriorityQueueContext {
public:
    CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() override { return current; }
    void SetCurrentChannel(IQVScpiChannel* pChannel) override { current = pChannel; }
    bool HoldInput(IQVScpiChannel* pChannel) override
    {
        if (pChannel != waiting) {
            return false;
        }
        held.push_back(pChannel);
        return true;
    }
    IQVScpiChannel* current = nullptr;
    IQVScpiChannel* waiting = nullptr;  // the channel whose input is held
    std::vector<IQVScpiChannel*> held;
};

class PriorityQueueTest : public ::testing::Test {
protected:
    ~PriorityQueueTest() override { queue.Clear(); }
    uint32_t PopType(uint32_t maxPriority = 1)
    {
        CPriorityEvent event;
        EXPECT_TRUE(queue.Pop(maxPriority, event));
        return event.m_iType;
    }
    QvTest::FakeChannel first{"first"};
    QvTest::FakeChannel second{"second"};
    Context context;
    CPriorityQueue queue{context};
};

}  // namespace

TEST_F(PriorityQueueTest, UrgentEventsComeFirstAndEachPriorityInOrder)
{
    queue.Push(PrioEvent_Trigger, 1, nullptr);
    queue.Push(PrioEvent_GoToLocal, 1, nullptr);
    queue.PushError(nullptr, -222, "text");
    CPriorityEvent event;
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_iType, PrioEvent_Error);
    EXPECT_EQ(event.m_iCode, -222);
    EXPECT_EQ(event.m_sText, "text");
    EXPECT_EQ(PopType(), PrioEvent_Trigger);
    EXPECT_EQ(PopType(), PrioEvent_GoToLocal);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.GetQueueEvent().IsSet());
}

TEST_F(PriorityQueueTest, APopOfTheEmptyQueueResetsASignalThatCameAfterItsEventWasTaken)
{
    // A push sets the queue event after releasing the queue lock, so the input thread may
    // take the event first; the late signal then wakes it once, and its empty pop ends it.
    queue.GetQueueEvent().Set();
    CPriorityEvent event;
    EXPECT_FALSE(queue.Pop(1, event));
    EXPECT_FALSE(queue.GetQueueEvent().IsSet()) << "the input thread would spin on an empty queue";

    queue.Push(PrioEvent_Trigger, 1, nullptr);
    EXPECT_FALSE(queue.Pop(0, event)) << "only normal events are queued";
    EXPECT_TRUE(queue.GetQueueEvent().IsSet()) << "a waiting normal event keeps its signal";
    EXPECT_EQ(PopType(), PrioEvent_Trigger);
}

TEST_F(PriorityQueueTest, UrgentOnlyPopLeavesNormalEvents)
{
    queue.Push(PrioEvent_Input, 1, nullptr);
    CPriorityEvent event;
    EXPECT_FALSE(queue.Pop(0, event));
    EXPECT_FALSE(queue.IsEmpty());
    queue.Clear();
    queue.Push(PrioEvent_Trigger, 1, nullptr);
    EXPECT_EQ(PopType(), PrioEvent_Trigger);
}

TEST_F(PriorityQueueTest, InputFromAnotherChannelAssignsItFirst)
{
    context.current = &first;
    queue.Push(PrioEvent_Input, 1, &second);
    EXPECT_EQ(PopType(), PrioEvent_ChannelAssigned);
    EXPECT_FALSE(queue.IsEmpty());
    context.current = &second;
    EXPECT_EQ(PopType(), PrioEvent_Input);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(PriorityQueueTest, WithoutCurrentChannelTheEventsChannelBecomesCurrent)
{
    queue.Push(PrioEvent_Input, 1, &second);
    EXPECT_EQ(PopType(), PrioEvent_Input);
    EXPECT_EQ(context.current, &second);
}

TEST_F(PriorityQueueTest, HeldInputIsLeftUnreadAndItsEventGoesToTheContext)
{
    context.current = &first;
    context.waiting = &second;
    second.Queue(std::string(5000, 'x'), false);
    queue.Push(PrioEvent_Input, 1, &second);
    EXPECT_EQ(PopType(), PrioEvent_None);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(second.PendingInput(), 5000u);
    EXPECT_EQ(context.held, std::vector<IQVScpiChannel*>{&second});
    EXPECT_EQ(context.current, &first);
}

TEST_F(PriorityQueueTest, HeldInputDoesNotBecomeCurrentWithoutACurrentChannel)
{
    context.waiting = &second;
    queue.Push(PrioEvent_Input, 1, &second);
    queue.Push(PrioEvent_Input, 1, &first);
    EXPECT_EQ(PopType(), PrioEvent_None);
    EXPECT_EQ(context.current, nullptr);
    EXPECT_EQ(PopType(), PrioEvent_Input);
    EXPECT_EQ(context.current, &first);
}

TEST_F(PriorityQueueTest, TheCurrentChannelsInputIsNeverHeld)
{
    context.current = &second;
    context.waiting = &second;
    queue.Push(PrioEvent_Input, 1, &second);
    EXPECT_EQ(PopType(), PrioEvent_Input);
    EXPECT_TRUE(context.held.empty());
}

TEST_F(PriorityQueueTest, FreshInputGoesBeforeSlicedInputAndTheSlicedTakeTurnsInOrder)
{
    QvTest::FakeChannel third{"third"};
    QvTest::FakeChannel fourth{"fourth"};
    queue.PushInputBehind(&first, EInputTurn::Sliced);
    queue.PushInputBehind(&second, EInputTurn::Sliced);
    queue.Push(PrioEvent_Input, 1, &third);
    queue.PushInputBehind(&fourth, EInputTurn::Fresh);
    // A sliced channel that posts again keeps its place among the sliced.
    queue.Push(PrioEvent_Input, 1, &first);
    // Its slice used up once more: behind the other sliced one.
    queue.PushInputBehind(&first, EInputTurn::Sliced);
    std::vector<IQVScpiChannel*> order;
    CPriorityEvent event;
    while (queue.Pop(1, event)) {
        EXPECT_EQ(event.m_iType, PrioEvent_Input);
        order.push_back(event.m_pObject.Get());
        context.current = nullptr;
    }
    EXPECT_EQ(order, (std::vector<IQVScpiChannel*>{&third, &fourth, &second, &first}));
}

TEST_F(PriorityQueueTest, FreshInputStaysBehindTheSlicedInputWhoseChannelWasAssigned)
{
    QvTest::FakeChannel third{"third"};
    context.current = &first;
    queue.PushInputBehind(&second, EInputTurn::Sliced);
    EXPECT_EQ(PopType(), PrioEvent_ChannelAssigned);
    // Input that comes while the assigned channel takes over waits for its turn.
    queue.Push(PrioEvent_Input, 1, &third);
    context.current = &second;
    CPriorityEvent event;
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_iType, PrioEvent_Input);
    EXPECT_EQ(event.m_pObject.Get(), &second);
    context.current = nullptr;
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_pObject.Get(), &third);
}

TEST_F(PriorityQueueTest, AtMostOneTriggerPerChannelWaitsAndItsPopIsSeen)
{
    for (int i = 0; i < 1000; ++i) {
        queue.Push(PrioEvent_Trigger, 1, &first);
        queue.Push(PrioEvent_Trigger, 1, nullptr);
    }
    queue.Push(PrioEvent_Trigger, 1, &second);
    EXPECT_EQ(first.References(), 1) << "one event holds the channel";
    std::vector<IQVScpiChannel*> order;
    CPriorityEvent event;
    while (queue.Pop(1, event)) {
        EXPECT_EQ(event.m_iType, PrioEvent_Trigger);
        order.push_back(event.m_pObject.Get());
        context.current = nullptr;
    }
    EXPECT_EQ(order, (std::vector<IQVScpiChannel*>{&first, nullptr, &second}));
    EXPECT_EQ(first.References(), 0) << "taken: no event holds the channel";
    // The next trigger after the pop is queued again.
    queue.Push(PrioEvent_Trigger, 1, &first);
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_iType, PrioEvent_Trigger);
    EXPECT_EQ(event.m_pObject.Get(), &first);
}

TEST_F(PriorityQueueTest, QueuedEventsHoldAReferenceOfTheirChannel)
{
    queue.Push(PrioEvent_Trigger, 1, &first);
    EXPECT_EQ(first.References(), 1);
    queue.Clear();
    EXPECT_EQ(first.References(), 0);
}

TEST(PriorityQueueDeathTest, PriorityOutOfRangeIsFatal)
{
    QvTest::TestHost::Installed();
    // In a fresh start of the test program, as QvTest::InOwnProcess runs its
    // checks: the report is the process's first fatal one, and no thread of
    // an earlier test is copied into the child (--gtest_repeat included).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Context context;
            CPriorityQueue queue(context);
            try {
                queue.Push(PrioEvent_Trigger, 2, nullptr);
            } catch (CErrorObject* pError) {
                std::fprintf(stderr, "%s\n", pError->GetAdditionalInfo().c_str());
                std::exit(0);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "Fatal scpi event queue error");
}

}  // namespace QvManagerTest
