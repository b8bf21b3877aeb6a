#pragma once
// CScpiManager: the part of an SCPI manager that turns received bytes into
// executed commands. It owns the input thread "YKT_SM_Input", the two table
// parsers, the parser chain and the handling of the priority events.
//
// One pass of the input thread offers the start of the input buffer to the
// activated measurement parsers (most recently activated first), the table
// parsers (the HP-syntax parser first while the language is not SCPI), the
// permanent external parsers (most recently registered first), the macro
// parser and last the fallback parser, which consumes an unknown program
// message unit and reports -113. What a parser returns decides whether the
// chain goes on, restarts, ends the message or stops the thread.
//
// The pieces live in separate files: the chain and the thread
// (QvScpiManager.cpp), the priority events (QvScpiManagerEvents.cpp) and the
// fallback parser (QvUnknownCommandParser.cpp).
//
// The part is given its context (IScpiInputThreadContext: the device
// manager's values and notices) and the sibling parts it drives, the
// priority queue and the device-clear and trigger machines among them, each
// through the interface declared beside it, the size of what this part calls
// (SInputThreadParts); all of them belong to the manager and outlive the
// part. The other parts call it through IInputThreadServices.
//
// Threading: only the input thread runs parsers, handles priority events and
// executes commands. Other threads change the chain under m_InputLock and make
// the thread notice through the chain's version (m_iChainVersion, bumped with
// each change) and priority event 6. m_InputLock guards the lists and the
// thread's flags; the thread walks its own copy of the lists, taken under
// the lock only when the version has changed, so a unit that runs takes no
// lock of the chain. The lock is never held while a parser runs, while the
// thread waits for input, or while StopInputThread waits for the thread's
// end. Order: the parser-list lock, then m_InputLock, then the priority
// queue's lock.
//
// One instrument, many clients. Invariants of the input thread:
//  - It never waits on one connection: a channel hands over whole messages
//    only (IQVScpiChannel::ReadInput), so no read of a message waits for the
//    client's bytes; replies are queued by the channel, so no write waits for
//    the client to read; a locked-out command or lock request parks its
//    message instead of waiting.
//  - Turns: at most one input event per channel is queued (CPriorityQueue),
//    and after each message the turn's channel's next one goes behind the
//    others (SetInMessage), so each connection with a whole message gets one
//    message a turn. While a message is under way (only when a channel still
//    hands over partial input), other channels' input is held and posted
//    again at its end.
//    The thread never touches a socket: the socket loop (CSocketLoop) reads
//    every connection, and a channel posts each message that becomes whole.
//  - A turn is bounded in time as well: a message that has run for
//    kTurnSliceMs since its turn began, when another channel's input waits,
//    is parked as ready at its next unit boundary (TurnSliceUsedUp) with its
//    response (in its session) and goes behind the others' queued input; it
//    goes on with its next unit on its next turn. A shorter message, or one
//    alone, is never split. A message that has used no slice goes before
//    every one that has (EInputTurn), and those take the rest in turn: a
//    short message waits for at most the slice under way.
//  - Sessions: each attached connection has its session (CScpiSession), the
//    owner of what it has in flight: its input and its response. A turn is
//    one call, RunTurn(session): the thread waits for an event that brings a
//    session's turn (AwaitTurn; the priority queue only hands out events,
//    this thread decides whose turn an input event brings, HandleEvent),
//    then runs that session's message through the parser chain and returns
//    when the message is done, parked, or its connection closed or cleared.
//    While it runs, the turn (CScpiTurn) is the argument the parts read: the
//    input buffer reads the session's input, the output buffer writes the
//    session's response and to its channel, the reporting parts (errors,
//    status, device clear) report for its client. No part is re-pointed at
//    it and no part asks another for it; what the turn brought along (its
//    lock request, its resumed wait) ends with the call or goes with the
//    parked session. A channel's other event while no turn runs is handled in
//    a turn of its session of its own.
//  - Parking (single mode): the connection's unconsumed input stays in its
//    session, unbound, with the response written so far (where the output
//    wrote it: parking moves nothing) and its lock
//    request, if any, until its unlock event is set or its
//    deadline passes; then it is parsed again. A unit that waits for the
//    pending operations (*WAI, *OPC?) or a service request (*SRQ?) parks
//    the same way on the status part's event (ParkWait), with the time-out
//    of *SRQ?. A parked lock request waits
//    among the lock's waiters in arrival order. A lock request is tried only
//    while no other client's message is part-way through (DeferLockRequest):
//    a message that has begun runs whole under the lock state it began with. A device clear of that
//    client, its disconnect or a stop drops the parked message and withdraws
//    its request (ForgetChannelInput); the request's event lives on while the
//    thread waits on it (m_aWaitHolds).
//  - Each client's device clear is its own: every one is acknowledged and
//    queued (CDeviceClear), and sets the clear signal of its client's session
//    (the instrument's clear: every session's) until it has been carried out;
//    the waits of a message read its session's signal from the turn, so
//    nothing is re-aimed as turns begin and end. A clear empties the
//    manager's buffers only for the turn's client (or
//    the instrument's own clear) and clears only its client's armed *OPC and
//    pending operations; another channel's clear leaves the message under
//    way, its waits and its response alone.
//  - An allocation that fails on this thread fails only its message (-225);
//    the thread serves on.
//  - A channel's last reference is never dropped under another lock here:
//    status broadcasts hand theirs to this thread (ReleaseLater).
// m_HeldLock guards the held and the parked lists; it is taken before the
// channel management's lock and never held while events are posted or
// waited for.
//
// Layers of the manager's parts, from the leaves up; a part calls those below
// it through their narrow interfaces and is given them when the manager is
// put together (CQVScpiManager):
//  0. Leaves, which call no part: the turn (CScpiTurn, with the waits the
//     unit being executed asks for), the priority queue, the trace part,
//     and the device part's settings (remote path, instrument, lock
//     time-out).
//  1. The reporting parts: the error queue and the status part (each sets or
//     clears the other's state: the error-queue bit, *CLS). They take the
//     client an error or an operation is of from the turn or as an argument;
//     a wait of *WAI, *OPC? or *SRQ? parks on the turn.
//  2. The output buffer (to the errors, the input's message state, the
//     turn's response and channel), FORMat (to the output) and the macros
//     (to the errors).
//  3. The input buffer (the turn's input and channel, the queue).
//  4. The device clear and the trigger (the turn, the channels, status,
//     input and output).
//  5. The channel management, the service provider, the device part's
//     operations (a lock request parks on the turn), the parser list and
//     the parser management.
//  6. This part, the input thread, on top: it drives every part below and
//     alone begins and ends the turns (RunTurn); what a unit parks on it
//     reads from the turn when the unit's parser returns.
// What still goes up, each to this part through a narrow interface of its
// own, because only this thread may act on it: a read that waits has this
// thread handle the events on the way (IInputEventPump, the input buffer);
// from other threads, a channel leaving (IConnectionRemovalSink, the
// channel management), a device clear of a channel (IChannelInputIntake,
// the service provider), a chain change (IParserChain, IParserChainControl:
// the parser list and management) and a new remote path for the table
// parsers this part holds (ITableParserNumbering, the device part).

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvParserList.h"
#include "QvPriorityQueue.h"
#include "QvScpiCmdSet.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiSession.h"
#include "QvScpiTurn.h"
#include "QvThread.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParser.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParserHp.h"

