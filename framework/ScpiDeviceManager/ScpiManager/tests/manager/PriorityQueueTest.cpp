// The priority event queue: it hands out the events as they were queued and chooses no client.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakeChannel.h"
#include "ScpiDeviceManager/ScpiManager/QvPriorityQueue.h"
#include "TestHost.h"

namespace QvManagerTest {

using namespace QvOrvane;

namespace {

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
    CPriorityQueue queue;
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

TEST_F(PriorityQueueTest, InputIsHandedOutAsQueuedAndNothingIsReadFromItsChannel)
{
    second.Queue(std::string(5000, 'x'), false);
    queue.Push(PrioEvent_Input, 1, &second);
    queue.Push(PrioEvent_Input, 1, &first);
    CPriorityEvent event;
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_iType, PrioEvent_Input);
    EXPECT_EQ(event.m_pObject.Get(), &second);
    EXPECT_EQ(second.PendingInput(), 5000u);
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_pObject.Get(), &first);
    EXPECT_TRUE(queue.IsEmpty());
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
    }
    EXPECT_EQ(order, (std::vector<IQVScpiChannel*>{&third, &fourth, &second, &first}));
}

TEST_F(PriorityQueueTest, ATurnsNextInputGoesBehindWhatWasQueuedBeforeItsTurnEnded)
{
    // The order after the turn's channel (first) is put behind, with its
    // event queued already or not; names: the channels, "local" GoToLocal.
    QvTest::FakeChannel third{"third"};
    struct SRow {
        const char* name;
        std::vector<std::string> queued;  // "+x" fresh input of x, "~x" sliced, "local"
        EInputTurn turn;
        std::vector<std::string> order;
    } rows[] = {
        {"alone", {"+first"}, EInputTurn::Fresh, {"first"}},
        {"not queued", {"+second"}, EInputTurn::Fresh, {"second", "first"}},
        {"ahead of another", {"+first", "+second"}, EInputTurn::Fresh, {"second", "first"}},
        {"right before the sliced", {"+second", "+first", "~third"}, EInputTurn::Fresh, {"second", "first", "third"}},
        {"before a normal event", {"+first", "local"}, EInputTurn::Fresh, {"local", "first"}},
        {"sliced, last", {"+second", "~first"}, EInputTurn::Sliced, {"second", "first"}},
        {"sliced, before another", {"~first", "~third"}, EInputTurn::Sliced, {"third", "first"}},
        {"fresh made sliced", {"+first", "+second"}, EInputTurn::Sliced, {"second", "first"}},
    };
    const auto channelOf = [&](const std::string& name) -> IQVScpiChannel* {
        return name == "first" ? &first : name == "second" ? static_cast<IQVScpiChannel*>(&second) : &third;
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& item : row.queued) {
            if (item == "local") {
                queue.Push(PrioEvent_GoToLocal, 1, nullptr);
            } else if (item[0] == '+') {
                queue.Push(PrioEvent_Input, 1, channelOf(item.substr(1)));
            } else {
                queue.PushInputBehind(channelOf(item.substr(1)), EInputTurn::Sliced);
            }
        }
        queue.PushInputBehind(&first, row.turn);
        std::vector<std::string> order;
        CPriorityEvent event;
        while (queue.Pop(1, event)) {
            if (event.m_iType != PrioEvent_Input) {
                order.emplace_back("local");
                continue;
            }
            order.emplace_back(event.m_pObject.Get() == &first    ? "first"
                               : event.m_pObject.Get() == &second ? "second"
                                                                  : "third");
            if (event.m_pObject.Get() == &first) {
                EXPECT_EQ(event.m_eTurn, row.turn);
            }
        }
        EXPECT_EQ(order, row.order);
    }
}

TEST_F(PriorityQueueTest, FreshInputStaysBehindSlicedInputPutBackInFront)
{
    QvTest::FakeChannel third{"third"};
    queue.PushInputBehind(&second, EInputTurn::Sliced);
    CPriorityEvent event;
    ASSERT_TRUE(queue.Pop(1, event));
    // Its turn waits for the end of the one under way: the event comes first again.
    queue.PushInputFirst(&second, event.m_eTurn);
    queue.Push(PrioEvent_Input, 1, &third);
    queue.Push(PrioEvent_Input, 1, &second);
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_iType, PrioEvent_Input);
    EXPECT_EQ(event.m_pObject.Get(), &second);
    EXPECT_EQ(event.m_eTurn, EInputTurn::Sliced);
    ASSERT_TRUE(queue.Pop(1, event));
    EXPECT_EQ(event.m_pObject.Get(), &third);
    EXPECT_FALSE(queue.Pop(1, event)) << "one input event per channel";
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

