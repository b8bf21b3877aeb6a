#pragma once
// Interfaces of the remote transports: the SCPI channel (-904), the channel
// class (-107) and the HiSLIP server (-900, -20900), with the records a
// channel exchanges with its SCPI manager and the device manager.
// Threading: a channel is called from its manager's input and output threads,
// from the device manager and from its own socket threads at once; every
// implementation guards its state itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QvInterfaceBase.h"
#include "QvStringEx.h"

namespace QvOrvane {

class CQvEvent;
class IQVScpiChannelServiceProvider;

// The bytes of replies a connection keeps queued for a client that has sent
// more: a write past it gives QvScpiInput_OutputDeadlocked (IEEE 488.2
// deadlock). Well above the largest reply unit (a 1 MiB macro definition as a
// block) and two of the output buffer's parts.
inline constexpr size_t kConnectionOutputBound = 8u << 20;
// The bytes of replies a connection keeps queued for a client that has sent
// nothing more: a slow reader gets a reply up to this whole; a write past it
// gives QvScpiInput_OutputDeadlocked too, so that a client that never reads
// costs no more memory than this.
inline constexpr size_t kConnectionOutputCeiling = 4 * kConnectionOutputBound;

// A connection's identity as the device manager keeps it; filled by
// IQVScpiChannel::GetConnectionInfo.
struct SConnectionInfo {
    std::string m_sConnectionName;
    std::string m_sComponentName;
    std::string m_sVisaResource;
    std::string m_sProtocol;   // "SOCKET" or "HISLIP"
    std::string m_sInterface;  // detailed peer name, e.g. ("SOCKET","UNKNOWN")
    CQvEvent* m_pConnectionEvent = nullptr;
    bool m_bCountedConnection = false;  // counts toward "MaxRemoteConnections"
    uint32_t m_iAssignedInstrument = 0xFFFFFFFFu;
    uint32_t m_iRemotePath = 0xFFFFFFFFu;
};

// Channel settings the device manager hands to every connection; zero until
// the first broadcast.
struct SChannelSettings {
    uint32_t m_iEnabled = 0;
    uint8_t m_iValue = 0;
    uint8_t m_iCount = 0;  // valid bytes of m_aCharacters, 0 to 3
    uint8_t m_aCharacters[3] = {0, 0, 0};
    uint32_t m_iFlags = 0;
};

class IQVScpiChannel : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiChannel;

    // slot 0
    virtual bool Open() = 0;
    // slot 1: always true
    virtual bool Close() = 0;
    // slot 2: copies up to maximum bytes of the first whole program message
    // waiting, never bytes of the next; *pEndOfMessage when the copy reaches
    // its end. With the end: 0 when END came with it,
    // QvScpiInput_MessageTerminated when it ended at its NL without END, and
    // QvScpiInput_MessageCut for a message the channel cut at the read limit
    // and dropped. With maximum 0 or a null buffer only reports the waiting
    // count.
    virtual int32_t ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage) = 0;
    // slot 3: the unread bytes of the first whole message; 0 for none.
    virtual size_t GetInputSize() = 0;
    // slot 4: last part of a response. Both writes queue what the peer does
    // not take at once and never wait; past the connection's bound they give
    // QvScpiInput_OutputDeadlocked (see kConnectionOutputBound).
    virtual int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) = 0;
    // slot 5: a non-final part of a response
    virtual int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) = 0;
    // slot 6: the manager ran a device clear
    virtual void OnDeviceClear() = 0;
    // slot 7
    virtual void ApplyChannelSettings(const SChannelSettings& settings) = 0;
    // slot 8: a program message was handled completely
    virtual void ClearMessageAvailable() = 0;
    // slot 9
    virtual bool SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bClearRequest) = 0;
    // slot 10: false: the manager uses its own terminator
    virtual bool GetTerminator(std::string& terminator) = 0;
    // slot 11: whether every response unit is a message of its own
    virtual void GetSeparateRepliesSupport(bool& bSupported) = 0;
    // slot 12
    virtual void DeviceClearAcknowledge() = 0;
    // slot 13
    virtual void GoToLocal() = 0;
    // slot 14
    virtual bool SetRemoteEnable(bool bEnable) = 0;
    // slot 15: deferred work on the manager's input thread
    virtual void ReleaseLocks() = 0;
    // slot 17
    virtual void SetRemotePath(uint32_t remotePath, CQvEvent* pDeviceClearEvent, CQvEvent* pShutdownEvent,
                               IQVScpiChannelServiceProvider* pServiceProvider) = 0;
    // slot 18
    virtual void SetAssignedInstrument(uint32_t instrument) = 0;
    // slot 19
    virtual void GetConnectionInfo(SConnectionInfo& info) = 0;
    // slot 20
    virtual bool GetNetworkInfo(bool& bTcpIpListener, bool& bIPv6Active, std::string& resource) = 0;
    // slot 21
    virtual bool EnableIPv6(bool bEnable) = 0;
    // slot 22: replaces the whole text with the VISA resource
    virtual void GetVisaResource(std::string& resource) = 0;
    // slot 23: program data of a message after the one being read (a byte
    // above 0x20) waits in the connection; a channel that holds nothing of
    // the sort answers false.
    virtual bool HoldsNextMessage() { return false; }
    // slot 24: the last part of the response of a message handled
    // completely (WriteOutputEnd). A channel that also takes the message's
    // end in the same step, as ClearMessageAvailable would right after,
    // sets *pMessageProcessed; otherwise the manager calls
    // ClearMessageAvailable itself.
    virtual int32_t WriteOutputEndOfMessage(size_t count, const uint8_t* pBytes, size_t* pWritten,
                                            bool* pMessageProcessed)
    {
        *pMessageProcessed = false;
        return WriteOutputEnd(count, pBytes, pWritten);
    }

protected:
    ~IQVScpiChannel() = default;
};

// The channel name and instrument of a channel component. Slot 5, a hook
// without arguments that no class gives behaviour, is left out.
class IQVChannelClass : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVChannelClass;

    // slot 0
    virtual void GetName(std::string& name) = 0;
    // slot 1: the name can be set once
    virtual bool SetName(const char* pName) = 0;
    // slot 2: 0xFFFFFFFF until assigned
    virtual uint32_t GetAssignedInstrument() = 0;
    // slot 3: only while unassigned
    virtual bool SetAssignedInstrument(uint32_t instrument) = 0;
    // slot 4: how many instruments one channel object serves
    virtual uint32_t GetInstrumentCapacity() = 0;

protected:
    ~IQVChannelClass() = default;
};

class IQVHiSlipServer : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVHiSlipServer;

    // slot 1: the port the server listens on or will listen on.
    virtual uint16_t GetPort() = 0;
    // slot 2: moves a main application's server (0 means 4880); false in a child.
    virtual bool ChangePort(uint16_t port) = 0;

protected:
    ~IQVHiSlipServer() = default;
};

class IQVHiSlipServerInternal : public IQVHiSlipServer {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVHiSlipServerInternal;

    // slot 3: opens (true) or closes the IPv6 listening socket.
    virtual bool EnableIPv6(bool bOn) = 0;
    // slot 4
    virtual bool IsIPv6Active() = 0;
    // slot 5: empties the text; true.
    virtual bool ClearText(std::string& text) = 0;

protected:
    ~IQVHiSlipServerInternal() = default;
};

}  // namespace QvOrvane
