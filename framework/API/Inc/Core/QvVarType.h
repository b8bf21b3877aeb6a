#pragma once
// Type codes of the framework's variant and safe arrays: the OLE Automation
// VARTYPE numbers, the framework's own boolean (100) and UTF-8 text (101),
// and the array and reference flags.

#include <cstdint>

namespace QvOrvane {

using VARTYPE = uint16_t;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,     // 16-bit OLE boolean
    VT_VARIANT = 12,  // only as an array element type
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_SAFEARRAY = 27,
    VT_RECORD = 36,
    VT_QVBOOL = 100,  // one byte, 0 or 1
    VT_QVUTF8 = 101,  // NUL-terminated UTF-8 text on the heap, null when empty

    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

}  // namespace QvOrvane
