#pragma once
// CTcpClientChannel: one TCP connection accepted by the raw-socket listening
// channel (CEthScpiChannel).
//
// A data connection (accepted on the data port) is an SCPI channel with its
// own remote path and SCPI manager. It assembles its client's bytes in its own
// framer (CRawMessageFramer) and hands the manager whole program messages
// only, each ending at its LF (the raw socket has no END; a message cut at
// the limit comes as a cut one of zero bytes); it posts input when one is
// whole. Responses are written without waiting for the peer (the socket
// queues what it cannot take); while a response is unsent the next message
// waits (IEEE 488.2 message exchange) and a drain posts it. It reads from the
// socket only while the framer has room, so its input stays bounded by one
// message and the read-ahead. Its queued output is bounded: while the client
// sends more than the read-ahead without reading, the next messages go on
// up to kConnectionOutputBound of queued replies; a write past that bound
// while more input waits (the IEEE 488.2 deadlock), or past
// kConnectionOutputCeiling whatever waits, clears the queued output and gives
// QvScpiInput_OutputDeadlocked (the manager queues -430 and parses on). A
// device clear drops its assembled input and its unsent response, and the
// rest of a response begun before it (its clear generation) never goes out.
// A peer's half-close keeps the connection until its whole
// messages are answered and written. The connection keeps its copy of the
// status byte and raises service requests.
// In protocol modes 5 and 6 an IEEE 1174 receive filter answers "&POL" in
// the data stream at once (CIeee1174ReceiveFilter).
// A control connection (accepted on the control port) carries no SCPI
// traffic: it answers device-clear, abort, status and poll requests for the
// listening channel's data connections (CControlPortFraming) and sends
// service-request notices. It is not counted against the device manager's
// maximum of remote connections. A control client that leaves more than
// kControlReplyBound of replies unread is closed. Each device-clear request gets its own
// reply once a clear has finished after it (several requests in one read
// get one reply each, in order; at most 64 wait).
//
// Lifetime: reference counted. The listening channel's list entry holds one
// reference, the SCPI manager another while attached; the last Release
// deletes the connection and its client socket (also on the socket loop's
// thread, from OnConnectionClosed).
//
// Threading: the socket loop (CSocketLoop, the socket's one owner) runs
// OnDataAvailable, OnOutputDrained, OnPeerFinished and OnConnectionClosed,
// none of which waits; the SCPI manager's input thread reads, writes and sets
// the status byte; other connections' threads call RequestDeviceClear,
// SendPendingReply, SendServiceRequest, GetStatusByte and PollStatusByte.
//   m_ChannelLock guards the client socket's use, the status bytes, the
//     message-available flag, the pending reply, the control framing, the
//     receive filter and the input it holds back, the framer and the
//     message-exchange flags. Nothing under it waits: socket reads take only
//     counted bytes, writes queue. Each change of the framer, the message
//     begun or the held-back input publishes under it what GetInputSize and
//     HoldsNextMessage (nothing after the current message) answer without it.
//   The socket tells a drain only when a whole message waits for the
//     response to go out (the message exchange), or when asked (held-back
//     input, a freed place): a request-answer round takes no lock for it.
//   No lock of this connection is held while it calls the listening channel
//   or the SCPI manager (service provider), so the two paths that cross
//   connections (a control request reaching the data connections, a service
//   request reaching the control connections) cannot wait for each other.
// Nothing here waits on a peer: a close never waits for the socket loop.
// At the device manager's maximum a data connect is refused at once, unless a
// connection whose peer has gone still finishes its answer: then (one per such
// connection) it waits, unread, until that one's close frees the place; the
// thread that removes a data connection asks the first waiting one's socket
// for a drain notice, on which the loop registers it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Remote/QvBScpiChannel.h"
#include "QvCritSection.h"
#include "QvObjectData.h"
#include "RemoteCommon/QvClientSocket.h"
#include "ScpiChannelEthernet/QvControlPortFraming.h"
#include "ScpiChannelEthernet/QvIeee1174ReceiveFilter.h"
#include "ScpiChannelEthernet/QvRawMessageFramer.h"

