// The priority events of an SCPI manager as its input thread handles them,
// and the reset after the last connection closed.

#include "QvScpiManager.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/QvPlatformEvent.h"
#include "QvDeviceClear.h"
#include "QvErrorObject.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiCommonCommands.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiErrorManagement.h"
#include "QvScpiInputThreadContext.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiStatusManagement.h"
#include "QvScpiTriggerTaken.h"
#include "QvScpiTurn.h"
#include "QvSystemError.h"
#include "QvTickCount.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

IQVScpiRemoteControl* FindRemoteControl()
{
    return QvQueryInterface<IQVScpiRemoteControl>(QvGetRegisteredInterface(nullptr, QvIID_IQVScpiRemoteControl));
}

}  // namespace

void CScpiManager::LookForInputBeforeSleeping(IInputEventQueue& queue)
{
    // A client in a request-answer exchange sends its next request within
    // tens of microseconds of its answer: looking for it a short while
    // saves this thread's wake-up on its arrival. Only right after a
    // message, so an idle instrument never spins.
    if (!std::exchange(m_bJustAnswered, false)) {
        return;
    }
    // The clock and the stop are looked at as the look begins and every
    // few rounds after.
    const auto begun = std::chrono::steady_clock::now();
    const auto until = begun + std::chrono::microseconds(kInputLookUs);
    for (uint32_t round = 0; queue.IsEmpty(); ++round) {
        if (round % kInputLookRoundsPerClock == 0 && round != 0 &&
            (m_StopEvent.IsSet() || std::chrono::steady_clock::now() >= until)) {
            return;
        }
        std::this_thread::yield();
    }
    // Found: the turn it brings begins now, within the look's bound of its start.
    m_iLookTick = ToTickCountMs(begun);
    m_bLookFound = true;
}

uint32_t CScpiManager::ProcessPrioEvent(uint32_t maxPriority, uint32_t timeoutMs)
{
    IInputEventQueue& queue = m_Parts.m_Queue;
    // Beside the stop and the queue, the wait ends when a parked
    // connection's lock goes or its lock time-out passes.
    // No lock is held here: channels that left while the status went out
    // are let go.
    m_Parts.m_Channels.ReleaseLater();
    // Only this thread parks input: none seen parked is none to wake.
    const bool parked = m_iParkedCount.load(std::memory_order_acquire) != 0;
    if (timeoutMs == 0 && !parked) {
        // A look with no wait: the queue is looked at with no lock first.
        if (m_StopEvent.IsSet()) {
            return ChannelEvent_Stop;
        }
        if (!queue.HoldsEventUpTo(maxPriority)) {
            return ChannelEvent_None;
        }
        CPriorityEvent event;
        return queue.Pop(maxPriority, event) ? HandleEvent(event) : ChannelEvent_None;
    }
    // The stop, the queue, and the unlock events of the parked sessions.
    std::vector<CQvEvent*>& events = m_aWaitEvents;
    size_t waited = 2;
    uint32_t nextDeadline = CQvEvent::Infinite;
    m_aWaitHolds.clear();
    if (parked) {
        events.assign({&m_StopEvent, &queue.GetQueueEvent()});
        nextDeadline = WakeParkedInput(events, QvPlatform::kMaxWaitObjects);
        waited = events.size();
    }
    const bool parkedFirst = nextDeadline < timeoutMs;
    uint32_t wait = 0;
    // A look's start is the start of the turn its input brings only when
    // nothing sleeps between them.
    m_bLookFound = false;
    if (waited == 2) {
        // Only the stop and the queue: the queue's own wait, which a push
        // wakes with no lock. Ends only for an event this pop can take.
        if (timeoutMs != 0) {
            LookForInputBeforeSleeping(queue);
        }
        wait = queue.WaitForEvent(maxPriority, m_StopEvent, parkedFirst ? nextDeadline : timeoutMs);
    } else {
        wait =
            CQvEvent::WaitForAny(static_cast<uint32_t>(waited), events.data(), parkedFirst ? nextDeadline : timeoutMs);
    }
    if (wait == 0) {
        return ChannelEvent_Stop;
    }
    if (wait == CQvEvent::WaitResult_Timeout) {
        if (parkedFirst) {
            WakeParkedInput(events, 0);
        }
        return ChannelEvent_None;
    }
    if (wait >= 2 && wait < waited) {
        WakeParkedInput(events, 0);
        return ChannelEvent_None;
    }
    if (wait != 1) {
        QV_REPORT_ERROR("false", "QvOrvane::CScpiManager::ProcessPrioEvent", this,
                        "WaitForMultipleObjects failed - closing down scpi interfaces", -1);
        return ChannelEvent_Stop;
    }
    CPriorityEvent event;
    if (!queue.Pop(maxPriority, event)) {
        event.m_iType = PrioEvent_None;
    }
    return HandleEvent(event);
}

