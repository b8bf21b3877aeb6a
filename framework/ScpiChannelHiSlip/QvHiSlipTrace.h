#pragma once
// The HiSLIP message trace: one debugger-output line per header and one per
// payload, for people reading a diagnostics log. The session calls the trace
// only while remote diagnostics with the RPC switch are on; these functions
// do not check the switches themselves.
//
//   TraceHiSlipHeader(false, "INIT", header);
//   //  : [HISLIP] (TID=0x01A4) INIT HDR < 48 53 00 00 56 51 00 01 0C 00 ... : HS.Initialize, ...
//   TraceHiSlipData(false, "INIT", payload, 12);
//
// The Format functions build the whole line, line feed included,
// for a given thread id; the Trace functions use the calling thread's id
// (gettid) and write the line with one QvPlatform::OutputDebugLine call.
// Threading: no state; lines of different threads never mix.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

namespace QvOrvane {

// The header as held in memory (parameter and length in host order).
std::string FormatHiSlipHeaderLine(bool bOutgoing, const std::string& tag, const SHiSlipMessageHeader& header,
                                   uint32_t threadId);
// Empty for a null buffer or length 0.
std::string FormatHiSlipDataLine(bool bOutgoing, const std::string& tag, const void* pBytes, size_t length,
                                 uint32_t threadId);

void TraceHiSlipHeader(bool bOutgoing, const std::string& tag, const SHiSlipMessageHeader& header);
void TraceHiSlipData(bool bOutgoing, const std::string& tag, const void* pBytes, size_t length);

}  // namespace QvOrvane
