/*
 * Keeps exclusive and shared locks per instrument and decides who may take, nest and give them
 * back. A request joins its record's waiting list; TestGrant judges it against the owners,
 * TryAcquire serves the earliest grantable waiter, and Grant writes the owner. AquireLock sleeps
 * in the calling thread until then, whereas QueueLockRequest hands out a ticket to be retried when
 * an event is set. Releases clear owners, set the record's events and signal the next grantable
 * waiter. State is guarded by m_Lock; GetUnlockEvents has a shortcut around it, an atomic snapshot
 * that must be republished after owners change.
 */
#include "QvScpiInstrumentLocking.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "Platform/QvDebugOutput.h"
#include "QvPendingUnlockOperation.h"
#include "QvPerformanceDiagnose.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kOutOfRange = "iInstrument >= m_SharedInstrumentLocks.size()!";
// The one negative time-out that waits without end; AquireLock treats smaller values such as -5
// like 0.
constexpr int32_t kNoLimit = -1;

std::string TextOf(const char* csText)
{
    return csText != nullptr ? std::string(csText) : std::string();
}

// A source is the holder if it is the same object and shares at least one type bit. A null
// identity matches nothing, so an empty owner is not mistaken for a holder.
bool Matches(const SQvLockSource& source, IQVInterfaceBase* pIdentity, int32_t type)
{
    return pIdentity != nullptr && source.m_pSource == pIdentity && (source.m_iSourceType & type) != 0;
}

bool Matches(const SQvLockSource& source, const CScpiInstrumentLocking::CLockOwner& owner)
{
    return Matches(source, owner.m_pSource, owner.m_iSourceType);
}

bool OwnersMatch(const CScpiInstrumentLocking::CLockOwner& a, const CScpiInstrumentLocking::CLockOwner& b)
{
    return Matches(SQvLockSource{a.m_pSource, a.m_iSourceType}, b);
}

const char* Mode(bool bShared)
{
    return bShared ? "shared" : "exclusive";
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up an argument list, so it runs on the copy and leaves args for the
    // pass that writes.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        // The limit counts the terminating zero: a text of 5 characters needs 6, or its last
        // character would be cut.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

// Pointers as the traces show them.
std::string Ptr(const void* p)
{
    return Format("0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(p));
}

// Names in trace lines: control characters cannot start a forged line.
std::string Printable(const std::string& text)
{
    std::string out(text);
    for (char& c : out) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // compare below 0x20 and become a question mark.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return out;
}

bool RpcTraceOn()
{
    return CPerformanceDiagnose::IsRpcEnabled();
}

void LockTrace(const std::string& line)
{
    if (RpcTraceOn()) {
        QvPlatform::OutputDebugLine(line);
    }
}

void AppendEscaped(std::string& xml, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '&': xml += "&amp;"; break;
        case '<': xml += "&lt;"; break;
        case '>': xml += "&gt;"; break;
        case '"': xml += "&quot;"; break;
        case '\'': xml += "&apos;"; break;
        default:
            // Control characters other than tab, LF and CR cannot appear in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                xml += '?';
            } else {
                xml += c;
            }
        }
    }
}

const char* TypeName(int32_t type)
{
    switch (type) {
    case QvLockSourceType_Protocol: return "PROTOCOL";
    case QvLockSourceType_ScpiCommand: return "SCPICOMMAND";
    default: return "UNKNOWN";
    }
}

}  // namespace

const char* InstrumentLockingResultName(uint32_t result)
{
    switch (result) {
    case SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED: return "SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED: return "SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED: return "SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT: return "SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT";
    case SCPI_INSTRUMENT_LOCKING_RESULT_ABORTED: return "SCPI_INSTRUMENT_LOCKING_RESULT_ABORTED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_DISCONNECTED: return "SCPI_INSTRUMENT_LOCKING_RESULT_DISCONNECTED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED: return "SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED: return "SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_EXCLUSIVE_RELEASED:
        return "SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_EXCLUSIVE_RELEASED";
    case SCPI_INSTRUMENT_LOCKING_RESULT_ALREADY_RELEASED: return "SCPI_INSTRUMENT_LOCKING_RESULT_ALREADY_RELEASED";
    default: return "SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED";
    }
}

// The null source makes Matches reject this owner for every caller. Nesting goes back to 1, the
// count of a lock taken once.
void CScpiInstrumentLocking::CLockOwner::MakeEmpty()
{
    m_pSource = nullptr;
    m_iSourceType = 0;
    m_sName.clear();
    m_sNameDetailed.clear();
    m_nNesting = 1;
}

// A null sink turns Notify off. Records exist from here on, so requests work before
// SetupMaximumInstruments is called from outside.
CScpiInstrumentLocking::CScpiInstrumentLocking(IQVScpiTraceNotificationSink* pTraceSink) : m_pTraceSink(pTraceSink)
{
    SetupMaximumInstruments(DefaultInstruments);
}

CScpiInstrumentLocking::~CScpiInstrumentLocking()
{
    // An exception that leaves a destructor ends the process, so a failure while dropping the
    // records is only reported.
    try {
        SetupMaximumInstruments(0);
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CScpiInstrumentLocking::~CScpiInstrumentLocking", nullptr,
                        "exception occured during destructor", 1);
    }
}

// ---- Requests -------------------------------------------------------------

