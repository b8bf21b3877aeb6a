/*
 * Real threads check the critical section, its counting locker and the event. The locker tests
 * rest on the entry count: the destructor leaves as often as the locker still holds the section.
 * The event tests rest on whether a wait takes the signal away (automatic reset) or leaves it
 * (manual reset), and the later ones bring Set, time-out, Reset and deletion close together in
 * many rounds. Results written by a helper thread are read after its join or through atomics.
 */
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
    // Two entries minus one leave still one, so the other thread has to go on waiting.
    section.Leave();
    // The pause gives the other thread time to get in wrongly. A slow thread can't make the check
    // fail, only make it prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load()) << "one entry is still held";
    section.Leave();
    other.join();
    EXPECT_TRUE(entered.load());
}

// With no section to enter, Lock leaves the count at 0, so Unlock and the destructor have nothing
// to leave.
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
        // With false the locker is tied to the section but doesn't enter it yet, so the count
        // starts at 0.
        CCritSectionLocker locker(&section, false);
        EXPECT_EQ(locker.GetEntryCount(), 0u);
        locker.Unlock();  // nothing held: no leave
        EXPECT_EQ(locker.GetEntryCount(), 0u);
        locker.Lock();
        locker.Lock();
        EXPECT_EQ(locker.GetEntryCount(), 2u);
    }
    std::atomic<bool> entered{false};
    // The locker went out of scope with a count of two. Had it left only once, this thread would
    // block in Enter and the join would never return.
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

    // Given only a section, the locker enters it at once, so a single Unlock brings the count to
    // 0.
    CCritSectionLocker locker(&section);
    locker.Unlock();
    EXPECT_EQ(locker.GetEntryCount(), 0u);
    go.Set();
    EXPECT_EQ(done.Wait(), CQvEvent::WaitResult_Signaled);
    // The other thread signals while it still holds the section, so this Lock may block until that
    // thread's locker is destroyed.
    locker.Lock();
    EXPECT_EQ(locker.GetEntryCount(), 1u);
    other.join();
}

// The first two fields are the constructor's arguments, the last two the behaviour expected from
// them.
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
    // Looking is also taking: on an automatic-reset event IsSet consumes the signal. The Set that
    // follows therefore starts from an unsignalled event in the case {false, true}.
    EXPECT_EQ(event.IsSet(), f.signalledAtStart);
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.IsSet(), !f.autoResets) << "a second look sees the signal only on manual reset";
    event.Reset();
    EXPECT_FALSE(event.IsSet());
}

// All four combinations: the event starts signalled exactly when the first flag is false, and
// resets by itself exactly when the second is true.
INSTANTIATE_TEST_SUITE_P(Flags, EventConstruction,
                         ::testing::Values(EventFlags{true, true, false, true}, EventFlags{true, false, false, false},
                                           EventFlags{false, false, true, false}, EventFlags{false, true, true, true}));

// A time of 0 only looks and returns, 10 really waits; both answer 258 when no signal comes.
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
    // The second Set must wait until the first signal has been taken. Setting an event that is
    // still signalled adds nothing, and one waiter would then sleep for ever.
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

// The Set needs no care about timing: a waiter that arrives late still finds the event signalled.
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
    // Now b and c are both signalled, and the lower index wins.
    EXPECT_EQ(CQvEvent::WaitForAny(3, events, 0), 1u);
    EXPECT_FALSE(b.IsSet()) << "the wait consumed the automatic-reset signal";
    // With a count of 2 the signalled c is left out, and b's signal is already used up, so the
    // wait times out.
    EXPECT_EQ(CQvEvent::WaitForAny(2, events, 0), 258u);
    EXPECT_EQ(CQvEvent::WaitForAny(3, events, 0), 2u) << "manual reset stays signalled";
}

TEST(Event, WaitForAnyRefusesZeroOrMoreThan64Events)
{
    std::vector<std::unique_ptr<CQvEvent>> owned;
    std::vector<CQvEvent*> events;
    for (int i = 0; i < 65; ++i) {
        // With every event signalled, a wait that accepted the count would answer 0, so the
        // refusal can't be mistaken for a time-out.
        owned.push_back(std::make_unique<CQvEvent>(false, false));  // all signalled
        events.push_back(owned.back().get());
    }
    EXPECT_EQ(CQvEvent::WaitForAny(0, events.data(), CQvEvent::Infinite), 0xFFFFFFFFu);
    EXPECT_EQ(CQvEvent::WaitForAny(65, events.data(), CQvEvent::Infinite), 0xFFFFFFFFu);
    // 64 is the largest count accepted, and the first signalled event answers with index 0.
    EXPECT_EQ(CQvEvent::WaitForAny(64, events.data(), 0), 0u);
}

TEST(Event, MultipleWaitGetsEverySignalOfAPingPong)
{
    CQvEvent a(true, true), b(true, true), ack(true, true);
    CQvEvent* events[] = {&a, &b};
    constexpr int kRounds = 300;
    // The setter waits for an acknowledgement after each Set, so there is at most one signal under
    // way and none can merge with another. Rounds 0, 3, 6 and so on signal b and must answer 1,
    // the others signal a and answer 0.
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
        // Sleeps of 0, 500 and 1000 microseconds place the Set before and around the end of the
        // waiter's 1 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 500));
        event.Set();
        waiter.join();
        // A wait of 0 picks up a signal the waiter left behind. Exactly one of the two may have
        // it, so the two truth values must differ.
        const bool kept = event.Wait(0) == CQvEvent::WaitResult_Signaled;
        ASSERT_NE(result == CQvEvent::WaitResult_Signaled, kept) << "round " << round;
    }
}

TEST(Event, SetsThatMeetTheTakingOfTheSignalAreNeverLost)
{
    // Two threads post work and set an automatic-reset event, often while it is still
    // signalled (such a Set takes no lock); the waiter takes the signal, then the work. A
    // Set that meets the taking either came before it (its work is taken with it) or
    // signals again: the waiter sees every item and never waits in vain.
    for (bool manualReset : {false, true}) {
        CQvEvent event(true, !manualReset);
        std::atomic<int> posted{0};
        constexpr int kPerThread = 20000;
        std::vector<std::thread> posters;
        for (int t = 0; t < 2; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i) {
                    // Work is counted before the signal. The other way round, the waiter could
                    // take the last signal, find nothing, and wait in vain for the item.
                    posted.fetch_add(1);
                    event.Set();
                }
            });
        }
        int seen = 0;
        while (seen < 2 * kPerThread) {
            ASSERT_EQ(event.Wait(10000), CQvEvent::WaitResult_Signaled) << "seen " << seen;
            if (manualReset) {
                // Reset has to come before the work is taken. Done afterwards, it could wipe out a
                // Set whose item the exchange hadn't seen.
                event.Reset();
            }
            // A wake may find 0 items when an earlier exchange already took them; the loop then
            // simply waits again.
            seen += posted.exchange(0);
        }
        for (auto& t : posters) {
            t.join();
        }
        EXPECT_EQ(seen + posted.load(), 2 * kPerThread);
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
                // The waiter owns the deletion, which may happen before Set has returned in the
                // other thread.
                delete event;
            });
            // The flag only tells that the waiter is about to wait, so Set may come before or
            // after it really sleeps.
            while (!waiting.load()) {
                std::this_thread::yield();
            }
            event->Set();  // the sanitizer catches a Set that touches the event after the wake
            waiter.join();
        }
    }
}
