#pragma once
// The server's SCPI command tree laid in data, and the keyword texts of its
// character-data parameters, indexed by mnemonic id.
// Threading: immutable data, read from any thread.

#include <cstdint>

#include "QvCommandTreeRecord.h"

namespace Taviron {

extern const QvOrvane::CMD_SET_RECORD CommandSetTables[];
extern const uint32_t CommandSetTableSize;

// Highest command id of the tree; ids run from 0 to it.
inline constexpr uint32_t kGnssMaxCommandId = 85;

// Mnemonic ids of the character-data parameters (the enum values of the lists).
inline constexpr int32_t kGnssMnemonicCount = 30;
extern const char* const GnssMnemonicTexts[kGnssMnemonicCount];

}  // namespace Taviron
