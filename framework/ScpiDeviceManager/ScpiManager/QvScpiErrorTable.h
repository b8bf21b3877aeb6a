#pragma once
// The table of the 121 standard SCPI error numbers and their texts, from
// 0 "No error" to -800 "Operation complete", and the lookup by number.
// Immutable; safe from any thread.

#include <cstddef>
#include <cstdint>

namespace QvOrvane {

struct SScpiErrorText {
    int16_t m_iCode;
    const char* m_pText;
};

inline constexpr size_t ScpiErrorTableSize = 121;

// The rows in table order.
const SScpiErrorText* GetScpiErrorTable();

// The standard text of the code, or null when the table has none.
const char* FindStandardScpiErrorText(int16_t code);

}  // namespace QvOrvane
