#pragma once
// 16-byte GUIDs in the Windows layout (a 32-bit field, two 16-bit fields and
// eight bytes, little-endian) and their text form.

#include <cstdint>
#include <cstring>
#include <string>

#include "QvStringEx.h"

namespace QvOrvane {

struct QvUuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    bool IsNull() const
    {
        static const uint8_t zero[16] = {};
        return std::memcmp(this, zero, sizeof zero) == 0;
    }
    bool operator==(const QvUuid& other) const { return std::memcmp(this, &other, sizeof other) == 0; }
};
static_assert(sizeof(QvUuid) == 16, "a GUID is 16 bytes");

inline constexpr QvUuid QvNullUuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The 36 inner characters (upper-case hex, dashes), no braces, no terminator.
void UuidToText(const QvUuid& guid, char* out36);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
QvUtilityLib::CQvStringEx<64> UuidToString(const QvUuid& guid);

}  // namespace QvOrvane
