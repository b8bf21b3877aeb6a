#include "QvScpiChannelServiceProvider.h"

#include "QvQVScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

CQVScpiManager& CScpiChannelServiceProvider::Manager()
{
    return static_cast<CQVScpiManager&>(*this);
}

void CScpiChannelServiceProvider::PostInput(IQVScpiChannel* pChannel)
{
    CallIoTraceHook(IoTrace_InputPosted, Manager().GetRemotePath(), -1);
    Manager().GetPriorityQueue().Push(PrioEvent_Input, 1, pChannel);
}

void CScpiChannelServiceProvider::PostGoToLocal(IQVScpiChannel* pChannel)
{
    Manager().GetPriorityQueue().Push(PrioEvent_GoToLocal, 1, pChannel);
}

void CScpiChannelServiceProvider::PostGoToRemote(IQVScpiChannel* pChannel)
{
    Manager().GetPriorityQueue().Push(PrioEvent_GoToRemote, 1, pChannel);
}

void CScpiChannelServiceProvider::PostDeviceClear(IQVScpiChannel* pChannel)
{
    if (!Manager().GetOwner().IsMultichannelMode() &&
        Manager().GetOwner().IsLockedOut(Manager().GetInstrument(), pChannel)) {
        if (pChannel != nullptr) {
            pChannel->DeviceClearAcknowledge();
        }
        return;
    }
    if (Manager().GetDeviceClearMachine().Acknowledge()) {
        Manager().GetPriorityQueue().Push(PrioEvent_DeviceClear, 0, pChannel);
    }
}

void CScpiChannelServiceProvider::PostTrigger(IQVScpiChannel* pChannel)
{
    Manager().GetPriorityQueue().Push(PrioEvent_Trigger, 1, pChannel);
}

void CScpiChannelServiceProvider::SetStatusByte(IQVScpiChannel*, uint8_t value)
{
    Manager().GetStatusPart().ModifyCondition("STB", 0xFF, value);
}

void CScpiChannelServiceProvider::PostCallback(IQVScpiChannel* pChannel)
{
    Manager().GetPriorityQueue().Push(PrioEvent_Callback, 1, pChannel);
}

void CScpiChannelServiceProvider::PostError(IQVScpiChannel* pChannel, int32_t code, const char* pText)
{
    Manager().GetPriorityQueue().PushError(pChannel, static_cast<int16_t>(code), pText);
}

}  // namespace QvOrvane
