/*
 * Opens a HiSLIP session as two connections to one server and runs blocking exchanges on them.
 * Opening joins both connections through the session ID the server hands out. Commands, responses
 * and triggers travel on the synchronous socket; locks, status, remote control and the start of a
 * device clear on the asynchronous one. SendMessage and ReceiveMessage frame every exchange, and
 * SendAll and ReceiveAll move its bytes. A failure there closes both sockets, because a message
 * cut short leaves no known start for the next.
 */
#include "ScpiChannelHiSlip/QvHiSlipClient.h"

#include <climits>
#include <utility>

namespace QvOrvane {

namespace {

// Received payloads at or above this length are not handled.
constexpr uint64_t kLargestPayload = 0x7FFFFFFFull;

}  // namespace

// An exception that leaves a destructor ends the process, so whatever Close throws stops here.
CHiSlipClient::~CHiSlipClient()
{
    try {
        Close();
    } catch (...) {
    }
}

// The socket calls take an int. A time-out of 4294967295 is passed as INT_MAX; a plain cast would
// make it -1.
int CHiSlipClient::TimeoutMs() const
{
    return m_iTimeout > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(m_iTimeout);
}

bool CHiSlipClient::OpenSubaddress()
{
    return OpenSubaddress(nullptr, kMainServerPort, kServerSubaddress);
}

bool CHiSlipClient::OpenSubaddress(uint16_t port)
{
    return OpenSubaddress(nullptr, port, kServerSubaddress);
}

// Tries the resolved addresses in order and keeps the first that connects. Each one that does not
// answer may cost a whole time-out.
bool CHiSlipClient::OpenSubaddress(const char* pHost, uint16_t port, const char* pSubaddress)
{
    Close();
    QvPlatform::SSocketAddress used;
    for (const QvPlatform::SSocketAddress& address : QvPlatform::ResolveStreamAddresses(pHost, port)) {
        m_SyncSocket = QvPlatform::ConnectWithin(address, TimeoutMs());
        if (m_SyncSocket.IsValid()) {
            used = address;
            break;
        }
    }
    if (!m_SyncSocket.IsValid()) {
        return false;
    }
    // The second connection goes to the address that answered the first, since only that server
    // knows the session ID.
    m_AsyncSocket = QvPlatform::ConnectWithin(used, TimeoutMs());
    if (!m_AsyncSocket.IsValid()) {
        Close();
        return false;
    }
    // IVI-6.1 Initialize: parameter = client version (high 16 bits), vendor ID (low 16 bits).
    const uint32_t parameter = (static_cast<uint32_t>(kHiSlipVersionMajor) << 24) |
                               (static_cast<uint32_t>(kHiSlipVersionMinor) << 16) | kHiSlipVendorId;
    // A std::string must not be built from a null pointer; null counts as the empty sub-address.
    const std::string subaddress = pSubaddress != nullptr ? pSubaddress : "";
    SHiSlipMessageHeader header;
    std::string payload;
    if (!SendMessage(m_SyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::Initialize, 0, parameter),
                     subaddress) ||
        !ReceiveMessage(m_SyncSocket, header, payload)) {
        // No Close here: the failed send or receive has already closed both sockets.
        return false;
    }
    if (header.Type() != EHiSlipMessageType::InitializeResponse || !payload.empty()) {
        Close();
        return false;
    }
    // The low half of the parameter is the session ID: 0x01000007 gives 7. AsyncInitialize sends
    // it back to name the session to join.
    m_iSessionId = static_cast<uint16_t>(header.messageParameter & 0xFFFF);
    if (!SendMessage(m_AsyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncInitialize, 0, m_iSessionId),
                     std::string()) ||
        !ReceiveMessage(m_AsyncSocket, header, payload)) {
        return false;
    }
    if (header.Type() != EHiSlipMessageType::AsyncInitializeResponse || !payload.empty()) {
        Close();
        return false;
    }
    return true;
}

