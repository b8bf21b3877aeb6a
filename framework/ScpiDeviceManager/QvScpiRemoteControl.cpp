/*
 * Tracks whether the device is under remote or local control and spreads the news of each
 * transition. A setter stores the new value under m_Lock, works out which flags really changed and
 * passes that to TellChange, which reads the new values back from the fields, so they must be
 * stored first. Repeated calls with the same state tell nobody.
 */
#include "QvScpiRemoteControl.h"

#include "QvFrameworkStatics.h"
#include "QvQVScpiDeviceManager.h"

namespace QvOrvane {

CScpiRemoteControl::CScpiRemoteControl() = default;

CScpiRemoteControl::~CScpiRemoteControl() = default;

CQVScpiDeviceManager& CScpiRemoteControl::DeviceManager()
{
    // The cast holds only because this object is a base part of the device manager; a separate
    // instance must not call it.
    return static_cast<CQVScpiDeviceManager&>(*this);
}

void CScpiRemoteControl::ConnectRemoteControl()
{
    CCritSectionLocker locker(&m_Lock, true);
    m_RemoteHolders.clear();
    m_bRemote = false;
    m_bLocalLockout = false;
    m_bDisplayUpdate = false;
}

bool CScpiRemoteControl::RequestLocal()
{
    CCritSectionLocker locker(&m_Lock, true);
    if (!m_bRemote) {
        return true;
    }
    // Lockout refuses the request and leaves the state alone. When already local, the check above
    // has answered true, lockout or not, with no status bit set.
    if (m_bLocalLockout) {
        return false;
    }
    DeviceManager().SetConditionBitOfAllInstruments("ESR", 6, true);
    // Takes m_Lock a second time, so the lock must be re-entrant.
    GoToLocal(0, true);
    return true;
}

void CScpiRemoteControl::SetRemoteHolder(uint32_t remotePath, uint64_t holderKey, bool bRemoteEnabled)
{
    CCritSectionLocker locker(&m_Lock, true);
    if (bRemoteEnabled) {
        m_RemoteHolders.insert(holderKey);
        return;
    }
    const bool hadHolders = !m_RemoteHolders.empty();
    m_RemoteHolders.erase(holderKey);
    // Only the release of the last holder goes local. With keys 5 and 9 held, releasing 5 changes
    // nothing; releasing 9 drops remote and lockout. A release when no key is held leaves a remote
    // state set by GoToRemote in place.
    if (hadHolders && m_RemoteHolders.empty()) {
        const bool wasRemote = m_bRemote;
        const bool wasLockedOut = m_bLocalLockout;
        m_bRemote = false;
        m_bLocalLockout = false;
        // Both new values are false, so the old ones double as the changed flags.
        TellChange(remotePath, wasRemote, true, wasLockedOut);
    }
}

void CScpiRemoteControl::GoToLocal(uint32_t remotePath, bool bTellChannels)
{
    CCritSectionLocker locker(&m_Lock, true);
    const bool wasRemote = m_bRemote;
    m_bRemote = false;
    TellChange(remotePath, wasRemote, bTellChannels, false);
}

void CScpiRemoteControl::GoToRemote(uint32_t remotePath)
{
    CCritSectionLocker locker(&m_Lock, true);
    const bool wasRemote = m_bRemote;
    m_bRemote = true;
    TellChange(remotePath, !wasRemote, true, false);
}

void CScpiRemoteControl::SetLLO(uint32_t remotePath, bool bLocalLockout)
{
    CCritSectionLocker locker(&m_Lock, true);
    const bool changed = m_bLocalLockout != bLocalLockout;
    m_bLocalLockout = bLocalLockout;
    TellChange(remotePath, false, false, changed);
}

void CScpiRemoteControl::GetState(bool* pRemote, bool* pLocalLockout)
{
    CCritSectionLocker locker(&m_Lock, true);
    if (pRemote != nullptr) {
        *pRemote = m_bRemote;
    }
    if (pLocalLockout != nullptr) {
        *pLocalLockout = m_bLocalLockout;
    }
}

void CScpiRemoteControl::SetDisplayUpdate(bool bOn)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_bDisplayUpdate = bOn;
}

bool CScpiRemoteControl::GetDisplayUpdate()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_bDisplayUpdate;
}

void CScpiRemoteControl::TellChange(uint32_t remotePath, bool bRemoteChanged, bool bTellChannels, bool bLockoutChanged)
{
    if (!bRemoteChanged && !bLockoutChanged) {
        return;
    }
    CQVScpiDeviceManager& dm = DeviceManager();
    const uint32_t instrument = dm.GetManagerList().GetAssignedInstrument(remotePath);
    if (IsScpiTraceOn_RemoteLocal()) {
        SQvTraceText record;
        record.m_iInstrument = instrument;
        if (bLockoutChanged) {
            record.m_pText = m_bLocalLockout ? "LLO_ON" : "LLO_OFF";
            dm.GetTraceHub().TraceRemoteLocal(0, &record);
        }
        if (bRemoteChanged) {
            record.m_pText = m_bRemote ? "GTR" : "GTL";
            dm.GetTraceHub().TraceRemoteLocal(0, &record);
        }
    }
    // Channels are told only on going local, so the true that GoToRemote passes has no effect
    // here.
    if (bRemoteChanged && bTellChannels && !m_bRemote) {
        dm.GetConnectionsList().SetAllChannelsLocal();
    }
    if (bLockoutChanged) {
        dm.GetObserverList().Signal_LocalLockout(remotePath, instrument, m_bLocalLockout);
    }
    if (bRemoteChanged) {
        if (m_bRemote) {
            dm.GetObserverList().Signal_GotoRemote(remotePath, instrument);
        } else {
            dm.GetObserverList().Signal_GotoLocal(remotePath, instrument);
        }
    }
}

}  // namespace QvOrvane
