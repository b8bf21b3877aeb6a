#pragma once
// CScpiTurn: the turn the input thread of an SCPI manager runs, the argument
// of everything that serves it: the session (CScpiSession) whose input the
// parsers read and whose channel the responses and the reports of the turn
// go to: the output buffer writes the session's response (SSessionResponse),
// which stays in the session when the turn ends. Only the input thread begins
// and ends a turn (CScpiManager::RunTurn); the
// parts that serve a turn are handed this one object when the manager is put
// together and read the session of the turn from it, so that no part is
// re-pointed when the turn changes. The turn also keeps what its message
// brought along from its parking and what the unit being executed asks to
// park on (STurnMessage): the parts that execute the unit (the device part's
// lock requests, the status part's waits) ask the turn, and the input thread
// reads it when the unit's parser returns, so that neither calls up to the
// thread. The waits that a device clear breaks off read the running session's
// clear signal from the turn (ClearEvent). Between turns there is no session:
// the input and the response are the turn's own, empty (the response with no
// bytes to write to), there is no client, and the clear signal is the turn's
// own of no client, which only the instrument's clear sets.
//
// Threading: Begin and End on the input thread only. Session and Input are
// the input thread's, Response the input thread's and the output buffer's
// flush thread's while the turn runs (that buffer sends what the turn queued
// before the turn ends); Channel reads the turn's channel with no lock and no
// reference, valid on the input thread for the turn (the session holds the
// channel); ChannelRef, IsChannel and Client serve any thread with no lock:
// the input thread publishes the session's channel (m_pChannel), and a
// reader of another thread takes its reference while it is counted among
// the readers (m_iChannelReaders), which the turn's end waits out before
// the session can go.
// ClearEvent serves any thread with no lock: the session's signal on the
// thread that began the turn, the turn's own on every other (a wait there is
// no client's, and may outlive the session).

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "QvClearSignal.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiSession.h"

namespace QvOrvane {

// How a unit of the turn's message may wait, given by the input thread as the
// turn begins: with one manager per connection, or without a device manager,
// it waits on the thread; otherwise, with SCPI message starts, it parks (its
// session waits aside while the others are served).
struct STurnRules {
    bool m_bInputThread = false;  // the turn is the input thread's (not begun by hand)
    bool m_bWaitOnThread = true;
    bool m_bScpi = false;
    // Another client's message is part-way through (parked after a slice or
    // for a wait): a lock request waits until none is.
    bool m_bOtherMessagePartWay = false;
};

// What the turn's message brought along from its parking, and what its unit
// asks to park on (the device part's lock requests, the status part's waits).
// The input thread stores it with the session when the unit's parser returns
// QvScpiParser_LockParked and hands it back when the message goes on; it ends
// with the message.
struct STurnMessage {
    bool m_bResumed = false;  // resumed from parking (begun already)
    bool m_bSliced = false;   // has used a turn slice
    bool m_bLockWaitExpired = false;
    bool m_bHasLockDeadline = false;
    uint32_t m_iLockDeadline = 0;
    // For the resumed unit's run only.
    bool m_bParkedWaitExpired = false;
    bool m_bHasWaitDeadline = false;
    uint32_t m_iWaitDeadline = 0;
    bool m_bDeferralExpired = false;
    // The message's queued lock request, and the unit's park asked for now.
    std::shared_ptr<SSessionLockRequest> m_pLockRequest;
    bool m_bLockRequestParking = false;
    uint32_t m_iLockRequestTimeout = 0;
    CQvEvent* m_pParkWaitEvent = nullptr;
    bool m_bWaitParking = false;
    uint32_t m_iParkWaitTimeout = 0;
    bool m_bDeferParking = false;
    uint32_t m_iDeferTimeout = 0;
};

class CScpiTurn final : public IClearSignalSource {
public:
    CScpiTurn();
    CScpiTurn(const CScpiTurn&) = delete;
    CScpiTurn& operator=(const CScpiTurn&) = delete;

    // The session's turn begins; it gets an input and a response array (the
    // spare ones, or new ones: may throw std::bad_alloc, and then no turn
    // runs).
    void Begin(std::shared_ptr<CScpiSession> pSession, const STurnRules& rules = STurnRules());
    // The turn ends; a session with nothing unread gives its input array
    // back, one with no response bytes its response array (kept for the
    // next session only at its first size, freed when a response grew it). The
    // session is returned, for its caller to let go with no lock held.
    std::shared_ptr<CScpiSession> End();

