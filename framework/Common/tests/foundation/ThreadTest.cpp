/*
 * Threads are built directly here, without the pool, and given run objects to check names, states,
 * refusals, abort and destruction. A test usually starts a gated run, waits for its started event,
 * looks at the thread, then releases the run and waits for its finish. Run objects on the stack
 * are started with false, those started with true are deleted by the thread, and an atomic flag
 * outside the object tells when that has happened. The last test compares the thread id with the
 * kernel's, also across a fork.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "../support/TestHost.h"
#include "QvEvent.h"
#include "QvThread.h"

using QvOrvane::CQvEvent;
using QvOrvane::CThread;
using QvOrvane::CThreadRunObject;

namespace {

constexpr int32_t kOutsidePool = -1;

// Runs until released; records the thread's name seen while running.
class GatedRun : public CThreadRunObject {
public:
    // The flag is optional and is written by the destructor, possibly on the running thread, so it
    // must outlive the run object.
    explicit GatedRun(std::atomic<bool>* pDeleted = nullptr) : m_pDeleted(pDeleted) {}
    ~GatedRun() override
    {
        if (m_pDeleted != nullptr) {
            *m_pDeleted = true;
        }
    }
    void Run() override
    {
        // Stored before started is signalled, because the name changes back as soon as the run is
        // over.
        nameWhileRunning = GetThread()->GetName();
        started.Set();
        release.Wait();
    }

    CQvEvent started{true, false};
    CQvEvent release{true, false};
    std::string nameWhileRunning;

private:
    std::atomic<bool>* m_pDeleted;
};

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override { host.Take(); }
    QvTest::TestHost& host = QvTest::TestHost::Installed();

    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        for (auto& r : host.Take()) {
            messages.push_back(r.message);
        }
        return messages;
    }
};

}  // namespace

TEST_F(ThreadTest, NewThreadIsIdleFreeAndEndsOnDestruction)
{
    auto* thread = new CThread(kOutsidePool);
    EXPECT_EQ(thread->GetState(), CThread::eThreadState_Idle);
    EXPECT_EQ(thread->GetName(), "Free Thread");
    // Checked straight after construction, so the constructor may return only when the new
    // thread's id is known.
    EXPECT_NE(thread->GetThreadId(), 0u);
    EXPECT_NE(thread->GetThreadId(), CThread::GetCurrentThreadId());
    delete thread;
    EXPECT_TRUE(Messages().empty()) << "no time-out report";
}

TEST_F(ThreadTest, RunsUnderDefaultNameAndIsFreeAfterwards)
{
    CThread thread(kOutsidePool);
    GatedRun run;
    ASSERT_TRUE(thread.Start(&run, false, 5));
    // Without this wait the thread might not have picked up the run yet when its state is read.
    run.started.Wait();
    EXPECT_EQ(thread.GetState(), CThread::eThreadState_Running);
    EXPECT_EQ(thread.GetPriority(), 5);
    run.release.Set();
    EXPECT_TRUE(run.WaitUntilFinished());
    EXPECT_EQ(run.nameWhileRunning, "Running Thread Default Name");
    // Name, state and priority must all be back at their idle values before the finished event is
    // signalled; the priority goes from 5 to 0.
    EXPECT_EQ(thread.GetName(), "Free Thread");
    EXPECT_EQ(thread.GetState(), CThread::eThreadState_Idle);
    EXPECT_EQ(thread.GetPriority(), 0);
}

TEST_F(ThreadTest, CallerNameIsKeptWhileRunning)
{
    CThread thread(kOutsidePool);
    thread.SetName("YKT_Named");
    GatedRun run;
    // Released in advance: the event keeps its signal, so Run passes its gate without blocking.
    run.release.Set();
    ASSERT_TRUE(thread.Start(&run, false, 0));
    EXPECT_TRUE(run.WaitUntilFinished());
    EXPECT_EQ(run.nameWhileRunning, "YKT_Named");
}

TEST_F(ThreadTest, MisuseIsRefusedWithReports)
{
    CThread thread(kOutsidePool);
    EXPECT_FALSE(thread.StartRunObject());
    EXPECT_EQ(Messages(), std::vector<std::string>{"no run object set by SetRunObject()"});

    GatedRun run;
    ASSERT_TRUE(thread.Start(&run, false, 0));
    run.started.Wait();
    // This object never runs, so its gate needs no release.
    GatedRun second;
    EXPECT_FALSE(thread.Start(&second, false, 0));
    EXPECT_FALSE(thread.SetRunObject(&second));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"thread object already running", "thread object already running"}));
    run.release.Set();
    EXPECT_TRUE(run.WaitUntilFinished());

    // The abort outlasts the finished run: from here on the thread takes no new work.
    thread.AbortThread();
    EXPECT_FALSE(thread.Start(&second, false, 0));
    thread.SetRunObject(nullptr);
    EXPECT_FALSE(thread.StartRunObject());
    const auto reports = host.Take();
    // Three calls, three reports in the same order. Start and SetRunObject are refused because of
    // the abort, even with a null pointer, while StartRunObject complains about the missing run
    // object.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "manipulation of aborted thread not allowed");
    EXPECT_EQ(reports[0].condition, "!m_bAbortThread");
    EXPECT_EQ(reports[0].code, 1);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[1].message, "manipulation of aborted thread not allowed");
    EXPECT_EQ(reports[2].message, "no run object set by SetRunObject()");
}

TEST_F(ThreadTest, WaitUntilFinishedWithoutEventAnswersAtOnce)
{
    struct NoEventRun : CThreadRunObject {
        // Without a finished event there is nothing to wait on, so WaitUntilFinished answers true
        // at once, even for a run that was never started.
        NoEventRun() { m_bWantsFinishedEvent = false; }
        void Run() override {}
    } run;
    EXPECT_EQ(run.GetFinishedEvent(), nullptr);
    EXPECT_TRUE(run.WaitUntilFinished());
    EXPECT_TRUE(run.WaitUntilFinished());

    // The same holds for a run with an event that was never started: neither the first nor the
    // second wait may block.
    GatedRun withEvent;
    ASSERT_NE(withEvent.GetFinishedEvent(), nullptr);
    EXPECT_TRUE(withEvent.WaitUntilFinished()) << "a new event starts signalled";
    EXPECT_TRUE(withEvent.WaitUntilFinished()) << "the event was taken out";
}

TEST_F(ThreadTest, OwnedRunObjectTellsItsWaiterBeforeItIsDeleted)
{
    // The run ends only once a waiter has taken its finished event; the waiter
    // must then be woken although the thread deletes the run object.
    class OwnedRun : public CThreadRunObject {
    public:
        explicit OwnedRun(std::atomic<bool>& deleted) : m_deleted(deleted) {}
        ~OwnedRun() override { m_deleted = true; }
        void Run() override
        {
            while (GetFinishedEvent() == original) {  // a new one appears once the waiter took it
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        CQvEvent* original = nullptr;

    private:
        std::atomic<bool>& m_deleted;
    };

    std::atomic<bool> deleted{false};
    CThread thread(kOutsidePool);
    auto* run = new OwnedRun(deleted);
    // Read before the start, since Run compares against it from its first step.
    run->original = run->GetFinishedEvent();
    ASSERT_TRUE(thread.Start(run, true, 0));
    // Using the pointer after the start works only because Run can't end, and so the object can't
    // be deleted, until this call has taken the event.
    EXPECT_TRUE(run->WaitUntilFinished());
    while (!deleted.load()) {  // the thread deletes it right after telling the waiter
        std::this_thread::yield();
    }
}

TEST_F(ThreadTest, AbortBeforeTheThreadPicksUpItsRunStillFinishesIt)
{
    CThread thread(kOutsidePool);
    std::atomic<bool> deleted{false};
    // The thread's lock is held by nobody, but the abort may come before the
    // thread wakes; either way the run object must be finished.
    auto* run = new GatedRun(&deleted);
    // Released beforehand, so the run ends by itself whether or not the abort comes first.
    run->release.Set();
    ASSERT_TRUE(thread.Start(run, true, 0));
    thread.AbortThread();
    // Destruction waits for the thread; the owned run object is gone afterwards.
    while (!deleted.load()) {
        std::this_thread::yield();
    }
    // The aborted mark stays after the run object is finished and deleted.
    EXPECT_TRUE(thread.IsAborted());
}

TEST_F(ThreadTest, ThreadObjectIsNotFreedWhileItsThreadStillRuns)
{
    // The destructor reports the 5 s time-out and keeps waiting; the test lets
    // the run end only after that report.
    auto* thread = new CThread(kOutsidePool);
    GatedRun run;
    ASSERT_TRUE(thread->Start(&run, false, 0));
    run.started.Wait();

    // The deletion blocks until the run ends, and only this test can release the run, so it needs
    // a thread of its own.
    std::thread deleter([thread] { delete thread; });
    // The report is the sign that the destructor has timed out. Releasing the run earlier would
    // let the deletion pass without it.
    while (host.Count() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "timeout when deleting thread");
    EXPECT_EQ(reports[0].condition, "\"WAIT_OBJECT_0 !=  WaitForSingleObject(m_hThread, TIMEOUT_FINISH)\"");
    EXPECT_EQ(reports[0].function, "QvOrvane::CThread::~CThread");
    run.release.Set();
    deleter.join();
    EXPECT_TRUE(run.WaitUntilFinished());
}

TEST_F(ThreadTest, SimpleCallbackFunctionRunsItsFunction)
{
    int calls = 0;
    // A lambda without captures converts to a plain function pointer; the counter reaches it
    // through the void pointer.
    QvOrvane::CThreadSimpleCallbackFunction run([](void* p) { ++*static_cast<int*>(p); }, &calls);
    CThread thread(kOutsidePool);
    ASSERT_TRUE(thread.Start(&run, false, 0));
    EXPECT_TRUE(run.WaitUntilFinished());
    EXPECT_EQ(calls, 1);
    // The test's own thread isn't a pooled one. Since 0 is also the id of the pool's first thread,
    // the null pointer is what tells the two apart.
    EXPECT_EQ(CThread::GetCurrentPoolThread(), nullptr);
    EXPECT_EQ(CThread::GetCurrentPoolId(), 0);
}

// The id is the kernel's for each thread, read once per thread, and a forked
// child's thread sees its own id rather than its parent's.
TEST(CurrentThreadIdTest, IsTheKernelIdOfEachThreadAndOfAForkedChild)
{
    const uint32_t mine = CThread::GetCurrentThreadId();
    EXPECT_EQ(mine, static_cast<uint32_t>(::gettid()));
    // A second call must give the same id as the first.
    EXPECT_EQ(CThread::GetCurrentThreadId(), mine);
    uint32_t other = 0;
    uint32_t otherKernel = 0;
    // Joined at once, so both values are complete before they are compared.
    std::thread([&] {
        other = CThread::GetCurrentThreadId();
        otherKernel = static_cast<uint32_t>(::gettid());
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, mine);

    // The child starts with a copy of the calling thread's memory, an id already read included, so
    // that value has to be renewed after the fork.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child answers through its exit code. _exit ends it at once, without running the parent's
    // exit handlers or the remaining tests a second time.
    if (child == 0) {
        ::_exit(CThread::GetCurrentThreadId() == static_cast<uint32_t>(::gettid()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reported its parent's thread id";
}