void CScpiInstrumentLocking::AquireLock(uint32_t iInstrument, int32_t iTimeout, CQvEvent* hAbortHandle,
                                        CQvEvent* hSourceDisconnectHandle, CQvEvent* hSourceUnlockedEvent,
                                        bool bSharedAccess, const char* csLockString, const SQvLockSource& lockSource,
                                        const char* csLockSourceName, const char* csLockSourceNameDetailed,
                                        uint32_t* pResult)
{
    // Takes the lock or blocks the calling thread until it can. After the checks the request joins
    // the waiting list, tries once and then alternates between sleeping and trying. m_Lock is
    // given up only for the sleep, so that other threads can release; a caller must not already
    // hold it.
    CCritSectionLocker locker(&m_Lock);
    const std::string lockString = TextOf(csLockString);
    const std::string name = TextOf(csLockSourceName);
    const std::string nameDetailed = TextOf(csLockSourceNameDetailed);
    if (RpcTraceOn()) {
        const std::string indent(11, ' ');
        LockTrace(
            Format("[LOCKING] AquireLock(iInstrument = %" PRIu32 ", iTimeout = %" PRId32 ",", iInstrument, iTimeout));
        LockTrace(indent + "hAbortHandle = " + Ptr(hAbortHandle) + ", hSourceDisconnectHandle = " +
                  Ptr(hSourceDisconnectHandle) + ", hSourceUnlockedEvent = " + Ptr(hSourceUnlockedEvent) + ",");
        // The lock string is a key of the shared group: it is never traced.
        LockTrace(indent + Format("bSharedAccess = %d, csLockString = %s,", bSharedAccess ? 1 : 0,
                                  lockString.empty() ? "" : "***"));
        LockTrace(indent + "pLockSource = " + Ptr(lockSource.m_pSource) +
                  Format(", eSourceType = %" PRId32 ", csLockSourceName = ", lockSource.m_iSourceType) +
                  Printable(name) + ", csLockSourceNameDetailed = " + Printable(nameDetailed) + ")");
    }
    auto finish = [pResult](uint32_t result) {
        if (pResult != nullptr) {
            *pResult = result;
        }
        LockTrace(std::string("[LOCKING] AquireLock => ") + InstrumentLockingResultName(result));
    };
    // Key and mode have to agree, because the key names the group that may share. Both mismatches
    // end with UNDEFINED before a notice goes out.
    if (!bSharedAccess && !lockString.empty()) {
        LockTrace("[LOCKING] AquireLock: invalid arguments! Exclusive lock requested, but lock string not empty!");
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED);
        return;
    }
    if (bSharedAccess && lockString.empty()) {
        LockTrace("[LOCKING] AquireLock: invalid arguments! Shared lock requested, but lock string empty!");
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED);
        return;
    }
    const char* mode = Mode(bSharedAccess);
    Notify(iInstrument, Format("%s lock request by %s", mode, nameDetailed.c_str()));
    Record* record = Find(iInstrument);
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] AquireLock: ") + kOutOfRange);
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
        return;
    }
    auto refuse = [&](const char* notice) {
        Notify(iInstrument, Format(notice, mode));
        LockTrace("[LOCKING] AquireLock: Request refused!");
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
    };
    auto timeOut = [&]() {
        Notify(iInstrument, Format("%s lock request: timeout", mode));
        LockTrace("[LOCKING] AquireLock: Timeout!");
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT);
    };

    CQvEvent ownUnlockedEvent(true, false);  // for a requester that brings none
    // The request only points at locals and at the caller's source. This works because the guard
    // below takes it off the list before they go out of scope, and other threads follow the
    // pointers only under m_Lock.
    CLockSource request;
    request.m_pLockSource = &lockSource;
    request.m_bSharedAccess = bSharedAccess;
    request.m_pLockString = &lockString;
    request.m_pName = &name;
    request.m_pNameDetailed = &nameDetailed;
    request.m_pUnlockedEvent = hSourceUnlockedEvent != nullptr ? hSourceUnlockedEvent : &ownUnlockedEvent;

    // A source without identity could never be told apart from a free lock;
    // a nested request at the limit could never be granted.
    if (lockSource.m_pSource == nullptr || TestGrant(*record, request) == EGrant::AtNestingLimit) {
        refuse("%s lock refused");
        return;
    }

    AddWaiter(*record, &request);
    // Leaves the waiting list on every way out, while the record still exists.
    struct SWaiterGuard {
        CScpiInstrumentLocking* m_pThis;
        uint32_t m_iInstrument;
        Record* m_pRecord;
        CLockSource* m_pRequest;
        ~SWaiterGuard()
        {
            // SetupMaximumInstruments may have destroyed the record during the sleep, so the
            // pointer is compared before it is used. The guard is destroyed before locker and
            // request, hence m_Lock is still held and the request still exists. After a grant the
            // request is already off the list and RemoveWaiter does nothing.
            if (m_pThis->Find(m_iInstrument) == m_pRecord) {
                m_pThis->RemoveWaiter(*m_pRecord, m_pRequest);
            }
        }
    } waiterGuard{this, iInstrument, record, &request};

    if (TryAcquire(*record, &request)) {
        Notify(iInstrument, Format("%s lock granted", mode));
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
        return;
    }
    // Such a request gets exactly one try. The test comes before the one for the caller's own
    // exclusive lock, so it ends as TIMEOUT and not as REFUSED.
    if (iTimeout == 0 || iTimeout < kNoLimit) {
        timeOut();
        return;
    }
    // A shared request fails against an exclusive owner unless it brings the key of the present
    // group. A command source that is itself that owner is refused at once; a protocol source goes
    // on to wait. The owner is compared by object alone, without type bits.
    const uint32_t state = StateOf(*record);
    if (bSharedAccess &&
        (state == SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE || state == SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED) &&
        record->m_ExclusiveOwner.m_pSource == lockSource.m_pSource &&
        lockSource.m_iSourceType != QvLockSourceType_Protocol) {
        // A command requester would otherwise wait for its own exclusive lock.
        refuse("%s lock refused");
        return;
    }

    enum class EWake { Abort, Disconnect, Unlocked };
    // Null events are left out, so kinds has to record what each index means. Without an abort
    // handle but with a disconnect handle, count is 2 and a wake-up at index 1 means Unlocked.
    CQvEvent* events[3] = {};
    EWake kinds[3] = {};
    uint32_t count = 0;
    for (auto [event, kind] : {std::pair<CQvEvent*, EWake>{hAbortHandle, EWake::Abort},
                               {hSourceDisconnectHandle, EWake::Disconnect},
                               {request.m_pUnlockedEvent, EWake::Unlocked}}) {
        if (event != nullptr) {
            events[count] = event;
            kinds[count] = kind;
            ++count;
        }
    }
    const bool unlimited = iTimeout == kNoLimit;
    // The deadline is fixed once, so repeated wake-ups share one time-out instead of starting it
    // anew. The steady clock ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(unlimited ? 0 : iTimeout);
    for (;;) {
        uint32_t waitMs = CQvEvent::Infinite;
        if (!unlimited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A passed deadline gives a negative rest, which would turn into a huge unsigned wait;
            // it is raised to 0. With 1000 ms requested and 250 ms gone, 750 ms remain.
            waitMs = static_cast<uint32_t>(std::max<int64_t>(left.count(), 0));
        }
        // Reset while m_Lock is still held: the last try has just failed, and a release can set
        // the event only after Unlock. A reset after Unlock could erase that signal and leave the
        // request asleep beside a free lock.
        request.m_pUnlockedEvent->Reset();
        locker.Unlock();
        const uint32_t woken = CQvEvent::WaitForAny(count, events, waitMs);
        locker.Lock();
        if (woken == CQvEvent::WaitResult_Timeout) {
            timeOut();
            return;
        }
        // Catches results that are neither the time-out nor a valid index, with which kinds would
        // be read out of bounds.
        if (woken >= count) {
            Notify(iInstrument, Format("%s lock request: refused", mode));
            LockTrace("[LOCKING] AquireLock: Request refused!");
            finish(SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
            return;
        }
        switch (kinds[woken]) {
        case EWake::Abort:
            Notify(iInstrument, Format("%s lock request: aborted", mode));
            LockTrace("[LOCKING] AquireLock: Abort Event!");
            finish(SCPI_INSTRUMENT_LOCKING_RESULT_ABORTED);
            return;
        case EWake::Disconnect:
            Notify(iInstrument, Format("%s lock request: disconnected", mode));
            LockTrace("[LOCKING] AquireLock: Disconnect Event!");
            finish(SCPI_INSTRUMENT_LOCKING_RESULT_DISCONNECTED);
            return;
        case EWake::Unlocked: break;
        }
        if (Find(iInstrument) != record) {
            // The records were replaced while this request waited.
            finish(SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
            return;
        }
        if (TryAcquire(*record, &request)) {
            Notify(iInstrument, Format("%s lock granted", mode));
            finish(SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
            return;
        }
        // The same source may have used up its last nesting level from another thread while this
        // request slept.
        if (TestGrant(*record, request) == EGrant::AtNestingLimit) {
            refuse("%s lock refused");
            return;
        }
        // Checked after the try, so a request woken just at the deadline can still be granted.
        if (!unlimited && std::chrono::steady_clock::now() >= deadline) {
            timeOut();
            return;
        }
        // Overtaken by an earlier waiter: wait on for the rest of the time-out.
    }
}

// ---- Queued requests --------------------------------------------------------

void CScpiInstrumentLocking::QueueLockRequest(uint32_t iInstrument, bool bSharedAccess, const char* csLockString,
                                              const SQvLockSource& lockSource, const char* csLockSourceName,
                                              const char* csLockSourceNameDetailed, CQvEvent* pWaitEvent,
                                              uint64_t* pTicket, uint32_t* pResult)
{
    // The request form that does not block: it is granted or refused at once, or stays in line
    // under a ticket. TIMEOUT here means queued; the caller waits for pWaitEvent and then calls
    // RetryLockRequest, or gives up with CancelLockRequest. The ticket stays 0 unless the request
    // is queued. Both output pointers must be valid.
    CCritSectionLocker locker(&m_Lock);
    *pTicket = 0;
    // Kept on the heap because the waiting list and the request's own members point into it;
    // moving the unique_ptr into the map leaves these addresses unchanged.
    auto queued = std::make_unique<SQueuedRequest>();
    queued->m_iInstrument = iInstrument;
    queued->m_Source = lockSource;
    queued->m_sLockString = TextOf(csLockString);
    queued->m_sName = TextOf(csLockSourceName);
    queued->m_sNameDetailed = TextOf(csLockSourceNameDetailed);
    CLockSource& request = queued->m_Request;
    request.m_pLockSource = &queued->m_Source;
    request.m_bSharedAccess = bSharedAccess;
    request.m_pLockString = &queued->m_sLockString;
    request.m_pName = &queued->m_sName;
    request.m_pNameDetailed = &queued->m_sNameDetailed;
    request.m_pUnlockedEvent = pWaitEvent;
    auto finish = [pResult](uint32_t result) {
        *pResult = result;
        LockTrace(std::string("[LOCKING] QueueLockRequest => ") + InstrumentLockingResultName(result));
    };
    // The comparison rejects both bad pairs: shared without a key compares true with true,
    // exclusive with a key compares false with false.
    if (pWaitEvent == nullptr || bSharedAccess == queued->m_sLockString.empty()) {
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED);
        return;
    }
    const char* mode = Mode(bSharedAccess);
    Notify(iInstrument, Format("%s lock request by %s", mode, queued->m_sNameDetailed.c_str()));
    Record* record = Find(iInstrument);
    const bool ownExclusive = record != nullptr && bSharedAccess && !record->m_ExclusiveOwner.IsEmpty() &&
                              record->m_ExclusiveOwner.m_pSource == lockSource.m_pSource &&
                              lockSource.m_iSourceType != QvLockSourceType_Protocol;
    if (record == nullptr || lockSource.m_pSource == nullptr || TestGrant(*record, request) == EGrant::AtNestingLimit) {
        Notify(iInstrument, Format("%s lock refused", mode));
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
        return;
    }
    AddWaiter(*record, &request);
    // On success TryAcquire has also taken the request off the list, so queued can be freed on
    // return without leaving a pointer behind.
    if (TryAcquire(*record, &request)) {
        Notify(iInstrument, Format("%s lock granted", mode));
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
        return;
    }
    if (ownExclusive) {
        // A command requester would otherwise wait for its own exclusive lock.
        RemoveWaiter(*record, &request);
        Notify(iInstrument, Format("%s lock refused", mode));
        finish(SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED);
        return;
    }
    // If several requests wait on one event, this reset may wipe a signal meant for another of
    // them; SignalNextWaiter gives it again.
    request.m_pUnlockedEvent->Reset();
    SignalNextWaiter(*record);
    queued->m_pRecord = record;
    *pTicket = m_nNextTicket++;
    m_QueuedRequests.emplace(*pTicket, std::move(queued));
    finish(SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT);
}

// To be called after the wait event was set. GRANTED and REFUSED use up the ticket, TIMEOUT keeps
// it and its place in line. An unknown ticket is refused, which is how a caller learns that
// RemoveLockSource or SetupMaximumInstruments dropped its request.
void CScpiInstrumentLocking::RetryLockRequest(uint64_t ticket, uint32_t* pResult)
{
    CCritSectionLocker locker(&m_Lock);
    const auto it = m_QueuedRequests.find(ticket);
    if (it == m_QueuedRequests.end()) {
        *pResult = SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED;
        return;
    }
    SQueuedRequest& queued = *it->second;
    Record* record = Find(queued.m_iInstrument);
    if (record != queued.m_pRecord) {
        // The records were replaced while the request waited.
        m_QueuedRequests.erase(it);
        *pResult = SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED;
        return;
    }
    if (TryAcquire(*record, &queued.m_Request)) {
        Notify(queued.m_iInstrument, Format("%s lock granted", Mode(queued.m_Request.m_bSharedAccess)));
        // TryAcquire has removed the list entry that pointed into this element, and the notice
        // above still read its mode, so erasing comes last.
        m_QueuedRequests.erase(it);
        *pResult = SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED;
        return;
    }
    queued.m_Request.m_pUnlockedEvent->Reset();
    SignalNextWaiter(*record);
    *pResult = SCPI_INSTRUMENT_LOCKING_RESULT_TIMEOUT;
}

// A used-up or unknown ticket is ignored. The request leaves the waiting list before its map entry
// is destroyed, otherwise the list would keep a dangling pointer.
void CScpiInstrumentLocking::CancelLockRequest(uint64_t ticket)
{
    CCritSectionLocker locker(&m_Lock);
    const auto it = m_QueuedRequests.find(ticket);
    if (it == m_QueuedRequests.end()) {
        return;
    }
    WithdrawQueued(*it->second, false);
    m_QueuedRequests.erase(it);
}

// Takes a request off its record's list and leaves the map entry to the caller. Its departure may
// make a later waiter the next to be served, hence the signal. bSignal also wakes the withdrawn
// requester, whose retry then finds the ticket gone.
void CScpiInstrumentLocking::WithdrawQueued(SQueuedRequest& queued, bool bSignal)
{
    Record* record = Find(queued.m_iInstrument);
    if (record != queued.m_pRecord || record == nullptr) {
        return;
    }
    std::list<CLockSource*>& waiting = record->m_WaitingRequests;
    const auto found = std::find(waiting.begin(), waiting.end(), &queued.m_Request);
    if (found == waiting.end()) {
        return;
    }
    waiting.erase(found);
    SignalNextWaiter(*record);
    if (bSignal) {
        queued.m_Request.m_pUnlockedEvent->Set();
    }
}

// ---- Releases -------------------------------------------------------------

bool CScpiInstrumentLocking::ReleaseLock(uint32_t iInstrument, bool bSharedAccess, const SQvLockSource& lockSource,
                                         uint32_t* pResult)
{
    // Gives back one nesting level of one mode. A source without such a lock gets REFUSED, as does
    // one that asks for its shared lock while it still holds the exclusive one.
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] ReleaseLock(iInstrument = %" PRIu32 ", bSharedAccess = %d, p_LockSource = ",
                     iInstrument, bSharedAccess ? 1 : 0) +
              Ptr(lockSource.m_pSource) + ")");
    uint32_t result = SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED;
    bool released = false;
    Record* record = Find(iInstrument);
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] ReleaseLock: ") + kOutOfRange);
    } else {
        // Copied before the release, since ReleaseOne may clear or erase the owner that holds the
        // name.
        const std::string owner = OwnerNameDetailed(*record, lockSource);
        if (ReleaseOne(*record, bSharedAccess, lockSource)) {
            released = true;
            result = bSharedAccess ? SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED
                                   : SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED;
            Notify(iInstrument, Format("%s lock from %s released", Mode(bSharedAccess), owner.c_str()));
            ForgetUnusedSource(lockSource.m_pSource);
        }
    }
    if (pResult != nullptr) {
        *pResult = result;
    }
    LockTrace(std::string("[LOCKING] ReleaseLock => ") + InstrumentLockingResultName(result));
    return released;
}

