#include "QvDeviceClear.h"

#include "QvCritSection.h"
#include "QvFrameworkStatics.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiStatusManagement.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Serialises the acknowledgements of all managers; made on first use.
CCritSection& AcknowledgeLock()
{
    static CCritSection* pLock = new CCritSection;
    return *pLock;
}

}  // namespace

CDeviceClear::CDeviceClear(IDeviceClearContext& context) : m_Context(context), m_Event(true, false) {}

void CDeviceClear::Connect(ICurrentChannelSource& current, IDeviceClearNotice& channels, IDeviceClearStatus& status,
                           IInputDeviceClear& input, IOutputDeviceClear& output)
{
    m_pCurrent = &current;
    m_pChannels = &channels;
    m_pStatus = &status;
    m_pInput = &input;
    m_pOutput = &output;
}

bool CDeviceClear::Acknowledge()
{
    CCritSectionLocker acknowledge(&AcknowledgeLock(), true);
    if (m_Event.IsSet()) {
        return false;
    }
    if (IsScpiTraceOn_DeviceClear()) {
        const CInterfacePtr<IQVScpiChannel> channel = m_pCurrent->GetCurrentChannelRef();
        m_Context.TraceDeviceClear("DCAS", channel.Get());
    }
    {
        CCritSectionLocker status(&m_pStatus->GetLock(), true);
        m_pStatus->ResetOperationComplete();
        m_Event.Set();
    }
    m_Context.SignalDeviceClear();
    return true;
}

void CDeviceClear::Execute(IQVScpiChannel* pChannel)
{
    const CInterfacePtr<IQVScpiChannel> current = m_pCurrent->GetCurrentChannelRef();
    if (pChannel != nullptr && pChannel != current.Get()) {
        // Another client's message may be under way: its input and its
        // response stay. The clearing client's own input and replies are
        // its connection's; its parked message is gone already.
        m_pStatus->ClearPendingOperations();
        m_Event.Reset();
        pChannel->DeviceClearAcknowledge();
        if (IsScpiTraceOn_DeviceClear()) {
            m_Context.TraceDeviceClear("DCIS", pChannel);
        }
        return;
    }
    m_pInput->Discard(~uint64_t{0}, 1);
    m_pInput->SetHeaderPath(1, "");
    m_pOutput->ResetMessage();
    m_pOutput->RemoveAllResponseBuffers();
    m_pChannels->NotifyDeviceClear();
    m_pStatus->ClearPendingOperations();
    m_Event.Reset();
    m_pOutput->ClearDiscarding();
    if (pChannel != nullptr) {
        pChannel->DeviceClearAcknowledge();
    }
    if (IsScpiTraceOn_DeviceClear()) {
        m_Context.TraceDeviceClear("DCIS", pChannel);
    }
}

void CTrigger::Trigger(IQVScpiChannel* pChannel)
{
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
            m_eState = State_Idle;
            throw;
        }
    }
    m_eState = State_Idle;
}

}  // namespace QvOrvane