namespace QvOrvane {

class IChannelControl;
class IDeviceClearExecution;
class IDeviceSettings;
class IErrorQueueControl;
class IInputTraceReapply;
class IMacroControl;
class IScpiInputThreadContext;
class IScpiTrigger;
class CScpiTurn;
class IStatusControl;

// The sibling parts of the manager that the input thread drives, each
// through the interface declared beside it, the size of what the thread
// calls. The input and output buffers come also whole, as the parsers are
// handed them; the thread itself only reads, discards and resets the header
// path of the one, asks the other for data and ends its message.
struct SInputThreadParts {
    // The turn the thread begins and ends; the parts that serve it read it.
    CScpiTurn& m_Turn;
    IQVScpiInputBuffer& m_ParserInput;
    IInputBufferControl& m_Input;
    IQVScpiOutputBuffer& m_ParserOutput;
    IOutputMessageControl& m_Output;
    IChannelControl& m_Channels;
    IDeviceSettings& m_Device;
    IErrorQueueControl& m_Errors;
    IStatusControl& m_Status;
    IMacroControl& m_Macros;
    IInputTraceReapply& m_Trace;
    IInputEventQueue& m_Queue;
    IDeviceClearExecution& m_DeviceClear;
    IScpiTrigger& m_Trigger;
};

class CScpiManager : public virtual IQVInterfaceBase, public CObjectDataReference, public IInputThreadServices {
public:
    // How long StopInputThread waits for the thread before it reports it.
    static constexpr uint32_t kStopWaitMs = 30000;
    // How long a parser's device-clear result waits for the clear to be done.
    static constexpr uint32_t kDeviceClearWaitMs = 5000;
    // How long a message runs before it lets other connections' whole
    // messages run between its units.
    static constexpr uint32_t kTurnSliceMs = 100;