bool CScpiInstrumentLocking::ReleaseLockPending(uint32_t iInstrument, bool bSharedAccess,
                                                const SQvLockSource& lockSource, uint32_t* pResult,
                                                IQVInterfaceBase** ppPending)
{
    // Reports what a release would give without doing it: the lock stays held and the caller
    // receives an object that carries instrument, mode and source. HoldsLock applies the
    // conditions of ReleaseOne, so the result fits a later release as long as the owners are
    // unchanged.
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] ReleasLockPending(iInstrument = %" PRIu32 ", bShardAccess = %d, p_LockSource = ",
                     iInstrument, bSharedAccess ? 1 : 0) +
              Ptr(lockSource.m_pSource) + ")");
    if (ppPending != nullptr) {
        *ppPending = nullptr;
    }
    uint32_t result = SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED;
    Record* record = Find(iInstrument);
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] ReleaseLockPending: ") + kOutOfRange);
    } else if (HoldsLock(*record, bSharedAccess, lockSource)) {
        result = bSharedAccess ? SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED
                               : SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED;
    }
    if (pResult != nullptr) {
        *pResult = result;
    }
    LockTrace(std::string("[LOCKING] ReleaseLockPending => ") + InstrumentLockingResultName(result));
    if (result == SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED) {
        return false;
    }
    // ReleaseLock enters m_Lock a second time on this thread, so the lock has to be re-enterable.
    if (ppPending == nullptr) {
        // Nobody could hold the pending release: release now.
        return ReleaseLock(iInstrument, bSharedAccess, lockSource, nullptr);
    }
    auto* pending = new CPendingUnlockOperation(iInstrument, bSharedAccess, lockSource);
    // This reference belongs to the caller, who has to release it.
    pending->AddRef();
    *ppPending = pending;
    return true;
}

