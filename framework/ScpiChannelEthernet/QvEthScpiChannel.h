#pragma once
// CEthScpiChannel: the listening side of SCPI over raw TCP sockets. It runs
// a data server, where clients send program messages, and, unless the
// protocol mode is 3 (raw), a control server for device-clear, status and
// poll requests and service-request notices. Every accepted socket becomes
// a CTcpClientChannel; at most kMaxControlConnections control connections
// are kept (data connections count against the device manager's maximum). The channel keeps the data and control
// connections, routes control requests to the data connections and service requests to the control connections, and
// publishes the VISA resource strings "TCPIP::<host>::<port>::SOCKET".
//
// It is always a base of the raw-socket channel component
// (CQVScpiChannelEthernet), which answers its IQVInterfaceBase, owns the
// port and mode members below through its property table and shows the
// data-port resource as its "VisaResource" property.
//
// Threading: the device manager's thread calls Open, Close and the port
// updates; the servers' accept threads call TakeConnection; connections'
// threads call the list operations (also the waiting list, see
// CTcpClientChannel).
//   m_SettingsLock serialises Start, Stop and ApplyPortSettings, the only
//     operations that start, move or stop the servers. Neither connections
//     nor accept threads ever take it.
//   m_ListLock guards both lists. It is held only to change or copy a list,
//     never while a server or a connection is called: stopping a server waits
//     for its accept thread, which may be adding a connection, and a
//     connection's calls must not wait for another connection's lock.
//   Order: settings lock, then list lock.
// The component writes the port and mode members while the channel is
// closed or through ApplyPortSettings; connections read the ports in use and
// the mode from atomics.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Remote/QvBScpiChannel.h"
#include "Core/QvMutex.h"
#include "QvCritSection.h"
#include "QvObjectData.h"
#include "QvStringEx.h"
#include "RemoteCommon/QvTcpIpServer.h"

namespace QvOrvane {

class CTcpClientChannel;

struct SEthPortSettings {
    uint16_t m_nDataPort = 0;
    uint16_t m_nControlPort = 0;
    uint32_t m_nProtocolMode = 4;
};

// Control connections kept at most; the next is closed at once (reported).
inline constexpr size_t kMaxControlConnections = 64;

inline constexpr uint32_t EthProtocolMode_Raw = 3;
inline constexpr uint32_t EthProtocolMode_Default = 4;
inline constexpr uint32_t EthProtocolMode_Ieee1174 = 5;
inline constexpr uint32_t EthProtocolMode_Ieee1174Split = 6;

// The host name for the VISA resource strings; false when it cannot be had.
using HostNameFunction = bool (*)(std::string& name);
// Replaces gethostname (tests); null restores it. Returns the previous one.
HostNameFunction SetHostNameFunction(HostNameFunction function);

class CEthScpiChannel : public CObjectDataReference, public CBScpiChannel, public ITcpIpServerCallbacks {
public:
    CEthScpiChannel();
    ~CEthScpiChannel() override;