namespace QvOrvane {

class CEthScpiChannel;

// The bytes of replies a control connection keeps queued for a client that
// does not read them; past it the connection is closed.
inline constexpr size_t kControlReplyBound = 65536;

// The text a refused connection receives, sent with its terminating zero byte.
inline constexpr char kOutOfResourcesText[] = "ERROR: Out of resources (too many open remote connections).\n";

// What input handling under the channel lock leaves for after it.
struct SInputWork {
    uint32_t m_nPolls = 0;          // "&POL" to answer, in order
    bool m_bInvalidState = false;   // the receive filter started afresh
    bool m_bPost = false;           // a whole message may go
    bool m_bDeadlockError = false;  // the deadlock rule cleared the output: -430 to queue
};

class CTcpClientChannel : public CObjectDataReference, public CBScpiChannel, public IClientSocketCallbacks {
public:
    CTcpClientChannel();
    ~CTcpClientChannel() override;

    // IQVInterfaceBase: -10 and -904; counted.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool IsReferenceCounted() override { return true; }
    // Drops the factory's reference; reports when others still hold one.
    void ObjectFactoryDelete() override;

    // IQVScpiChannel
    // Copies bytes of the first whole message only, never past its end; the
    // end of message is reported with its LF (QvScpiInput_MessageTerminated:
    // no END) or, for a message cut at the limit, alone (QvScpiInput_MessageCut).
    // Nothing while an earlier response is unsent (and the message not begun).
    int32_t ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage) override;
    // The unread bytes of the first whole message; 0 as ReadInput gives none.
    size_t GetInputSize() override;
    // The memory the connection's input takes (its framer's).
    size_t GetInputReservedSize();
    // Program data after the message being read, framed or held by the filter.
    bool HoldsNextMessage() override;
    // 0 when everything went out; on a failed write the connection closes and
    // the result is QvScpiInput_Closed with *pWritten the bytes sent.
    int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    void ClearMessageAvailable() override;
    // WriteOutputEnd and, under the same hold of the channel lock,
    // ClearMessageAvailable where nothing would come between them (no
    // service request raised by the write, no trace hook).
    int32_t WriteOutputEndOfMessage(size_t count, const uint8_t* pBytes, size_t* pWritten,
                                    bool* pMessageProcessed) override;
    bool SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bClearRequest) override;
    void DeviceClearAcknowledge() override;
    // The base's record, named "<listening channel> connection"; a control
    // connection does not count against "MaxRemoteConnections".
    void GetConnectionInfo(SConnectionInfo& info) override;

    // CBScpiChannel
    bool Start() override;
    bool Stop() override;

    // IClientSocketCallbacks
    bool OnDataAvailable(CClientSocket* pSocket) override;
    void OnConnectionClosed(CClientSocket* pSocket) override;
    // A written response lets the next whole message go; held-back input
    // goes on here too (see ClearMessageAvailable).
    void OnOutputDrained(CClientSocket* pSocket) override;
    // Data connections stay to answer what they have; control ones close.
    bool OnPeerFinished(CClientSocket* pSocket) override;
    // The client reads no more: the deadlock rule is looked at.
    void OnOutputBlocked(CClientSocket* pSocket) override;

    // Takes ownership of the client socket; the parent is not owned.
    void AttachSocket(bool bControl, CClientSocket* pSocket, CEthScpiChannel* pParent);
    void ResetReceiveFilter();
    bool IsControlConnection() const { return m_bControl; }
    // Close, then close the socket, which waits for a callback under way, so
    // that a close the loop began (peer gone) has finished with the parent.
    void CloseAndWait();

    // Used by the listening channel for the other connections.
    uint8_t GetStatusByte() const { return m_iStatusByte.load(); }
    // The status byte with the request bit cleared in the kept copy.
    uint8_t PollStatusByte();
    // True when the clear went to the connection's SCPI manager (whose
    // acknowledgement answers the control connections).
    bool RequestDeviceClear();
    void SendPendingReply();
    // Closes a data connection whose peer has gone and that owes nothing
    // (no message, no answer, no unsent reply); true when it closed.
    // bGoing: the peer has gone but the connection still owes something.
    bool CloseIfPeerGone(bool& bGoing);
    // Closes a control connection whose peer has gone; true when it closed.
    bool CloseIfControlPeerGone();
    // A data connection waiting for a place: one has freed, the loop tries.
    void NotifyPlaceFreed();
    // Sends the mode's notice when bit 6 of the status byte is set and the
    // request was raised (raisedAt, the listening channel's stamp) after this
    // control connection was served; true.
    bool SendServiceRequest(uint8_t statusByte, uint64_t raisedAt);

