// The turn the input thread runs: the session it is begun with is what the
// parts read (its channel, its client, its input), and a session holds an
// input array only while its turn runs or it has bytes unread, a response
// array only while it has response bytes; the waits a unit asks for park only
// in the input thread's turn, under the rules it was begun with.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FakeChannel.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTurn.h"

namespace QvManagerTest {

using namespace QvOrvane;

// Follows one input array through two sessions. Begin gives the first session an array, End takes
// it back because m_iFill is 0, the next Begin hands the same array to the second session, and End
// leaves it there because m_iFill is then 3.
TEST(ScpiTurn, TheSessionBegunIsTheTurnsChannelClientAndInputUntilItEnds)
{
    QvTest::FakeChannel a("a");
    QvTest::FakeChannel b("b");
    CScpiTurn turn;
    EXPECT_EQ(turn.Channel(), nullptr);
    EXPECT_EQ(turn.Session(), nullptr);
    EXPECT_EQ(turn.Input().m_iFill, 0u) << "between turns there is no input";

    auto first = std::make_shared<CScpiSession>(&a);
    turn.Begin(first);
    EXPECT_EQ(turn.Session(), first.get());
    EXPECT_EQ(turn.Channel(), &a);
    EXPECT_EQ(turn.Client(), &a);
    EXPECT_EQ(turn.ChannelRef().Get(), &a);
    EXPECT_TRUE(turn.IsChannel(&a));
    EXPECT_FALSE(turn.IsChannel(&b));
    EXPECT_EQ(&turn.Input(), &first->m_Input);
    ASSERT_NE(first->m_Input.m_pData, nullptr) << "the turn's input has its array";
    // The address is noted before End empties m_pData, so that the second session's array can be
    // compared with it. It is compared, not read through.
    const char* const array = first->m_Input.m_pData.get();

    EXPECT_EQ(turn.End(), first) << "handed back, to be let go with no lock held";
    EXPECT_EQ(turn.Channel(), nullptr);
    EXPECT_FALSE(turn.IsChannel(&a));
    EXPECT_EQ(first->m_Input.m_pData, nullptr) << "nothing unread: the array goes back";

    auto second = std::make_shared<CScpiSession>(&b);
    turn.Begin(second);
    EXPECT_EQ(second->m_Input.m_pData.get(), array) << "the array given back is taken again";
    // The fill is set by hand, with nothing read from the channel: the count alone makes End leave
    // the array in the session.
    second->m_Input.m_iFill = 3;
    turn.End();
    EXPECT_EQ(second->m_Input.m_pData.get(), array) << "bytes unread keep their array";
    // After End these pointers are the sessions' last owners. Counts of 0 therefore show that
    // neither the ended turn nor an earlier ChannelRef still holds a reference.
    first.reset();
    second.reset();
    EXPECT_EQ(a.References(), 0);
    EXPECT_EQ(b.References(), 0);
}

// A channel that goes with its last reference (marked gone, kept for the
// test to free), and counts a reference taken after it went.
class GoingChannel : public QvTest::FakeChannel {
public:
    GoingChannel() : FakeChannel("going") {}
    uint32_t AddRef() override
    {
        if (m_bGone.load()) {
            ++m_iTakenAfterGone;
        }
        return ++m_iRefs;
    }
    uint32_t Release() override
    {
        // The result of the decrement is kept and tested, not a second read of the counter: when
        // two threads release from 2, one sees 1 and the other 0, so just one marks the channel
        // gone.
        const uint32_t left = --m_iRefs;
        if (left == 0) {
            m_bGone = true;
        }
        return left;
    }
    std::atomic<uint32_t> m_iRefs{0};
    std::atomic<bool> m_bGone{false};
    std::atomic<int> m_iTakenAfterGone{0};
};

TEST(ScpiTurn, AnotherThreadTakesTheTurnsChannelOnlyWhileItsSessionHoldsIt)
{
    // Each turn's session holds the only reference of its channel, which goes
    // as the ended session is let go; another thread takes the turn's channel
    // all the while, and never one that has gone.
    constexpr int kTurns = 3000;
    // The vector owns the objects apart from their reference counts, so a channel at count 0 stays
    // in memory and a late AddRef can be counted instead of touching freed memory.
    std::vector<std::unique_ptr<GoingChannel>> channels;
    for (int i = 0; i < kTurns; ++i) {
        channels.push_back(std::make_unique<GoingChannel>());
    }
    CScpiTurn turn;
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The reader holds its own reference for one pass of the loop. The last release can
            // thus fall in either thread: 1 from the session, 2 with the reader, 1 once the
            // session is let go, 0 here.
            const CInterfacePtr<IQVScpiChannel> channel = turn.ChannelRef();
            if (channel.Get() != nullptr) {
                ++seen;
            }
        }
    });
    for (int i = 0; i < kTurns; ++i) {
        turn.Begin(std::make_shared<CScpiSession>(channels[i].get()));
        // Even turns yield while the session is open, to give the reader a chance to take the
        // channel; odd turns end at once, which puts End close behind Begin.
        if (i % 2 == 0) {
            std::this_thread::yield();
        }
        // End hands back the session's only owner, and the reset destroys the session and releases
        // its channel reference after End has returned.
        turn.End().reset();
    }
    // The flag must be set before the join, or the reader's loop would not end. The channels are
    // checked after the join because the reader may hold the last reference until then.
    done = true;
    reader.join();
    for (const auto& channel : channels) {
        EXPECT_TRUE(channel->m_bGone.load());
        EXPECT_EQ(channel->m_iRefs.load(), 0u);
        EXPECT_EQ(channel->m_iTakenAfterGone.load(), 0) << "a reference taken after the channel went";
    }
    // Without this the test could pass with a reader that met no open turn and so proved nothing
    // about late references.
    EXPECT_GT(seen.load(), 0) << "the reader took channels while turns ran";
}