    CScpiManager(IScpiInputThreadContext* pContext, const SInputThreadParts& parts);
    ~CScpiManager() override;

    void StartInputThread();
    // Stops the thread and waits for its end, then releases the connections
    // and clears the error and priority queues. From the input thread itself
    // it only sets the stop event.
    void StopInputThread();
    bool IsInputThreadRunning();

    // Called on the input thread.
    uint32_t ProcessPrioEvent(uint32_t maxPriority, uint32_t timeoutMs) override;
    // On the input thread, for an input event popped: true when input of
    // this channel (not the turn's) must wait: it is parked, or the turn's
    // message has not ended (the channel is then kept and its input posted
    // again at the end).
    bool HoldInput(IQVScpiChannel* pChannel);
    // A channel has left the manager (any thread): its held input is
    // forgotten; when it was the turn's channel, the others' is posted again.
    void OnConnectionRemoved(IQVScpiChannel* pChannel, bool bWasCurrent) override;
    // Forgets the channel's held and parked input (any thread): a device
    // clear of that client, or its connection gone.
    void ForgetChannelInput(IQVScpiChannel* pChannel) override;
    uint32_t WaitForChannelEvent(uint32_t timeoutMs) override;
    // For the service provider: input that the input thread itself posts
    // for the channel it reads in its own input wait is taken at once, with
    // no event, when nothing else waits in the queue (the channel's turn
    // is then now). False on any other thread or channel: post it.

    bool AddCmdSet(const SCmdSet& set);
    bool RemoveCmdSet(const char* pName);
    // Both table parsers; true when either holds the set.
    bool SetCmdSetActive(const char* pName, bool bActive) override;
    // The standard parser's set only.
    bool SetStandardCmdSetActive(const char* pName, bool bActive) override;
    bool IsStandardCmdSetActive(const char* pName) override;
    void UpdateHpParserEntry();
    void InsertParser(const CParserPtr& pParser) override;
    void RemoveParser(const CParserPtr& pParser) override;
    void DeactivateAllMeasParsers() override;
    std::vector<CParserPtr> GetMeasParsers() override;
    // Names of the table-parser list, front first.
    std::vector<std::string> GetTableParserNames();

    CQvEvent& GetInputStopEvent() { return m_StopEvent; }
    CQVScpiParser& GetStandardParser() override { return m_StandardParser; }
    CQVScpiParserHp& GetHpParser() override { return m_HpParser; }
    // A new remote path for both table parsers.
    void SetTableParsersInstrumentNumber(uint32_t number) override;

private:
    class CInputThreadRunObject : public CThreadRunObject {
    public:
        explicit CInputThreadRunObject(std::shared_ptr<CScpiManager> pManager);
        ~CInputThreadRunObject() override;
        void Run() override;
        void Abort() override;

    private:
        std::shared_ptr<CScpiManager> m_pManager;
    };

    enum class EList { None, Measurement, Table, Permanent };
    using ParserChain = std::list<CParserPtr>;

