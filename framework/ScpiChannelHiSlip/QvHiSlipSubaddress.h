#pragma once
// The sub-address of a HiSLIP Initialize as the server reads it: trimmed at
// both ends (isspace), upper-cased, then classified, first match wins:
//   ""  "HISLIP"                       instrument 0
//   "HISLIP507326"  "INST507326"       instrument 0, first diagnostic address
//   "HISLIP7205864017"  "INST7205864017"  instrument 0, second diagnostic address
//   "HISLIP<digits>"  "INST<digits>"   that instrument (invalid beyond 32 bits)
//   "HISLIP<name>"                     the protocol handler of that name
//   "INST<not all digits>"             instrument 0
//   anything else ("INST", "HISLIP-1" is a name)  invalid
// Pure functions; no locks.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QvOrvane {

// Initialize payloads longer than this are refused without being read.
inline constexpr size_t kHiSlipMaximumSubaddressLength = 256;

enum class EHiSlipDiagnosticAddress { None, First, Second };

struct SHiSlipSubaddress {
    enum class EKind { Instrument, Protocol, Invalid };
    EKind kind = EKind::Invalid;
    uint32_t instrument = 0;   // for Instrument
    std::string protocolName;  // for Protocol: the rest after "HISLIP", upper case
    EHiSlipDiagnosticAddress diagnostic = EHiSlipDiagnosticAddress::None;
};

SHiSlipSubaddress ClassifyHiSlipSubaddress(const std::string& subaddress);

// Strict unsigned decimal: out is 0 first; false for a null or empty text, a
// leading blank, a sign other than one leading '+', a non-digit, a value
// above 4294967295 or anything after the digits (out then 0).
bool ParseUnsignedDecimal(const char* pText, uint32_t& out);

// A session's interface description for the device manager from its
// sub-address and its peer "host:port": ("HISLIP","<sub-address>","<host>",<port>),
// or ("HISLIP","<sub-address>","<peer>") when the peer has no colon.
std::string BuildHiSlipInterfaceDescription(const std::string& subaddress, const std::string& peer);

}  // namespace QvOrvane
