/*
 * Formats a QvUuid as upper-case hexadecimal in groups of 8-4-4-4-12 digits, either bare or as a
 * string in braces.
 */
#include "QvUuid.h"

namespace QvOrvane {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

char* PutHex(char* out, uint64_t value, int digits)
{
    // Filled from the right because each step takes the lowest digit; small values get leading
    // zeros.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHex[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

}  // namespace

// Writes exactly 36 characters and no terminator.
void UuidToText(const QvUuid& guid, char* out36)
{
    char* p = PutHex(out36, guid.Data1, 8);
    *p++ = '-';
    p = PutHex(p, guid.Data2, 4);
    *p++ = '-';
    p = PutHex(p, guid.Data3, 4);
    *p++ = '-';
    p = PutHex(p, guid.Data4[0], 2);
    p = PutHex(p, guid.Data4[1], 2);
    *p++ = '-';
    for (int i = 2; i < 8; ++i) {
        p = PutHex(p, guid.Data4[i], 2);
    }
}

QvUtilityLib::CQvStringEx<64> UuidToString(const QvUuid& guid)
{
    // Two braces, 36 characters and the NUL make 39.
    char text[39];
    text[0] = '{';
    UuidToText(guid, text + 1);
    text[37] = '}';
    text[38] = '\0';
    return QvUtilityLib::CQvStringEx<64>(text);
}

}  // namespace QvOrvane