TEST_F(PriorityQueueTest, TheInputThreadsWaitEndsForAnEventItMayTakeForItsStopOrAtItsTimeOut)
{
    // The waits that must end do so within the bound given; the sleeps before
    // the other thread acts only make the wait likely to be asleep by then.
    constexpr uint32_t kBound = 10000;
    constexpr uint32_t kEvent = CQvEvent::WaitResult_Signaled + 1;
    CQvEvent stop(true, false);
    EXPECT_EQ(queue.WaitForEvent(1, stop, 0), CQvEvent::WaitResult_Timeout);
    EXPECT_EQ(queue.WaitForEvent(1, stop, 20), CQvEvent::WaitResult_Timeout);

    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Push(PrioEvent_Trigger, 1, nullptr);
    });
    EXPECT_EQ(queue.WaitForEvent(1, stop, kBound), kEvent);
    pusher.join();
    EXPECT_EQ(PopType(), PrioEvent_Trigger);
    CPriorityEvent none;
    EXPECT_FALSE(queue.Pop(1, none));
    EXPECT_EQ(queue.WaitForEvent(0, stop, 20), CQvEvent::WaitResult_Timeout) << "the queue is empty, its signal reset";
    std::thread urgent([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.PushError(nullptr, -100, "");
    });
    EXPECT_EQ(queue.WaitForEvent(0, stop, kBound), kEvent);
    urgent.join();

    queue.Clear();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.Set();
        queue.InterruptWait();
    });
    EXPECT_EQ(queue.WaitForEvent(1, stop, CQvEvent::Infinite), CQvEvent::WaitResult_Signaled);
    stopper.join();
    queue.Push(PrioEvent_Trigger, 1, nullptr);
    EXPECT_EQ(queue.WaitForEvent(1, stop, kBound), CQvEvent::WaitResult_Signaled) << "the stop is looked at first";
}

TEST_F(PriorityQueueTest, NoPushFromOtherThreadsIsLostToASleepingWait)
{
    // Two threads push while the waiting thread pops: a wake-up lost between
    // its look at the queue and its sleep would leave it asleep to the bound.
    constexpr int kPerThread = 20000;
    CQvEvent stop(true, false);
    const auto push = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            queue.Push(PrioEvent_GoToLocal, 1, nullptr);
        }
    };
    std::thread a(push);
    std::thread b(push);
    int popped = 0;
    bool lost = false;
    while (popped < 2 * kPerThread && !lost) {
        lost = queue.WaitForEvent(1, stop, 10000) != CQvEvent::WaitResult_Signaled + 1;
        CPriorityEvent event;
        while (queue.Pop(1, event)) {
            ++popped;
            event = CPriorityEvent();
        }
    }
    a.join();
    b.join();
    EXPECT_FALSE(lost) << popped << " popped";
    EXPECT_TRUE(queue.IsEmpty());
}

// The ring of one priority against a list of the same moves, through many
// rounds of its storage: front and back, and in and out of the middle; its
// storage grows only when full and is kept while events pass.
TEST(EventRing, KeepsItsOrderAcrossTheEndOfItsStorageAndGrowsOnlyWhenFull)
{
    CEventRing<std::string> ring(4);
    std::vector<std::string> model;
    auto same = [&] {
        std::vector<std::string> seen(ring.begin(), ring.end());
        return seen == model;
    };
    int n = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ring.push_back(std::to_string(n));
        model.push_back(std::to_string(n++));
        ring.push_back(std::to_string(n));
        model.push_back(std::to_string(n++));
        if (round % 3 == 0) {
            ring.push_front("f" + std::to_string(n));
            model.insert(model.begin(), "f" + std::to_string(n++));
        }
        if (round % 5 == 0) {
            auto at = ring.begin();
            ++at;
            ring.insert(at, "m" + std::to_string(n));
            model.insert(model.begin() + 1, "m" + std::to_string(n++));
        }
        if (round % 7 == 0 && model.size() > 2) {
            auto at = ring.begin();
            ++at;
            ring.erase(at);
            model.erase(model.begin() + 1);
        }
        ASSERT_TRUE(same());
        while (model.size() > 3) {
            EXPECT_EQ(ring.front(), model.front());
            ring.pop_front();
            model.erase(model.begin());
        }
        ASSERT_TRUE(same());
    }
    EXPECT_EQ(ring.Capacity(), 8u) << "grown once, from 4, as it first held more; kept since";
    ring.insert(ring.end(), "last");
    model.push_back("last");
    EXPECT_TRUE(same());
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
            CPriorityQueue queue;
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
