#pragma once
// CBScpiChannel: what every SCPI channel shares. It keeps the connection's
// identity as the device manager sees it, registers the connection at the
// device manager (which hands back the remote path and the SCPI manager's
// service provider), opens and closes the transport through the derived
// class's Start and Stop, and runs the remote/local state machine.
//
// Threading: called at once from the device manager (Open, Close, settings),
// the SCPI manager's input thread (read, write, status byte) and the
// transport's workers (notifications, remote/local events).
//   m_OpenLock orders the changes of m_bOpen; Open runs Start under it, Close
//     lets it go before it unregisters and stops. IsOpen reads it with no lock.
//   m_PathLock guards the remote path, the two events, the service provider,
//     the strings and the instruments; the remote path and the service
//     provider are atomic and read with no lock (every message asks them). RegisterForRemotePath holds it across
//     the device manager's Connect, which calls SetRemotePath on the same
//     thread (the lock is re-entrant).
//   m_RemoteLocalLock guards the three remote/local flags and
//     m_pIRemoteControl; it is never held while another lock of the channel is
//     taken or while anyone is notified. Whether a received message changes
//     the flags (remote enabled, not remote yet) is kept beside them, written
//     with them and read with no lock: a message that changes nothing (every
//     one but the first after REN) takes no lock.
//   Order: open lock, then path lock.
// The owner closes the channel before it destroys it; destruction does not.

#include <atomic>
#include <cstdint>
#include <string>

#include "Common/Remote/QvRemoteLocalState.h"
#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvScpiChannelInterfaces.h"
#include "QvStringEx.h"

namespace QvOrvane {

class CObjectDataReferenceBase;
class IQVScpiRemoteControl;

class CBScpiChannel : public IQVScpiChannel {
public:
    using Text = QvUtilityLib::CQvStringEx<64>;

    // pOwner: the most derived object; the identity of every report and the
    // source of the default connection name. Not owned.
    explicit CBScpiChannel(CObjectDataReferenceBase* pOwner);
    virtual ~CBScpiChannel();
    CBScpiChannel(const CBScpiChannel&) = delete;
    CBScpiChannel& operator=(const CBScpiChannel&) = delete;

    // IQVScpiChannel (ReadInput, GetInputSize, WriteOutputEnd, WriteOutput and
    // SetStatusByte stay to the transport).
    bool Open() override;
    bool Close() override;
    void OnDeviceClear() override {}
    void ApplyChannelSettings(const SChannelSettings&) override {}
    void ClearMessageAvailable() override {}
    bool GetTerminator(std::string&) override { return false; }
    void GetSeparateRepliesSupport(bool& bSupported) override { bSupported = false; }
    void DeviceClearAcknowledge() override {}
    void GoToLocal() override;
    bool SetRemoteEnable(bool bEnable) override;
    void ReleaseLocks() override {}
    void SetRemotePath(uint32_t remotePath, CQvEvent* pDeviceClearEvent, CQvEvent* pShutdownEvent,
                       IQVScpiChannelServiceProvider* pServiceProvider) override;
    void SetAssignedInstrument(uint32_t instrument) override;
    void GetConnectionInfo(SConnectionInfo& info) override;
    bool GetNetworkInfo(bool& bTcpIpListener, bool& bIPv6Active, std::string& resource) override;
    bool EnableIPv6(bool bEnable) override;
    void GetVisaResource(std::string& resource) override;

    // The transport: Start runs under the open lock at the end of a successful
    // Open, Stop at the end of Close.
    virtual bool Start() = 0;
    virtual bool Stop() = 0;

    // Each replaces the old text and marks the connection as counting against
    // the device manager's maximum of remote connections.
    void SetConnectionIdentity(const char* pComponentName, const char* pProtocol, const char* pInterface);
    // Registers the connection at the device manager; true when a service
    // provider came back (false: the device manager refused it, or a Close
    // ended the registration since the last Open).
    bool RegisterForRemotePath();
    void DisconnectFromRemotePath();
    // The SCPI manager's entry, registering on demand; null while closed,
    // once the registration was given up (until the next Open) or when the
    // device manager refuses the connection.
    IQVScpiChannelServiceProvider* GetServiceProvider();
    bool IsOpen();
    // The remote/local state machine (codes of ERemoteLocalEvent); codes
    // outside -3..6 are ignored.
    void ProcessRemoteLocalEvent(int32_t code);

    // Accessors of the owning component and the derived transports.
    void SetVisaResource(const char* pResource);
    // Replaces the name GetConnectionInfo reports (by default the owner's
    // object name, filled on first use); a session names itself after its
    // channel ("<object name> connection").
    void SetConnectionName(const char* pName);
    uint32_t GetRemotePath();
    uint32_t GetAssignedInstrumentNumber();
    void SetVirtualInstrument(uint32_t instrument);
    uint32_t GetVirtualInstrument();
    SRemoteLocalFlags GetRemoteLocalFlags();
    CObjectDataReferenceBase* GetOwner() const { return m_pOwner; }

private:
    Text m_sConnectionName;              // filled on demand by GetConnectionInfo
    Text m_sVisaResource;                // "TCPIP::<host>::<port>::SOCKET" and the like
    Text m_sProtocol;                    // "SOCKET" or "HISLIP"
    Text m_sInterface;                   // the peer, e.g. ("SOCKET","UNKNOWN")
    uint32_t m_iAssignedInstrument = 0;  // the instrument the connection belongs to
    // 0xFFFFFFFF: not registered; written under m_PathLock, read with no lock (every message).
    std::atomic<uint32_t> m_iRemotePath{0xFFFFFFFFu};
    uint32_t m_iVirtualInstrument = 0;        // kept for the owning component
    CQvEvent* m_pDeviceClearEvent = nullptr;  // the manager's; not owned
    CQvEvent* m_pShutdownEvent = nullptr;     // the manager's; not owned
    CObjectDataReferenceBase* m_pOwner;       // object of the reports
    CCritSection m_OpenLock;
    std::atomic<bool> m_bOpen{false};  // written under m_OpenLock
    CCritSection m_PathLock;
    Text m_sComponentName;              // "ScpiChannelEthernet" or "ScpiChannelHiSlip"
    CQvEvent m_ConnectionEvent;         // created signalled; its address goes to the device manager
    bool m_bCountedConnection = false;  // set with the identity strings
    // Not owned; written under m_PathLock, read with no lock once it is set.
    std::atomic<IQVScpiChannelServiceProvider*> m_pIScpiChannelServiceProvider{nullptr};
    // Set by DisconnectFromRemotePath, cleared by Open: a closing channel is
    // never registered again on demand (it would hold its place for good).
    bool m_bRegistrationEnded = false;
    CCritSection m_RemoteLocalLock;
    IQVScpiRemoteControl* m_pIRemoteControl QV_GUARDED_BY(m_RemoteLocalLock) = nullptr;  // not owned
    SRemoteLocalFlags m_RemoteLocal QV_GUARDED_BY(m_RemoteLocalLock);
    std::atomic<bool> m_bMessageGoesRemote{false};
    void StoreRemoteLocalLocked(const SRemoteLocalFlags& flags) QV_REQUIRES(m_RemoteLocalLock)
    {
        m_RemoteLocal = flags;
        m_bMessageGoesRemote.store(flags.bRemoteEnable && !flags.bRemote, std::memory_order_release);
    }
};

}  // namespace QvOrvane
