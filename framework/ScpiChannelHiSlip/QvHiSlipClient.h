#pragma once
// CHiSlipClient: a small HiSLIP 1.0 client. It opens both channels of a
// session to a host, port and sub-address, sends a command as one DataEnd and
// collects the response up to its DataEnd. The servers of a process use it to
// talk to the management sub-address "HISLIPSERVER" of another process.
//
//   CHiSlipClient client;
//   std::string reply;
//   if (client.OpenSubaddress(nullptr, 4880, "HISLIPSERVER") && client.Query("*IDN?\n", reply)) { ... }
//
// Every connect, send and receive waits at most GetTimeout() milliseconds
// (1000 at construction), so a silent peer costs about that long and never
// blocks the caller for good. Any failed exchange, a reply of another type
// than expected (Error and FatalError among them), a bad prologue or a
// payload length of 2^31 or more closes the client and gives false.
//
// Threading: a client belongs to one thread at a time; it has no lock.

#include <cstdint>
#include <string>

#include "Platform/QvPlatformSocket.h"
#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

namespace QvOrvane {

class CHiSlipClient {
public:
    static constexpr uint16_t kMainServerPort = 4880;
    static constexpr const char* kServerSubaddress = "HISLIPSERVER";

    CHiSlipClient() = default;
    // Closes the client; never throws.
    virtual ~CHiSlipClient();
    CHiSlipClient(const CHiSlipClient&) = delete;
    CHiSlipClient& operator=(const CHiSlipClient&) = delete;

    // Opens a session; host null or empty is the local host. An open client
    // is closed first.
    bool OpenSubaddress(const char* pHost, uint16_t port, const char* pSubaddress);
    // The local host's "HISLIPSERVER" on port 4880, or on the given port.
    bool OpenSubaddress();
    bool OpenSubaddress(uint16_t port);
    // Closes the asynchronous, then the synchronous channel; always true.
    bool Close();
    bool IsOpen() const { return m_SyncSocket.IsValid(); }

    bool Send(const std::string& text) { return SendData(text, true); }
    // The payloads of Data messages up to and with the next DataEnd.
    bool ReceiveResponse(std::string& text);
    bool Query(const std::string& command, std::string& response);
    // One Data (end false) or DataEnd (end true) on the synchronous channel.
    bool SendData(const std::string& text, bool bEnd);
    // The next message on the synchronous channel; only Data and DataEnd are taken.
    bool ReceiveData(std::string& payload, bool& bEnd);

    bool DeviceClear();
    bool Trigger();
    bool RemoteLocalControl(uint8_t code);
    // AsyncLock with the lock time-out (request: exclusive); result is the
    // response's control code, 3 until one came.
    bool Lock(uint8_t code, uint8_t& result);
    bool StatusQuery(uint8_t& status);
    // One message of the given type on the synchronous channel and its answer.
    bool Transact(uint8_t type, uint8_t control, uint8_t& typeOut, uint8_t& controlOut, const std::string& payload,
                  std::string& responsePayload);

    uint32_t GetTimeout() const { return m_iTimeout; }
    void SetTimeout(uint32_t milliseconds) { m_iTimeout = milliseconds; }
    uint32_t GetLockTimeout() const { return m_iLockTimeout; }
    void SetLockTimeout(uint32_t milliseconds) { m_iLockTimeout = milliseconds; }
    uint16_t GetSessionId() const { return m_iSessionId; }

private:
    bool SendMessage(QvPlatform::CSocket& socket, SHiSlipMessageHeader header, const std::string& payload);
    bool ReceiveMessage(QvPlatform::CSocket& socket, SHiSlipMessageHeader& header, std::string& payload);
    // Reads messages until one of the type; false on anything that fails.
    bool ReceiveUntil(QvPlatform::CSocket& socket, EHiSlipMessageType type, SHiSlipMessageHeader& header);
    bool SendAll(QvPlatform::CSocket& socket, const char* pBytes, size_t size);
    bool ReceiveAll(QvPlatform::CSocket& socket, char* pBytes, size_t size);
    int TimeoutMs() const;
    // Control code and message ID of the next Data, DataEnd or Trigger.
    SHiSlipMessageHeader NextDataHeader(EHiSlipMessageType type);

    QvPlatform::CSocket m_SyncSocket;                     // the connection that sent Initialize
    QvPlatform::CSocket m_AsyncSocket;                    // the connection that sent AsyncInitialize
    uint32_t m_iTimeout = 1000;                           // ms, for every connect, send and receive
    uint32_t m_iLockTimeout = 100;                        // ms, parameter of AsyncLock
    bool m_bRmtDelivered = true;                          // control code of the next data message
    uint32_t m_iMessageId = kHiSlipFirstClientMessageId;  // parameter of the next data message
    uint16_t m_iSessionId = 0;                            // from the InitializeResponse
};

}  // namespace QvOrvane