    // IQVScpiChannel: the listening channel carries no data; these five are
    // fatal ("Method not implemented.").
    int32_t ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage) override;
    size_t GetInputSize() override;
    int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    bool SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bClearRequest) override;
    bool GetNetworkInfo(bool& bTcpIpListener, bool& bIPv6Active, std::string& resource) override;
    // Always true, also when a server cannot open its IPv6 socket.
    bool EnableIPv6(bool bEnable) override;

    // CBScpiChannel: the servers, started on Open and stopped on Close.
    bool Start() override;
    bool Stop() override;

    // ITcpIpServerCallbacks
    bool TakeConnection(CTcpIpServer* pServer, QvPlatform::CSocket& socket) override;

    // The ports in use while started, else the configured ones; and the mode.
    SEthPortSettings GetPortSettings();
    // Moves the servers to the configured ports and mode while open.
    bool ApplyPortSettings();
    uint32_t GetProtocolMode() const { return m_nActiveMode.load(); }

    void AddControlConnection(CTcpClientChannel* pConnection);
    void AddDataConnection(CTcpClientChannel* pConnection);
    void RemoveControlConnection(CTcpClientChannel* pConnection);
    void RemoveDataConnection(CTcpClientChannel* pConnection);
    void CloseControlConnections();
    void CloseDataConnections();
    // Tells the control connections served before the request was raised (its stamp).
    void NotifyServiceRequest(uint8_t statusByte, uint64_t raisedAt);
    // Increasing stamps: of a service request when raised, of a control connection when served.
    uint64_t NextServiceRequestStamp() { return ++m_iServiceRequestStamp; }
    void SendPendingReplies();
    // True when a data connection's SCPI manager got the clear.
    bool RequestDeviceClear();
    // Closes the control connections whose peers have gone; true when one closed.
    bool CloseGoneControlConnections();
    // Closes the data connections whose peers have gone and that owe nothing;
    // true when one closed. going: those whose peers have gone and that still
    // finish their answer (never waited for).
    bool CloseGoneDataConnections(size_t& going);
    // Connects waiting for a place that a going connection frees, in order,
    // each with a reference: at most one per going connection (false: not
    // listed). A data connection's removal wakes the first.
    bool AddWaitingConnection(CTcpClientChannel* pConnection, size_t going);
    void RemoveWaitingConnection(CTcpClientChannel* pConnection);
    // Only asks its socket for a drain notice, on which the loop tries (NotifyPlaceFreed).
    void WakeFirstWaitingConnection();
    // True while the connection is among the first going ones of the list.
    bool KeepWaiting(CTcpClientChannel* pConnection, size_t going);
    uint8_t GetStatusByte();
    uint8_t PollStatusByte();
    void UpdateVisaResource();

    std::string GetControlResource();
    size_t GetDataConnectionCount();
    size_t GetControlConnectionCount();
    bool IsControlServerRunning() const { return m_ControlServer.IsRunning(); }
    bool IsDataServerRunning() const { return m_DataServer.IsRunning(); }

protected:
    // The configuration the component's property table points at.
    uint16_t m_nDataPort = 0;                            // "DataPort"; 0: any free port
    uint16_t m_nControlPort = 0;                         // "ControlPort"; 0: any free port
    uint32_t m_nProtocolMode = EthProtocolMode_Default;  // "ProtocolMode"

private:
    using ConnectionList = std::vector<CTcpClientChannel*>;

    void AddConnection(ConnectionList& list, CTcpClientChannel* pConnection);
    void RemoveConnection(ConnectionList& list, CTcpClientChannel* pConnection);
    void CloseConnections(ConnectionList& list);
    // A copy of the list holding one reference per entry; ReleaseAll drops them.
    ConnectionList Snapshot(const ConnectionList& list);
    static void ReleaseAll(ConnectionList& list);
    // The data-port resource as the component's "VisaResource".
    void PublishVisaResource(const std::string& resource);
    void PublishActiveSettings();

    CTcpIpServer m_DataServer;     // listens on the data port
    CTcpIpServer m_ControlServer;  // listens on the control port
    CCritSection m_SettingsLock;   // serialises the server operations
    CCritSection m_ListLock;
    ConnectionList m_ControlConnections QV_GUARDED_BY(m_ListLock);  // one reference each
    ConnectionList m_DataConnections QV_GUARDED_BY(m_ListLock);     // one reference each
    ConnectionList m_WaitingConnections QV_GUARDED_BY(m_ListLock);  // one reference each, in order
    std::atomic<bool> m_bStarted{false};                            // between a successful Start and Stop
    std::atomic<uint32_t> m_nActiveMode{EthProtocolMode_Default};   // the mode as last applied
    CMutex m_ResourceLock;
    std::string m_sControlResource QV_GUARDED_BY(m_ResourceLock);
    std::atomic<uint64_t> m_iServiceRequestStamp{0};
    // Refused control connects, reported at most once a second with their
    // count (the control server's accept thread only).
    std::chrono::steady_clock::time_point m_LastRefusalReport;
    uint64_t m_nRefusalsUnreported = 0;
};

}  // namespace QvOrvane
