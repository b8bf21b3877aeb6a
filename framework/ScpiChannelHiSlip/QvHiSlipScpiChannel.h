#pragma once
// CHiSlipScpiChannel: the HiSLIP entry of one instrument, the listening
// channel of the HiSLIP channel component. It carries no SCPI itself: it holds
// a reference to the process-wide HiSLIP server, registers its instrument
// there when it starts, knows the sessions the server attached to it, builds
// the instrument's VISA resource and ends its sessions when it stops.
//
// Threading: Start and Stop run on the component's lifecycle thread;
// AddSession and RemoveSession on the socket loop (the sessions' callbacks) and on the thread
// that destroys a session. m_SessionLock guards m_Sessions; Stop never calls
// into a session while it holds the lock, holds a reference to every
// session it closes, and returns only once no session knows the channel.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "Common/Remote/QvBScpiChannel.h"
#include "QvCritSection.h"
#include "QvObjectData.h"

namespace QvOrvane {

class CHiSlipConnection;
class CHiSlipServer;

class CHiSlipScpiChannel : public CObjectDataReference, public CBScpiChannel {
public:
    static constexpr uint16_t kDefaultHislipPort = 4880;

    CHiSlipScpiChannel();
    ~CHiSlipScpiChannel() override;

    // The SCPI data travels on the sessions: each is a fatal report
    // "Method not implemented.".
    int32_t ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEndOfMessage) override;
    size_t GetInputSize() override;
    int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) override;
    bool SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bClearRequest) override;

    // Builds the VISA resource and registers at the server (which starts
    // listening with its first channel); false when the server refuses.
    bool Start() override;
    // Unregisters, then closes every session of this channel.
    bool Stop() override;

    // A new reference to the server (made on first use); the old one is dropped.
    void AcquireServer();
    void ReleaseServer();
    uint32_t GetInstanceNumber() const { return m_iInstrumentNumber; }
    uint16_t GetHislipPort() const { return m_iHislipPort; }
    void AddSession(CHiSlipConnection* pSession);
    void RemoveSession(CHiSlipConnection* pSession);
    size_t GetSessionCount();
    // "TCPIP::<host>::hislip<n>[,<port>]::INSTR" into the property "VisaResource".
    void BuildVisaResource();
    std::string MakeVisaResource();

protected:
    // Stores the text as "VisaResource" through the component's property access.
    virtual void StoreVisaResource(const std::string& text);

    uint16_t m_iHislipPort = kDefaultHislipPort;  // "HislipPort"
    uint16_t m_iPortMirror = kDefaultHislipPort;  // its second value
    uint32_t m_iInstrumentNumber = 0;             // set by the component with the assigned instrument
    CHiSlipServer* m_pServer = nullptr;           // one reference while set

private:
    // A session whose last reference went while Stop ran leaves the channel
    // from its destructor: Stop waits for that, up to kDyingSessionsWait.
    static constexpr std::chrono::milliseconds kDyingSessionsWait{10000};
    void WaitForDyingSessions();

    CCritSection m_SessionLock;
    std::set<CHiSlipConnection*> m_Sessions QV_GUARDED_BY(m_SessionLock);  // no references
};

}  // namespace QvOrvane