// Drops what the source holds on one instrument, whatever the nesting. Its queued requests stay in
// line; RemoveLockSource withdraws those too.
bool CScpiInstrumentLocking::ReleaseAllLocks(uint32_t iInstrument, const SQvLockSource& lockSource, uint32_t* pResult)
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] ReleaseAllLocks(iInstrument = %" PRIu32 ", p_LockSource = ", iInstrument) +
              Ptr(lockSource.m_pSource) + ")");
    Record* record = Find(iInstrument);
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] ReleaseAllLocks: ") + kOutOfRange);
        if (pResult != nullptr) {
            *pResult = SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED;
        }
        LockTrace("[LOCKING] ReleaseAllLocks => SCPI_INSTRUMENT_LOCKING_RESULT_REFUSED");
        return false;
    }
    const std::string owner = OwnerNameDetailed(*record, lockSource);
    // Name and state are read first because RemoveAllOf changes both. The state is that of the
    // whole instrument: EXCLUSIVE_SHARED before the removal gives SHARED_EXCLUSIVE_RELEASED as
    // result.
    const uint32_t before = StateOf(*record);
    RemoveAllOf(*record, lockSource);
    uint32_t result = SCPI_INSTRUMENT_LOCKING_RESULT_UNDEFINED;
    switch (before) {
    case SCPI_INSTRUMENT_LOCKING_STATE_NONE: result = SCPI_INSTRUMENT_LOCKING_RESULT_ALREADY_RELEASED; break;
    case SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE: result = SCPI_INSTRUMENT_LOCKING_RESULT_EXCLUSIVE_RELEASED; break;
    case SCPI_INSTRUMENT_LOCKING_STATE_SHARED: result = SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_RELEASED; break;
    case SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED:
        result = SCPI_INSTRUMENT_LOCKING_RESULT_SHARED_EXCLUSIVE_RELEASED;
        break;
    default: break;
    }
    if (pResult != nullptr) {
        *pResult = result;
    }
    Notify(iInstrument, Format("released all locks from %s", owner.c_str()));
    ForgetUnusedSource(lockSource.m_pSource);
    LockTrace(std::string("[LOCKING] ReleaseAllLocks => ") + InstrumentLockingResultName(result));
    return true;
}

