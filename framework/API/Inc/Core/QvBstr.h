#pragma once
// BSTR: the length-prefixed UTF-16 text of OLE Automation, as a small shim.
// A BSTR points at its first char16_t unit; the 32-bit byte length sits just
// before it and a NUL unit just behind the text (which may hold NULs of its
// own). A null BSTR is the empty text. Every BSTR comes from one of the
// allocators below and goes back through SysFreeString; nothing else may
// free it. The functions are safe from any thread.

#include <cstdint>

namespace QvOrvane {

using BSTR = char16_t*;

// A copy of the text up to its first NUL unit; null for a null text or when
// memory runs out.
BSTR SysAllocString(const char16_t* pText);
// length units of text (null text: zero-filled units); null when memory runs
// out or the byte length would not fit 32 bits.
BSTR SysAllocStringLen(const char16_t* pText, uint32_t length);
// byteLength bytes of raw data (null data: zero bytes), NUL-terminated.
BSTR SysAllocStringByteLen(const char* pData, uint32_t byteLength);
// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
// Length in units (byte length / 2, rounded down) and in bytes; 0 for null.
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);

}  // namespace QvOrvane
