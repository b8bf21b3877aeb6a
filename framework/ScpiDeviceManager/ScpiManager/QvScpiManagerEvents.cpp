// The priority events of an SCPI manager as its input thread handles them,
// and the reset after the last connection closed.

#include "QvScpiManager.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "Platform/QvPlatformEvent.h"
#include "QvDeviceClear.h"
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
#include "QvSystemError.h"
#include "QvTickCount.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

// The manager whose input thread this is while it reads its current
// channel's connection itself (EndInputWait); null otherwise.
thread_local const CScpiManager* t_pOwnInputWait = nullptr;

IQVScpiRemoteControl* FindRemoteControl()
{
    return QvQueryInterface<IQVScpiRemoteControl>(QvGetRegisteredInterface(nullptr, QvIID_IQVScpiRemoteControl));
}

}  // namespace

uint32_t CScpiManager::BeginInputWatches(IQVScpiChannel* pCurrent, bool bOthersOnly, int* pDescriptors,
                                         uint32_t capacity)
{
    std::vector<CInterfacePtr<IQVScpiChannel>>& channels = m_aWaitChannels;
    m_Parts.m_Channels.GetConnections(channels);
    if (pCurrent != nullptr) {
        const auto at = std::find_if(channels.begin(), channels.end(),
                                     [&](const CInterfacePtr<IQVScpiChannel>& p) { return p.Get() == pCurrent; });
        if (bOthersOnly) {
            if (at != channels.end()) {
                channels.erase(at);
            }
        } else if (at == channels.end()) {
            channels.insert(channels.begin(), CInterfacePtr<IQVScpiChannel>(pCurrent));
        } else {
            std::rotate(channels.begin(), at, at + 1);
        }
    }
    uint32_t used = 0;
    for (const CInterfacePtr<IQVScpiChannel>& pChannel : channels) {
        IQVScpiChannelInputWait* pInputWait = QvQueryInterface<IQVScpiChannelInputWait>(pChannel.Get());
        if (pInputWait == nullptr) {
            continue;
        }
        const uint32_t n = pInputWait->BeginInputWait(pDescriptors + used, capacity - used);
        if (n > 0) {
            m_aInputWatches.push_back({pInputWait, pChannel.Get(), used, n});
            used += n;
        }
    }
    return used;
}

bool CScpiManager::EndInputWatches(IQVScpiChannel* pCurrent, const bool* pReadable)
{
    bool bAnyReadable = false;
    for (const SInputWatch& watch : m_aInputWatches) {
        const bool bReadable =
            pReadable != nullptr && std::any_of(pReadable + watch.m_iFirst, pReadable + watch.m_iFirst + watch.m_nCount,
                                                [](bool b) { return b; });
        bAnyReadable = bAnyReadable || bReadable;
        const bool bCurrent = pCurrent != nullptr && watch.m_pChannel == pCurrent;
        m_pOwnWaitChannel = bCurrent ? pCurrent : nullptr;
        t_pOwnInputWait = bCurrent ? this : nullptr;
        watch.m_pWait->EndInputWait(bReadable);
        t_pOwnInputWait = nullptr;
        m_pOwnWaitChannel = nullptr;
    }
    m_aInputWatches.clear();
    // No lock is held: a reference given up here may be a channel's last.
    m_aWaitChannels.clear();
    return bAnyReadable;
}

void CScpiManager::TakeOthersInput(IQVScpiChannel* pCurrent)
{
    constexpr uint32_t kCapacity = QvPlatform::CPlatformEvent::kMaxWaitDescriptors;
    int descriptors[kCapacity];
    bool readable[kCapacity];
    const uint32_t used = BeginInputWatches(pCurrent, true, descriptors, kCapacity);
    const bool bPolled = used > 0 && QvPlatform::CPlatformEvent::PollReadable(descriptors, used, readable);
    EndInputWatches(pCurrent, bPolled ? readable : nullptr);
    m_bWatchedSinceMessage = true;
}

uint32_t CScpiManager::WaitForEventsOrInput(std::vector<CQvEvent*>& events, uint32_t timeoutMs, bool bInputWait)
{
    const auto count = static_cast<uint32_t>(events.size());
    // Only the plain wait for input (no parked connection's events) watches connections.
    if (!bInputWait || count != 2) {
        return CQvEvent::WaitForAny(count, events.data(), timeoutMs);
    }
    // Between two messages the sockets are looked at once: what the queue
    // holds then goes first, with no wait that would hand the sockets back.
    if (m_bWatchedSinceMessage && !m_Parts.m_Queue.IsEmpty()) {
        const uint32_t wait = CQvEvent::WaitForAny(count, events.data(), 0);
        if (wait != CQvEvent::WaitResult_Timeout) {
            return wait;
        }
    }
    // The current channel first: its input may be taken at once.
    const CInterfacePtr<IQVScpiChannel> current = m_Parts.m_Channels.GetCurrentChannelRef();
    constexpr uint32_t kCapacity = QvPlatform::CPlatformEvent::kMaxWaitDescriptors;
    int descriptors[kCapacity];
    bool readable[kCapacity];
    const uint32_t used = BeginInputWatches(current.Get(), false, descriptors, kCapacity);
    uint32_t wait = CQvEvent::WaitResult_Failed;
    if (used > 0) {
        wait = CQvEvent::WaitForAnyOrReadable(count, events.data(), descriptors, used, timeoutMs, readable);
    }
    const bool bWaited = wait != CQvEvent::WaitResult_Failed;
    m_bOwnInputTaken = false;
    const bool bAnyReadable = EndInputWatches(current.Get(), bWaited ? readable : nullptr);
    m_bWatchedSinceMessage = bWaited;
    // Input taken at once has no event: it must be read now.
    if (m_bOwnInputTaken) {
        return count;
    }
    if (bWaited) {
        // A signalled event keeps its turn; input seen beside it was posted behind.
        return wait < count || !bAnyReadable ? wait : count;
    }
    // Nothing to watch, or no wake-up descriptor could be made: the plain wait serves.
    return CQvEvent::WaitForAny(count, events.data(), timeoutMs);
}

