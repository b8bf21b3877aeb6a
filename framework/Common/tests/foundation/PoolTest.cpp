/*
 * The tests drive the process-wide thread pool in two ways: directly, by allocating and releasing
 * its threads, and through AllocateAndStartThread, which runs a run object on a pooled thread. Run
 * objects leave what they saw in fields and events, and the test body reads those once the run has
 * signalled. Pool and report host outlive a single test, so the fixture empties the recorded
 * reports before each test and afterwards waits for idle threads and destroys them. Where the
 * first thread id or an untouched pool matters, the body runs in a child process.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/TestHost.h"
#include "QvErrorObject.h"
#include "QvEvent.h"
#include "QvSystemError.h"
#include "QvThreadFailure.h"
#include "QvThreadPool.h"

using QvOrvane::CComponentShellThreadPool;
using QvOrvane::CQvEvent;
using QvOrvane::CThread;
using QvOrvane::CThreadPool;
using QvOrvane::CThreadPoolElement;
using QvOrvane::CThreadRunObject;

namespace {

// Records the framework and OS names of its thread; runs until released.
class NamedRun : public CThreadRunObject {
public:
    // Without the gate Run ends by itself. A gated object must be released and finished before it
    // goes out of scope, because the pool thread waits on an event inside it.
    explicit NamedRun(bool gated = false) : m_gated(gated) {}
    void Run() override
    {
        // The name has to be read inside the run: once the run is over the thread is called "Free
        // Thread" again.
        name = GetThread()->GetName();
        // Linux thread names take at most 16 bytes with the terminator, so the buffer holds a full
        // name.
        char os[16] = {};
        pthread_getname_np(pthread_self(), os, sizeof os);
        osName = os;
        // Set after both names are stored, so whoever has waited for this event may read them.
        started.Set();
        if (m_gated) {
            release.Wait();
        }
    }
    std::string name;
    std::string osName;
    // The flags mean initially reset and no automatic reset: the event starts unsignalled and,
    // once set, lets every later wait through.
    CQvEvent started{true, false};
    CQvEvent release{true, false};

private:
    bool m_gated;
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { host.Take(); }
    // Waiting comes first, so that threads still at work are back in the free list when it is
    // destroyed. A test that leaves a gated run unreleased fails here at the first expectation.
    void TearDown() override
    {
        EXPECT_TRUE(pool.WaitUntilAllThreadsIdle());
        pool.DestroyAllThreads();
        EXPECT_EQ(pool.GetFreeThreadCount(), 0u);
    }

    // Taking the reports also empties the host, so a second call returns only what was reported in
    // between.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        for (auto& r : host.Take()) {
            messages.push_back(r.message);
        }
        return messages;
    }

    QvTest::TestHost& host = QvTest::TestHost::Installed();
    CThreadPool& pool = CThreadPool::GetInstance();
};

// The pool and the count of fatal reports are the process's: a test that
// needs them as a new process finds them runs in a fresh child process
// (the threadsafe style runs the test again), however often it is repeated.
#define IN_A_FRESH_PROCESS(...)                                                                                   \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                               \
    EXPECT_EXIT(                                                                                                  \
        {                                                                                                         \
            __VA_ARGS__                                                                                           \
            std::fprintf(stderr, "%s\n", ::testing::Test::HasFailure() ? "failed" : "passed in a fresh process"); \
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                                                    \
        },                                                                                                        \
        ::testing::ExitedWithCode(0), "passed in a fresh process")

}  // namespace

// Checks the first allocation of a fresh process.
TEST_F(PoolTest, FirstAllocationIsThreadZeroAndComesBackAfterRelease)
{
    // The threadsafe style starts the program anew for this test, so SetUp runs in the child too,
    // while std::_Exit skips TearDown there. A failing ASSERT returns out of the statement, which
    // the death test also counts as a failure. Only the second release of the same thread and the
    // release of a null pointer are reported, so exactly two reports are expected, in the order of
    // those calls.
    IN_A_FRESH_PROCESS({
        CThreadPoolElement* first = pool.AllocateThread("First");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetPoolId(), 0);
        EXPECT_TRUE(first->IsInUse());
        EXPECT_EQ(first->GetName(), "First");

        EXPECT_TRUE(pool.ReleaseThread(first));
        EXPECT_FALSE(first->IsInUse());
        EXPECT_EQ(first->GetName(), "Free Thread");
        EXPECT_EQ(pool.AllocateThread("Again"), first);

        EXPECT_TRUE(pool.ReleaseThread(first));
        EXPECT_FALSE(pool.ReleaseThread(first));
        EXPECT_FALSE(pool.ReleaseThread(nullptr));
        const auto reports = host.Take();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].message, "Thread to release was not found in Threadpool");
        EXPECT_EQ(reports[0].code, 1);
        EXPECT_EQ(reports[1].message, "ReleaseThread was called with NULL-pointer to thread object");
        EXPECT_EQ(reports[1].condition, "pThread != 0");
    });
}

// Checks the name a thread bears before, during and after a run. The "Free Thread" check directly
// after WaitUntilFinished holds only if the thread gets its free name back before the finished
// event is signalled.
TEST_F(PoolTest, NamesGoFreeThenRunningThenFree)
{
    NamedRun run;
    // The false leaves the run object with the caller, which is needed here because it lives on
    // the stack.
    CThread* thread =
        CComponentShellThreadPool::AllocateAndStartThread("YKT_SM_Input_With_A_Long_Name", &run, nullptr, false, 0);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(run.WaitUntilFinished());
    EXPECT_EQ(run.name, "YKT_SM_Input_With_A_Long_Name");
    // The framework keeps all 29 characters, while the system name holds the first 15 and a
    // terminator.
    EXPECT_EQ(run.osName, "YKT_SM_Input_Wi") << "the OS name is cut to 15 characters";
    EXPECT_EQ(thread->GetName(), "Free Thread");

    // A null name is allowed: the run then sees the default running name instead of "Free Thread".
    NamedRun unnamed;
    ASSERT_NE(CComponentShellThreadPool::AllocateAndStartThread(nullptr, &unnamed, nullptr, false, 0), nullptr);
    EXPECT_TRUE(unnamed.WaitUntilFinished());
    EXPECT_EQ(unnamed.name, "Running Thread Default Name");
}

// The destructor's signal is the proof of deletion. After the start the test must not touch the
// run object, since the pool thread may already have deleted it; the event is therefore a local of
// the test, which outlives the object.
TEST_F(PoolTest, OwnedRunObjectIsDeletedAfterItsRun)
{
    struct Owned : CThreadRunObject {
        explicit Owned(CQvEvent& gone) : m_gone(gone) {}
        ~Owned() override { m_gone.Set(); }
        void Run() override {}
        CQvEvent& m_gone;
    };
    CQvEvent gone(true, false);
    CComponentShellThreadPool::AllocateAndStartThread("Owned", new Owned(gone), nullptr, true, 15);
    EXPECT_EQ(gone.Wait(), CQvEvent::WaitResult_Signaled);
}

// A report carries the name of the thread that made it, and a thread the pool doesn't know gets a
// fixed text. Waiting for the run before the second report fixes the order of the two entries.
TEST_F(PoolTest, ReportsFromAPoolThreadCarryItsName)
{
    struct Reporter : CThreadRunObject {
        void Run() override { QV_REPORT_ERROR("x", "Reporter::Run", nullptr, "from the pool", 1); }
    } run;
    CComponentShellThreadPool::AllocateAndStartThread("YKT_Reporter", &run, nullptr, false, 0);
    EXPECT_TRUE(run.WaitUntilFinished());
    QV_REPORT_ERROR("y", "test", nullptr, "from the test", 1);
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].thread, "YKT_Reporter");
    EXPECT_EQ(reports[1].thread, "unknown thread name");
}

// A refused Start reports while another thread's report looks its caller up
// in the pool: neither may wait for the other's lock.
TEST_F(PoolTest, RefusedStartAndAReportFromAnotherThreadBothFinish)
{
    constexpr int kRounds = 2000;
    // The gate keeps this thread running through both loops, so each Start below meets a busy
    // thread and has to be refused.
    NamedRun busy(true);
    CThread* busyThread = CComponentShellThreadPool::AllocateAndStartThread("Busy", &busy, nullptr, false, 0);
    ASSERT_NE(busyThread, nullptr);
    busy.started.Wait();

    CQvEvent startsDone(true, false);
    CQvEvent reportsDone(true, false);
    std::atomic<int> refused{0};
    // Each round's run object dies at the end of the round, so a refused Start must not hold on to
    // it.
    std::thread starter([&] {
        for (int i = 0; i < kRounds; ++i) {
            NamedRun other;
            if (!busyThread->Start(&other, false, 0)) {
                ++refused;
            }
        }
        startsDone.Set();
    });
    std::thread reporter([&] {
        for (int i = 0; i < kRounds; ++i) {
            QV_REPORT_ERROR("x", "reporter", nullptr, "from another thread", 1);
        }
        reportsDone.Set();
    });
    // The waits are bounded, at 20 seconds each, so that a deadlock ends in a message instead of a
    // test run that hangs.
    const bool finished = startsDone.Wait(20000) == CQvEvent::WaitResult_Signaled &&
                          reportsDone.Wait(20000) == CQvEvent::WaitResult_Signaled;
    if (!finished) {
        // The two threads hold each other's lock: nothing can be cleaned up.
        std::fprintf(stderr, "Start and ReportError deadlocked\n");
        // Joining would block for ever, and leaving the scope with unjoined std::thread objects
        // would end in std::terminate anyway.
        std::abort();
    }
    starter.join();
    reporter.join();
    EXPECT_EQ(refused.load(), kRounds);
    busy.release.Set();
    EXPECT_TRUE(busy.WaitUntilFinished());

    // Each refused Start and each round of the reporter leaves one report: 2 x 2000 = 4000, of
    // which 2000 are refusals. The two threads interleave freely, so the refusals are counted by
    // message and not looked up by index.
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 2u * kRounds);
    int running = 0;
    for (const auto& r : reports) {
        running += r.message == "thread object already running" ? 1 : 0;
    }
    EXPECT_EQ(running, kRounds);
}

TEST_F(PoolTest, RunThatNeverReturnsKeepsThePoolBusyAndItsThreadIsNotReused)
{
    NamedRun stuck(true);  // its Abort does nothing
    CThread* stuckThread = CComponentShellThreadPool::AllocateAndStartThread("Stuck", &stuck, nullptr, false, 0);
    stuck.started.Wait();
    // The id is copied now, so the later comparison needs no access to this thread object.
    const int32_t stuckId = stuckThread->GetPoolId();

    // The wait asks running objects to abort, but this one ignores it, so the wait gives up and
    // answers false.
    EXPECT_FALSE(pool.WaitUntilAllThreadsIdle());
    EXPECT_FALSE(pool.CheckAllThreadsIdle());
    // The two failed calls together leave a single report.
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Thread Stuck is still running");
    EXPECT_EQ(reports[0].function, "QvOrvane::CThreadPoolPrivate::CheckAllThreadsIdle");
    EXPECT_EQ(reports[0].code, -1);

    // A failed wait isn't final: once the run has ended, the same call succeeds.
    stuck.release.Set();
    EXPECT_TRUE(stuck.WaitUntilFinished());
    EXPECT_TRUE(pool.WaitUntilAllThreadsIdle());

    // The aborted thread went back to the pool; the next job must really run.
    NamedRun next;
    // An aborted thread refuses every further Start, so handing it out again would lose the job.
    // That is why the id must differ and the new run must be seen to start.
    CThread* nextThread = CComponentShellThreadPool::AllocateAndStartThread("Next", &next, nullptr, false, 0);
    EXPECT_NE(nextThread->GetPoolId(), stuckId);
    EXPECT_EQ(next.started.Wait(), CQvEvent::WaitResult_Signaled);
    EXPECT_TRUE(next.WaitUntilFinished());
    EXPECT_TRUE(Messages().empty());
}

// The pool's wait calls Abort from the test's thread while Run blocks on its stop event. If Abort
// didn't arrive, Run would never end and the wait would answer false.
TEST_F(PoolTest, AbortReachesTheRunningRunObject)
{
    struct Abortable : CThreadRunObject {
        void Run() override
        {
            started.Set();
            stop.Wait();
        }
        void Abort() override { stop.Set(); }
        CQvEvent started{true, false};
        // Manual reset keeps the signal, so an Abort that comes between started.Set and stop.Wait
        // isn't lost.
        CQvEvent stop{true, false};
    } run;
    CComponentShellThreadPool::AllocateAndStartThread("Abortable", &run, nullptr, false, 0);
    run.started.Wait();
    EXPECT_TRUE(pool.WaitUntilAllThreadsIdle());
    EXPECT_TRUE(run.WaitUntilFinished());
    EXPECT_TRUE(pool.CheckAllThreadsIdle());
}

namespace {

// The failure handler gets only a name and no context pointer, so it records into globals. It runs
// while the test's own thread may read them, hence the lock.
std::mutex g_failedLock;
std::vector<std::string> g_failedThreads;

void RecordThreadFailure(const char* pName)
{
    std::lock_guard<std::mutex> guard(g_failedLock);
    // The name is copied into a string, so the record doesn't depend on the pointer after the
    // call.
    g_failedThreads.emplace_back(pName);
}

}  // namespace

TEST_F(PoolTest, RunThatThrowsIsAFatalReportNamingThreadAndException)
{
    // A run that throws must still signal its finished event, and the report and the handler call
    // must come before that signal, since the test reads both right after the wait. State 2 in the
    // message is "run", so the text is composed while the thread still counts as running. The
    // handler is taken out again before the final count, which stays at one because the second run
    // ended normally.
    IN_A_FRESH_PROCESS({
        struct Thrower : CThreadRunObject {
            void Run() override { throw std::runtime_error("disk on fire"); }
        } run;
        QvOrvane::SetThreadFailureHandler(RecordThreadFailure);
        const int fatalBefore = host.FatalNotices();
        CComponentShellThreadPool::AllocateAndStartThread("YKT_Thrower", &run, nullptr, false, 0);
        EXPECT_TRUE(run.WaitUntilFinished());

        const auto reports = host.Take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].nonFatal);
        EXPECT_EQ(reports[0].condition, "Fatal Error!");
        EXPECT_EQ(reports[0].code, -1);
        EXPECT_EQ(reports[0].message,
                  "Exception not caught while running thread. \n Thread name: YKT_Thrower\n"
                  " Thread ID: " +
                      std::to_string(run.GetThread()->GetPoolId()) +
                      "\n Thread state: 2\n Exception message: disk on fire");
        EXPECT_EQ(reports[0].thread, "YKT_Thrower");
        EXPECT_EQ(host.FatalNotices(), fatalBefore + 1);
        {
            // The program is told, so that it ends rather than lives on without the thread.
            std::lock_guard<std::mutex> guard(g_failedLock);
            EXPECT_EQ(g_failedThreads, std::vector<std::string>{"YKT_Thrower"});
        }

        // The thread went back to the pool and serves again, and a run that ends well tells nobody.
        NamedRun next;
        CComponentShellThreadPool::AllocateAndStartThread("AfterThrow", &next, nullptr, false, 0);
        EXPECT_TRUE(next.WaitUntilFinished());
        EXPECT_EQ(next.name, "AfterThrow");
        QvOrvane::SetThreadFailureHandler(nullptr);
        std::lock_guard<std::mutex> guard(g_failedLock);
        EXPECT_EQ(g_failedThreads.size(), 1u);
    });
}

TEST_F(PoolTest, FreeListKeepsItsLimitAndDropsTheLongestIdle)
{
    // Starting from an empty free list makes the counts below exact.
    pool.DestroyAllThreads();
    pool.SetMaxFreeThreads(3);
    // All four threads are in use at the same time, so they are four different ones. Threads in
    // use don't count towards the limit of free threads.
    std::vector<CThreadPoolElement*> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(pool.AllocateThread("Limit"));
    }
    // Copied before the releases, because threads[0] is deleted further down and its object must
    // not be read after that.
    const int32_t oldestId = threads[0]->GetPoolId();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pool.ReleaseThread(threads[i]));
    }
    EXPECT_EQ(pool.GetFreeThreadCount(), 3u) << "at the limit nothing is deleted";
    // Three free threads plus this one make four, one above the limit, so the thread released
    // first goes and the count stays at three.
    EXPECT_TRUE(pool.ReleaseThread(threads[3]));
    EXPECT_EQ(pool.GetFreeThreadCount(), 3u);

    std::set<int32_t> ids;
    std::vector<CThreadPoolElement*> again;
    // Three allocations take as many threads as the free list holds, so the deleted one would show
    // up among the ids if it were still there.
    for (int i = 0; i < 3; ++i) {
        again.push_back(pool.AllocateThread("Again"));
        ids.insert(again.back()->GetPoolId());
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(oldestId), 0u) << "the thread idle longest was deleted";
    // The limit belongs to the process-wide pool, so the 3 must not stay in force for later tests.
    pool.SetMaxFreeThreads(100);
    for (CThreadPoolElement* t : again) {
        EXPECT_TRUE(pool.ReleaseThread(t));  // idle and never started
    }
}

TEST_F(PoolTest, DestroyThreadsBeyondTheFixedCountReportsAndDeletesWhatItCan)
{
    // Five threads are to go but only two exist: both are deleted and one report tells of the
    // excess. Searching backwards from position 0 finds the text only at the very start, so the
    // check is for a prefix and leaves open the number that follows "iFixCount:".
    IN_A_FRESH_PROCESS({
        pool.DestroyAllThreads();
        ASSERT_TRUE(pool.CreateThreads(2));
        EXPECT_EQ(pool.GetFreeThreadCount(), 2u);
        pool.DestroyThreads(5);
        EXPECT_EQ(pool.GetFreeThreadCount(), 0u);
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("DestroyFixThreads: number of threads to destroy is out of range "
                                    "Pool:general ToDestroy:5 iFixCount:",
                                    0),
                  0u);
    });
}

// Value 3 lies past the named states and answers in capitals, which keeps it apart from state 0.
TEST(PoolStateText, Table)
{
    EXPECT_STREQ(CThreadPool::GetStateText(0), "undef");
    EXPECT_STREQ(CThreadPool::GetStateText(1), "idle");
    EXPECT_STREQ(CThreadPool::GetStateText(2), "run");
    EXPECT_STREQ(CThreadPool::GetStateText(3), "UNDEF");
}
