#include "QvScpiChannelServiceProvider.h"

#include "QvPriorityQueue.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

void CScpiChannelServiceProvider::PostInput(IQVScpiChannel* pChannel)
{
    CallIoTraceHook(IoTrace_InputPosted, m_pContext->GetRemotePath(), -1);
    if (!m_pContext->TakeOwnInput(pChannel)) {
        m_pContext->PostEvent(PrioEvent_Input, 1, pChannel);
    }
}

void CScpiChannelServiceProvider::PostGoToLocal(IQVScpiChannel* pChannel)
{
    m_pContext->PostEvent(PrioEvent_GoToLocal, 1, pChannel);
}

void CScpiChannelServiceProvider::PostGoToRemote(IQVScpiChannel* pChannel)
{
    m_pContext->PostEvent(PrioEvent_GoToRemote, 1, pChannel);
}

void CScpiChannelServiceProvider::PostDeviceClear(IQVScpiChannel* pChannel)
{
    if (!m_pContext->IsMultichannelMode() && m_pContext->IsLockedOut(m_pContext->GetSubInstrument(), pChannel)) {
        if (pChannel != nullptr) {
            // The owner's message is left alone; the client's own parked
            // message and lock request go.
            m_pContext->DropParkedInput(pChannel);
            pChannel->DeviceClearAcknowledge();
        }
        return;
    }
    if (m_pContext->AcknowledgeDeviceClear()) {
        m_pContext->PostEvent(PrioEvent_DeviceClear, 0, pChannel);
    }
}

void CScpiChannelServiceProvider::PostTrigger(IQVScpiChannel* pChannel)
{
    m_pContext->PostEvent(PrioEvent_Trigger, 1, pChannel);
}

void CScpiChannelServiceProvider::SetStatusByte(IQVScpiChannel*, uint8_t value)
{
    if (IQVScpiStatusManagement* pStatus = m_pContext->GetStatusManagement()) {
        pStatus->ModifyCondition("STB", 0xFF, value);
    }
}

void CScpiChannelServiceProvider::PostCallback(IQVScpiChannel* pChannel)
{
    m_pContext->PostEvent(PrioEvent_Callback, 1, pChannel);
}

void CScpiChannelServiceProvider::PostError(IQVScpiChannel* pChannel, int32_t code, const char* pText)
{
    m_pContext->PostError(pChannel, static_cast<int16_t>(code), pText);
}

}  // namespace QvOrvane
