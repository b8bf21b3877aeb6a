// Lock requests that wait: arrival order, wake-ups, abort and disconnect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LockingFixture.h"

namespace QvDeviceManagerTest {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kGranted = SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED;

// A request on its own thread; the test waits for its notice before it goes on.
class WaitingRequest {
public:
    WaitingRequest(IQVScpiInstrumentLocking& locking, CountedSource& who, const char* name, SRequest request,
                   RecordingTraceSink& sink)
        : m_name(name)
    {
        if (request.unlocked == nullptr) {
            request.unlocked = &m_unlocked;
        }
        m_result = std::async(std::launch::async, [&locking, &who, name, request] {
            uint32_t result = 99;
            const std::string detailed = std::string("client ") + name;
            locking.AquireLock(request.instrument, request.timeout, request.abort, request.disconnect, request.unlocked,
                               request.shared, request.key, SQvLockSource{&who, QvLockSourceType_Protocol}, name,
                               detailed.c_str(), &result);
            return result;
        });
        const std::string notice =
            std::string(request.shared ? "shared" : "exclusive") + " lock request by client " + name;
        EXPECT_TRUE(sink.WaitFor(notice)) << notice;
    }
    ~WaitingRequest()
    {
        if (m_result.valid()) {
            m_result.wait_for(10s);
        }
    }
    bool Finished() { return m_result.wait_for(0s) == std::future_status::ready; }
    // The result, waiting at most 10 s; 99 when the request did not end.
    uint32_t Result()
    {
        if (m_result.wait_for(10s) != std::future_status::ready) {
            return 99;
        }
        return m_result.get();
    }
    CQvEvent& Unlocked() { return m_unlocked; }

private:
    std::string m_name;
    CQvEvent m_unlocked{true, false};
    std::future<uint32_t> m_result;
};

class LockingWaitTest : public LockingTest {
protected:
    std::string ExclusiveHolder()
    {
        SQvLockInfo info;
        locking.GetLockInfo(0, SQvLockSource{&c, QvLockSourceType_Any}, &info);
        return info.m_sHolderNames;
    }
};

TEST_F(LockingWaitTest, GrantableWaitersAreServedInArrivalOrder)
{
    ASSERT_EQ(Exclusive(c, "C"), kGranted);
    WaitingRequest first(locking, a, "A", SRequest{false, nullptr, -1}, sink);
    WaitingRequest second(locking, b, "B", SRequest{false, nullptr, -1}, sink);
    EXPECT_EQ(Release(c, false), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    EXPECT_EQ(first.Result(), kGranted);
    EXPECT_EQ(ExclusiveHolder(), "\"A\"");
    EXPECT_FALSE(second.Finished());
    EXPECT_EQ(Release(a, false, QvLockSourceType_Protocol), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    EXPECT_EQ(second.Result(), kGranted);
    EXPECT_EQ(ExclusiveHolder(), "\"B\"");
}

TEST_F(LockingWaitTest, AbortAndDisconnectEndTheWaitAndLeaveTheQueue)
{
    struct Case {
        bool abort;
        uint32_t result;
        const char* notice;
    };
    for (const Case& k :
         {Case{true, SCPI_INSTRUMENT_LOCKING_RESULT_ABORTED, "exclusive lock request: aborted"},
          Case{false, SCPI_INSTRUMENT_LOCKING_RESULT_DISCONNECTED, "exclusive lock request: disconnected"}}) {
        ASSERT_EQ(Exclusive(c, "C"), kGranted);
        CQvEvent abort(true, false);
        CQvEvent disconnect(true, false);
        {
            WaitingRequest waiting(locking, a, "A", SRequest{false, nullptr, -1, 0, nullptr, &abort, &disconnect},
                                   sink);
            (k.abort ? abort : disconnect).Set();
            EXPECT_EQ(waiting.Result(), k.result);
        }
        EXPECT_TRUE(sink.WaitFor(k.notice));
        EXPECT_EQ(Release(c, false), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
        EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE) << "the ended request is no waiter any more";
        EXPECT_EQ(Exclusive(b, "B"), kGranted);
        EXPECT_EQ(Release(b, false), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
        sink.Take();
    }
}

TEST_F(LockingWaitTest, TimeOutEndsAWaitThatIsNeverServed)
{
    ASSERT_EQ(Exclusive(c, "C"), kGranted);
    EXPECT_EQ(Acquire(a, QvLockSourceType_Protocol, "A", SRequest{false, nullptr, 30}),
              SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT);
    EXPECT_EQ(Exclusive(b, "B"), SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT);
    EXPECT_EQ(Release(c, false), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    EXPECT_EQ(Exclusive(b, "B"), kGranted);
}

TEST_F(LockingWaitTest, ResetLockWakesAWaiterWithoutLimit)
{
    ASSERT_EQ(Exclusive(c, "C"), kGranted);
    WaitingRequest waiting(locking, a, "A", SRequest{false, nullptr, -1}, sink);
    locking.ResetLock();
    EXPECT_EQ(waiting.Result(), kGranted);
    EXPECT_EQ(ExclusiveHolder(), "\"A\"");
}

TEST_F(LockingWaitTest, WaiterWokenWithoutGrantWaitsOnForItsRemainingTime)
{
    ASSERT_EQ(Exclusive(c, "C"), kGranted);
    WaitingRequest waiting(locking, a, "A", SRequest{false, nullptr, 60000}, sink);
    waiting.Unlocked().Set();  // a wake-up that another request overtook
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(waiting.Finished()) << "the woken request goes on waiting";
    EXPECT_EQ(Release(c, false), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    EXPECT_EQ(waiting.Result(), kGranted);
}

TEST_F(LockingWaitTest, RequestWithoutOwnEventIsStillWokenWhenGrantable)
{
    ASSERT_EQ(Exclusive(c, "C"), kGranted);
    auto result = std::async(std::launch::async, [this] {
        uint32_t r = 99;
        locking.AquireLock(0, 60000, nullptr, nullptr, nullptr, false, nullptr,
                           SQvLockSource{&a, QvLockSourceType_Protocol}, "A", "client A", &r);
        return r;
    });
    ASSERT_TRUE(sink.WaitFor("exclusive lock request by client A"));
    EXPECT_EQ(Release(c, false), SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), kGranted);
}

TEST_F(LockingWaitTest, ExclusiveAndSharedHoldersNeverOverlapUnderContention)
{
    parts.Configuration().UnregisterTraceSink(&sink);
    std::atomic<int> exclusiveHolders{0};
    std::atomic<int> sharedHolders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    CountedSource sources[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const bool shared = t >= 2;
            CQvEvent unlocked(true, false);
            const SQvLockSource source{&sources[t], QvLockSourceType_Protocol};
            for (int i = 0; i < 200; ++i) {
                uint32_t result = 0;
                locking.AquireLock(0, 10000, nullptr, nullptr, &unlocked, shared, shared ? "grp" : nullptr, source, "T",
                                   "thread", &result);
                if (result != kGranted) {
                    ++failures;
                    continue;
                }
                if (shared) {
                    ++sharedHolders;
                    overlaps += exclusiveHolders.load() != 0 ? 1 : 0;
                    --sharedHolders;
                } else {
                    overlaps += ++exclusiveHolders != 1 || sharedHolders.load() != 0 ? 1 : 0;
                    --exclusiveHolders;
                }
                locking.ReleaseLock(0, shared, source, &result);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(State(), SCPI_INSTRUMENT_LOCKING_STATE_NONE);
}

}  // namespace
}  // namespace QvDeviceManagerTest
