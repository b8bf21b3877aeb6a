#include "RemoteCommon/QvSocketLoop.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr char kWakeByte = 'W';

// Set on the loop's thread for its whole life.
thread_local bool t_bLoopThread = false;

// The CPUs this process may run on; 1 when it cannot be told.
unsigned UsableCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace

CSocketLoop& CSocketLoop::Shared()
{
    // Never destroyed: a detached loop thread may still end its last round
    // while the process exits.
    static CSocketLoop* const s_pLoop = new CSocketLoop();
    return *s_pLoop;
}

CSocketLoop::CSocketLoop()
{
    if (!m_WakePair.Create()) {
        QV_REPORT_ERROR("m_WakePair.Create()", "QvOrvane::CSocketLoop::CSocketLoop", nullptr,
                        "Error creating the wake-up socket pair of the socket loop.", 1);
    }
}

bool CSocketLoop::Attach(std::shared_ptr<ILoopMember> pMember)
{
    if (m_WakePair.GetReceiveSocket() == QvPlatform::InvalidSocketHandle && !m_WakePair.Create()) {
        return false;
    }
    {
        CMutexLock guard(m_Lock);
        m_aAdded.push_back(std::move(pMember));
        m_bAdded.store(true);
        if (!m_bRunning) {
            try {
                std::thread(&CSocketLoop::Run, this).detach();
            } catch (const std::system_error&) {
                m_aAdded.pop_back();
                QV_REPORT_ERROR("std::thread", "QvOrvane::CSocketLoop::Attach", nullptr,
                                "Starting the socket loop's thread failed.", -3);
                return false;
            }
            m_bRunning = true;
        }
    }
    Wake();
    return true;
}

void CSocketLoop::Wake()
{
    // A loop that is not about to sleep runs another round anyway: only a
    // sleeping one needs the byte (it looks at m_bWakePending after saying
    // it sleeps, this after saying a wake is pending).
    if (!m_bWakePending.exchange(true) && m_bSleeping.load()) {
        m_WakePair.SendControl(kWakeByte);
    }
}

bool CSocketLoop::IsLoopThread() const
{
    return t_bLoopThread;
}

void CSocketLoop::Run()
{
    pthread_setname_np(pthread_self(), "YKT_IO_Loop");
    t_bLoopThread = true;
    // On one CPU the look would only keep the others' threads from running.
    m_bLookAfterData = UsableCpuCount() > 1;
    for (;;) {
        bool bGoOn = false;
        try {
            bGoOn = RunRound();
        } catch (const std::exception& e) {
            QV_REPORT_ERROR(nullptr, "QvOrvane::CSocketLoop::Run", nullptr, e.what(), 1);
            bGoOn = true;
        }
        if (!bGoOn) {
            return;
        }
    }
}

