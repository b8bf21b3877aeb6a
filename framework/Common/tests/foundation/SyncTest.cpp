#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "Platform/QvPlatformEvent.h"
#include "QvCritSection.h"
#include "QvEvent.h"

using QvOrvane::CCritSection;
using QvOrvane::CCritSectionLocker;
using QvOrvane::CQvEvent;

TEST(CritSection, OwnerReentersAndOtherThreadWaitsForTheLastLeave)
{
    CCritSection section;
    section.Enter();
    section.Enter();

    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Enter();
        entered = true;
        section.Leave();
    });
    section.Leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load()) << "one entry is still held";
    section.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(CritSectionLocker, NullSectionDoesNothing)
{
    CCritSectionLocker locker(nullptr);
    locker.Lock();
    EXPECT_EQ(locker.GetEntryCount(), 0u);
    locker.Unlock();
    EXPECT_EQ(locker.GetEntryCount(), 0u);
}

TEST(CritSectionLocker, DestructorLeavesAsOftenAsItHolds)
{
    CCritSection section;
    {
        CCritSectionLocker locker(&section, false);
        EXPECT_EQ(locker.GetEntryCount(), 0u);
        locker.Unlock();  // nothing held: no leave
        EXPECT_EQ(locker.GetEntryCount(), 0u);
        locker.Lock();
        locker.Lock();
        EXPECT_EQ(locker.GetEntryCount(), 2u);
    }
    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Enter();
        entered = true;
        section.Leave();
    });
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(CritSectionLocker, ReleasesAndRetakesAroundAWait)
{
    CCritSection section;
    CQvEvent go(true, true);
    CQvEvent done(true, true);
    std::thread other([&] {
        go.Wait();
        CCritSectionLocker inner(&section);  // only possible while the owner has unlocked
        done.Set();
    });

    CCritSectionLocker locker(&section);
    locker.Unlock();
    EXPECT_EQ(locker.GetEntryCount(), 0u);
    go.Set();
    EXPECT_EQ(done.Wait(), CQvEvent::WaitResult_Signaled);
    locker.Lock();
    EXPECT_EQ(locker.GetEntryCount(), 1u);
    other.join();
}

struct EventFlags {
    bool initiallyReset;
    bool autoReset;
    bool signalledAtStart;
    bool autoResets;
};

class EventConstruction : public ::testing::TestWithParam<EventFlags> {};

TEST_P(EventConstruction, FlagsAreInverted)
{
    const EventFlags f = GetParam();
    CQvEvent event(f.initiallyReset, f.autoReset);
    EXPECT_EQ(event.IsSet(), f.signalledAtStart);
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.IsSet(), !f.autoResets) << "a second look sees the signal only on manual reset";
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

INSTANTIATE_TEST_SUITE_P(Flags, EventConstruction,
                         ::testing::Values(EventFlags{true, true, false, true}, EventFlags{true, false, false, false},
                                           EventFlags{false, false, true, false}, EventFlags{false, true, true, true}));

TEST(Event, TimedWaitOnUnsignalledEventTimesOut)
{
    CQvEvent event(true, false);
    EXPECT_EQ(event.Wait(0), 258u);
    EXPECT_EQ(event.Wait(10), 258u);
}

TEST(Event, AutoResetSignalWakesExactlyOneWaiter)
{
    CQvEvent event(true, true);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            EXPECT_EQ(event.Wait(), CQvEvent::WaitResult_Signaled);
            ++woken;
        });
    }
    event.Set();
    while (woken.load() < 1) {
        std::this_thread::yield();
    }
    event.Set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(event.IsSet()) << "each signal went to one waiter";
}

TEST(Event, ManualResetSignalWakesEveryWaiter)
{
    CQvEvent event(true, false);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] { EXPECT_EQ(event.Wait(), CQvEvent::WaitResult_Signaled); });
    }
    event.Set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_TRUE(event.IsSet());
}

TEST(Event, WaitForAnyAnswersTheIndexOfTheSignalledEvent)
{
    CQvEvent a(true, true), b(true, true), c(true, false);
    CQvEvent* events[] = {&a, &b, &c};

    std::thread setter([&] { c.Set(); });
    EXPECT_EQ(CQvEvent::WaitForAny(3, events, CQvEvent::Infinite), 2u);
    setter.join();

    b.Set();
    EXPECT_EQ(CQvEvent::WaitForAny(3, events, 0), 1u);
    EXPECT_FALSE(b.IsSet()) << "the wait consumed the automatic-reset signal";
    EXPECT_EQ(CQvEvent::WaitForAny(2, events, 0), 258u);
    EXPECT_EQ(CQvEvent::WaitForAny(3, events, 0), 2u) << "manual reset stays signalled";
}