private:
    enum class EPlace { Taken, Waiting, Refused };
    // A place under the device manager's maximum: had at once, after closing
    // connections whose peers have gone, or (for a data connection) awaited
    // on the socket loop while another finishes its last answer.
    // The accept thread never sleeps here.
    EPlace TakePlace();
    // On the loop, for a waiting connection: takes the freed place, or is
    // refused when it went to another and nothing is left to wait for.
    void TakeFreedPlace();
    void BeginService();
    // Hands the refusal text to the socket, which closes once it is written.
    void WriteRefusal();
    // Under m_ChannelLock: updates bits 4 and 6; true when a new request was
    // raised (the caller then tells the parent, without the lock), stamped
    // in raisedAt.
    bool UpdateServiceRequestLocked(uint8_t previousSummary, bool bClearRequest, uint64_t& raisedAt)
        QV_REQUIRES(m_ChannelLock);
    // Tells the control connections served before raisedAt (and in modes 5 and 6 this peer).
    void RaiseServiceRequest(uint8_t statusByte, uint64_t raisedAt);
    // WriteOutput; with pMessageProcessed, also the message's end where it may
    // go with the write (see WriteOutputEndOfMessage).
    int32_t WriteOutputFinishing(size_t count, const uint8_t* pBytes, size_t* pWritten, bool* pMessageProcessed);
    // What ClearMessageAvailable does under the channel lock; the deadlock
    // error and the service request are the caller's after the lock.
    void ClearMessageAvailableLocked(bool& bRaise, bool& bDeadlockError, uint8_t& statusByte, uint64_t& raisedAt)
        QV_REQUIRES(m_ChannelLock);
    enum class EChannelWrite { Done, Full, Closed };
    // Full: the queued output and these bytes would pass bound, or found no
    // memory; nothing was queued. Closed: the peer is gone (the connection is
    // shut down).
    EChannelWrite WriteLocked(const char* pBytes, size_t count, size_t& written, size_t bound)
        QV_REQUIRES(m_ChannelLock);
    // Moves the chunks copied before the lock (n of them at pChunks, count
    // bytes in all) into the socket's outbox; pSpare: see CClientSocket::Hand.
    EChannelWrite HandLocked(std::string* pChunks, size_t n, size_t count, size_t& written,
                             std::string* pSpare = nullptr) QV_REQUIRES(m_ChannelLock);
    // A write's use of the reply buffer: the buffer (when no other writer holds it) goes
    // into the string the reply is copied into, and what the socket gives back for it
    // (Spare) is the buffer again afterwards.
    class SReplyBufferUse {
    public:
        SReplyBufferUse(CTcpClientChannel& channel, std::string& into);
        ~SReplyBufferUse();
        SReplyBufferUse(const SReplyBufferUse&) = delete;
        SReplyBufferUse& operator=(const SReplyBufferUse&) = delete;
        std::string* Spare() { return m_bHeld ? &m_sSpare : nullptr; }

    private:
        CTcpClientChannel& m_Channel;
        std::string& m_Into;
        const bool m_bHeld;
        std::string m_sSpare;
    };
    // A control connection's reply; past kControlReplyBound the connection is
    // shut down. True when it was queued.
    bool WriteControlLocked(const char* pBytes, size_t count, size_t& written) QV_REQUIRES(m_ChannelLock);
    // The client has sent bytes beyond the message being answered.
    bool InputHoldsMoreLocked() QV_REQUIRES(m_ChannelLock);
    bool HandleControlInput();
    void NotifyInput();
    // Counted socket bytes through the receive filter into the framer while it
    // has room; hands the report back once all counted bytes are in. Returns
    // the messages made whole.
    size_t PumpLocked(SInputWork& work) QV_REQUIRES(m_ChannelLock);
    size_t FeedLocked(char* pBytes, size_t count, SInputWork& work) QV_REQUIRES(m_ChannelLock);
    // A whole message may go to the manager now; one that waits for the
    // response to go out has the socket tell its drain.
    bool IsInputReadyLocked() QV_REQUIRES(m_ChannelLock);
    // After a change of the framer, the message begun or the held-back input:
    // what GetInputSize and HoldsNextMessage read without the lock.
    void PublishInputLocked() QV_REQUIRES(m_ChannelLock);
    // The read-ahead bound is reached: the pump reads no further.
    bool IsInputFullLocked() QV_REQUIRES(m_ChannelLock);
    // IEEE 488.2 deadlock: the input is full while the output cannot go out.
    bool IsDeadlockedLocked() QV_REQUIRES(m_ChannelLock);
    // When deadlocked: clears the output, has -430 queued, lets the input go on.
    void BreakDeadlockLocked(SInputWork& work) QV_REQUIRES(m_ChannelLock);
    // -430 into the manager's error queue; no lock of this connection is held.
    void PostDeadlockError();
    // Held-back input (IEEE 1174 split) goes on once the messages before it
    // are answered; a half-closed connection closes once all is answered.
    void ContinueAfterMessageLocked(SInputWork& work) QV_REQUIRES(m_ChannelLock);
    void FinishIfAnsweredLocked() QV_REQUIRES(m_ChannelLock);
    // What input handling leaves to do without the lock: reports, poll answers, a post.
    void CompleteInputWork(const SInputWork& work);

    bool m_bControl = false;                                                // accepted on the control port
    std::atomic<bool> m_bAwaitingPlace{false};                              // listed as waiting for a place
    CClientSocket* m_pClientSocket QV_GUARDED_BY(m_ChannelLock) = nullptr;  // owned
    CCritSection m_ChannelLock;
    std::atomic<uint8_t> m_iStatusByte{0};  // written under m_ChannelLock, read anywhere
    uint8_t m_iServiceRequestEnable QV_GUARDED_BY(m_ChannelLock) = 0;
    bool m_bMessageAvailable QV_GUARDED_BY(m_ChannelLock) = false;
    CEthScpiChannel* m_pParent = nullptr;                        // the listening channel; not owned
    std::string m_sPendingReplies QV_GUARDED_BY(m_ChannelLock);  // device-clear replies due, in order
    size_t m_nPendingReplies QV_GUARDED_BY(m_ChannelLock) = 0;   // how many are in it
    uint32_t m_iProtocolMode = 4;                                // copied from the parent at attach
    std::string m_sPendingInput QV_GUARDED_BY(m_ChannelLock);    // held back by the filter
    CIeee1174ReceiveFilter m_ReceiveFilter QV_GUARDED_BY(m_ChannelLock);
    CRawMessageFramer m_Framer QV_GUARDED_BY(m_ChannelLock);
    bool m_bReportOpen QV_GUARDED_BY(m_ChannelLock) = false;          // the socket's report is not handed back
    bool m_bMessageStarted QV_GUARDED_BY(m_ChannelLock) = false;      // the manager read part of the first message
    bool m_bAwaitingAnswer QV_GUARDED_BY(m_ChannelLock) = false;      // a message was read whole, not yet handled
    bool m_bPeerFinished QV_GUARDED_BY(m_ChannelLock) = false;        // the peer half-closed
    uint64_t m_iClearGeneration QV_GUARDED_BY(m_ChannelLock) = 0;     // device clears so far
    uint64_t m_iResponseGeneration QV_GUARDED_BY(m_ChannelLock) = 0;  // of the message being answered
    bool m_bResponseBegun QV_GUARDED_BY(m_ChannelLock) = false;       // the message's response has bytes out
    bool m_bOutputCleared QV_GUARDED_BY(m_ChannelLock) = false;       // the deadlock rule cleared the response begun
    std::atomic<uint64_t> m_iJoinedAt{0};  // a control connection's service-request stamp when served
    // Published under m_ChannelLock (PublishInputLocked), read by the input
    // thread without it: the first whole message's unread bytes (0: none),
    // whether it is being read, whether anything may follow it.
    std::atomic<size_t> m_nShownFirstSize{0};
    std::atomic<bool> m_bShownStarted{false};
    std::atomic<bool> m_bShownMoreHeld{false};
    std::atomic<CClientSocket*> m_pShownSocket{nullptr};  // m_pClientSocket, for those readers
    CControlPortFraming m_ControlFraming QV_GUARDED_BY(m_ChannelLock);
    std::string m_sConnectionName;  // set at attach
    // A sent reply's buffer, reused by the next write; held by one writer at a time (the
    // flag taken with acquire, given back with release).
    std::string m_sReplyBuffer;
    std::atomic<bool> m_bReplyBufferTaken{false};
    std::atomic<uint32_t> m_nRefs{0};
};

}  // namespace QvOrvane
