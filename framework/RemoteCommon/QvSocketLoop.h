#pragma once
// CSocketLoop: the one I/O thread ("YKT_IO_Loop") that owns every connected
// client socket of the process. It polls their descriptors beside its wake-up
// pair and serves each member (a CClientSocket's state) in three steps a round:
//   Prepare: what the member's descriptor is watched for, whether it has work
//     without waiting, or that it leaves the loop;
//   Transfer: the system calls after the poll (receive, send queued output,
//     close a descriptor asked to close); every member's receive and first
//     send of a round run as one batch (one system call where the system
//     has a submission ring, see CSocketBatch);
//   Dispatch: the member's callbacks. Members whose connection ended in this
//     round are dispatched first, so that a place a closed connection frees is
//     free before the data of a connection made after it is served.
//
// Invariants:
//  - Only this thread receives from, polls and closes a member's descriptor;
//    a member leaves the loop only through its own Prepare.
//  - The loop waits only in its poll. A member's callbacks run on this thread
//    and must not wait (for a peer, a lock held across a command, an event, a
//    time): they would stop every connection.
//  - m_Lock guards the list of members added and the running flag; it is never
//    held while a member is served, and a round takes it only when members
//    were added or none is left. The thread runs while members are attached
//    and ends when the last one left; the next Attach starts a new one.
//  - Wake is cheap and may be called from any thread, the loop's own too: one
//    byte at most waits in the pair, and only a loop about to sleep gets one.
//  - Only this thread writes to a member's socket. Other threads, and the
//    members' own callbacks, hand whole replies to the member's outbox (a list
//    of chunks, moved, never copied under a lock this thread takes) and wake
//    the loop; the member sends them in the same round (after its callbacks,
//    or in the next round's Transfer) or when the socket turns writable.
//  - Fair rounds: a member's share of one round is bounded (one receive of
//    at most 64 KiB, sends of at most kSendShareBytes, one report to its
//    receiver), and each round starts at the next member in turn.
//  - For kLookAfterDataUs after a round that received data the loop polls
//    without waiting, yielding between rounds: a client in a request-answer
//    exchange sends its next request that soon, and the loop takes it without
//    a wake-up. It looks only when the process may run on more than one CPU.
//    An idle loop never spins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/QvMutex.h"
#include "Platform/QvPlatformSocket.h"
#include "Platform/QvPlatformSocketBatch.h"
#include "RemoteCommon/QvSocketPair.h"

namespace QvOrvane {

class ILoopMember {
public:
    enum class EPrepared {
        Wait,   // watch the entry's descriptor as it asks, or nothing
        Ready,  // has work now: the round does not wait
        Leave,  // is done: the loop lets go of it
    };
    // Fills the entry (handle, bWantRead, bWantWrite); an invalid handle is not polled.
    virtual EPrepared Prepare(QvPlatform::SPollEntry& entry) = 0;
    // What the poll found for the entry (nothing when it was not polled):
    // the member queues the round's receive and first send in the batch,
    // which runs them all at once, and then takes their results; Transfer
    // is true when the member's connection ended here. In a round that no
    // wake-up came to (a hand's, say) they are called only for a member that
    // said Ready, or whose entry the poll found readable, writable or broken,
    // or watched for room: a waiting member with nothing found has nothing
    // to transfer.
    virtual void Queue(const QvPlatform::SPollEntry& entry, QvPlatform::CSocketBatch& batch) = 0;
    virtual bool Transfer(const QvPlatform::SPollEntry& entry, const QvPlatform::CSocketBatch& batch) = 0;
    virtual void Dispatch() = 0;

protected:
    ~ILoopMember() = default;
};

class CSocketLoop {
public:
    // The process's loop; never destroyed, so that a member may leave at any time.
    static CSocketLoop& Shared();

    // Serves the member from the next round on; false when no thread could be started.
    bool Attach(std::shared_ptr<ILoopMember> pMember);
    // Makes the loop run a round soon.
    void Wake();
    // The calling thread is the loop's.
    bool IsLoopThread() const;
    // How long the loop looks for more data, without sleeping, after data came.
    static constexpr uint32_t kLookAfterDataUs = 60;
    // What one member sends at most in one round.
    static constexpr size_t kSendShareBytes = 256 * 1024;

private:
    CSocketLoop();
    void Run();
    // One round over the members; false when the thread is to end.
    bool RunRound();

    CMutex m_Lock;
    std::vector<std::shared_ptr<ILoopMember>> m_aAdded QV_GUARDED_BY(m_Lock);
    bool m_bRunning QV_GUARDED_BY(m_Lock) = false;
    // Set under m_Lock with an addition: a round with members and none added
    // takes no lock.
    std::atomic<bool> m_bAdded{false};
    std::atomic<bool> m_bWakePending{false};
    std::atomic<bool> m_bSleeping{false};  // the loop's poll may wait: a wake sends the byte
    CSocketPair m_WakePair;
    // Loop thread only.
    std::chrono::steady_clock::time_point m_LastData;  // when a round last received data
    bool m_bLookAfterData = false;                     // more than one CPU
    size_t m_iRoundStart = 0;                          // the member a round starts at
    std::vector<std::shared_ptr<ILoopMember>> m_aMembers;
    std::vector<QvPlatform::SPollEntry> m_aEntries;
    std::vector<QvPlatform::SPollEntry> m_aPolled;  // the entries that want something
    std::vector<size_t> m_aPolledAt;                // their places in m_aEntries
    std::vector<uint8_t> m_aEnded;
    std::vector<uint8_t> m_aTransfers;  // a round's members that transfer (first: Prepare said Ready)
    QvPlatform::CSocketBatch m_Batch;   // the round's transfers
};

}  // namespace QvOrvane
