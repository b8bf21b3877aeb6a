#pragma once
// CScpiRemoteControl: the device-wide remote/local state (IQVScpiRemoteControl,
// -928): remote or local, local lockout, the channels that assert remote
// enable (by key) and display update. Every change is told, in this order, to
// the trace sinks ("LLO_ON"/"LLO_OFF" before "GTR"/"GTL"), on going local to
// every connection, and to the multichannel event observers.
//
// Threading: safe from any thread. m_Lock guards every field and is held
// while a change is told, so it comes before the trace lock, the observer
// list's lock, the connections list's lock and the manager-list lock.

#include <cstdint>
#include <set>

#include "QvCritSection.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvOrvane {

class CQVScpiDeviceManager;

class CScpiRemoteControl : public IQVScpiRemoteControl, public CObjectDataReference {
public:
    CScpiRemoteControl();
    ~CScpiRemoteControl() override;
    CScpiRemoteControl(const CScpiRemoteControl&) = delete;
    CScpiRemoteControl& operator=(const CScpiRemoteControl&) = delete;

    bool RequestLocal() override;
    void SetRemoteHolder(uint32_t remotePath, uint64_t holderKey, bool bRemoteEnabled) override;
    void GoToLocal(uint32_t remotePath, bool bTellChannels) override;
    void GoToRemote(uint32_t remotePath) override;
    void SetLLO(uint32_t remotePath, bool bLocalLockout) override;
    void GetState(bool* pRemote, bool* pLocalLockout) override;
    void SetDisplayUpdate(bool bOn) override;
    bool GetDisplayUpdate() override;

    // The device manager's Connect step: no holders, local, no lockout.
    void ConnectRemoteControl();

private:
    CQVScpiDeviceManager& DeviceManager();
    void TellChange(uint32_t remotePath, bool bRemoteChanged, bool bTellChannels, bool bLockoutChanged)
        QV_REQUIRES(m_Lock);

    CCritSection m_Lock;
    std::set<uint64_t> m_RemoteHolders QV_GUARDED_BY(m_Lock);
    bool m_bRemote QV_GUARDED_BY(m_Lock) = false;
    bool m_bLocalLockout QV_GUARDED_BY(m_Lock) = false;
    bool m_bDisplayUpdate QV_GUARDED_BY(m_Lock) = false;
};

}  // namespace QvOrvane
