/*
 * Holds a manager's remote path, instrument, text and lock time-out, and hands device-level
 * requests to the parts that carry them out. A trigger or device clear runs at once in the
 * caller's thread or is pushed as a priority event. Calibration, self-test, reset and preset go to
 * the context, but only once both identity numbers are set. Connect has to run before the
 * requests, because the part pointers are null until then.
 */
#include "QvScpiDeviceManagement.h"

#include "QvDeviceClear.h"
#include "QvPriorityQueue.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiStatusManagement.h"

namespace QvOrvane {

CScpiDeviceManagement::CScpiDeviceManagement(IDeviceManagementContext* pContext) : m_pContext(pContext) {}

void CScpiDeviceManagement::Connect(CDeviceClear& deviceClear, IScpiTrigger& trigger, IPriorityEventSink& events,
                                    ITableParserNumbering& tableParsers, ISubInstrumentConditions& status,
                                    CQvEvent& stopEvent)
{
    m_pDeviceClear = &deviceClear;
    m_pTrigger = &trigger;
    m_pEvents = &events;
    m_pTableParsers = &tableParsers;
    m_pStatus = &status;
    m_pStopEvent = &stopEvent;
}

// Both outputs are written even when the result is false, so a caller must test the result before
// using them; kNone in either one means no identity.
bool CScpiDeviceManagement::GetIdentity(uint32_t& remotePath, uint32_t& instrument)
{
    remotePath = m_iRemotePath.load(std::memory_order_acquire);
    instrument = m_iInstrument.load(std::memory_order_acquire);
    return remotePath != kNone && instrument != kNone;
}

void CScpiDeviceManagement::Trigger(bool bImmediate)
{
    if (bImmediate) {
        m_pTrigger->Trigger(nullptr);
    } else {
        m_pEvents->Push(PrioEvent_Trigger, 1, nullptr);
    }
}

void CScpiDeviceManagement::DeviceClear(bool bImmediate)
{
    // The acknowledge comes first for both the immediate and the deferred clear; if it answers
    // false, nothing is executed or queued.
    if (!m_pDeviceClear->Acknowledge(nullptr)) {
        return;
    }
    if (bImmediate) {
        m_pDeviceClear->Execute(nullptr);
    } else {
        m_pEvents->Push(PrioEvent_DeviceClear, 0, nullptr);
    }
}

int32_t CScpiDeviceManagement::Calibrate()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (!GetIdentity(remotePath, instrument)) {
        // Without an identity no observer is asked, and the answer is the 0 that also stands for
        // no observer result.
        return 0;
    }
    return m_pContext->SignalCalibrate(remotePath, instrument);
}

bool CScpiDeviceManagement::Selftest()
{
    uint32_t remotePath = 0;
    uint32_t instrument = 0;
    if (!GetIdentity(remotePath, instrument)) {
        // With no identity there is nobody to run the test, which counts as passed.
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
    CMutexLock locker(m_Lock);
    m_sText = pText != nullptr ? pText : "";
}

std::string& CScpiDeviceManagement::GetText(std::string& text)
{
    CMutexLock locker(m_Lock);
    text = m_sText;
    return text;
}

CQvEvent* CScpiDeviceManagement::GetStopEvent()
{
    return m_pStopEvent;
}

uint32_t CScpiDeviceManagement::GetRemotePath()
{
    return m_iRemotePath.load(std::memory_order_acquire);
}

void CScpiDeviceManagement::SetRemotePath(uint32_t remotePath)
{
    CMutexLock locker(m_Lock);
    // A relaxed load is enough here, since writers are ordered by m_Lock; an unchanged path does
    // not renumber the parsers.
    if (remotePath == m_iRemotePath.load(std::memory_order_relaxed)) {
        return;
    }
    m_iRemotePath.store(remotePath, std::memory_order_release);
    // Still under the lock, so that two concurrent writers number the parsers in the same order as
    // they store the path.
    m_pTableParsers->SetTableParsersInstrumentNumber(remotePath);
}

uint32_t CScpiDeviceManagement::GetInstrument()
{
    return m_iInstrument.load(std::memory_order_acquire);
}

void CScpiDeviceManagement::SetInstrument(uint32_t instrument)
{
    {
        // The inner scope releases the lock before the status part is called.
        CMutexLock locker(m_Lock);
        if (instrument == m_iInstrument.load(std::memory_order_relaxed)) {
            return;
        }
        m_iInstrument.store(instrument, std::memory_order_release);
    }
    // Going back to kNone is stored but not passed on, as there is no instrument whose conditions
    // could be set.
    if (instrument != kNone) {
        m_pStatus->SetSubInstrumentConditions(instrument);
    }
}

uint32_t CScpiDeviceManagement::GetLockTimeout()
{
    return m_iLockTimeout.load(std::memory_order_relaxed);
}

void CScpiDeviceManagement::SetLockTimeout(uint32_t timeoutMs)
{
    m_iLockTimeout.store(timeoutMs, std::memory_order_relaxed);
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