// Removes a source from every instrument, together with its tickets and its number.
void CScpiInstrumentLocking::RemoveLockSource(IQVInterfaceBase* pSource)
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace("[LOCKING] RemoveLockSource(p_LockSource = " + Ptr(pSource) + ")");
    if (pSource == nullptr) {
        return;
    }
    const SQvLockSource any{pSource, QvLockSourceType_Any};
    // Its queued requests go first, so that none is granted on the way.
    for (auto it = m_QueuedRequests.begin(); it != m_QueuedRequests.end();) {
        if (it->second->m_Source.m_pSource == pSource) {
            WithdrawQueued(*it->second, true);
            it = m_QueuedRequests.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::unique_ptr<Record>& record : m_SharedInstrumentLocks) {
        RemoveAllOf(*record, any);
    }
    m_SourceNumbers.erase(pSource);
}

// Frees all instruments without asking the holders, whose later releases are then refused. Waiting
// requests stay in line, and the records survive, unlike in SetupMaximumInstruments.
void CScpiInstrumentLocking::ResetLock()
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace("[LOCKING] ResetLock()");
    for (const std::unique_ptr<Record>& record : m_SharedInstrumentLocks) {
        record->m_ExclusiveOwner.MakeEmpty();
        record->m_SharedOwners.clear();
        record->m_sSharedLockString.clear();
        record->m_ExclusiveReleasedEvent.Set();
        record->m_UnlockedEvent.Set();
        // The waiters would otherwise sleep on a free instrument.
        SignalNextWaiter(*record);
        Notify(record->m_iInstrument, "lock reset");
    }
    // Until here the snapshot may still report an owner, which only sends readers through m_Lock.
    // The numbers are forgotten but the counter runs on, so a source that locks again gets a new
    // one.
    PublishFreeSnapshot();
    m_SourceNumbers.clear();
    LockTrace("[LOCKING] ResetLock => OK");
}

// ---- Queries --------------------------------------------------------------

bool CScpiInstrumentLocking::GetUnlockEvents(uint32_t iInstrument, const SQvLockSource& lockSource,
                                             CQvEvent** ppUnlockEvent)
{
    // Called for every command: while nobody holds a lock, nobody is locked out.
    const bool trace = RpcTraceOn();
    // Without tracing one atomic read can answer: if nobody owns a lock, the snapshot is the
    // number of records. With 4 free records, instrument 2 gives true and instrument 4 gives
    // false, both with a null event. With tracing on, the shortcut is skipped so that the call
    // shows up in the trace.
    if (!trace) {
        const uint64_t records = m_uFreeSnapshot.load(std::memory_order_acquire);
        if (records != kSomeOwner) {
            if (ppUnlockEvent != nullptr) {
                *ppUnlockEvent = nullptr;
            }
            return iInstrument < records;
        }
    }
    // True with a null event means there is nothing to wait for. An event belongs to its record
    // and must not be used once SetupMaximumInstruments has replaced the records.
    CCritSectionLocker locker(&m_Lock);
    std::string entry;
    if (trace) {
        entry = Format("[LOCKING] GetUnlockEvents(iInstrument = %" PRIu32 ", p_Source = ", iInstrument) +
                Ptr(lockSource.m_pSource) + ")";
        LockTrace(entry);
    }
    CQvEvent* event = nullptr;
    const char* outcome = nullptr;
    Record* record = Find(iInstrument);
    if (record == nullptr) {
        outcome = kOutOfRange;
    } else if (!IsLockedOutOf(*record, lockSource)) {
        outcome = "no need to wait.";
    } else if (std::any_of(record->m_SharedOwners.begin(), record->m_SharedOwners.end(),
                           [&](const CLockOwner& o) { return Matches(lockSource, o); })) {
        // A sharer is kept out only by the exclusive owner and may go on as soon as that lock
        // ends. A release sets the other event only when no owner is left, which may be much
        // later.
        event = &record->m_ExclusiveReleasedEvent;
        outcome = "wait for both unlock: ";
    } else {
        event = &record->m_UnlockedEvent;
        outcome = "wait for simple unlock: ";
    }
    if (trace) {
        LockTrace(entry + " " + outcome + (event != nullptr ? Ptr(event) : std::string()));
    }
    if (ppUnlockEvent != nullptr) {
        *ppUnlockEvent = event;
    }
    return record != nullptr;
}

// False means that the instrument does not exist, and pInfo is then left as it was. A null pInfo
// turns the call into a check of the number.
bool CScpiInstrumentLocking::GetLockInfo(uint32_t iInstrument, const SQvLockSource& lockSource, SQvLockInfo* pInfo)
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] GetLockInfo(iInstrument = %" PRIu32 ")", iInstrument));
    Record* record = Find(iInstrument);
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] GetLockInfo: ") + kOutOfRange);
        return false;
    }
    if (pInfo == nullptr) {
        return true;
    }
    const CLockOwner& exclusive = record->m_ExclusiveOwner;
    const std::vector<CLockOwner>& shared = record->m_SharedOwners;
    const bool hasExclusive = !exclusive.IsEmpty();
    // An owner with both modes sits in the exclusive slot and in the shared list but counts once.
    // With A exclusive and A and B sharing: exclusive only 0, shared only 1, both 1, total 2. With
    // A exclusive alone: 1, 0, 0 and 1.
    const bool exclusiveAlsoShared =
        hasExclusive &&
        std::any_of(shared.begin(), shared.end(), [&](const CLockOwner& o) { return OwnersMatch(exclusive, o); });
    SQvLockInfo& info = *pInfo;
    info.m_iInstrument = iInstrument;
    info.m_nExclusiveOnly = hasExclusive && !exclusiveAlsoShared ? 1 : 0;
    info.m_nSharedOnly = shared.size() - (exclusiveAlsoShared ? 1 : 0);
    info.m_nExclusiveAndShared = exclusiveAlsoShared ? 1 : 0;
    info.m_nTotal = shared.size() + info.m_nExclusiveOnly;
    const bool ownExclusive = Matches(lockSource, exclusive);
    const bool ownShared =
        std::any_of(shared.begin(), shared.end(), [&](const CLockOwner& o) { return Matches(lockSource, o); });
    info.m_eOwnState =
        ownExclusive
            ? (ownShared ? SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED : SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE)
            : (ownShared ? SCPI_INSTRUMENT_LOCKING_STATE_SHARED : SCPI_INSTRUMENT_LOCKING_STATE_NONE);
    info.m_sLockString = record->m_sSharedLockString;
    if (!hasExclusive && shared.empty()) {
        info.m_sHolderNames = "\"NONE\"";
        info.m_sHolderNamesDetailed = "\"NONE\"";
    } else if (hasExclusive) {
        info.m_sHolderNames = "\"" + exclusive.m_sName + "\"";
        info.m_sHolderNamesDetailed = exclusive.m_sNameDetailed;
    } else {
        std::vector<std::string> names;
        info.m_sHolderNames.clear();
        info.m_sHolderNamesDetailed.clear();
        // The short text gives each name once, the detailed one lists every owner: owners named A,
        // A and B yield two short names and three detailed entries.
        for (size_t i = 0; i < shared.size(); ++i) {
            const CLockOwner& owner = shared[i];
            if (std::find(names.begin(), names.end(), owner.m_sName) == names.end()) {
                info.m_sHolderNames += (names.empty() ? "\"" : ",\"") + owner.m_sName + "\"";
                names.push_back(owner.m_sName);
            }
            info.m_sHolderNamesDetailed += (i == 0 ? "" : ",") + owner.m_sNameDetailed;
        }
    }
    return true;
}

