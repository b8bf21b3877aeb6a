/*
 * Translates numeric result codes into fixed English texts. Known codes are looked up first, and
 * the rest are sorted by sign and size, so there is a text for every value. The returned pointers
 * refer to string literals and must not be freed.
 */
#include "QvSystemError.h"

namespace QvOrvane {

const char* GetResultCodeText(int32_t code)
{
    switch (code) {
    case 0: return "No error.";
    case 1: return "No error. Some restrictions apply.";
    case 2: return "No error. Operation pending.";
    case -1: return "Unspecific error.";
    case -2: return "Method/function not implemented.";
    case -3: return "Invalid pointer value.";
    case -4: return "Invalid argument in method/function call.";
    case -5: return "Memory allocation failed.";
    case -6: return "Required interface not found.";
    case -7: return "Search for some object failed.";
    case -8: return "Object to be created/inserted already exists.";
    case -9: return "non existing directory path.";
    case -20: return "File or directory access was denied.";
    case -22: return "No more file or directory handles can be opened.";
    case -23: return "Insufficient disk or server storage space.";
    case -24: return "Invalid or unknown file or data header.";
    case -25: return "Invalid name of file or data container.";
    case -26: return "Corrupted content of file or data.";
    case -27: return "Incompatible content of file or data.";
    case -50: return "Index or value out of range.";
    case -51: return "Mismatched data types";
    case -52: return "Object is locked.";
    default: break;
    }
    // The outer limits are tested before the sign: 10000 is user-defined, while 9999 is an unknown
    // success code.
    if (code >= 10000) {
        return "User-defined success code.";
    }
    if (code > 0) {
        return "Unknown/invalid success code.";
    }
    // Only negative codes get this far, as 0 was handled above. So -10000 is user-defined and -21
    // is unknown.
    if (code <= -10000) {
        return "User-defined error code.";
    }
    return "Unknown/invalid error code.";
}

void GetResultCodeText(int32_t code, QvUtilityLib::CQvStringEx<64>& text)
{
    text = GetResultCodeText(code);
}

}  // namespace QvOrvane