    // Input thread.
    CScpiSession* Session() const { return m_pRunning; }
    SSessionInput& Input() { return *m_pInput; }
    const SSessionInput& Input() const { return *m_pInput; }
    SSessionResponse& Response() const { return *m_pResponse; }
    // The bytes of the response array kept for the next session (0: none).
    uint64_t SpareResponseSize() const;
    // Whether the running response holds bytes, for a look from another
    // thread (a status poll) with no lock: published by whoever moves the
    // response's write position, and by the turn's begin and end.
    void PublishResponseHeld() const { m_bResponseHeld.store(m_pResponse->m_iWritePos > 0, std::memory_order_relaxed); }
    bool IsResponseHeld() const { return m_bResponseHeld.load(std::memory_order_relaxed); }
    // Any thread; see the threading note.
    IQVScpiChannel* Channel() const { return m_pChannel.load(std::memory_order_acquire); }
    // The turn's client as an identity only (null: none), for what is kept per client.
    const void* Client() const { return Channel(); }
    CInterfacePtr<IQVScpiChannel> ChannelRef() const;
    bool IsChannel(const IQVScpiChannel* pChannel) const;
    // Set while a pending clear concerns the running session's client (or
    // the instrument); see the threading note.
    CQvEvent& ClearEvent() const override;
    // The clear signal of no client (set while the instrument's clear is
    // pending), for the device clear to watch.
    const std::shared_ptr<CClearSignal>& NoClientSignal() const { return m_pNoClientSignal; }

    // The message's state (input thread); it ends with the message.
    STurnMessage& Message() { return Written(); }
    void ForgetMessage()
    {
        m_Message = STurnMessage();
        m_bMessageClear = true;
    }

    // The waits of the unit being executed, asked by the parts that execute
    // it (the device part's IQVScpiDeviceManagement slots 17 to 23, the
    // status part's *WAI, *OPC? and *SRQ?) on the thread that runs the turn.
    // How a locked-out command is handled, with the lock time-out.
    ELockWaitMode LockWaitMode(uint32_t lockTimeoutMs) const;
    // The event of the message's lock request (made now), null where
    // requests wait on their thread.
    CQvEvent* GetLockRequestEvent(uint32_t lockTimeoutMs);
    uint64_t GetLockRequestTicket() const;
    bool IsLockRequestExpired() const { return m_Message.m_bLockWaitExpired; }
    // The unit parks with its queued request until it may be granted or the
    // time-out passes; false when it cannot wait aside.
    bool ParkLockRequest(uint64_t ticket, uint32_t timeoutMs);
    void EndLockRequest();
    // A lock request while another client's message is part-way through
    // parks until none is, or its time-out passes.
    ELockDeferral DeferLockRequest(uint32_t timeoutMs);
    // A wait of the unit (*WAI, *OPC?, *SRQ?): true when it parks until the
    // event is set or the time-out passes (a unit parked before keeps its
    // first deadline); false where it waits on the thread.
    bool ParkWait(CQvEvent* pEvent, uint32_t timeoutMs);
    // The unit resumed because its parked wait's time-out passed; true once.
    bool IsParkedWaitExpired();

private:
    std::shared_ptr<CScpiSession> m_pSession;  // input thread only
    CScpiSession* m_pRunning = nullptr;        // m_pSession's, input thread only
    SSessionInput m_Idle;                      // the input between turns: none
    std::unique_ptr<char[]> m_pSpare;          // an input array given back by a session
    mutable SSessionResponse m_IdleResponse;   // the response between turns: none, no array
    std::unique_ptr<char[]> m_pSpareResponse;  // a response array given back by a session
    // The running session's input and response, or the idle ones.
    SSessionInput* m_pInput = &m_Idle;
    SSessionResponse* m_pResponse = &m_IdleResponse;
    mutable std::atomic<bool> m_bResponseHeld{false};
    bool m_bBegun = false;  // Begin has run and End not since
    // The session's channel, stored by the input thread with each turn and
    // read by any thread; the session keeps the reference. A reader that
    // takes a reference of its own counts itself in m_iChannelReaders around
    // the load and the reference; a session whose channel was published goes
    // only once the count is seen at zero after its channel was taken back
    // (QuiesceChannelReaders), so no reader holds a channel about to go.
    std::atomic<IQVScpiChannel*> m_pChannel{nullptr};
    mutable std::atomic<uint32_t> m_iChannelReaders{0};
    void QuiesceChannelReaders() const;
    // The rules of the turn (input thread), and the thread that runs it
    // (none for a turn begun by hand), which alone parks a unit.
    STurnRules m_Rules;
    std::atomic<std::thread::id> m_RunningThread{};
    STurnMessage m_Message;  // input thread only
    // Nothing has been written to m_Message since it was last cleared.
    bool m_bMessageClear = true;
    STurnMessage& Written()
    {
        m_bMessageClear = false;
        return m_Message;
    }
    const std::shared_ptr<CClearSignal> m_pNoClientSignal = std::make_shared<CClearSignal>(nullptr);
    std::atomic<std::thread::id> m_BegunOn{};  // the thread that began the turn under way
    bool IsOnTurnThread() const
    {
        return m_RunningThread.load(std::memory_order_acquire) == std::this_thread::get_id();
    }
    // Single mode with SCPI message starts and a session: a unit may wait aside.
    bool MayPark() const { return !m_Rules.m_bWaitOnThread && m_Rules.m_bScpi && m_pRunning != nullptr; }
};

}  // namespace QvOrvane
