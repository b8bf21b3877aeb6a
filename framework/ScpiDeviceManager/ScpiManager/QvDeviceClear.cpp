/*
 * Carries a device clear from its acknowledgement to its execution and runs triggers one at a
 * time. Acknowledge puts the channel on the pending list, sets the clear signals it concerns and
 * tells the observers; Execute later empties the parts, takes the channel off the list and brings
 * the signals up to date. The signals are derived from the pending list, so both change under
 * m_SignalLock. Connect has to run first, since both steps use the parts it stores.
 */
#include "QvDeviceClear.h"

#include <algorithm>

#include "QvCritSection.h"
#include "QvFrameworkStatics.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiStatusManagement.h"
#include "QvScpiTurn.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Serialises the acknowledgements of all managers; made on first use.
CCritSection& AcknowledgeLock()
{
    // The lock is never deleted, so it stays usable while static objects are destroyed at exit.
    static CCritSection* pLock = new CCritSection;
    return *pLock;
}

}  // namespace

CDeviceClear::CDeviceClear(IDeviceClearContext& context) : m_Context(context) {}

void CDeviceClear::Connect(const CScpiTurn& turn, IDeviceClearNotice& channels, IDeviceClearStatus& status,
                           IInputDeviceClear& input, IOutputDeviceClear& output)
{
    m_pTurn = &turn;
    m_pChannels = &channels;
    m_pStatus = &status;
    m_pInput = &input;
    m_pOutput = &output;
    Watch(turn.NoClientSignal());
}

// A pending null concerns every signal, a pending channel only the signals of that client. With
// only A pending, A's signal matches, while B's and the one of no client do not.
bool CDeviceClear::ConcernsLocked(const CClearSignal& signal) const
{
    const IQVScpiChannel* const client = signal.Client();
    return std::any_of(m_aPending.begin(), m_aPending.end(), [&](const IQVScpiChannel* pPending) {
        return pPending == nullptr || (client != nullptr && pPending == client);
    });
}

void CDeviceClear::UpdateSignalsLocked()
{
    // The signals of sessions gone leave the list here, and when one is watched.
    for (auto it = m_aSignals.begin(); it != m_aSignals.end();) {
        // The strong reference keeps the signal alive while its event is changed, even if its
        // session lets go of it meanwhile.
        const std::shared_ptr<CClearSignal> signal = it->lock();
        if (!signal) {
            it = m_aSignals.erase(it);
            continue;
        }
        if (ConcernsLocked(*signal)) {
            signal->Event().Set();
        } else {
            signal->Event().Reset();
        }
        ++it;
    }
}

void CDeviceClear::Watch(const std::shared_ptr<CClearSignal>& pSignal)
{
    CMutexLock locker(m_SignalLock);
    // Purging here as well keeps the list from growing with every session when no clear ever
    // arrives.
    std::erase_if(m_aSignals, [](const std::weak_ptr<CClearSignal>& watched) { return watched.expired(); });
    m_aSignals.push_back(pSignal);
    // Adding and testing under one lock leaves no gap: a concurrent acknowledgement either finds
    // this signal in the list or has already left its entry for this test.
    if (ConcernsLocked(*pSignal)) {
        pSignal->Event().Set();
    }
}

bool CDeviceClear::Acknowledge(IQVScpiChannel* pChannel)
{
    // Held to the end, so no other thread can queue the same channel between the search below and
    // the push_back. This keeps each channel on the list at most once.
    CCritSectionLocker acknowledge(&AcknowledgeLock(), true);
    {
        CMutexLock locker(m_SignalLock);
        if (std::find(m_aPending.begin(), m_aPending.end(), pChannel) != m_aPending.end()) {
            // Its pending clear covers this one; its acknowledgement answers both.
            return false;
        }
    }
    if (IsScpiTraceOn_DeviceClear()) {
        m_Context.TraceDeviceClear("DCAS", pChannel);
    }
    {
        // The status lock is taken before m_SignalLock. Holding both means that the client's armed
        // completion is reset and its clear becomes pending as one step for anyone holding the
        // status lock.
        CCritSectionLocker status(&m_pStatus->GetLock(), true);
        m_pStatus->ResetOperationCompleteOf(pChannel);
        CMutexLock locker(m_SignalLock);
        m_aPending.push_back(pChannel);
        UpdateSignalsLocked();
    }
    // Called with the status and signal locks released but the acknowledge lock still held, so
    // Execute on another thread cannot take the request off before the observers have been told.
    m_Context.SignalDeviceClear();
    return true;
}

size_t CDeviceClear::GetPendingCount()
{
    CMutexLock locker(m_SignalLock);
    return m_aPending.size();
}

void CDeviceClear::Execute(IQVScpiChannel* pChannel)
{
    // The buffers hold the message of the running turn, so they are emptied only for that turn's
    // client or for the instrument's clear.
    const bool own = pChannel == nullptr || pChannel == m_pTurn->Channel();
    if (own) {
        m_pInput->Discard(~uint64_t{0}, 1);
        m_pInput->SetHeaderPath(1, "");
        m_pOutput->ResetMessage();
        m_pOutput->RemoveAllResponseBuffers();
        if (pChannel == nullptr) {
            m_pChannels->NotifyDeviceClear();
        } else {
            pChannel->OnDeviceClear();
        }
    }
    // Another client's message may be under way: its input and its response
    // stay. The clearing client's own input and replies are its connection's;
    // its parked message is gone already.
    m_pStatus->ClearPendingOperationsOf(pChannel);
    {
        // Same order as in Acknowledge: the acknowledge lock first, then m_SignalLock.
        CCritSectionLocker acknowledge(&AcknowledgeLock(), true);
        CMutexLock locker(m_SignalLock);
        const auto at = std::find(m_aPending.begin(), m_aPending.end(), pChannel);
        if (at != m_aPending.end()) {
            m_aPending.erase(at);
        }
        // Recomputed from what is still pending rather than simply reset: if the instrument's
        // clear is also waiting, this client's signal stays set.
        UpdateSignalsLocked();
    }
    if (own) {
        m_pOutput->ClearDiscarding();
    }
    // Told after the entry is gone, so a new clear that the channel sends in response is queued on
    // its own instead of joining this finished one.
    if (pChannel != nullptr) {
        pChannel->DeviceClearAcknowledge();
    }
    if (IsScpiTraceOn_DeviceClear()) {
        m_Context.TraceDeviceClear("DCIS", pChannel);
    }
}

void CTrigger::Trigger(IQVScpiChannel* pChannel)
{
    // A trigger raised from within SignalTrigger ends here, which prevents recursion through the
    // observers.
    if (m_eState == State_Triggering) {
        return;
    }
    if (m_eState != State_Idle) {
        QV_SYSTEM_ERROR("m_eState == State_Idle", nullptr, "Trigger state machine error", -1);
    }
    m_eState = State_Triggering;
    const bool lockedOut = pChannel != nullptr && m_Context.IsLockedOut(pChannel);
    if (!lockedOut) {
        try {
            if (IsScpiTraceOn_Flag4()) {
                m_Context.TraceTrigger(pChannel);
            }
            m_Context.SignalTrigger();
        } catch (...) {
            // Without this reset, an exception from an observer would leave the state at
            // triggering and every later trigger would be dropped.
            m_eState = State_Idle;
            throw;
        }
    }
    m_eState = State_Idle;
}

}  // namespace QvOrvane
