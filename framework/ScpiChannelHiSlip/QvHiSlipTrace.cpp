/*
 * Renders HiSLIP headers and payloads as single readable log lines. A header line joins a common
 * prefix, a hex dump and a decoded text; Decode picks the wording by message type and lets
 * SDecoder append the fields, marking values that the type does not expect. The Format functions
 * only build text, while the Trace functions add the calling thread's id and pass the result to
 * the debugger output.
 */
#include "ScpiChannelHiSlip/QvHiSlipTrace.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Platform/QvDebugOutput.h"
#include "ScpiChannelHiSlip/QvHiSlipNames.h"

namespace QvOrvane {

namespace {

// Up to 64 bytes are shown in full, longer payloads as their first and last 32. As the two ends
// together make 64, they never overlap: at 65 bytes exactly one is left out.
constexpr size_t kWholePayloadLimit = 64;
constexpr size_t kPayloadEnds = 32;

std::string Prefix(bool bOutgoing, const std::string& tag, const char* pKind, uint32_t threadId)
{
    char tid[16];
    // Four digits are a minimum width, not a limit: 0x1A4 prints as 01A4, and a larger id prints
    // up to eight digits, which still fit the buffer.
    std::snprintf(tid, sizeof tid, "%04X", threadId);
    return std::string(" : [HISLIP] (TID=0x") + tid + ") " + tag + pKind + (bOutgoing ? "> " : "< ");
}

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string Hex2(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string HexBytes(const uint8_t* p, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += Hex2(p[i]);
    }
    return text;
}

std::string Characters(const uint8_t* p, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Gives one character per byte, so the text can be matched by position with the hex dump.
        // Replacing line feeds and other control bytes by a dot also keeps a payload from breaking
        // the log line.
        text += std::isprint(p[i]) ? static_cast<char>(p[i]) : '.';
    }
    return text;
}

// The decoding pieces for fields the message type does not expect.
struct SDecoder {
    // Held by reference, so a decoder must not outlive the header it was made for.
    const SHiSlipMessageHeader& h;
    std::string text;

