#include "QvScpiDeviceManagement.h"

#include "QvQVScpiManager.h"
#include "ScpiDeviceManager/ScpiManager/QvObserverList.h"

namespace QvOrvane {

CScpiDeviceManagement::CScpiDeviceManagement() = default;

CQVScpiManager& CScpiDeviceManagement::Manager()
{
    return static_cast<CQVScpiManager&>(*this);
}

bool CScpiDeviceManagement::GetIdentity(uint32_t& remotePath, uint32_t& instrument)
{
    CCritSectionLocker locker(&m_Lock, true);
    remotePath = m_iRemotePath;
    instrument = m_iInstrument;
    return remotePath != kNone && instrument != kNone;
}

void CScpiDeviceManagement::Trigger(bool bImmediate)
{
    if (bImmediate) {
        Manager().GetTriggerMachine().Trigger(nullptr);
    } else {
        Manager().GetPriorityQueue().Push(PrioEvent_Trigger, 1, nullptr);
    }
}

void CScpiDeviceManagement::DeviceClear(bool bImmediate)
{
    if (!Manager().GetDeviceClearMachine().Acknowledge()) {
        return;
    }
    if (bImmediate) {
        Manager().GetDeviceClearMachine().Execute(nullptr);
    } else {
        Manager().GetPriorityQueue().Push(PrioEvent_DeviceClear, 0, nullptr);
    }
}

int32_t CScpiDeviceManagement::Calibrate()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (!GetIdentity(remotePath, instrument)) {
        return 0;
    }
    return Manager().GetOwner().GetObserverList().Signal_Calibrate(remotePath, instrument);
}

bool CScpiDeviceManagement::Selftest()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (!GetIdentity(remotePath, instrument)) {
        return true;
    }
    return Manager().GetOwner().GetObserverList().Signal_Selftest(remotePath, instrument);
}

std::string& CScpiDeviceManagement::GetOptions(std::string& text)
{
    text = Manager().GetOwner().GetSortedOptions();
    return text;
}

void CScpiDeviceManagement::SetText(const char* pText)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_sText = pText != nullptr ? pText : "";
}

std::string& CScpiDeviceManagement::GetText(std::string& text)
{
    CCritSectionLocker locker(&m_Lock, true);
    text = m_sText;
    return text;
}

CQvEvent* CScpiDeviceManagement::GetDeviceClearEvent()
{
    return &Manager().GetDeviceClearMachine().GetEvent();
}

CQvEvent* CScpiDeviceManagement::GetStopEvent()
{
    return &Manager().GetInputStopEvent();
}

uint32_t CScpiDeviceManagement::GetRemotePath()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iRemotePath;
}

void CScpiDeviceManagement::SetRemotePath(uint32_t remotePath)
{
    CCritSectionLocker locker(&m_Lock, true);
    if (remotePath == m_iRemotePath) {
        return;
    }
    m_iRemotePath = remotePath;
    Manager().SetTableParsersInstrumentNumber(remotePath);
}

uint32_t CScpiDeviceManagement::GetInstrument()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iInstrument;
}

void CScpiDeviceManagement::SetInstrument(uint32_t instrument)
{
    {
        CCritSectionLocker locker(&m_Lock, true);
        if (instrument == m_iInstrument) {
            return;
        }
        m_iInstrument = instrument;
    }
    if (instrument != kNone) {
        Manager().GetStatusPart().SetSubInstrumentConditions(instrument);
    }
}

uint32_t CScpiDeviceManagement::GetLockTimeout()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iLockTimeout;
}

void CScpiDeviceManagement::SetLockTimeout(uint32_t timeoutMs)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_iLockTimeout = timeoutMs;
}

void CScpiDeviceManagement::NotifyReset()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (GetIdentity(remotePath, instrument)) {
        Manager().GetOwner().GetObserverList().Signal_Reset(remotePath, instrument);
    }
}

void CScpiDeviceManagement::NotifyPreset()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (GetIdentity(remotePath, instrument)) {
        Manager().GetOwner().GetObserverList().Signal_Preset(remotePath, instrument);
    }
}

}  // namespace QvOrvane
