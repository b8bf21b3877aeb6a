#include "QvScpiDeviceManagement.h"

#include "QvPriorityQueue.h"

namespace QvOrvane {

CScpiDeviceManagement::CScpiDeviceManagement(IDeviceManagementContext* pContext) : m_pContext(pContext) {}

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
        m_pContext->Trigger(nullptr);
    } else {
        m_pContext->PostEvent(PrioEvent_Trigger, 1, nullptr);
    }
}

void CScpiDeviceManagement::DeviceClear(bool bImmediate)
{
    if (!m_pContext->AcknowledgeDeviceClear()) {
        return;
    }
    if (bImmediate) {
        m_pContext->ExecuteDeviceClear(nullptr);
    } else {
        m_pContext->PostEvent(PrioEvent_DeviceClear, 0, nullptr);
    }
}

int32_t CScpiDeviceManagement::Calibrate()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (!GetIdentity(remotePath, instrument)) {
        return 0;
    }
    return m_pContext->SignalCalibrate(remotePath, instrument);
}

bool CScpiDeviceManagement::Selftest()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (!GetIdentity(remotePath, instrument)) {
        return true;
    }
    return m_pContext->SignalSelftest(remotePath, instrument);
}

std::string& CScpiDeviceManagement::GetOptions(std::string& text)
{
    text = m_pContext->GetSortedOptions();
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
    return m_pContext->GetDeviceClearEvent();
}

CQvEvent* CScpiDeviceManagement::GetStopEvent()
{
    return m_pContext->GetStopEvent();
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
    m_pContext->SetTableParsersInstrumentNumber(remotePath);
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
        m_pContext->SetSubInstrumentConditions(instrument);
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
        m_pContext->SignalReset(remotePath, instrument);
    }
}

void CScpiDeviceManagement::NotifyPreset()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (GetIdentity(remotePath, instrument)) {
        m_pContext->SignalPreset(remotePath, instrument);
    }
}

}  // namespace QvOrvane