// Reports the state over all owners, no matter who asks. An unknown instrument gives UNDEFINED and
// false, a free one NONE and true.
bool CScpiInstrumentLocking::PeekLockState(uint32_t iInstrument, uint32_t* pState)
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] PeekLockState(iInstrument = %" PRIu32 ")", iInstrument));
    Record* record = Find(iInstrument);
    const uint32_t state = record != nullptr ? StateOf(*record) : SCPI_INSTRUMENT_LOCKING_STATE_UNDEFINED;
    if (pState != nullptr) {
        *pState = state;
    }
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] PeekLockState: ") + kOutOfRange);
        LockTrace("[LOCKING] PeekLockState => SCPI_INSTRUMENT_LOCKING_STATE_UNDEFINED");
        return false;
    }
    LockTrace(Format("[LOCKING] PeekLockState => %" PRIu32, state));
    return true;
}

// The return value says whether the instrument exists; the answer goes to pLockedOut. An unknown
// instrument counts as not locked out, so only the return value tells it from a free one.
bool CScpiInstrumentLocking::IsLockedOut(uint32_t iInstrument, const SQvLockSource& lockSource, bool* pLockedOut)
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] IsLockedOut(iInstrument = %" PRIu32 ", p_Source = ", iInstrument) +
              Ptr(lockSource.m_pSource) + ")");
    Record* record = Find(iInstrument);
    const bool lockedOut = record != nullptr && IsLockedOutOf(*record, lockSource);
    if (pLockedOut != nullptr) {
        *pLockedOut = lockedOut;
    }
    if (record == nullptr) {
        LockTrace(std::string("[LOCKING] IsLockedOut: ") + kOutOfRange);
        LockTrace("[LOCKING] IsLockedOut => false");
        return false;
    }
    LockTrace(std::string("[LOCKING] IsLockedOut => ") + (lockedOut ? "TRUE" : "FALSE"));
    return true;
}

// An owner with both modes appears twice under the same ID, since SourceNumber goes by the object.
// The text is built apart and moved out at the end, so the caller's string keeps its old value if
// building throws.
void CScpiInstrumentLocking::GetLockInfoXml(std::string& text)
{
    CCritSectionLocker locker(&m_Lock);
    std::string xml = "<XML>";
    auto appendSource = [&](const CLockOwner& owner, uint32_t number, bool bExclusive) {
        xml += "<SOURCE><ID>" + std::to_string(number) + "</ID><TYPE>";
        xml += TypeName(owner.m_iSourceType);
        xml += "</TYPE>";
        xml += bExclusive ? "<MODE>EXCLUSIVE</MODE>" : "<MODE>SHARED</MODE>";
        xml += "<NESTING>" + std::to_string(owner.m_nNesting) + "</NESTING><NAME>";
        AppendEscaped(xml, owner.m_sNameDetailed);
        xml += "</NAME></SOURCE>";
    };
    for (const std::unique_ptr<Record>& record : m_SharedInstrumentLocks) {
        xml += "<INSTRUMENT><NO>" + std::to_string(record->m_iInstrument) + "</NO><SOURCES>";
        if (!record->m_ExclusiveOwner.IsEmpty()) {
            appendSource(record->m_ExclusiveOwner, SourceNumber(record->m_ExclusiveOwner.m_pSource), true);
        }
        for (const CLockOwner& owner : record->m_SharedOwners) {
            appendSource(owner, SourceNumber(owner.m_pSource), false);
        }
        // The lock string is the key of the shared group and stays private.
        xml += "<LOCKSTRING></LOCKSTRING></SOURCES></INSTRUMENT>";
    }
    xml += "</XML>";
    text = std::move(xml);
}

// Replaces all records by unowned ones; locks, tickets and source numbers are lost. A negative
// count is taken as 0, the value the destructor passes.
void CScpiInstrumentLocking::SetupMaximumInstruments(int32_t iMaxInstruments)
{
    CCritSectionLocker locker(&m_Lock);
    LockTrace(Format("[LOCKING] SetupMaximumInstruments(iMaxInstruments = %" PRId32 ")", iMaxInstruments));
    for (const std::unique_ptr<Record>& record : m_SharedInstrumentLocks) {
        // Wake first, destroy later: sleepers in AquireLock cannot go on until m_Lock is free, and
        // then find that their record is no longer the current one and return REFUSED.
        record->m_ExclusiveReleasedEvent.Set();
        record->m_UnlockedEvent.Set();
        for (CLockSource* waiter : record->m_WaitingRequests) {
            waiter->m_pUnlockedEvent->Set();
        }
    }
    // Queued requests of the old records are refused when they try again.
    m_QueuedRequests.clear();
    m_SharedInstrumentLocks.clear();
    m_SourceNumbers.clear();
    const uint32_t count = iMaxInstruments > 0 ? static_cast<uint32_t>(iMaxInstruments) : 0;
    m_SharedInstrumentLocks.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        m_SharedInstrumentLocks.push_back(std::make_unique<Record>(i));
    }
    PublishFreeSnapshot();
}

// ---- Helpers (m_Lock held) ------------------------------------------------

