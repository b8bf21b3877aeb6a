#pragma once
// CScpiChannelManagement: the channels (connections) attached to an SCPI
// manager. Its current channel is the channel of the turn the input thread runs
// (CScpiTurn, read from the turn; attaching makes no channel current).
// Attaching hands the channel the manager's remote path, events and service
// provider and its status byte; the last channel leaving posts the
// connection-closed event, and the input thread hears of every channel that
// leaves. All of this comes from the parts it is connected to, which belong to
// the manager and outlive it.
//
// Threading: safe from any thread. m_Lock guards m_aConnections and is held
// while the channels are called, except in GetCurrentConnection (connection
// information) and BroadcastStatus, which call the channels on copies. It is
// taken before the turn's lock. References given up (ReleaseConnections) are
// released without m_Lock, since a last release closes the channel's socket. A
// channel must not call back into channel management while it holds its own
// lock.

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
class CScpiTurn;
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

// Every attached channel hears of the manager's device clear.
class IDeviceClearNotice {
public:
    virtual void NotifyDeviceClear() = 0;

protected:
    ~IDeviceClearNotice() = default;
};

// What the input thread (CScpiManager) does with the channels as it gives them
// their turns: a channel asked whether it is still attached, the attached ones
// listed (whose sockets it watches), the message's end told to every channel,
// and the references let go with no lock held. Any thread, with no lock of the
// channel management held.
class IChannelControl {
public:
    virtual bool IsAttached(IQVScpiChannel* pChannel) = 0;
    // In attachment order.
    virtual void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) = 0;
    // The message of the channel (the turn's) has ended.
    virtual void NotifyMessageProcessed(IQVScpiChannel* pChannel) = 0;
    // Releases the references BroadcastStatus kept of channels that left
    // meanwhile.
    virtual void ReleaseLater() = 0;
    // Every channel let go (the input thread stopped).
    virtual void ReleaseConnections() = 0;

protected:
    ~IChannelControl() = default;
};

class CScpiChannelManagement : public IQVScpiChannelManagementInternal,
                               public IDeviceClearNotice,
                               public IChannelControl,
                               public CObjectDataReference {
public:
    CScpiChannelManagement() = default;

    // The turn whose channel is the current one, what a joining channel is
    // handed (the remote path, the clear signal of no client (the turn's,
    // set while the instrument's clear is pending), the stop event, the service
    // provider and the status part's status byte), where the connection-closed
    // event goes when the last one leaves (posted with m_Lock held) and who
    // hears of each one that leaves (told without it). Connected once by the
    // manager, before the first channel joins.
    void Connect(const CScpiTurn& turn, IScpiRemotePath& identity, CQvEvent& deviceClearEvent, CQvEvent& stopEvent,
                 IQVScpiChannelServiceProvider& service, IChannelStatusSource& status, IPriorityEventSink& events,
                 IConnectionRemovalSink& inputThread);

    // IQVScpiChannelManagement
    bool GetCurrentConnection(std::string& name, IQVScpiChannel** ppChannel) override;
    void GetCurrentChannel(IQVScpiChannel** ppChannel) override;
    void GetConnections(std::vector<CInterfacePtr<IQVScpiChannel>>& channels) override;
    // IQVScpiChannelManagementInternal
    void AddConnection(IQVScpiChannel* pChannel) override;
    void RemoveConnection(IQVScpiChannel* pChannel) override;

    // IChannelControl; final, so that the part's own calls stay direct.
    bool IsAttached(IQVScpiChannel* pChannel) final;
    void ReleaseConnections() final;
    void NotifyMessageProcessed(IQVScpiChannel* pChannel) final;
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
    const CScpiTurn* m_pTurn = nullptr;
    IScpiRemotePath* m_pIdentity = nullptr;
    CQvEvent* m_pDeviceClearEvent = nullptr;
    CQvEvent* m_pStopEvent = nullptr;
    IQVScpiChannelServiceProvider* m_pService = nullptr;
    IChannelStatusSource* m_pStatus = nullptr;
    IPriorityEventSink* m_pEvents = nullptr;
    IConnectionRemovalSink* m_pInputThread = nullptr;

    CCritSection m_Lock;
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aConnections QV_GUARDED_BY(m_Lock);  // attachment order
    // References of channels that left while BroadcastStatus used them: their
    // last release may close a socket and wait, so it waits for ReleaseLater.
    std::vector<CInterfacePtr<IQVScpiChannel>> m_aReleaseLater QV_GUARDED_BY(m_Lock);
    std::atomic<bool> m_bReleaseLater{false};
};

}  // namespace QvOrvane
