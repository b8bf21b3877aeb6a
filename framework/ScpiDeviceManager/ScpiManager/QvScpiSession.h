#pragma once
// CScpiSession: what one connection of an SCPI manager has in flight. The input
// thread (CScpiManager) keeps one per attached connection, made when the
// connection's input is first seen and dropped when it leaves, and runs the
// turn of a session (CScpiTurn): the input buffer reads the session's input
// (SSessionInput), the output buffer writes its response (SSessionResponse) and
// to its channel. Between its turns a session keeps the unconsumed rest of its
// message with the header path, and, while its message waits aside, the
// response written so far with the query state, the parked unit's lock request
// or wait, and its deadline: parking moves none of it.
//
// Threading: m_Input is the input thread's only, m_Response the input
// thread's and, while its turn runs, the output buffer's flush thread's under
// that buffer's lock; the park and
// held fields are guarded by the manager's m_HeldLock (the manager's lists keep
// the sessions by shared reference, so that one that leaves during its turn
// lives to the turn's end). The clear signal is the device clear's to set and
// reset (CClearSignal), from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvClearSignal.h"
#include "QvEvent.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiOutputBuffer.h"

namespace QvOrvane {

// The input of one connection (its session): the unconsumed rest of the message
// being read, with its END, its macro expansions counted, whether it is too
// long and the header paths, so that it goes on as the same message when its
// connection's turn comes again. The input buffer works on the input of the
// session whose turn runs (CScpiTurn); every other session keeps its own. A
// session holds its byte array only while it has bytes unread.
struct SSessionInput {
    std::unique_ptr<char[]> m_pData;  // kArraySize bytes, the held ones from m_iHead
    uint64_t m_iHead = 0;
    uint64_t m_iFill = 0;
    bool m_bEnd = false;
    std::vector<char> m_aPending;  // the bytes that did not fit
    uint64_t m_iExpansionCount = 0;
    uint64_t m_iExpandedBytes = 0;
    uint64_t m_iExpansionEnd = 0;  // input position behind every inserted byte
    bool m_bExpansionRefused = false;
    bool m_bMessageExpanded = false;
    bool m_bOverlong = false;        // the message is too long: cut, or a read passed the limit
    bool m_bMessageEndRead = false;  // the last read from the channel reached a message's end
    uint64_t m_iLineFeedFree = 0;    // leading bytes of data known to hold no line feed
    std::string m_sHeaderPath;
    std::string m_sUnitStartPath;
};

// A lock request queued by a session's message, with the event the locking
// sets when it may be granted; withdrawn when it goes (a message dropped by
// a device clear, a disconnect or a stop takes its request along). Shared:
// the input thread holds it while it waits on its event, which another
// thread may drop meanwhile (Withdraw first, then the reference).
struct SSessionLockRequest {
    SSessionLockRequest();
    ~SSessionLockRequest();
    SSessionLockRequest(const SSessionLockRequest&) = delete;
    SSessionLockRequest& operator=(const SSessionLockRequest&) = delete;
    // Cancels the queued request; the event stays until the last holder.
    void Withdraw();
    std::atomic<uint64_t> m_iTicket{0};  // 0: not queued (yet), granted or withdrawn
    CQvEvent m_Event;                    // manual reset
};

// Why and until when a session's message waits aside.
struct SSessionPark {
    std::shared_ptr<SSessionLockRequest> m_pLockRequest;  // the message's queued lock request, if any
    CQvEvent* m_pUnlockEvent = nullptr;                   // the locking's (or the request's); set when the lock goes
    bool m_bTimed = false;
    uint32_t m_iDeadline = 0;  // tick count (ms) of the time-out
    bool m_bReady = false;     // waits for its turn only
    bool m_bExpired = false;   // the time-out passed
    bool m_bWait = false;      // a wait of the unit (*WAI, *OPC?, *SRQ?), not a lock
    bool m_bSliced = false;    // the message has used a turn slice: it waits behind fresh ones
    bool m_bDeferred = false;  // a lock request waits until no other client's message is part-way
};

class CScpiSession {
public:
    explicit CScpiSession(IQVScpiChannel* pChannel)
        : m_pChannel(pChannel), m_pClearSignal(std::make_shared<CClearSignal>(pChannel))
    {
    }
    CScpiSession(const CScpiSession&) = delete;
    CScpiSession& operator=(const CScpiSession&) = delete;

    IQVScpiChannel* Channel() const { return m_pChannel.Get(); }
    const CInterfacePtr<IQVScpiChannel>& ChannelRef() const { return m_pChannel; }
    // Set while a clear of its client (or of the instrument) is pending: it
    // breaks off the session's message and its waits. The device clear
    // watches it from the session's making (CDeviceClear::Watch).
    const std::shared_ptr<CClearSignal>& ClearSignal() const { return m_pClearSignal; }

    // Drops what the message had in flight: its input, response and park
    // (a device clear of its client, its disconnect, a stop); returns its
    // lock request, for the caller to withdraw with no lock held. Not for
    // the session whose turn runs.
    std::shared_ptr<SSessionLockRequest> DropInFlight();

    SSessionInput m_Input;
    SSessionResponse m_Response;
    // Guarded by the manager's m_HeldLock.
    bool m_bParked = false;
    SSessionPark m_Park;
    bool m_bHeld = false;  // its input waits behind another session's message

private:
    const CInterfacePtr<IQVScpiChannel> m_pChannel;
    const std::shared_ptr<CClearSignal> m_pClearSignal;
};

}  // namespace QvOrvane