void CScpiInstrumentLocking::PublishFreeSnapshot()
{
    // Has to run under m_Lock after each change of owners. Left out after a grant, GetUnlockEvents
    // would go on reporting free instruments. One owner on one instrument switches the shortcut
    // off for all of them.
    const bool owned = std::any_of(m_SharedInstrumentLocks.begin(), m_SharedInstrumentLocks.end(),
                                   [](const std::unique_ptr<Record>& record) {
                                       return !record->m_ExclusiveOwner.IsEmpty() || !record->m_SharedOwners.empty();
                                   });
    m_uFreeSnapshot.store(owned ? kSomeOwner : m_SharedInstrumentLocks.size(), std::memory_order_release);
}

// The number is a zero-based index: with 4 records, 0 to 3 are found and 4 gives null. The record
// stays owned by the vector and lasts until SetupMaximumInstruments.
CScpiInstrumentLocking::Record* CScpiInstrumentLocking::Find(uint32_t iInstrument) const
{
    return iInstrument < m_SharedInstrumentLocks.size() ? m_SharedInstrumentLocks[iInstrument].get() : nullptr;
}

// Judges a request against the owners alone; TryAcquire adds the order among waiters.
// AtNestingLimit is kept apart from NotGrantable because the source blocks itself there, so
// callers refuse instead of waiting.
CScpiInstrumentLocking::EGrant CScpiInstrumentLocking::TestGrant(const Record& record, const CLockSource& request) const
{
    const SQvLockSource& source = *request.m_pLockSource;
    const CLockOwner& exclusive = record.m_ExclusiveOwner;
    const std::vector<CLockOwner>& shared = record.m_SharedOwners;
    auto matchesShared = [&](const CLockOwner& o) { return Matches(source, o); };
    if (!request.m_bSharedAccess) {
        if (Matches(source, exclusive)) {
            return exclusive.m_nNesting >= MaxNesting ? EGrant::AtNestingLimit : EGrant::Grantable;
        }
        if (!exclusive.IsEmpty()) {
            return EGrant::NotGrantable;
        }
        // A sharer may go exclusive even while others share: with A and B sharing, A is granted
        // and B is locked out until A releases. C, who shares nothing, waits until both are gone.
        if (shared.empty() || std::any_of(shared.begin(), shared.end(), matchesShared)) {
            return EGrant::Grantable;
        }
        return EGrant::NotGrantable;
    }
    const std::string& lockString = *request.m_pLockString;
    // A present sharer is tested before the exclusive owner, so it can nest with the group's key
    // even while someone holds the exclusive lock.
    const auto own = std::find_if(shared.begin(), shared.end(), matchesShared);
    if (own != shared.end()) {
        if (lockString != record.m_sSharedLockString) {
            return EGrant::NotGrantable;
        }
        return own->m_nNesting >= MaxNesting ? EGrant::AtNestingLimit : EGrant::Grantable;
    }
    // Beside an exclusive owner a newcomer gets in only with the key of an existing group. An
    // exclusive lock taken on a free instrument finds an empty key there, which no valid shared
    // request can equal, so the newcomer waits.
    if (!exclusive.IsEmpty() && (lockString.empty() || lockString != record.m_sSharedLockString)) {
        return EGrant::NotGrantable;
    }
    if (shared.empty()) {
        return EGrant::Grantable;
    }
    return !lockString.empty() && lockString == record.m_sSharedLockString ? EGrant::Grantable : EGrant::NotGrantable;
}

// Relies on TestGrant having just said Grantable and checks nothing itself. Nesting changes
// neither snapshot nor events, since the set of owners stays the same.
void CScpiInstrumentLocking::Grant(Record& record, const CLockSource& request)
{
    const SQvLockSource& source = *request.m_pLockSource;
    auto fresh = [&] {
        CLockOwner owner;
        owner.m_pSource = source.m_pSource;
        owner.m_iSourceType = source.m_iSourceType;
        owner.m_sName = *request.m_pName;
        owner.m_sNameDetailed = *request.m_pNameDetailed;
        owner.m_nNesting = 1;
        return owner;
    };
    if (!request.m_bSharedAccess) {
        if (Matches(source, record.m_ExclusiveOwner)) {
            ++record.m_ExclusiveOwner.m_nNesting;
            return;
        }
        SourceNumber(source.m_pSource);
        record.m_ExclusiveOwner = fresh();
        PublishFreeSnapshot();
        record.m_ExclusiveReleasedEvent.Reset();
        record.m_UnlockedEvent.Reset();
        return;
    }
    for (CLockOwner& owner : record.m_SharedOwners) {
        if (Matches(source, owner)) {
            ++owner.m_nNesting;
            return;
        }
    }
    const bool first = record.m_SharedOwners.empty();
    SourceNumber(source.m_pSource);
    record.m_SharedOwners.push_back(fresh());
    PublishFreeSnapshot();
    // The first sharer's key becomes the group's key, which TestGrant demands of later ones.
    if (first) {
        record.m_sSharedLockString = *request.m_pLockString;
        record.m_ExclusiveReleasedEvent.Reset();
    }
    record.m_UnlockedEvent.Reset();
}

// The end of the list is the end of the line. The event is reset first because SignalNextWaiter
// may set it at once for this very request; in the other order that signal would be lost.
void CScpiInstrumentLocking::AddWaiter(Record& record, CLockSource* pRequest)
{
    pRequest->m_pUnlockedEvent->Reset();
    record.m_WaitingRequests.push_back(pRequest);
    SignalNextWaiter(record);
}

// Does nothing for a request that is no longer listed. A later waiter may now be the first
// grantable one and is signalled; the event of the leaving request is left set.
void CScpiInstrumentLocking::RemoveWaiter(Record& record, CLockSource* pRequest)
{
    auto it = std::find(record.m_WaitingRequests.begin(), record.m_WaitingRequests.end(), pRequest);
    if (it == record.m_WaitingRequests.end()) {
        return;
    }
    record.m_WaitingRequests.erase(it);
    SignalNextWaiter(record);
    pRequest->m_pUnlockedEvent->Set();
}

// Wakes at most one waiter, which stays listed and takes the lock itself through TryAcquire. Its
// departure signals the next, so sharers with the same key get in one after another.
void CScpiInstrumentLocking::SignalNextWaiter(Record& record)
{
    for (CLockSource* waiter : record.m_WaitingRequests) {
        if (TestGrant(record, *waiter) == EGrant::Grantable) {
            waiter->m_pUnlockedEvent->Set();
            return;
        }
    }
}