TEST(Event, WaitForAnyRefusesZeroOrMoreThan64Events)
{
    std::vector<std::unique_ptr<CQvEvent>> owned;
    std::vector<CQvEvent*> events;
    for (int i = 0; i < 65; ++i) {
        owned.push_back(std::make_unique<CQvEvent>(false, false));  // all signalled
        events.push_back(owned.back().get());
    }
    EXPECT_EQ(CQvEvent::WaitForAny(0, events.data(), CQvEvent::Infinite), 0xFFFFFFFFu);
    EXPECT_EQ(CQvEvent::WaitForAny(65, events.data(), CQvEvent::Infinite), 0xFFFFFFFFu);
    EXPECT_EQ(CQvEvent::WaitForAny(64, events.data(), 0), 0u);
}

TEST(Event, MultipleWaitGetsEverySignalOfAPingPong)
{
    CQvEvent a(true, true), b(true, true), ack(true, true);
    CQvEvent* events[] = {&a, &b};
    constexpr int kRounds = 300;
    std::thread setter([&] {
        for (int i = 0; i < kRounds; ++i) {
            (i % 3 == 0 ? b : a).Set();
            ack.Wait();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(CQvEvent::WaitForAny(2, events, CQvEvent::Infinite), i % 3 == 0 ? 1u : 0u);
        ack.Set();
    }
    setter.join();
}

TEST(Event, SignalThatMeetsATimingOutWaiterIsNeitherLostNorCountedTwice)
{
    // The waiter's time-out and the Set fall close together: either the waiter takes the
    // signal or the event keeps it, never both and never neither.
    for (int round = 0; round < 300; ++round) {
        CQvEvent event(true, true);
        uint32_t result = 0;
        std::thread waiter([&] { result = event.Wait(1); });
        std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 500));
        event.Set();
        waiter.join();
        const bool kept = event.Wait(0) == CQvEvent::WaitResult_Signaled;
        ASSERT_NE(result == CQvEvent::WaitResult_Signaled, kept) << "round " << round;
    }
}

TEST(Event, WokenWaiterMayDeleteTheEventAtOnce)
{
    for (bool manualReset : {false, true}) {
        for (int round = 0; round < 200; ++round) {
            auto* event = new CQvEvent(true, !manualReset);
            std::atomic<bool> waiting{false};
            std::thread waiter([&] {
                waiting = true;
                EXPECT_EQ(event->Wait(), CQvEvent::WaitResult_Signaled);
                delete event;
            });
            while (!waiting.load()) {
                std::this_thread::yield();
            }
            event->Set();  // the sanitizer catches a Set that touches the event after the wake
            waiter.join();
        }
    }
}

namespace {

// A connected pair of stream sockets, closed at the end.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

}  // namespace

TEST(Event, WaitForAnyOrReadableEndsOnAnEventADescriptorOrTheTimeOut)
{
    SocketPair first;
    SocketPair second;
    ASSERT_GE(second.fds[0], 0);
    const int descriptors[] = {first.fds[0], second.fds[0]};
    CQvEvent a(true, true);
    CQvEvent b(true, false);
    CQvEvent* events[] = {&a, &b};

    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 2, 30), CQvEvent::WaitResult_Timeout);

    // Each ends the wait from another thread.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Set();
    });
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 2, 5000), 1u);
    setter.join();
    b.Reset();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(::write(second.fds[1], "x", 1), 1);
    });
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 2, 5000), 3u) << "the second descriptor";
    writer.join();
    // The byte is left unread; a signalled event wins over it.
    a.Set();
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 2, 5000), 0u);
    EXPECT_FALSE(a.IsSet()) << "the automatic-reset event was consumed";
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 2, 5000), 3u);
    // A peer that hangs up counts as readable.
    ::shutdown(first.fds[1], SHUT_RDWR);
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 1, 5000), 2u);

    const int bad[] = {-1};
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, bad, 1, 0), CQvEvent::WaitResult_Failed);
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(2, events, descriptors, 0, 0), CQvEvent::WaitResult_Failed);
}

