#pragma once
// CScpiChannelManagement: the channels (connections) attached to an SCPI
// manager and its current channel. Attaching hands the channel the manager's
// remote path, events and service provider and its status byte; the last
// channel leaving posts the connection-closed event. All of this comes from
// its context (the manager, which must outlive it), which also hears of every
// channel that leaves.
//
// Threading: safe from any thread. m_Lock guards m_aConnections and
// m_pCurrentChannel and is held while the channels are called, except in
// GetCurrentConnection (connection information) and BroadcastStatus, which
// call the channels on copies. References given up (SetCurrentChannel,
// ReleaseConnections) are released without m_Lock, since a last release
// closes the channel's socket. A channel must not call back into channel
// management while it holds its own lock.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvInterfacePtr.h"
#include "QvObjectData.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiManagerContext.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiChannelManagement : public IQVScpiChannelManagementInternal, public CObjectDataReference {
public:
    explicit CScpiChannelManagement(IScpiManagerPartsContext* pContext);

    // IQVScpiChannelManagement
    bool GetCurrentConnection(std::string& name, IQVScpiChannel** ppChannel) override;
    void GetCurrentChannel(IQVScpiChannel** ppChannel) override;
    void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) override;
    // IQVScpiChannelManagementInternal
    void AddConnection(IQVScpiChannel* pChannel) override;
    void RemoveConnection(IQVScpiChannel* pChannel) override;

    CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef();
    bool IsAttached(IQVScpiChannel* pChannel);
    void SetCurrentChannel(IQVScpiChannel* pChannel);
    void ReleaseConnections();
    void NotifyMessageProcessed();
    void NotifyDeviceClear();
    // Callers may hold other locks (the error queue's): no channel reference
    // it takes is released here as the last one (see m_aReleaseLater).
    void BroadcastStatus(const SChannelStatus& status);
    // Releases the references BroadcastStatus kept of channels that left
    // meanwhile; for a thread that holds no lock (the input thread).
    void ReleaseLater();

protected:
    ~CScpiChannelManagement() override;

private:
    IScpiManagerPartsContext* m_pContext;  // the manager

    CCritSection m_Lock;
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aConnections QV_GUARDED_BY(m_Lock);  // attachment order
    CInterfacePtr<IQVScpiChannel> m_pCurrentChannel QV_GUARDED_BY(m_Lock);
    // References of channels that left while BroadcastStatus used them: their
    // last release may close a socket and wait, so it waits for ReleaseLater.
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aReleaseLater QV_GUARDED_BY(m_Lock);
    std::atomic<bool> m_bReleaseLater{false};
};

}  // namespace QvOrvane
