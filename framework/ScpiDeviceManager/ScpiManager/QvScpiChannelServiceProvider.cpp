#include "QvScpiChannelServiceProvider.h"

#include "QvDeviceClear.h"
#include "QvPriorityQueue.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

void CScpiChannelServiceProvider::Connect(IScpiRemotePath& identity, IStatusConditionMask& status,
                                          IChannelInputIntake& inputThread, IDeviceClearAcknowledgement& deviceClear,
                                          IPriorityEventSink& events, IPriorityErrorSink& errors)
{
    m_pIdentity = &identity;
    m_pStatus = &status;
    m_pInputThread = &inputThread;
    m_pDeviceClear = &deviceClear;
    m_pEvents = &events;
    m_pErrors = &errors;
}

void CScpiChannelServiceProvider::PostInput(IQVScpiChannel* pChannel)
{
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_InputPosted, m_pIdentity->GetRemotePath(), -1);
    }
    m_pEvents->Push(PrioEvent_Input, 1, pChannel);
}

void CScpiChannelServiceProvider::PostGoToLocal(IQVScpiChannel* pChannel)
{
    m_pEvents->Push(PrioEvent_GoToLocal, 1, pChannel);
}

void CScpiChannelServiceProvider::PostGoToRemote(IQVScpiChannel* pChannel)
{
    m_pEvents->Push(PrioEvent_GoToRemote, 1, pChannel);
}

void CScpiChannelServiceProvider::PostDeviceClear(IQVScpiChannel* pChannel)
{
    if (m_pContext->IsLockedOut(pChannel)) {
        if (pChannel != nullptr) {
            // The owner's message is left alone; the client's own parked
            // message and lock request go.
            m_pInputThread->ForgetChannelInput(pChannel);
            pChannel->DeviceClearAcknowledge();
        }
        return;
    }
    // Each client's clear is its own: every one is queued and carried out.
    if (m_pDeviceClear->Acknowledge(pChannel)) {
        m_pEvents->Push(PrioEvent_DeviceClear, 0, pChannel);
    }
}

void CScpiChannelServiceProvider::PostTrigger(IQVScpiChannel* pChannel)
{
    m_pEvents->Push(PrioEvent_Trigger, 1, pChannel);
}

void CScpiChannelServiceProvider::SetStatusByte(IQVScpiChannel*, uint8_t value)
{
    m_pStatus->ModifyCondition("STB", 0xFF, value);
}

void CScpiChannelServiceProvider::PostCallback(IQVScpiChannel* pChannel)
{
    m_pEvents->Push(PrioEvent_Callback, 1, pChannel);
}

void CScpiChannelServiceProvider::PostError(IQVScpiChannel* pChannel, int32_t code, const char* pText)
{
    m_pErrors->PushError(pChannel, static_cast<int16_t>(code), pText);
}

}  // namespace QvOrvane