bool CHiSlipClient::Close()
{
    m_AsyncSocket.Close();
    m_SyncSocket.Close();
    return true;
}

// Data "ab" followed by DataEnd "c" gives "abc". On failure the text keeps the pieces that came
// before it. The time-out starts anew for each receive, so a long response may take longer in all.
bool CHiSlipClient::ReceiveResponse(std::string& text)
{
    text.clear();
    for (;;) {
        std::string payload;
        bool bEnd = false;
        if (!ReceiveData(payload, bEnd)) {
            return false;
        }
        text += payload;
        if (bEnd) {
            return true;
        }
    }
}

bool CHiSlipClient::Query(const std::string& command, std::string& response)
{
    return Send(command) && ReceiveResponse(response);
}

// Uses up the message ID even if the send then fails. The unsigned ID wraps: 0xFFFFFFFE is
// followed by 0.
SHiSlipMessageHeader CHiSlipClient::NextDataHeader(EHiSlipMessageType type)
{
    const SHiSlipMessageHeader header = SHiSlipMessageHeader::Make(type, m_bRmtDelivered ? 1 : 0, m_iMessageId);
    m_bRmtDelivered = true;
    // IVI-6.1: a client's message IDs advance by 2.
    m_iMessageId += 2;
    return header;
}

bool CHiSlipClient::SendData(const std::string& text, bool bEnd)
{
    return SendMessage(m_SyncSocket, NextDataHeader(bEnd ? EHiSlipMessageType::DataEnd : EHiSlipMessageType::Data),
                       text);
}

// Any other message closes the client, as the response can no longer be matched to its command.
// bEnd is set only on success.
bool CHiSlipClient::ReceiveData(std::string& payload, bool& bEnd)
{
    SHiSlipMessageHeader header;
    if (!ReceiveMessage(m_SyncSocket, header, payload)) {
        return false;
    }
    if (header.Type() == EHiSlipMessageType::DataEnd || header.Type() == EHiSlipMessageType::Data) {
        bEnd = header.Type() == EHiSlipMessageType::DataEnd;
        return true;
    }
    Close();
    return false;
}

// The clear is first agreed on the asynchronous channel, then completed on the synchronous one.
// There ReceiveUntil also throws away response data still under way, so the next query starts
// clean.
bool CHiSlipClient::DeviceClear()
{
    SHiSlipMessageHeader header;
    if (!SendMessage(m_AsyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncDeviceClear, 0, 0), {}) ||
        !ReceiveUntil(m_AsyncSocket, EHiSlipMessageType::AsyncDeviceClearAcknowledge, header)) {
        return false;
    }
    return SendMessage(m_SyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::DeviceClearComplete, 0, 0), {}) &&
           ReceiveUntil(m_SyncSocket, EHiSlipMessageType::DeviceClearAcknowledge, header);
}

// Takes a message ID like a data message, and waits for no answer.
bool CHiSlipClient::Trigger()
{
    return SendMessage(m_SyncSocket, NextDataHeader(EHiSlipMessageType::Trigger), {});
}

bool CHiSlipClient::RemoteLocalControl(uint8_t code)
{
    SHiSlipMessageHeader header;
    return SendMessage(m_AsyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncRemoteLocalControl, code, 0),
                       {}) &&
           ReceiveUntil(m_AsyncSocket, EHiSlipMessageType::AsyncRemoteLocalResponse, header);
}

// True says only that a response came; the caller must look at result. The wait for it is bound by
// the general time-out, so a lock time-out of 5000 ms with a general one of 1000 ms can close the
// client before the server answers.
bool CHiSlipClient::Lock(uint8_t code, uint8_t& result)
{
    result = 3;
    SHiSlipMessageHeader header;
    if (!SendMessage(m_AsyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncLock, code, m_iLockTimeout),
                     {}) ||
        !ReceiveUntil(m_AsyncSocket, EHiSlipMessageType::AsyncLockResponse, header)) {
        return false;
    }
    result = header.controlCode;
    return true;
}

