#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

#include <arpa/inet.h>
#include <endian.h>

#include <cstring>

namespace QvOrvane {

namespace {

struct SVersion {
    uint8_t major;
    uint8_t minor;
};

// The protocol versions this server speaks, newest first.
constexpr SVersion kVersions[] = {{kHiSlipVersionMajor, kHiSlipVersionMinor}};

}  // namespace

SHiSlipMessageHeader SHiSlipMessageHeader::Make(EHiSlipMessageType type, uint8_t controlCode, uint32_t parameter)
{
    SHiSlipMessageHeader header;
    header.messageType = static_cast<uint8_t>(type);
    header.controlCode = controlCode;
    header.messageParameter = parameter;
    return header;
}

uint64_t HiSlipHostToNetwork64(uint64_t value)
{
    return htobe64(value);
}

uint64_t HiSlipNetworkToHost64(uint64_t value)
{
    return be64toh(value);
}

void EncodeHiSlipHeader(const SHiSlipMessageHeader& header, uint8_t (&wire)[kHiSlipHeaderSize])
{
    wire[0] = static_cast<uint8_t>(header.prologue[0]);
    wire[1] = static_cast<uint8_t>(header.prologue[1]);
    wire[2] = header.messageType;
    wire[3] = header.controlCode;
    const uint32_t parameter = htonl(header.messageParameter);
    const uint64_t length = HiSlipHostToNetwork64(header.payloadLength);
    std::memcpy(wire + 4, &parameter, sizeof parameter);
    std::memcpy(wire + 8, &length, sizeof length);
}

EHiSlipHeaderResult DecodeHiSlipHeader(const uint8_t* pWire, SHiSlipMessageHeader& header)
{
    header.prologue[0] = static_cast<char>(pWire[0]);
    header.prologue[1] = static_cast<char>(pWire[1]);
    header.messageType = pWire[2];
    header.controlCode = pWire[3];
    uint32_t parameter = 0;
    uint64_t length = 0;
    std::memcpy(&parameter, pWire + 4, sizeof parameter);
    std::memcpy(&length, pWire + 8, sizeof length);
    header.messageParameter = ntohl(parameter);
    header.payloadLength = HiSlipNetworkToHost64(length);
    return header.HasValidPrologue() ? EHiSlipHeaderResult::Complete : EHiSlipHeaderResult::BadPrologue;
}

uint32_t HiSlipInitializeResponseParameter(uint8_t major, uint8_t minor, uint16_t sessionId)
{
    return (static_cast<uint32_t>(major) << 24) | (static_cast<uint32_t>(minor) << 16) | sessionId;
}

bool NegotiateHiSlipVersion(uint16_t clientVersion, uint8_t& major, uint8_t& minor)
{
    const uint8_t clientMajor = static_cast<uint8_t>(clientVersion >> 8);
    const uint8_t clientMinor = static_cast<uint8_t>(clientVersion & 0xFF);
    for (const SVersion& v : kVersions) {
        if (v.major <= clientMajor && v.minor <= clientMinor) {
            major = v.major;
            minor = v.minor;
            return true;
        }
    }
    return false;
}

EHiSlipHeaderResult CHiSlipHeaderReader::Feed(const uint8_t* pBytes, size_t size, size_t& used)
{
    used = 0;
    if (m_nCollected == kHiSlipHeaderSize) {
        m_nCollected = 0;
    }
    const size_t take = size < kHiSlipHeaderSize - m_nCollected ? size : kHiSlipHeaderSize - m_nCollected;
    if (take > 0) {
        std::memcpy(m_Wire + m_nCollected, pBytes, take);
    }
    m_nCollected += take;
    used = take;
    if (m_nCollected < kHiSlipHeaderSize) {
        return EHiSlipHeaderResult::NeedMore;
    }
    return DecodeHiSlipHeader(m_Wire, m_Header);
}

}  // namespace QvOrvane
