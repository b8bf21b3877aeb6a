#pragma once
// CScpiTurn: the turn the input thread of an SCPI manager runs, the argument
// of everything that serves it: the session (CScpiSession) whose input the
// parsers read and whose channel the responses and the reports of the turn
// go to: the output buffer writes the session's response (SSessionResponse),
// which stays in the session when the turn ends. Only the input thread begins
// and ends a turn (CScpiManager::RunTurn); the
// parts that serve a turn are handed this one object when the manager is put
// together and read the session of the turn from it, so that no part is
// re-pointed when the turn changes. Between turns there is no session: the
// input and the response are the turn's own, empty (the response with no
// bytes to write to), and there is no client.
//
// Threading: Begin and End on the input thread only. Session and Input are
// the input thread's, Response the input thread's and the output buffer's
// flush thread's while the turn runs (that buffer sends what the turn queued
// before the turn ends); Channel reads the turn's channel with no lock and no
// reference, valid on the input thread for the turn (the session holds the
// channel); ChannelRef, IsChannel and Client serve any thread, ChannelRef and
// IsChannel under m_Lock, a leaf lock (nothing is called while it is held).

#include <atomic>
#include <memory>

#include "QvInterfacePtr.h"
#include "QvMutex.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiSession.h"

namespace QvOrvane {

class CScpiTurn {
public:
    CScpiTurn();
    CScpiTurn(const CScpiTurn&) = delete;
    CScpiTurn& operator=(const CScpiTurn&) = delete;

    // The session's turn begins; it gets an input and a response array (the
    // spare ones, or new ones: may throw std::bad_alloc, and then no turn
    // runs).
    void Begin(std::shared_ptr<CScpiSession> pSession);
    // The turn ends; a session with nothing unread gives its input array
    // back, one with no response bytes its response array. The
    // session is returned, for its caller to let go with no lock held.
    std::shared_ptr<CScpiSession> End();

    // Input thread.
    CScpiSession* Session() const { return m_pRunning; }
    SSessionInput& Input() { return m_pRunning != nullptr ? m_pRunning->m_Input : m_Idle; }
    const SSessionInput& Input() const { return m_pRunning != nullptr ? m_pRunning->m_Input : m_Idle; }
    SSessionResponse& Response() const { return m_pRunning != nullptr ? m_pRunning->m_Response : m_IdleResponse; }
    // Any thread; see the threading note.
    IQVScpiChannel* Channel() const { return m_pChannel.load(std::memory_order_acquire); }
    // The turn's client as an identity only (null: none), for what is kept per client.
    const void* Client() const { return Channel(); }
    CInterfacePtr<IQVScpiChannel> ChannelRef() const;
    bool IsChannel(const IQVScpiChannel* pChannel) const;

private:
    std::shared_ptr<CScpiSession> m_pSession;  // input thread only
    CScpiSession* m_pRunning = nullptr;        // m_pSession's, input thread only
    SSessionInput m_Idle;                      // the input between turns: none
    std::unique_ptr<char[]> m_pSpare;          // an input array given back by a session
    mutable SSessionResponse m_IdleResponse;   // the response between turns: none, no array
    std::unique_ptr<char[]> m_pSpareResponse;  // a response array given back by a session
    mutable CMutex m_Lock;
    // The session's channel, stored under m_Lock with each turn.
    CInterfacePtr<IQVScpiChannel> m_pChannelRef QV_GUARDED_BY(m_Lock);
    std::atomic<IQVScpiChannel*> m_pChannel{nullptr};
};

}  // namespace QvOrvane