    // The Unexpected functions stay silent for zero, so a well-formed message gives a short line
    // and only odd values stand out.
    void UnexpectedControlCode()
    {
        if (h.controlCode != 0) {
            text += ", ControlCode=" + std::to_string(h.controlCode) + " (unexpected)";
        }
    }
    void UnexpectedParameter()
    {
        if (h.messageParameter != 0) {
            text += ", MessageParameter=0x" + Hex8(h.messageParameter) + " (unexpected)";
        }
    }
    void UnexpectedPayload()
    {
        if (h.payloadLength != 0) {
            text += ", " + std::to_string(h.payloadLength) + " bytes payload (unexpected)";
        }
    }
    void MessageId() { text += ", MessageID=0x" + Hex8(h.messageParameter); }
    void Version(const char* pName)
    {
        // The upper 16 bits hold the version, major byte first: a parameter of 0x01000000 prints
        // as 1.0. The lower half is left for Decode to name.
        text += std::string(", ") + pName + "=" + std::to_string(h.messageParameter >> 24) + "." +
                std::to_string((h.messageParameter >> 16) & 0xFF);
    }
    void ErrorText()
    {
        UnexpectedParameter();
        text += h.payloadLength != 0 ? ", " + std::to_string(h.payloadLength) + " bytes payload (error message text)"
                                     : std::string(", no error message text");
    }
    void Other(const char* pKind)
    {
        // The caller's text ends in an open bracket that is closed here after the number, as in
        // "HS.reserved(30), ControlCode=0". With no known meaning for the type, all fields are
        // printed, zeros included.
        text += std::string(pKind) + std::to_string(h.messageType) + "), ControlCode=" + std::to_string(h.controlCode) +
                ", MessageParameter=0x" + Hex8(h.messageParameter) + ", PayloadSize=" + std::to_string(h.payloadLength);
    }
    void Data(const char* pName, bool bOutgoing)
    {
        text += pName;
        // The control code is read by direction: on a received message it is named through
        // GetHiSlipRmtName, while on a sent one it should be zero and appears only if it is not.
        if (bOutgoing) {
            UnexpectedControlCode();
        } else {
            text += ", ControlCode=" + GetHiSlipRmtName(h.controlCode);
        }
        MessageId();
        text += ", " + std::to_string(h.payloadLength) + " bytes payload (counted data)";
    }
    void Feature(const char* pName)
    {
        text += std::string(pName) + ", ControlCode=" + GetHiSlipFeatureName(h.controlCode);
        UnexpectedParameter();
        UnexpectedPayload();
    }
    void MaximumMessageSize(const char* pName)
    {
        text += pName;
        UnexpectedControlCode();
        UnexpectedParameter();
        // The size itself travels as an 8-byte payload, which a header line cannot show, so only a
        // differing length is mentioned.
        if (h.payloadLength != 8) {
            text += ", " + std::to_string(h.payloadLength) + " bytes payload (8 expected)";
        }
    }
    void Bare(const char* pName)
    {
        text += pName;
        UnexpectedControlCode();
        UnexpectedParameter();
        UnexpectedPayload();
    }
};

std::string Decode(const SHiSlipMessageHeader& h, bool bOutgoing)
{
    SDecoder d{h, {}};
    // The lower half of the parameter carries a vendor id in types 0 and 18 and a session id in
    // type 1.
    const uint16_t low = static_cast<uint16_t>(h.messageParameter & 0xFFFF);
    switch (h.messageType) {
    case 0:
        d.text = "HS.Initialize";
        // The helpers append to d.text, so each case must assign its opening text before calling
        // them.
        d.UnexpectedControlCode();
        d.Version("ClientProtocolVersion");
        d.text += ", ClientVendorID=" + GetHiSlipVendorName(low);
        d.text += h.payloadLength != 0 ? ", " + std::to_string(h.payloadLength) + " bytes payload (subaddr)"
                                       : std::string(", no subaddress");
        break;
    case 1:
        d.text = "HS.InitializeResponse, ";
        d.text += h.controlCode == 0   ? std::string("ControlCode=PreferSynchronized")
                  : h.controlCode == 1 ? std::string("ControlCode=PreferOverlapped")
                                       : "ControlCode=" + std::to_string(h.controlCode) + " (unknown)";
        d.Version("ServerProtocolVersion");
        d.text += ", SessionID=" + std::to_string(low);
        d.UnexpectedPayload();
        break;
    case 2:
        d.text = "HS.FatalError, ErrorCode=" + GetHiSlipFatalErrorName(h.controlCode);
        d.ErrorText();
        break;
    case 3:
        d.text = "HS.Error, ErrorCode=" + GetHiSlipErrorName(h.controlCode);
        d.ErrorText();
        break;
    case 4:
        d.text = "HS.AsyncLock, ControlCode=" + GetHiSlipLockName(h.controlCode);
        // Control code 1 makes the parameter a timeout and the payload a lock string. With other
        // codes the parameter is a message id and no payload is expected.
        if (h.controlCode == 1) {
            d.text += ", Timeout=" + std::to_string(h.messageParameter) + "ms";
            d.text += h.payloadLength != 0 ? ", " + std::to_string(h.payloadLength) + " bytes payload (LockString)"
                                           : std::string(", no LockString");
        } else {
            d.MessageId();
            d.UnexpectedPayload();
        }
        break;
    case 5:
        d.text = "HS.AsyncLockResponse, ControlCode=" + GetHiSlipLockResponseName(h.controlCode);
        d.UnexpectedParameter();
        d.UnexpectedPayload();
        break;
    case 6: d.Data("HS.Data", bOutgoing); break;
    case 7: d.Data("HS.DataEnd", bOutgoing); break;
    case 8: d.Feature("HS.DeviceClearComplete"); break;
    case 9: d.Feature("HS.DeviceClearAcknowledge"); break;
    case 10:
        d.text = "HS.AsyncRemoteLocalControl, ControlCode=" + GetHiSlipRemoteLocalName(h.controlCode);
        d.MessageId();
        d.UnexpectedPayload();
        break;
    case 11: d.Bare("HS.AsyncRemoteLocalResponse"); break;
    case 12:
        d.text = "HS.Trigger, ControlCode=" + GetHiSlipRmtName(h.controlCode);
        d.MessageId();
        d.UnexpectedPayload();
        break;
    case 13:
    case 14:
        d.text = std::string(h.messageType == 13 ? "HS.Interrupted" : "HS.AsyncInterrupted") + ", MessageID=0x" +
                 Hex8(h.messageParameter);
        d.UnexpectedControlCode();
        d.UnexpectedPayload();
        break;
    case 15: d.MaximumMessageSize("HS.AsyncMaximumMessageSize"); break;
    case 16: d.MaximumMessageSize("HS.AsyncMaximumMessageSizeResponse"); break;
    case 17:
        // Here the session id is taken from the whole 32-bit parameter, unlike InitializeResponse,
        // where it shares the parameter with the version. A stray upper half therefore shows up as
        // a large number.
        d.text = "HS.AsyncInitialize, SessionID=" + std::to_string(h.messageParameter);
        d.UnexpectedControlCode();
        d.UnexpectedPayload();
        break;
    case 18:
        d.text = "HS.AsyncInitializeResponse, ServerVendorID=" + GetHiSlipVendorName(low);
        d.UnexpectedControlCode();
        d.UnexpectedPayload();
        break;
    case 19: d.Bare("HS.AsyncDeviceClear"); break;
    case 20:
    case 22:
        // The status byte travels in the control code; it is printed in hex so that single bits
        // can be read off.
        d.text = std::string(h.messageType == 20 ? "HS.AsyncServiceRequest" : "HS.AsyncStatusResponse") +
                 ", Status=0x" + Hex2(h.controlCode);
        d.UnexpectedParameter();
        d.UnexpectedPayload();
        break;
    case 21:
        d.text = "HS.AsyncStatusQuery, ControlCode=" + GetHiSlipRmtName(h.controlCode);
        d.MessageId();
        d.UnexpectedPayload();
        break;
    case 23: d.Feature("HS.AsyncDeviceClearAcknowledge"); break;
    case 24: d.Bare("HS.AsyncLockInfo"); break;
    case 25:
        d.text = "HS.AsyncLockInfoResponse, Exclusive=" + std::to_string(h.controlCode) +
                 ", LockCount=" + std::to_string(h.messageParameter);
        d.UnexpectedPayload();
        break;
    // Types 26 to 127 have no case above and print as reserved; from 128 on they are
    // vendor-specific.
    default: d.Other(h.messageType < 128 ? "HS.reserved(" : "HS.VendorSpecific("); break;
    }
    return d.text;
}

uint32_t CurrentThreadId()
{
    // The kernel's thread id is the one debuggers and system tools show, unlike a pthread_t.
    return static_cast<uint32_t>(::gettid());
}

}  // namespace

