#include "QvDeviceClear.h"

#include "QvCritSection.h"
#include "QvFrameworkStatics.h"
#include "QvQVScpiManager.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/ScpiManager/QvObserverList.h"

namespace QvOrvane {

namespace {

// Serialises the acknowledgements of all managers; made on first use.
CCritSection& AcknowledgeLock()
{
    static CCritSection* pLock = new CCritSection;
    return *pLock;
}

}  // namespace

CDeviceClear::CDeviceClear(CQVScpiManager& manager) : m_Manager(manager), m_Event(true, false) {}

bool CDeviceClear::Acknowledge()
{
    CCritSectionLocker acknowledge(&AcknowledgeLock(), true);
    if (m_Event.IsSet()) {
        return false;
    }
    if (IsScpiTraceOn_DeviceClear()) {
        const CInterfacePtr<IQVScpiChannel> channel = m_Manager.GetChannelPart().GetCurrentChannelRef();
        m_Manager.GetPartsContext().TraceDeviceClear("DCAS", channel.Get());
    }
    {
        CCritSectionLocker status(&m_Manager.GetStatusPart().GetLock(), true);
        m_Manager.GetStatusPart().ResetOperationComplete();
        m_Event.Set();
    }
    m_Manager.GetOwner().GetObserverList().Signal_DeviceClear(m_Manager.GetDevicePart().GetRemotePath(),
                                                              m_Manager.GetDevicePart().GetInstrument());
    return true;
}

void CDeviceClear::Execute(IQVScpiChannel* pChannel)
{
    const CInterfacePtr<IQVScpiChannel> current = m_Manager.GetChannelPart().GetCurrentChannelRef();
    if (pChannel != nullptr && pChannel != current.Get()) {
        // Another client's message may be under way: its input and its
        // response stay. The clearing client's own input and replies are
        // its connection's; its parked message is gone already.
        m_Manager.GetStatusPart().ClearPendingOperations();
        m_Event.Reset();
        pChannel->DeviceClearAcknowledge();
        if (IsScpiTraceOn_DeviceClear()) {
            m_Manager.GetPartsContext().TraceDeviceClear("DCIS", pChannel);
        }
        return;
    }
    m_Manager.GetInputPart().Discard(~uint64_t{0}, 1);
    m_Manager.GetInputPart().SetHeaderPath(1, "");
    m_Manager.GetOutputPart().ResetMessage();
    m_Manager.GetOutputPart().RemoveAllResponseBuffers();
    m_Manager.GetChannelPart().NotifyDeviceClear();
    m_Manager.GetStatusPart().ClearPendingOperations();
    m_Event.Reset();
    m_Manager.GetOutputPart().ClearDiscarding();
    if (pChannel != nullptr) {
        pChannel->DeviceClearAcknowledge();
    }
    if (IsScpiTraceOn_DeviceClear()) {
        m_Manager.GetPartsContext().TraceDeviceClear("DCIS", pChannel);
    }
}

CTrigger::CTrigger(CQVScpiManager& manager) : m_Manager(manager) {}

void CTrigger::Trigger(IQVScpiChannel* pChannel)
{
    if (m_eState == State_Triggering) {
        return;
    }
    if (m_eState != State_Idle) {
        QV_SYSTEM_ERROR("m_eState == State_Idle", nullptr, "Trigger state machine error", -1);
    }
    m_eState = State_Triggering;
    const uint32_t instrument = m_Manager.GetDevicePart().GetInstrument();
    const bool lockedOut = pChannel != nullptr && !m_Manager.GetOwner().IsMultichannelMode() &&
                           m_Manager.GetOwner().IsLockedOut(instrument, pChannel);
    if (!lockedOut) {
        try {
            if (IsScpiTraceOn_Flag4()) {
                m_Manager.GetPartsContext().TraceTrigger(pChannel);
            }
            m_Manager.GetOwner().GetObserverList().Signal_Trigger(m_Manager.GetDevicePart().GetRemotePath(),
                                                                  instrument);
        } catch (...) {
            m_eState = State_Idle;
            throw;
        }
    }
    m_eState = State_Idle;
}

}  // namespace QvOrvane