uint32_t CScpiManager::HandleEvent(const CPriorityEvent& event)
{
    IQVScpiChannel* pChannel = event.m_pObject.Get();
    if (pChannel != nullptr && event.m_iType != PrioEvent_Input && m_Parts.m_Turn.Session() == nullptr) {
        // A channel's event while no turn runs is handled in a turn of that
        // channel's session of its own (none while its message is parked).
        if (std::shared_ptr<CScpiSession> session = SessionForEvent(pChannel)) {
            BeginTurn(session, true);
            uint32_t code = ChannelEvent_None;
            try {
                code = HandleEvent(event);
            } catch (...) {
                EndTurn();
                throw;
            }
            EndTurn();
            return code;
        }
    }
    switch (event.m_iType) {
    case PrioEvent_None: return ChannelEvent_None;
    case PrioEvent_Input: {
        // The queue hands out the event; whose turn it brings is chosen here.
        IQVScpiChannel* const turn = m_Parts.m_Turn.Channel();
        if (pChannel == nullptr || pChannel == turn) {
            return ChannelEvent_Input;
        }
        if (HoldInput(pChannel)) {
            // Kept aside, and posted again when it may run.
            return ChannelEvent_None;
        }
        if (m_Parts.m_Turn.Session() == nullptr) {
            // The session whose turn the thread runs next (AwaitTurn); none
            // while its message is parked.
            m_pNextTurn = SessionForTurn(pChannel);
            return m_pNextTurn ? ChannelEvent_Input : ChannelEvent_None;
        }
        // Another session's input while the turn's reader waits between
        // messages: the turn ends, and the event comes first again, for the
        // next turn.
        m_Parts.m_Queue.PushInputFirst(pChannel, event.m_eTurn);
        return ChannelEvent_Reset;
    }
    case PrioEvent_GoToLocal:
        if (IQVScpiRemoteControl* pRemote = FindRemoteControl()) {
            pRemote->GoToLocal(m_Parts.m_Device.GetRemotePath(), true);
        }
        return ChannelEvent_None;
    case PrioEvent_GoToRemote:
        if (IQVScpiRemoteControl* pRemote = FindRemoteControl()) {
            pRemote->GoToRemote(m_Parts.m_Device.GetRemotePath());
        }
        return ChannelEvent_None;
    case PrioEvent_DeviceClear: {
        // A clear reaches only the client that asked for it: the message
        // under way is another client's unless the turn is that client's.
        const bool bOwn = pChannel == nullptr || pChannel == m_Parts.m_Turn.Channel();
        if (!bOwn) {
            ForgetChannelInput(pChannel);
        }
        m_Parts.m_DeviceClear.Execute(pChannel);
        return bOwn ? ChannelEvent_Abort : ChannelEvent_None;
    }
    case PrioEvent_Trigger:
        // A channel that holds its reading while its trigger waits reads on.
        if (pChannel != nullptr) {
            if (auto* pTaken = static_cast<IQVScpiTriggerTaken*>(pChannel->GetInterface(QvIID_IQVScpiTriggerTaken))) {
                pTaken->TriggerTaken();
            }
        }
        m_Parts.m_Trigger.Trigger(pChannel);
        return ChannelEvent_None;
    case PrioEvent_ChainChanged: return ChannelEvent_Abort;
    case PrioEvent_Error:
        m_Parts.m_Errors.AddClientError(m_Parts.m_Turn.Channel(), static_cast<int16_t>(event.m_iCode),
                                        event.m_sText.c_str());
        return ChannelEvent_None;
    case PrioEvent_ConnectionClosed: ResetAfterConnectionClosed(); return ChannelEvent_Reset;
    case PrioEvent_Callback:
        if (pChannel != nullptr) {
            pChannel->ReleaseLocks();
        }
        return ChannelEvent_None;
    default: QV_SYSTEM_ERROR("false", this, "ProcessPrioEvent failed", -1);
    }
}

std::shared_ptr<CScpiSession> CScpiManager::SessionForEvent(IQVScpiChannel* pChannel)
{
    CCritSectionLocker locker(&m_HeldLock, true);
    std::shared_ptr<CScpiSession> session = SessionOfLocked(pChannel, true);
    return session && !session->m_bParked ? session : nullptr;
}

uint32_t CScpiManager::WaitForChannelEvent(uint32_t timeoutMs)
{
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_WaitForChannelEvent, m_Parts.m_Device.GetRemotePath(), -1);
    }
    const bool finite = timeoutMs != CQvEvent::Infinite;
    const uint32_t start = finite ? GetTickCountMs() : 0;
    uint32_t remaining = timeoutMs;
    try {
        for (;;) {
            const uint32_t code = ProcessPrioEvent(1, remaining);
            if (code != ChannelEvent_None) {
                return code;
            }
            if (finite) {
                const uint32_t elapsed = TicksSince(start);
                if (elapsed >= timeoutMs) {
                    return ChannelEvent_None;
                }
                remaining = timeoutMs - elapsed;
            }
        }
    } catch (const std::bad_alloc&) {
        // Its message fails (-225) where the thread's own handlers catch it.
        throw;
    } catch (CErrorObject*) {
        // A fatal report made already.
        throw;
    } catch (...) {
        QV_SYSTEM_ERROR("false", this, "unexpected ScpiManager worker thread exception", -1);
    }
}

void CScpiManager::ResetAfterConnectionClosed()
{
    // A turn under way ends as the event's reset reaches its reader.
    DropHeldInput();
    m_Parts.m_ParserInput.Discard(CScpiInputBuffer::kDiscardAll, 1);
    m_Parts.m_Output.ResetMessage();
    m_Parts.m_Macros.PurgeMacros();
    m_Parts.m_Macros.SetMacrosEnabled(false);
    m_Parts.m_Errors.ClearErrorQueue();
    m_Parts.m_Status.ClearPendingOperations();
    m_Parts.m_Status.ClearStatus();
    m_Parts.m_Status.PresetStatus();
    m_Parts.m_Device.SetLockTimeout(CScpiDeviceManagement::kDefaultLockTimeoutMs);
    m_pContext->ReturnToDeviceManager();
}

}  // namespace QvOrvane
