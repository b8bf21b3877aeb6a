#pragma once
// CScpiChannelManagement: the channels (connections) attached to an SCPI
// manager and its current channel, the one whose turn the input thread runs
// (set only by it; attaching makes no channel current). Attaching hands the
// channel the manager's remote path, events and service provider and its
// status byte; the last channel leaving posts the connection-closed event,
// and the input thread hears of every channel that leaves. All of this comes from the parts it is
// connected to, which belong to the manager and outlive it.
//
// Threading: safe from any thread. m_Lock guards m_aConnections and
// m_pCurrentChannel (the input thread reads the latter's pointer with no lock,
// GetTurnChannel) and is held while the channels are called, except in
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
class IChannelStatusSource;
class IConnectionRemovalSink;
class IPriorityEventSink;
class IScpiRemotePath;

// What every channel of a manager is told of its status byte.
struct SChannelStatus {
    uint8_t m_iSTB = 0;
    uint8_t m_iSRE = 0;
    uint16_t m_iPPECond = 0;
    uint16_t m_iPPE = 0;
};

// The current channel, for the parts that write to it or compare with it;
// empty when there is none. Any thread.
class ICurrentChannelSource {
public:
    virtual CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() = 0;
    // The same for the input thread only, with no lock and no reference: that
    // thread alone makes a channel current, and the source keeps it
    // referenced until the thread makes another one current.
    virtual IQVScpiChannel* GetTurnChannel() = 0;

protected:
    ~ICurrentChannelSource() = default;
};

// The current channel with the count of its changes (any thread, no lock):
// a channel found while the count stays is still the current one.
class ICurrentChannelWatch : public ICurrentChannelSource {
public:
    virtual uint64_t GetCurrentChannelChange() const = 0;

protected:
    ~ICurrentChannelWatch() = default;
};

// Every attached channel hears of the manager's device clear.
class IDeviceClearNotice {
public:
    virtual void NotifyDeviceClear() = 0;

protected:
    ~IDeviceClearNotice() = default;
};

// What the input thread (CScpiManager) does with the channels as it gives
// them their turns: the current channel made and asked, a channel asked
// whether it is still attached, the attached ones listed (whose sockets it
// watches), the message's end told to every channel, and the references let
// go with no lock held. Any thread, with no lock of the channel management
// held.
class IChannelControl {
public:
    virtual CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() = 0;
    // See ICurrentChannelSource::GetTurnChannel.
    virtual IQVScpiChannel* GetTurnChannel() = 0;
    virtual void SetCurrentChannel(IQVScpiChannel* pChannel) = 0;
    virtual bool IsAttached(IQVScpiChannel* pChannel) = 0;
    // In attachment order.
    virtual void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) = 0;
    // The current connection's message has ended.
    virtual void NotifyMessageProcessed() = 0;
    // Releases the references BroadcastStatus kept of channels that left
    // meanwhile.
    virtual void ReleaseLater() = 0;
    // Every channel and the current one let go (the input thread stopped).
    virtual void ReleaseConnections() = 0;

protected:
    ~IChannelControl() = default;
};

class CScpiChannelManagement : public IQVScpiChannelManagementInternal,
                               public ICurrentChannelWatch,
                               public IDeviceClearNotice,
                               public IChannelControl,
                               public CObjectDataReference {
public:
    CScpiChannelManagement() = default;

    // What a joining channel is handed (the remote path, the device-clear
    // and stop events, the service provider and the status part's status
    // byte), where the connection-closed event goes when the last one leaves
    // (posted with m_Lock held) and who hears of each one that leaves (told
    // without it). Connected once by the manager, before the first channel
    // joins.
    void Connect(IScpiRemotePath& identity, CQvEvent& deviceClearEvent, CQvEvent& stopEvent,
                 IQVScpiChannelServiceProvider& service, IChannelStatusSource& status, IPriorityEventSink& events,
                 IConnectionRemovalSink& inputThread);

    // IQVScpiChannelManagement
    bool GetCurrentConnection(std::string& name, IQVScpiChannel** ppChannel) override;
    void GetCurrentChannel(IQVScpiChannel** ppChannel) override;
    void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) override;
    // IQVScpiChannelManagementInternal
    void AddConnection(IQVScpiChannel* pChannel) override;
    void RemoveConnection(IQVScpiChannel* pChannel) override;

    CInterfacePtr<IQVScpiChannel> GetCurrentChannelRef() override;
    IQVScpiChannel* GetTurnChannel() final { return m_pTurnChannel.load(std::memory_order_acquire); }
    uint64_t GetCurrentChannelChange() const override { return m_iCurrentChange.load(std::memory_order_acquire); }
    // IChannelControl; final, so that the part's own calls stay direct.
    bool IsAttached(IQVScpiChannel* pChannel) final;
    void SetCurrentChannel(IQVScpiChannel* pChannel) final;
    void ReleaseConnections() final;
    void NotifyMessageProcessed() final;
    void NotifyDeviceClear() override;
    // Callers may hold other locks (the error queue's): no channel reference
    // it takes is released here as the last one (see m_aReleaseLater).
    void BroadcastStatus(const SChannelStatus& status);
    // Releases the references BroadcastStatus kept of channels that left
    // meanwhile; for a thread that holds no lock (the input thread).
    void ReleaseLater() final;

protected:
    ~CScpiChannelManagement() override;

private:
    IScpiRemotePath* m_pIdentity = nullptr;
    CQvEvent* m_pDeviceClearEvent = nullptr;
    CQvEvent* m_pStopEvent = nullptr;
    IQVScpiChannelServiceProvider* m_pService = nullptr;
    IChannelStatusSource* m_pStatus = nullptr;
    IPriorityEventSink* m_pEvents = nullptr;
    IConnectionRemovalSink* m_pInputThread = nullptr;

    CCritSection m_Lock;
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aConnections QV_GUARDED_BY(m_Lock);  // attachment order
    CInterfacePtr<IQVScpiChannel> m_pCurrentChannel QV_GUARDED_BY(m_Lock);
    // References of channels that left while BroadcastStatus used them: their
    // last release may close a socket and wait, so it waits for ReleaseLater.
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aReleaseLater QV_GUARDED_BY(m_Lock);
    std::atomic<bool> m_bReleaseLater{false};
    // m_pCurrentChannel's pointer, stored under m_Lock with each change of it.
    std::atomic<IQVScpiChannel*> m_pTurnChannel{nullptr};
    // Raised under m_Lock after each change of m_pCurrentChannel.
    std::atomic<uint64_t> m_iCurrentChange{0};
};

}  // namespace QvOrvane
