// CHiSlipWorkers: the HiSLIP server's long-lived threads and their queue.
#include "ScpiChannelHiSlip/QvHiSlipWorkers.h"

#include <exception>
#include <utility>

#include "Platform/QvPlatformThread.h"
#include "RemoteCommon/QvSocketLoop.h"

namespace QvOrvane {

CHiSlipWorkers::CHiSlipWorkers() : m_pState(std::make_shared<SState>()) {}

CHiSlipWorkers::~CHiSlipWorkers()
{
    Stop();
}

bool CHiSlipWorkers::Start()
{
    CMutexLock guard(m_pState->lock);
    if (m_pState->bStarted || m_pState->bStopped) {
        return !m_pState->threads.empty();
    }
    m_pState->bStarted = true;
    try {
        m_pState->threads.reserve(kThreads);
        for (size_t i = 0; i < kThreads; ++i) {
            m_pState->threads.emplace_back([pState = m_pState] { Run(pState); });
        }
    } catch (const std::exception&) {
        // Those that started serve the queue.
    }
    return !m_pState->threads.empty();
}

bool CHiSlipWorkers::Post(std::function<void()> work)
{
    {
        CMutexLock guard(m_pState->lock);
        if (!m_pState->threads.empty() && !m_pState->bStopped && m_pState->queue.size() < kQueueLimit) {
            try {
                m_pState->queue.push_back(std::move(work));
                m_pState->changed.notify_one();
                return true;
            } catch (const std::exception&) {
                // Refused below.
            }
        }
    }
    // What the work holds goes outside the lock.
    work = nullptr;
    return false;
}

void CHiSlipWorkers::Stop()
{
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        CMutexLock guard(m_pState->lock);
        m_pState->bStopped = true;
        dropped.swap(m_pState->queue);
        threads.swap(m_pState->threads);
        m_pState->changed.notify_all();
    }
    dropped.clear();
    // A worker's item may wait for the loop (a hand-over lets go of its
    // sockets): on the loop's thread, or a worker's own, they end by themselves.
    const bool bDetach = CSocketLoop::Shared().IsLoopThread();
    for (std::thread& thread : threads) {
        if (bDetach || thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

size_t CHiSlipWorkers::GetThreadCount()
{
    CMutexLock guard(m_pState->lock);
    return m_pState->threads.size();
}

void CHiSlipWorkers::Run(const std::shared_ptr<SState>& pState)
{
    QvPlatform::CPlatformThread::SetCurrentThreadName("YKT_HS_WORK");
    for (;;) {
        std::function<void()> work;
        {
            CMutexLock guard(pState->lock);
            guard.Wait(pState->changed,
                       [&]() QV_REQUIRES(pState->lock) { return pState->bStopped || !pState->queue.empty(); });
            if (pState->bStopped) {
                return;
            }
            work = std::move(pState->queue.front());
            pState->queue.pop_front();
        }
        work();
        // What the work holds (a session) goes before the next item is taken.
        work = nullptr;
    }
}

}  // namespace QvOrvane