    IScpiInputThreadContext* m_pContext;  // the manager
    SInputThreadParts m_Parts;
    // The input thread's body: RunInput, and the end marked (running off,
    // end event set) however it leaves, so that a stop never waits for a
    // thread that is gone. A fatal report's error object ends the input.
    void ThreadInput();
    void RunInput();
    // Handles the events until one brings a session's turn (null: stop).
    std::shared_ptr<CScpiSession> AwaitTurn();
    // The session's turn, in this one call: its input goes to the parsers,
    // its response is the output's; it returns when the turn ends (its
    // message done, parked, its connection closed or cleared); false when
    // the thread is to stop. What the turn brought along ends with it.
    bool RunTurn(std::shared_ptr<CScpiSession> pSession);
    // The parser chain on the turn's message, to the turn's end.
    bool RunTurnMessage();
    // The session an input event brings to its turn, taken off the parked
    // list when it was parked ready (its park goes on with the turn); null
    // while it is parked waiting.
    std::shared_ptr<CScpiSession> SessionForTurn(IQVScpiChannel* pChannel);
    // The session in whose turn a channel's other event is handled while no
    // turn runs; null when parked or not attached.
    std::shared_ptr<CScpiSession> SessionForEvent(IQVScpiChannel* pChannel);
    // The parked state a resumed message goes on with.
    void ResumeParked(CScpiSession& session);
    void MarkInputEnded();
    // Input thread: the next list of its copy to try (a restart begins with
    // the first, the copy taken afresh when the chain has changed); false
    // after the last.
    bool SelectNextList();
    bool ChainRestartDue() const;
    void RefreshChainCopy();
    const std::vector<CParserPtr>& RunList(EList list) const;
    // The measurement or permanent parser that took a unit after others
    // refused it goes to the front of its list.
    void MoveTriedParserToFront();
    // Each change of the lists or of the table parsers' command sets.
    void NoteChainChangedLocked() QV_REQUIRES(m_InputLock) { m_iChainVersion.fetch_add(1, std::memory_order_release); }
    ParserChain* ListLocked(EList list) QV_REQUIRES(m_InputLock);
    ParserChain& ListForType(uint32_t type);
    bool HandleParserResult(int32_t result, bool& bFallback, bool& bNewMessage);
    // Carries out the device clear that ended a parser (priority 0 events
    // only) before the chain goes on; false when the thread is to stop.
    bool AwaitDeviceClear();
    void ListHandlingAfterUnit();
    // Returns the channel event code of the event.
    uint32_t HandleEvent(const CPriorityEvent& event);
    void ResetAfterConnectionClosed();
    // Input thread: a message of the turn's session begins or has ended.
    void SetInMessage(bool bInMessage);
    // What a message under way (or resumed) brought along goes.
    void ForgetMessageState();
    void PostHeldInput();
    // Forgets held and parked input and the sessions (no connection is left,
    // or the thread stops).
    void DropHeldInput();
    // Takes the turn's session's input and response aside until its lock
    // goes, and ends the turn; with bTurnSliceUsedUp ready at once, behind
    // the others' input.
    void ParkCurrentInput(bool bTurnSliceUsedUp = false);
    // At a unit boundary: the message has used up its turn's slice, another
    // channel's input waits, and the message can be parked.
    bool TurnSliceUsedUp();
    // Parked channels whose lock went or whose time-out passed get their
    // turn (their input is posted). Fills the unlock events still to wait
    // for (at most the room given) and returns the milliseconds until the
    // next time-out, CQvEvent::Infinite for none.
    uint32_t WakeParkedInput(std::vector<CQvEvent*>& events, size_t room);
    // Whether a parked session other than pSession has its message part-way
    // through: parked after a slice or for a wait, not for a lock.
    bool OtherMessagePartWayLocked(const CScpiSession* pSession) QV_REQUIRES(m_HeldLock);
    // Posts a channel's input among the input of its turn (EInputTurn).
    void PostInput(IQVScpiChannel* pChannel, EInputTurn turn);

    // The session of the channel (m_HeldLock held); made when bCreate and
    // the channel is attached, otherwise null when there is none.
    std::shared_ptr<CScpiSession> SessionOfLocked(IQVScpiChannel* pChannel, bool bCreate) QV_REQUIRES(m_HeldLock);
    // A new session, its clear signal watched by the device clear.
    std::shared_ptr<CScpiSession> MakeSession(IQVScpiChannel* pChannel);
    // Keeps the session (its turn ended) parked, unless its channel has
    // left; a ready one's input is posted, bBehind behind the others.
    void StoreParked(const std::shared_ptr<CScpiSession>& pSession, SSessionPark&& park, bool bBehind);
    // The session's turn begins (the turn before ends): the parts that serve
    // the turn read its input, its channel and its client from the turn.
    // bInputThread: the turn is this thread's (a unit of it may park).
    void BeginTurn(std::shared_ptr<CScpiSession> pSession, bool bInputThread);
    // How the turn's units may wait (STurnRules), as the turn begins.
    STurnRules TurnRules(const CScpiSession* pSession, bool bInputThread);
    // The turn's message: what it brought along and what its unit asks.
    STurnMessage& Msg() { return m_Parts.m_Turn.Message(); }
    // No session's turn runs (parked, its connection gone, or the thread's
    // end); the session whose turn ended is returned, to be let go with no
    // lock held.
    std::shared_ptr<CScpiSession> EndTurn();
    int32_t RunUnknownCommandParser();
    void TraceParserStart(int64_t attempt);
    // An allocation that fails on the input thread fails its message with
    // -225: its response and the rest of its input go, the message ends
    // (QvScpiParser_MessageComplete) and the thread serves on.
    static constexpr int16_t kOutOfMemoryError = -225;
    int32_t FailMessageOutOfMemory();
    template <class FRun>
    int32_t RunOutOfMemoryGuarded(FRun run)
    {
        try {
            return run();
        } catch (const std::bad_alloc&) {
            return FailMessageOutOfMemory();
        }
    }