// Two sessions take turns on one CScpiTurn. The first ends with a response byte and keeps its
// array, the second has to get another one, and the first finds its byte again when it is begun a
// second time.
TEST(ScpiTurn, AParkedSessionKeepsItsResponseArrayWhileOthersTakeTheSpare)
{
    QvTest::FakeChannel a("a");
    QvTest::FakeChannel b("b");
    CScpiTurn turn;
    auto parked = std::make_shared<CScpiSession>(&a);
    turn.Begin(parked);
    ASSERT_NE(parked->m_Response.m_pData, nullptr);
    EXPECT_EQ(&turn.Response(), &parked->m_Response) << "the output writes the session's response";
    parked->m_Response.m_pData[0] = 'x';
    // The write position, not the byte stored above, marks the response as non-empty; at 0 End
    // would take the array back.
    parked->m_Response.m_iWritePos = 1;
    const char* const kept = parked->m_Response.m_pData.get();
    turn.End();
    auto other = std::make_shared<CScpiSession>(&b);
    turn.Begin(other);
    ASSERT_NE(other->m_Response.m_pData, nullptr);
    EXPECT_NE(other->m_Response.m_pData.get(), kept) << "a response with bytes keeps its array";
    turn.End();
    EXPECT_EQ(other->m_Response.m_pData, nullptr) << "no bytes: the array goes back";
    // Begin must leave an array that is already there in place: a fresh one would lose the 'x'
    // still to be sent.
    turn.Begin(parked);
    EXPECT_EQ(parked->m_Response.m_pData.get(), kept);
    EXPECT_EQ(parked->m_Response.m_pData[0], 'x');
    turn.End();
}

TEST(ScpiTurn, AUnitParksOnlyInTheInputThreadsTurnUnderItsRules)
{
    QvTest::FakeChannel a("a");
    // The rules under which both kinds of wait may park. The rows that refuse ParkWait each differ
    // from these in one flag.
    const STurnRules parking{true, false, true, false};
    struct SRow {
        const char* name;
        STurnRules rules;
        uint32_t lockTimeoutMs;
        // The lock mode and ParkWait are decided apart: a lock time-out of 0 refuses the lock wait
        // yet ParkWait still parks, while a turn begun by hand gives Park as its lock mode and
        // ParkWait refuses.
        ELockWaitMode mode;
        bool parksWait;
    } rows[] = {
        {"one manager per connection", {true, true, true, false}, 100, ELockWaitMode::Wait, false},
        {"no SCPI message starts", {true, false, false, false}, 100, ELockWaitMode::Refuse, false},
        {"no lock time-out", parking, 0, ELockWaitMode::Refuse, true},
        {"single mode", parking, 100, ELockWaitMode::Park, true},
        {"begun by hand", {false, false, true, false}, 100, ELockWaitMode::Park, false},
    };
    CQvEvent event(true, false);
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        CScpiTurn turn;
        turn.Begin(std::make_shared<CScpiSession>(&a), row.rules);
        EXPECT_EQ(turn.LockWaitMode(row.lockTimeoutMs), row.mode);
        // Starts as true, the opposite of what is expected, so a call that did not run would fail
        // the test.
        bool otherThreadParks = true;
        // Joined at once, so the two threads do not call ParkWait together. The foreign call comes
        // first, so in the refusing rows the flag checked below also shows that it left no mark.
        std::thread([&] { otherThreadParks = turn.ParkWait(&event, 50); }).join();
        EXPECT_FALSE(otherThreadParks) << "only the thread that runs the turn parks a unit";
        EXPECT_EQ(turn.ParkWait(&event, 50), row.parksWait);
        EXPECT_EQ(turn.Message().m_bWaitParking, row.parksWait);
        turn.End();
        EXPECT_FALSE(turn.Message().m_bWaitParking) << "the unit's park ends with the turn";
    }
}

TEST(ScpiTurn, ALockRequestWaitsForAnotherClientsMessagePartWayThrough)
{
    QvTest::FakeChannel a("a");
    CScpiTurn turn;
    turn.Begin(std::make_shared<CScpiSession>(&a), STurnRules{true, false, true, false});
    EXPECT_EQ(turn.DeferLockRequest(100), ELockDeferral::Proceed) << "no other message is part-way";
    turn.End();
    // The fourth flag is now true, the one difference from the turn above, and it turns Proceed
    // into a deferral.
    turn.Begin(std::make_shared<CScpiSession>(&a), STurnRules{true, false, true, true});
    // A time-out of 0 leaves nothing to wait for, so the request expires without parking; the same
    // turn can still park the next request.
    EXPECT_EQ(turn.DeferLockRequest(0), ELockDeferral::Expired);
    EXPECT_EQ(turn.DeferLockRequest(100), ELockDeferral::Parked);
    EXPECT_TRUE(turn.Message().m_bDeferParking);
    EXPECT_EQ(turn.Message().m_iDeferTimeout, 100u);
    ELockDeferral elsewhere = ELockDeferral::Parked;
    std::thread([&] { elsewhere = turn.DeferLockRequest(100); }).join();
    EXPECT_EQ(elsewhere, ELockDeferral::Proceed) << "another thread has no turn to defer";
    // Set by hand in place of a real resume. The flag outweighs the time-out: the same 100 that
    // gave Parked above now gives Expired.
    turn.Message().m_bDeferralExpired = true;
    EXPECT_EQ(turn.DeferLockRequest(100), ELockDeferral::Expired) << "a resumed deferral whose time-out passed";
    turn.End();
}

}  // namespace QvManagerTest