// Keeps the order among waiters that could be served now and lets the others be overtaken. With A
// sharing under key K and B waiting for an exclusive lock, C with key K passes B; D with key K
// behind C has to let C go first.
bool CScpiInstrumentLocking::TryAcquire(Record& record, CLockSource* pRequest)
{
    for (CLockSource* waiter : record.m_WaitingRequests) {
        if (TestGrant(record, *waiter) == EGrant::Grantable) {
            if (waiter != pRequest) {
                return false;
            }
            Grant(record, *pRequest);
            RemoveWaiter(record, pRequest);
            return true;
        }
        if (waiter == pRequest) {
            return false;
        }
    }
    return false;
}

// Gives back one level and tells whether there was one. A source with both modes must release the
// exclusive lock first. At nesting 3 a release leaves 2, and the owner and the record's events
// stay as they are.
bool CScpiInstrumentLocking::ReleaseOne(Record& record, bool bShared, const SQvLockSource& source)
{
    bool released = false;
    CLockOwner& exclusive = record.m_ExclusiveOwner;
    std::vector<CLockOwner>& shared = record.m_SharedOwners;
    if (bShared) {
        auto own = std::find_if(shared.begin(), shared.end(), [&](const CLockOwner& o) { return Matches(source, o); });
        if (!Matches(source, exclusive) && own != shared.end()) {
            released = true;
            if (own->m_nNesting > 1) {
                --own->m_nNesting;
            } else {
                shared.erase(own);
                if (shared.empty() && exclusive.IsEmpty()) {
                    record.m_sSharedLockString.clear();
                    record.m_UnlockedEvent.Set();
                }
            }
        }
    } else if (Matches(source, exclusive)) {
        released = true;
        if (exclusive.m_nNesting > 1) {
            --exclusive.m_nNesting;
        } else {
            exclusive.MakeEmpty();
            // While sharers remain, only the exclusive release is announced; the event for a free
            // instrument stays reset, since outsiders are still locked out.
            if (!shared.empty()) {
                record.m_ExclusiveReleasedEvent.Set();
            } else {
                record.m_sSharedLockString.clear();
                record.m_UnlockedEvent.Set();
            }
        }
    }
    PublishFreeSnapshot();
    SignalNextWaiter(record);
    return released;
}

// Removes the source's entries in both modes, whatever their nesting. The end of an exclusive lock
// is announced to the sharers, a free instrument only if no owner of either mode remains.
void CScpiInstrumentLocking::RemoveAllOf(Record& record, const SQvLockSource& source)
{
    std::erase_if(record.m_SharedOwners, [&](const CLockOwner& o) { return Matches(source, o); });
    if (Matches(source, record.m_ExclusiveOwner)) {
        record.m_ExclusiveOwner.MakeEmpty();
        record.m_ExclusiveReleasedEvent.Set();
    }
    if (record.m_SharedOwners.empty()) {
        record.m_sSharedLockString.clear();
        if (record.m_ExclusiveOwner.IsEmpty()) {
            record.m_UnlockedEvent.Set();
        }
    }
    PublishFreeSnapshot();
    SignalNextWaiter(record);
}

uint32_t CScpiInstrumentLocking::StateOf(const Record& record)
{
    const bool exclusive = !record.m_ExclusiveOwner.IsEmpty();
    const bool shared = !record.m_SharedOwners.empty();
    if (exclusive) {
        return shared ? SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE_SHARED : SCPI_INSTRUMENT_LOCKING_STATE_EXCLUSIVE;
    }
    return shared ? SCPI_INSTRUMENT_LOCKING_STATE_SHARED : SCPI_INSTRUMENT_LOCKING_STATE_NONE;
}

// Must mirror the conditions in ReleaseOne, since ReleaseLockPending reports its result from here.
bool CScpiInstrumentLocking::HoldsLock(const Record& record, bool bShared, const SQvLockSource& source)
{
    if (!bShared) {
        return Matches(source, record.m_ExclusiveOwner);
    }
    return !Matches(source, record.m_ExclusiveOwner) &&
           std::any_of(record.m_SharedOwners.begin(), record.m_SharedOwners.end(),
                       [&](const CLockOwner& o) { return Matches(source, o); });
}

// An exclusive owner keeps out everybody else, fellow sharers included. Without one, a shared lock
// keeps out those who are not in the group. A null source is kept out as soon as a lock is held.
bool CScpiInstrumentLocking::IsLockedOutOf(const Record& record, const SQvLockSource& source)
{
    if (!record.m_ExclusiveOwner.IsEmpty()) {
        return !Matches(source, record.m_ExclusiveOwner);
    }
    if (!record.m_SharedOwners.empty()) {
        return std::none_of(record.m_SharedOwners.begin(), record.m_SharedOwners.end(),
                            [&](const CLockOwner& o) { return Matches(source, o); });
    }
    return false;
}

// The exclusive entry comes first, so a source with both modes is named as in its exclusive
// request.
std::string CScpiInstrumentLocking::OwnerNameDetailed(const Record& record, const SQvLockSource& source)
{
    if (Matches(source, record.m_ExclusiveOwner)) {
        return record.m_ExclusiveOwner.m_sNameDetailed;
    }
    for (const CLockOwner& owner : record.m_SharedOwners) {
        if (Matches(source, owner)) {
            return owner.m_sNameDetailed;
        }
    }
    return "UNKNOWN";
}

// With the counter at 7, a new source gets 7 and the counter moves to 8, while a known source
// keeps its number.
uint32_t CScpiInstrumentLocking::SourceNumber(IQVInterfaceBase* pSource)
{
    auto [it, added] = m_SourceNumbers.try_emplace(pSource, m_nNextSourceNumber);
    if (added) {
        ++m_nNextSourceNumber;
    }
    return it->second;
}

// Drops the number only if no instrument has an owner with this object, under whatever type.
// Otherwise a source that still holds a lock elsewhere would change its ID in the XML.
void CScpiInstrumentLocking::ForgetUnusedSource(IQVInterfaceBase* pSource)
{
    for (const std::unique_ptr<Record>& record : m_SharedInstrumentLocks) {
        if (record->m_ExclusiveOwner.m_pSource == pSource) {
            return;
        }
        for (const CLockOwner& owner : record->m_SharedOwners) {
            if (owner.m_pSource == pSource) {
                return;
            }
        }
    }
    m_SourceNumbers.erase(pSource);
}

// Callers hold m_Lock, so the sink runs under it and must not wait for a thread that needs this
// lock. The text pointer comes from the caller's string, so the sink may rely on it only during
// the call.
void CScpiInstrumentLocking::Notify(uint32_t iInstrument, const std::string& text)
{
    if (m_pTraceSink == nullptr) {
        return;
    }
    SQvTraceText record;
    record.m_iInstrument = iInstrument;
    record.m_pText = text.c_str();
    m_pTraceSink->TraceLocking(0, &record);
}

}  // namespace QvOrvane
