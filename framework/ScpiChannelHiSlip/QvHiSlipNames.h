#pragma once
// Readable names for the HiSLIP message trace: the company behind a vendor ID
// and the meaning of each message type's control code.
// Threading: plain functions without state.

#include <cstdint>
#include <string>

namespace QvOrvane {

// The company of a two-character vendor ID (first character in the high
// byte); "Unknown (xy)" for an ID outside the table, unprintable characters
// shown as ".".
std::string GetHiSlipVendorName(uint16_t vendorId);

// Control-code names; a code without a name gives "Unknown (<code>)".
std::string GetHiSlipLockName(uint8_t code);          // AsyncLock
std::string GetHiSlipLockResponseName(uint8_t code);  // AsyncLockResponse
std::string GetHiSlipRemoteLocalName(uint8_t code);   // AsyncRemoteLocalControl
std::string GetHiSlipFatalErrorName(uint8_t code);    // FatalError
std::string GetHiSlipErrorName(uint8_t code);         // Error
std::string GetHiSlipFeatureName(uint8_t code);       // device clear feature bits
std::string GetHiSlipRmtName(uint8_t code);           // RMT-delivered flag

}  // namespace QvOrvane