bool CHiSlipClient::StatusQuery(uint8_t& status)
{
    status = 0;
    SHiSlipMessageHeader header;
    if (!SendMessage(m_AsyncSocket, SHiSlipMessageHeader::Make(EHiSlipMessageType::AsyncStatusQuery, 0, 0), {}) ||
        !ReceiveUntil(m_AsyncSocket, EHiSlipMessageType::AsyncStatusResponse, header)) {
        return false;
    }
    status = header.controlCode;
    return true;
}

// Sends parameter 0 and leaves the message ID alone. An answer of any type is handed out, Error
// and FatalError too, without closing the client.
bool CHiSlipClient::Transact(uint8_t type, uint8_t control, uint8_t& typeOut, uint8_t& controlOut,
                             const std::string& payload, std::string& responsePayload)
{
    SHiSlipMessageHeader header = SHiSlipMessageHeader::Make(static_cast<EHiSlipMessageType>(type), control, 0);
    if (!SendMessage(m_SyncSocket, header, payload) || !ReceiveMessage(m_SyncSocket, header, responsePayload)) {
        return false;
    }
    typeOut = header.messageType;
    controlOut = header.controlCode;
    return true;
}

// Messages of other types, Error among them, are read and dropped; FatalError closes the client.
// Each dropped message starts the time-out anew.
bool CHiSlipClient::ReceiveUntil(QvPlatform::CSocket& socket, EHiSlipMessageType type, SHiSlipMessageHeader& header)
{
    for (;;) {
        std::string payload;
        if (!ReceiveMessage(socket, header, payload)) {
            return false;
        }
        if (header.Type() == type) {
            return true;
        }
        if (header.Type() == EHiSlipMessageType::FatalError) {
            Close();
            return false;
        }
    }
}

// The header is a copy, so its payload length is set here from the payload itself. An empty
// payload sends the header alone.
bool CHiSlipClient::SendMessage(QvPlatform::CSocket& socket, SHiSlipMessageHeader header, const std::string& payload)
{
    if (!socket.IsValid() || payload.size() > kLargestPayload) {
        Close();
        return false;
    }
    header.payloadLength = payload.size();
    uint8_t wire[kHiSlipHeaderSize];
    EncodeHiSlipHeader(header, wire);
    return SendAll(socket, reinterpret_cast<const char*>(wire), sizeof wire) &&
           SendAll(socket, payload.data(), payload.size());
}

bool CHiSlipClient::ReceiveMessage(QvPlatform::CSocket& socket, SHiSlipMessageHeader& header, std::string& payload)
{
    payload.clear();
    uint8_t wire[kHiSlipHeaderSize];
    if (!ReceiveAll(socket, reinterpret_cast<char*>(wire), sizeof wire)) {
        return false;
    }
    // The length is checked before the resize below, so a corrupt header cannot ask for a huge
    // buffer. 0x7FFFFFFF still passes, 0x80000000 does not.
    if (DecodeHiSlipHeader(wire, header) != EHiSlipHeaderResult::Complete || header.payloadLength > kLargestPayload) {
        Close();
        return false;
    }
    payload.resize(static_cast<size_t>(header.payloadLength));
    return ReceiveAll(socket, payload.data(), payload.size());
}

// A send may take only part of the bytes, so the loop goes on from done. An error and an expired
// wait end alike, in Close.
bool CHiSlipClient::SendAll(QvPlatform::CSocket& socket, const char* pBytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = QvPlatform::SendWithin(socket.Get(), pBytes + done, size - done, TimeoutMs());
        if (n <= 0) {
            Close();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CHiSlipClient::ReceiveAll(QvPlatform::CSocket& socket, char* pBytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        if (!socket.IsValid()) {
            return false;
        }
        const ssize_t n = QvPlatform::ReceiveWithin(socket.Get(), pBytes + done, size - done, TimeoutMs());
        if (n <= 0) {
            Close();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace QvOrvane