    CQVScpiParser m_StandardParser;
    CQVScpiParserHp m_HpParser;
    CQvEvent m_StopEvent;  // manual reset, initially reset
    CQvEvent m_EndEvent;   // manual reset; reset while the thread runs

    CCritSection m_InputLock;
    ParserChain m_MeasParsers QV_GUARDED_BY(m_InputLock);
    ParserChain m_PermanentParsers QV_GUARDED_BY(m_InputLock);
    ParserChain m_TableParsers QV_GUARDED_BY(m_InputLock);  // never empty
    CParserPtr m_pStandardEntry;
    CParserPtr m_pHpEntry;
    // Bumped under m_InputLock with each change of the lists; read by the
    // input thread with no lock.
    std::atomic<uint64_t> m_iChainVersion{1};
    // The entry the input thread is trying (null between passes), for a
    // removal that must stop it.
    std::atomic<const CParser*> m_pTriedEntry{nullptr};
    // Input thread only: its copy of the lists and the version it was taken
    // at, the list and position tried, the name of the parser tried (for a
    // report), whether a parser refused the unit, and the restart of the
    // chain it asked for itself.
    std::vector<CParserPtr> m_aRunMeas;
    std::vector<CParserPtr> m_aRunTable;
    std::vector<CParserPtr> m_aRunPermanent;
    const std::vector<CParserPtr> m_aRunNone;
    uint64_t m_iRunVersion = 0;
    EList m_eCurrentList = EList::None;
    size_t m_iCurrentNode = 0;
    const char* m_pCurrentName = "unknown";
    bool m_bAdvanced = false;
    bool m_bRestart = true;
    bool m_bRunning QV_GUARDED_BY(m_InputLock) = false;
    CThread* m_pThread QV_GUARDED_BY(m_InputLock) = nullptr;
    uint32_t m_iInputThreadId QV_GUARDED_BY(m_InputLock) = 0;

    // Input thread only: the session an input event brought to its turn
    // (HandleEvent to AwaitTurn); whether the turn under way is over, and
    // the park its session is stored with as it ends.
    std::shared_ptr<CScpiSession> m_pNextTurn;
    bool m_bTurnOver = false;
    std::optional<SSessionPark> m_oParking;
    bool m_bParkBehind = false;
    bool m_bInMessage = false;     // input thread only: a message of the turn's session is under way
    bool m_bJustAnswered = false;  // input thread only: a message ended since the last wait
    // How long the thread looks for the next request after a message before it sleeps.
    static constexpr uint32_t kInputLookUs = 60;
    void LookForInputBeforeSleeping(IInputEventQueue& queue);
    uint32_t m_iTurnStart = 0;             // input thread only: tick count (ms) when its turn began
    std::vector<CQvEvent*> m_aWaitEvents;  // input thread only: what ProcessPrioEvent waits for
    // Input thread only: the lock requests whose events ProcessPrioEvent waits on.
    std::vector<std::shared_ptr<SSessionLockRequest>> m_aWaitHolds;
    CCritSection m_HeldLock;
    // The sessions of the attached channels whose input has been seen.
    std::vector<std::shared_ptr<CScpiSession>> m_aSessions QV_GUARDED_BY(m_HeldLock);
    std::vector<std::shared_ptr<CScpiSession>> m_aHeld QV_GUARDED_BY(m_HeldLock);    // arrival order
    std::vector<std::shared_ptr<CScpiSession>> m_aParked QV_GUARDED_BY(m_HeldLock);  // parking order
    // The sizes of m_aHeld and m_aParked, stored under m_HeldLock with each change
    // (NoteHeldLocked) and read by the input thread, the only one that adds to
    // them, with no lock.
    std::atomic<size_t> m_iHeldCount{0};
    std::atomic<size_t> m_iParkedCount{0};
    void NoteHeldLocked() QV_REQUIRES(m_HeldLock)
    {
        m_iHeldCount.store(m_aHeld.size(), std::memory_order_release);
        m_iParkedCount.store(m_aParked.size(), std::memory_order_release);
    }
};

}  // namespace QvOrvane
