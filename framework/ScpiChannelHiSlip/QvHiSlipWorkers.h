#pragma once
// CHiSlipWorkers: the HiSLIP server's few long-lived threads for the work that
// waits for another process (a hand-over to a child, a child's forwarded
// process listing), fed by one queue, so that no socket callback waits and
// the socket loop never starts or joins a thread.
//
//   CHiSlipWorkers workers;
//   workers.Start();                       // off the loop: kThreads threads
//   workers.Post([session] { ... });       // any thread; false: not taken
//   workers.Stop();                        // drops what waits, ends the threads
//
// Contract: work runs in the order posted, at most kThreads items at once; it
// must not call Stop. Post refuses work (false, nothing runs, the function is
// destroyed before it returns) before Start, after Stop, when kQueueLimit
// items wait or no memory is left. Stop drops the work that has not begun
// (outside the lock) and joins the threads, except on the socket loop's
// thread or a worker's own, where it leaves them to end after their item (the
// state they use outlives the object). Each worker's sessions bound what
// waits: a session has at most one item queued or running.
//
// Threading: every call is safe from any thread. m_pState->lock guards the
// queue, the stop flag and the thread list; never held while work runs or a
// function is destroyed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Core/QvMutex.h"

namespace QvOrvane {

class CHiSlipWorkers {
public:
    static constexpr size_t kThreads = 4;
    // Items that may wait: far above the sessions of a server (one each).
    static constexpr size_t kQueueLimit = 4096;

    CHiSlipWorkers();
    ~CHiSlipWorkers();
    CHiSlipWorkers(const CHiSlipWorkers&) = delete;
    CHiSlipWorkers& operator=(const CHiSlipWorkers&) = delete;

    // Starts the threads once; false when none could be started.
    bool Start();
    bool Post(std::function<void()> work);
    void Stop();
    // Started threads (for tests).
    size_t GetThreadCount();

private:
    struct SState {
        CMutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> queue QV_GUARDED_BY(lock);
        bool bStarted QV_GUARDED_BY(lock) = false;
        bool bStopped QV_GUARDED_BY(lock) = false;
        std::vector<std::thread> threads QV_GUARDED_BY(lock);
    };
    static void Run(const std::shared_ptr<SState>& pState);

    std::shared_ptr<SState> m_pState;  // shared with the threads
};

}  // namespace QvOrvane
