#pragma once
// CConnectionsList: the remote connections (IQVScpiChannel objects) connected
// at the moment, in connection order, each held by a counted reference, and
// the channel settings record handed to every connection. Connecting assigns
// the connection an SCPI manager (the manager list), tells the observers and
// traces "Connection_Active"; disconnecting releases the connection's
// instrument locks, tells the observers and traces "Connection_Broken".
//
// Threading: safe from any thread. m_Lock guards m_Connections and
// m_Settings and is held across ApplyChannelSettings (which takes no lock of
// the channel); it is released before GoToLocal (which takes the channel's
// path lock, held by a connecting channel while it waits for m_Lock), the
// observers, the trace sink, the instrument locking and the manager list are
// called. Order: parser-language lock and remote-control lock, then m_Lock;
// a channel's path lock, then m_Lock.
//
// SetAllChannelsLocal runs under its caller's locks and tells copies of the
// channels, so none of those copies may be a channel's last reference (its
// release can close a socket and wait for its callback). It lets a copy go
// under m_Lock while the list still holds the channel (so not the last
// reference); a copy of a channel disconnected meanwhile goes to m_Deferred,
// which the next Connect or Disconnect (or the destructor) lets go with no
// lock held. Nobody waits for a notice: Disconnect runs on the socket loop.
//
// Limit: counted connections (raw-socket data connections and HiSLIP
// sessions; control-port connections do not count) connected at once, each
// holding its place from the start of its Connect until its Disconnect or its
// refusal. It is kMaxScpiConnections in single mode ("MaxRemoteConnections"
// is no limit there), and in multichannel mode also no more than
// "MaxRemoteConnections". A closed connection frees its place at once, even
// while its manager has not yet gone idle.

#include <memory>
#include <vector>

#include "QvCritSection.h"
#include "QvInterfacePtr.h"
#include "QvScpiChannelInterfaces.h"

namespace QvOrvane {

class CQVScpiDeviceManager;

class CConnectionsList {
public:
    explicit CConnectionsList(CQVScpiDeviceManager& deviceManager);
    ~CConnectionsList();
    CConnectionsList(const CConnectionsList&) = delete;
    CConnectionsList& operator=(const CConnectionsList&) = delete;

    // Each counted connection costs descriptors and threads: the limit keeps
    // the process from running out of them.
    static constexpr size_t kMaxScpiConnections = 64;

    // Fatal without an assigned instrument or with a remote path already set;
    // false when refused (the limit reached, no manager).
    bool Connect(IQVScpiChannel* pChannel, SConnectionInfo& info);
    // A channel that is not listed changes nothing.
    void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info);
    size_t GetConnectionCount();
    void SetAllChannelsLocal();
    // Rebuilds the record from the parser-language settings and hands it to
    // every connection.
    void BroadcastChannelSettings();
    SChannelSettings GetChannelSettings();

private:
    CQVScpiDeviceManager& m_DeviceManager;
    struct SConnection {
        CInterfacePtr<IQVScpiChannel> channel;
        bool bCounted = false;  // holds a place under the limit
    };

    // The copies of channels disconnected while a SetAllChannelsLocal told
    // them, left for a caller that holds no lock.
    void TakeDeferred(std::vector<CInterfacePtr<IQVScpiChannel>>& out) QV_REQUIRES(m_Lock);

    CCritSection m_Lock;
    std::vector<CInterfacePtr<IQVScpiChannel>> m_Deferred QV_GUARDED_BY(m_Lock);
    std::vector<SConnection> m_Connections QV_GUARDED_BY(m_Lock);
    // Counted connections listed, plus the places taken by counted
    // connections being set up.
    size_t m_nCountedConnections QV_GUARDED_BY(m_Lock) = 0;
    SChannelSettings m_Settings QV_GUARDED_BY(m_Lock);
};

}  // namespace QvOrvane