std::string Flags(const bool (&flags)[3])
{
    std::string text;
    for (bool b : flags) {
        text += b ? '1' : '0';
    }
    return text;
}

TEST(Event, AWaitTellsEveryReadableDescriptorWhateverEndedIt)
{
    SocketPair first;
    SocketPair second;
    SocketPair third;
    ASSERT_GE(third.fds[0], 0);
    const int descriptors[] = {first.fds[0], second.fds[0], third.fds[0]};
    CQvEvent a(true, false);
    CQvEvent* events[] = {&a};
    bool readable[3] = {true, true, true};

    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(1, events, descriptors, 3, 0, readable), CQvEvent::WaitResult_Timeout);
    EXPECT_EQ(Flags(readable), "000");

    // Each readable one, not only the first.
    ASSERT_EQ(::write(second.fds[1], "x", 1), 1);
    ASSERT_EQ(::write(third.fds[1], "x", 1), 1);
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(1, events, descriptors, 3, 5000, readable), 2u);
    EXPECT_EQ(Flags(readable), "011");

    // An event that ends the wait at once or while it blocks: the descriptors are polled too.
    a.Set();
    EXPECT_EQ(CQvEvent::WaitForAnyOrReadable(1, events, descriptors, 3, 5000, readable), 0u);
    EXPECT_EQ(Flags(readable), "011");
    a.Reset();
    char byte = 0;
    ASSERT_EQ(::read(second.fds[0], &byte, 1), 1);
    ASSERT_EQ(::read(third.fds[0], &byte, 1), 1);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(::write(first.fds[1], "x", 1), 1);
        a.Set();
    });
    const uint32_t wait = CQvEvent::WaitForAnyOrReadable(1, events, descriptors, 3, 5000, readable);
    setter.join();
    EXPECT_TRUE(wait == 0u || wait == 1u) << wait;
    EXPECT_TRUE(readable[0]) << "written before the event was set";

    // The poll alone.
    bool now[3] = {};
    EXPECT_TRUE(QvPlatform::CPlatformEvent::PollReadable(descriptors, 3, now));
    EXPECT_EQ(Flags(now), "100");
    const int bad[] = {-1};
    EXPECT_TRUE(QvPlatform::CPlatformEvent::PollReadable(bad, 1, now)) << "a closed descriptor is ignored";
    EXPECT_FALSE(now[0]);
}

TEST(Event, ManySignalsToAWaiterThatAlsoWatchesADescriptorAreAllSeen)
{
    SocketPair idle;
    const int descriptors[] = {idle.fds[0]};
    CQvEvent ping(true, true);
    CQvEvent pong(true, true);
    constexpr int kRounds = 2000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            CQvEvent* events[] = {&ping};
            ASSERT_EQ(CQvEvent::WaitForAnyOrReadable(1, events, descriptors, 1, 5000), 0u);
            pong.Set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.Set();
        ASSERT_EQ(pong.Wait(5000), CQvEvent::WaitResult_Signaled) << "round " << i;
    }
    other.join();
}

namespace {

int g_HookCalls = 0;

void CountHookCall()
{
    ++g_HookCalls;
}

}  // namespace

TEST(Event, TheThreadsWaitHookRunsBeforeEachWaitThatMayBlock)
{
    CQvEvent event(true, true);
    QvPlatform::CPlatformEvent::SetThreadWaitHook(&CountHookCall);
    g_HookCalls = 0;
    event.Wait(0);
    EXPECT_EQ(g_HookCalls, 0) << "a poll of the event never blocks";
    event.Wait(1);
    CQvEvent* events[] = {&event};
    CQvEvent::WaitForAny(1, events, 1);
    EXPECT_EQ(g_HookCalls, 2);
    int otherThreadCalls = -1;
    std::thread([&] {
        const int before = g_HookCalls;
        CQvEvent(true, true).Wait(1);
        otherThreadCalls = g_HookCalls - before;
    }).join();
    EXPECT_EQ(otherThreadCalls, 0) << "the hook is the thread's own";
    QvPlatform::CPlatformEvent::SetThreadWaitHook(nullptr);
    event.Wait(1);
    EXPECT_EQ(g_HookCalls, 2);
}
