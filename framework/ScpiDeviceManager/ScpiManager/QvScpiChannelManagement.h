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
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CQvEvent;

// What every channel of a manager is told of its status byte.
struct SChannelStatus {
    uint8_t m_iSTB = 0;
    uint8_t m_iSRE = 0;
    uint16_t m_iPPECond = 0;
    uint16_t m_iPPE = 0;
};

// What the channel management asks of its manager: what a channel is handed
// when it joins (remote path, events, service provider, status byte), the
// connection-closed event when the last one leaves, and the notice of each
// one that leaves. Called from any thread: PostEvent with the part's lock
// held, ConnectionRemoved without it.
class IChannelManagementContext {
public:
    virtual uint32_t GetRemotePath() = 0;
    // Null when there is none.
    virtual CQvEvent* GetDeviceClearEvent() = 0;
    virtual CQvEvent* GetStopEvent() = 0;
    virtual IQVScpiChannelServiceProvider* GetChannelServiceProvider() = 0;
    // Reading it clears no bit.
    virtual SChannelStatus GetChannelStatus() = 0;
    // Hands an event (EPriorityEventType, priority 0 urgent or 1) to the input thread.
    virtual void PostEvent(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) = 0;
    // bWasCurrent when it was the current channel.
    virtual void ConnectionRemoved(IQVScpiChannel* pChannel, bool bWasCurrent) = 0;

protected:
    ~IChannelManagementContext() = default;
};

// The current channel, for the parts that write to it or compare with it;
// empty when there is none. Any thread.
class ICurrentChannelSource {
public:
    virtual CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() = 0;

protected:
    ~ICurrentChannelSource() = default;
};

// Every attached channel hears of the manager's device clear.
class IDeviceClearNotice {
public:
    virtual void NotifyDeviceClear() = 0;

protected:
    ~IDeviceClearNotice() = default;
};

class CScpiChannelManagement : public IQVScpiChannelManagementInternal,
                               public ICurrentChannelSource,
                               public IDeviceClearNotice,
                               public CObjectDataReference {
public:
    explicit CScpiChannelManagement(IChannelManagementContext* pContext);

    // IQVScpiChannelManagement
    bool GetCurrentConnection(std::string& name, IQVScpiChannel** ppChannel) override;
    void GetCurrentChannel(IQVScpiChannel** ppChannel) override;
    void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) override;
    // IQVScpiChannelManagementInternal
    void AddConnection(IQVScpiChannel* pChannel) override;
    void RemoveConnection(IQVScpiChannel* pChannel) override;

    CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() override;
    // Counts the changes of the current channel (any thread, no lock): a
    // channel found while the count stays is still the current one.
    uint64_t GetCurrentChannelChange() const { return m_iCurrentChange.load(std::memory_order_acquire); }
    bool IsAttached(IQVScpiChannel* pChannel);
    void SetCurrentChannel(IQVScpiChannel* pChannel);
    void ReleaseConnections();
    void NotifyMessageProcessed();
    void NotifyDeviceClear() override;
    // Callers may hold other locks (the error queue's): no channel reference
    // it takes is released here as the last one (see m_aReleaseLater).
    void BroadcastStatus(const SChannelStatus& status);
    // Releases the references BroadcastStatus kept of channels that left
    // meanwhile; for a thread that holds no lock (the input thread).
    void ReleaseLater();

protected:
    ~CScpiChannelManagement() override;

private:
    IChannelManagementContext* m_pContext;  // the manager

    CCritSection m_Lock;
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aConnections QV_GUARDED_BY(m_Lock);  // attachment order
    CInterfacePtr<IQVScpiChannel> m_pCurrentChannel QV_GUARDED_BY(m_Lock);
    // References of channels that left while BroadcastStatus used them: their
    // last release may close a socket and wait, so it waits for ReleaseLater.
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aReleaseLater QV_GUARDED_BY(m_Lock);
    std::atomic<bool> m_bReleaseLater{false};
    // Raised under m_Lock after each change of m_pCurrentChannel.
    std::atomic<uint64_t> m_iCurrentChange{0};
};

}  // namespace QvOrvane