bool CSocketLoop::RunRound()
{
    if (m_bAdded.load() || m_aMembers.empty()) {
        CMutexLock guard(m_Lock);
        m_bAdded.store(false);
        for (auto& pAdded : m_aAdded) {
            m_aMembers.push_back(std::move(pAdded));
        }
        m_aAdded.clear();
        if (m_aMembers.empty()) {
            // The next Attach starts a new thread; this one touches nothing more.
            m_bRunning = false;
            t_bLoopThread = false;
            return false;
        }
    }
    // Prepare: members that leave go; the others say what to watch. Only
    // descriptors that want something are polled (entry 0, the wake pair,
    // always); the others are passed over. The lists grow with the members
    // and are written in place: a round allocates nothing.
    const size_t members = m_aMembers.size();
    if (m_aEntries.size() < members + 1) {
        m_aEntries.resize(members + 1);
        m_aPolled.resize(members + 1);
        m_aPolledAt.resize(members + 1);
        m_aEnded.resize(members);
        m_aTransfers.resize(members);
    }
    QvPlatform::SPollEntry* const pEntries = m_aEntries.data();
    QvPlatform::SPollEntry* const pPolled = m_aPolled.data();
    size_t* const pAt = m_aPolledAt.data();
    pEntries[0] = QvPlatform::SPollEntry{};
    pEntries[0].handle = m_WakePair.GetReceiveSocket();
    pPolled[0] = pEntries[0];
    pAt[0] = 0;
    size_t polledCount = 1;
    bool bReady = false;
    size_t kept = 0;
    for (size_t i = 0; i < members; ++i) {
        QvPlatform::SPollEntry entry;
        entry.bWantRead = false;
        const ILoopMember::EPrepared prepared = m_aMembers[i]->Prepare(entry);
        if (prepared == ILoopMember::EPrepared::Leave) {
            continue;
        }
        bReady = bReady || prepared == ILoopMember::EPrepared::Ready;
        if (kept != i) {
            m_aMembers[kept] = std::move(m_aMembers[i]);
        }
        m_aTransfers[kept] = prepared == ILoopMember::EPrepared::Ready ? 1 : 0;
        ++kept;
        pEntries[kept] = entry;
        if (entry.handle != QvPlatform::InvalidSocketHandle && (entry.bWantRead || entry.bWantWrite)) {
            pPolled[polledCount] = entry;
            pAt[polledCount] = kept;
            ++polledCount;
        }
    }
    if (kept != members) {
        // Let go outside the list's order: a member's last reference may be here.
        m_aMembers.resize(kept);
    }
    int timeout = bReady ? 0 : -1;
    if (timeout < 0 && m_bLookAfterData &&
        std::chrono::steady_clock::now() - m_LastData < std::chrono::microseconds(kLookAfterDataUs)) {
        // Looking for the next request: the thread gives way to others between rounds.
        std::this_thread::yield();
        timeout = 0;
    }
    if (timeout != 0) {
        m_bSleeping.store(true);
        if (m_bWakePending.load()) {
            timeout = 0;  // woken before it slept
        }
    }
    const int result = QvPlatform::PollSockets(pPolled, polledCount, timeout);
    m_bSleeping.store(false);
    if (result > 0) {
        // Entry 0 is the wake pair: only a member's data starts a look.
        bool bData = false;
        for (size_t i = 0; i < polledCount; ++i) {
            pEntries[pAt[i]] = pPolled[i];
            bData = bData || (i > 0 && pPolled[i].bReadable);
        }
        if (bData) {
            m_LastData = std::chrono::steady_clock::now();
        }
    }
    if (pEntries[0].bReadable) {
        // One byte at most waits (see Wake); one that came late makes the next poll return.
        char byte = 0;
        QvPlatform::ReceiveByteNoWaitOn(m_WakePair.GetReceiveSocket(), byte);
    }
    // Cleared before the members are served: a wake asked during the round
    // runs the next one; what a waker set before its wake is seen here.
    // A wake (output handed, most often) since the members were prepared has
    // every member transfer this round: what was handed goes in the batch.
    const bool bWoken = m_bWakePending.exchange(false);
    // Fair rounds: each member's share of a round is bounded (see ILoopMember),
    // and the round starts at the next member each time, so that no place in
    // the list is served first for good.
    const size_t count = kept;
    const size_t first = count == 0 ? 0 : m_iRoundStart++ % count;
    uint8_t* const pEnded = m_aEnded.data();
    bool bAnyEnded = false;
    // The members' receives and first sends, as one batch (cleared first: a round
    // that ended by an exception leaves none to run again). A member transfers
    // when it said it has work, the poll found its descriptor ready or watched
    // it for room, or a wake came (see ILoopMember).
    m_Batch.Clear();
    uint8_t* const pTransfers = m_aTransfers.data();
    for (size_t n = 0, i = first; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
        QvPlatform::SPollEntry& entry = pEntries[i + 1];
        if (result <= 0) {
            entry.bReadable = entry.bWritable = entry.bBroken = false;
        }
        pEnded[i] = 0;
        if (bWoken || pTransfers[i] != 0 || entry.bReadable || entry.bWritable || entry.bBroken || entry.bWantWrite) {
            pTransfers[i] = 1;
            m_aMembers[i]->Queue(entry, m_Batch);
        }
    }
    m_Batch.Run();
    // Every member takes its results, even after one failed: a send that ran
    // and is not taken would go out again.
    std::exception_ptr pFailure;
    for (size_t n = 0, i = first; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
        if (pTransfers[i] == 0) {
            continue;
        }
        bool bEnded = false;
        try {
            bEnded = m_aMembers[i]->Transfer(pEntries[i + 1], m_Batch);
        } catch (...) {
            if (!pFailure) {
                pFailure = std::current_exception();
            }
        }
        pEnded[i] = bEnded ? 1 : 0;
        bAnyEnded = bAnyEnded || bEnded;
    }
    m_Batch.Clear();
    if (pFailure) {
        std::rethrow_exception(pFailure);
    }
    // Members whose connection ended first (see the class comment).
    for (int pass = bAnyEnded ? 0 : 1; pass < 2; ++pass) {
        for (size_t n = 0, i = first; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
            if ((pEnded[i] != 0) == (pass == 0)) {
                m_aMembers[i]->Dispatch();
            }
        }
    }
    return true;
}

}  // namespace QvOrvane