uint32_t CScpiManager::ProcessPrioEvent(uint32_t maxPriority, uint32_t timeoutMs, bool bInputWait)
{
    IInputEventQueue& queue = m_Parts.m_Queue;
    // Beside the stop and the queue, the wait ends when a parked
    // connection's lock goes or its lock time-out passes.
    // No lock is held here: channels that left while the status went out
    // are let go.
    m_Parts.m_Channels.ReleaseLater();
    std::vector<CQvEvent*>& events = m_aWaitEvents;
    events.assign({&m_StopEvent, &queue.GetQueueEvent()});
    m_aWaitHolds.clear();
    const uint32_t nextDeadline = WakeParkedInput(events, QvPlatform::kMaxWaitObjects);
    const bool parkedFirst = nextDeadline < timeoutMs;
    const uint32_t wait = WaitForEventsOrInput(events, parkedFirst ? nextDeadline : timeoutMs, bInputWait);
    if (wait == 0) {
        return ChannelEvent_Stop;
    }
    if (wait == events.size()) {
        // New input of the current channel, read by this thread: taken at
        // once when nothing else waited (TakeOwnInput), else posted, and the
        // next wait takes it in its order in the queue.
        return std::exchange(m_bOwnInputTaken, false) ? ChannelEvent_Input : ChannelEvent_None;
    }
    if (wait == CQvEvent::WaitResult_Timeout) {
        if (parkedFirst) {
            WakeParkedInput(events, 0);
        }
        return ChannelEvent_None;
    }
    if (wait >= 2 && wait < events.size()) {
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

bool CScpiManager::TakeOwnInput(IQVScpiChannel* pChannel)
{
    if (t_pOwnInputWait != this || pChannel == nullptr || pChannel != m_pOwnWaitChannel || !m_Parts.m_Queue.IsEmpty()) {
        return false;
    }
    m_bOwnInputTaken = true;
    return true;
}

uint32_t CScpiManager::HandleEvent(const CPriorityEvent& event)
{
    IQVScpiChannel* pChannel = event.m_pObject.Get();
    switch (event.m_iType) {
    case PrioEvent_None: return ChannelEvent_None;
    case PrioEvent_Input: return ChannelEvent_Input;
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
        // under way is another client's unless that client is current.
        const CInterfacePtr<IQVScpiChannel> current = m_Parts.m_Channels.GetCurrentChannelRef();
        const bool bOwn = pChannel == nullptr || pChannel == current.Get();
        if (!bOwn) {
            ForgetChannelInput(pChannel);
        }
        m_Parts.m_DeviceClear.Execute(pChannel);
        return bOwn ? ChannelEvent_Abort : ChannelEvent_None;
    }
    case PrioEvent_Trigger: m_Parts.m_Trigger.Trigger(pChannel); return ChannelEvent_None;
    case PrioEvent_ChainChanged: return ChannelEvent_Abort;
    case PrioEvent_Error:
        m_Parts.m_Errors.AddError(static_cast<int16_t>(event.m_iCode), event.m_sText.c_str());
        return ChannelEvent_None;
    case PrioEvent_ConnectionClosed: ResetAfterConnectionClosed(); return ChannelEvent_Reset;
    case PrioEvent_ChannelAssigned:
        m_Parts.m_ParserInput.Discard(CScpiInputBuffer::kDiscardAll, 1);
        m_Parts.m_Output.ResetMessage();
        MakeCurrent(pChannel);
        return ChannelEvent_Reset;
    case PrioEvent_Callback:
        if (pChannel != nullptr) {
            pChannel->ReleaseLocks();
        }
        return ChannelEvent_None;
    default: QV_SYSTEM_ERROR("false", this, "ProcessPrioEvent failed", -1);
    }
}

uint32_t CScpiManager::WaitForChannelEvent(uint32_t timeoutMs)
{
    CallIoTraceHook(IoTrace_WaitForChannelEvent, m_Parts.m_Device.GetRemotePath(), -1);
    const bool finite = timeoutMs != CQvEvent::Infinite;
    const uint32_t start = finite ? GetTickCountMs() : 0;
    uint32_t remaining = timeoutMs;
    try {
        for (;;) {
            const uint32_t code = ProcessPrioEvent(1, remaining, true);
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
    } catch (...) {
        QV_SYSTEM_ERROR("false", this, "unexpected ScpiManager worker thread exception", -1);
    }
}

void CScpiManager::ResetAfterConnectionClosed()
{
    m_Parts.m_Channels.SetCurrentChannel(nullptr);
    m_Parts.m_DeviceClear.RetargetEvent();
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