std::string FormatHiSlipHeaderLine(bool bOutgoing, const std::string& tag, const SHiSlipMessageHeader& header,
                                   uint32_t threadId)
{
    // The bytes as held in memory: parameter and length in host order.
    uint8_t bytes[kHiSlipHeaderSize];
    // Copied field by field to fixed offsets, so padding in the struct cannot reach the dump. On a
    // little-endian host a payload length of 12 appears as 0C followed by seven 00 bytes, the
    // reverse of the order on the wire.
    std::memcpy(bytes, header.prologue, 2);
    bytes[2] = header.messageType;
    bytes[3] = header.controlCode;
    std::memcpy(bytes + 4, &header.messageParameter, 4);
    std::memcpy(bytes + 8, &header.payloadLength, 8);
    std::string line = Prefix(bOutgoing, tag, " HDR ", threadId) + HexBytes(bytes, sizeof bytes) + " : ";
    // A bad prologue is only noted; the remaining fields are still decoded, which helps to see
    // where a stream lost its alignment.
    if (!header.HasValidPrologue()) {
        line += "header prologue corrupt (should be HS), ";
    }
    return line + Decode(header, bOutgoing) + "\n";
}

std::string FormatHiSlipDataLine(bool bOutgoing, const std::string& tag, const void* pBytes, size_t length,
                                 uint32_t threadId)
{
    if (pBytes == nullptr || length == 0) {
        return {};
    }
    const auto* p = static_cast<const uint8_t*>(pBytes);
    std::string line = Prefix(bOutgoing, tag, " DAT ", threadId);
    if (length <= kWholePayloadLimit) {
        line += HexBytes(p, length) + " : " + Characters(p, length);
    } else {
        // Start of the tail: for 100 bytes this is offset 68. The branch guarantees more than 64
        // bytes, so the pointer stays inside the buffer.
        const uint8_t* pLast = p + length - kPayloadEnds;
        line += HexBytes(p, kPayloadEnds) + " ... " + HexBytes(pLast, kPayloadEnds) + " : " +
                Characters(p, kPayloadEnds) + " ... " + Characters(pLast, kPayloadEnds);
    }
    return line + "\n";
}

void TraceHiSlipHeader(bool bOutgoing, const std::string& tag, const SHiSlipMessageHeader& header)
{
    QvPlatform::OutputDebugLine(FormatHiSlipHeaderLine(bOutgoing, tag, header, CurrentThreadId()));
}

void TraceHiSlipData(bool bOutgoing, const std::string& tag, const void* pBytes, size_t length)
{
    const std::string line = FormatHiSlipDataLine(bOutgoing, tag, pBytes, length, CurrentThreadId());
    // An empty payload yields an empty text, and skipping it keeps blank lines out of the log.
    if (!line.empty()) {
        QvPlatform::OutputDebugLine(line);
    }
}

}  // namespace QvOrvane
