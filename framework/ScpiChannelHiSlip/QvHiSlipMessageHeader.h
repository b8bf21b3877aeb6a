#pragma once
// The HiSLIP 1.0 message header (IVI-6.1): 16 bytes on the wire, prologue
// "HS", message type, control code, a 32-bit message parameter and a 64-bit
// payload length, both most significant byte first. In memory parameter and
// length are in host order; EncodeHiSlipHeader and DecodeHiSlipHeader convert.
// CHiSlipHeaderReader frames a header from bytes that arrive in pieces; it
// never sees a socket.
//
//   SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(EHiSlipMessageType::DataEnd, 1, 258);
//   h.payloadLength = 5;
//   uint8_t wire[kHiSlipHeaderSize];
//   EncodeHiSlipHeader(h, wire);   // 48 53 07 01 00 00 01 02 00 00 00 00 00 00 00 05
//
// Threading: plain values and functions; a reader belongs to one thread.

#include <cstddef>
#include <cstdint>

namespace QvOrvane {

// The IVI-6.1 numbering.
enum class EHiSlipMessageType : uint8_t {
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    AsyncLock = 4,
    AsyncLockResponse = 5,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    AsyncRemoteLocalControl = 10,
    AsyncRemoteLocalResponse = 11,
    Trigger = 12,
    Interrupted = 13,
    AsyncInterrupted = 14,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
    // 26 to 127 reserved, 128 to 255 vendor-specific.
    FirstVendorSpecific = 128,
    // The stored headers' value before anything was received.
    None = 255,
};

inline constexpr size_t kHiSlipHeaderSize = 16;
inline constexpr uint8_t kHiSlipVersionMajor = 1;
inline constexpr uint8_t kHiSlipVersionMinor = 0;
// "QV", first character in the high byte.
inline constexpr uint16_t kHiSlipVendorId = ('Q' << 8) | 'V';
// 2^33: the largest message the server accepts, and the client's until it says otherwise.
inline constexpr uint64_t kHiSlipMaximumMessageSize = 8589934592ull;
inline constexpr uint64_t kHiSlipSmallestClientMaximumMessageSize = 1024;
inline constexpr uint64_t kHiSlipMaximumLockStringLength = 20000;
// The message ID that stands for no message received yet.
inline constexpr uint32_t kHiSlipNoMessageId = 0xFFFFFEFEu;
// The message ID of a client's first Data, DataEnd or Trigger.
inline constexpr uint32_t kHiSlipFirstClientMessageId = 0xFFFFFF00u;
// The message ID with which pending lock releases wait for nothing.
inline constexpr uint32_t kHiSlipNoPendingMessageId = 0xFFFFFFFFu;

// Message IDs in serial order: 0 equal, -1 when a comes before b, +1 after.
inline constexpr int CompareMessageIds(uint32_t a, uint32_t b)
{
    if (a == b) {
        return 0;
    }
    if (a < b) {
        return b - a < 0x7FFFFFFFu ? -1 : 1;
    }
    return a - b < 0x7FFFFFFFu ? 1 : -1;
}

struct SHiSlipMessageHeader {
    char prologue[2] = {'H', 'S'};
    uint8_t messageType = static_cast<uint8_t>(EHiSlipMessageType::None);
    uint8_t controlCode = 0;
    uint32_t messageParameter = 0;  // host order
    uint64_t payloadLength = 0;     // host order

    // Prologue "HS", payload length 0.
    static SHiSlipMessageHeader Make(EHiSlipMessageType type, uint8_t controlCode, uint32_t parameter);

    EHiSlipMessageType Type() const { return static_cast<EHiSlipMessageType>(messageType); }
    bool HasValidPrologue() const { return prologue[0] == 'H' && prologue[1] == 'S'; }
};

// Plain big-endian 64-bit conversions (the high half first on the wire).
uint64_t HiSlipHostToNetwork64(uint64_t value);
uint64_t HiSlipNetworkToHost64(uint64_t value);

void EncodeHiSlipHeader(const SHiSlipMessageHeader& header, uint8_t (&wire)[kHiSlipHeaderSize]);

enum class EHiSlipHeaderResult {
    Complete,     // a header with prologue "HS"
    NeedMore,     // fewer than 16 bytes so far
    BadPrologue,  // the first two bytes are not "HS"
};

// The 16 bytes at pWire into header (host order); BadPrologue leaves the
// other fields decoded all the same.
EHiSlipHeaderResult DecodeHiSlipHeader(const uint8_t* pWire, SHiSlipMessageHeader& header);

// InitializeResponse parameter: (major << 24) | (minor << 16) | session ID.
uint32_t HiSlipInitializeResponseParameter(uint8_t major, uint8_t minor, uint16_t sessionId);

// Version negotiation over the server's table (1.0 only): the first entry whose
// major and minor are not above the client's. False when none fits (a client
// of major version 0).
bool NegotiateHiSlipVersion(uint16_t clientVersion, uint8_t& major, uint8_t& minor);

// Collects the 16 header bytes from pieces of any size.
class CHiSlipHeaderReader {
public:
    // Takes at most the bytes still missing; used says how many were taken.
    EHiSlipHeaderResult Feed(const uint8_t* pBytes, size_t size, size_t& used);
    const SHiSlipMessageHeader& Header() const { return m_Header; }
    void Reset() { m_nCollected = 0; }

private:
    uint8_t m_Wire[kHiSlipHeaderSize] = {};  // bytes collected so far
    size_t m_nCollected = 0;                 // 0 to 16
    SHiSlipMessageHeader m_Header;           // valid after Complete
};

}  // namespace QvOrvane
