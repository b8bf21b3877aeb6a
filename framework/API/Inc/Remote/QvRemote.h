#pragma once
// The row macros and column names of command trees written as source text
// (the form CScpiParserTable::GenerateParserTable writes): each macro is the
// initializer of one CMD_SET_RECORD, so a table compiles back into the bytes
// it was written from. Included by tree sources only: it puts the record
// type, the flag names and DEF into the global namespace.

#include <cstdint>

#include "QvCommandTreeRecord.h"

namespace QvOrvane::CmdTree {
// "no command" in a header row's mode columns.
inline constexpr int32_t DEF = -1;
}  // namespace QvOrvane::CmdTree

using CMD_SET_RECORD = QvOrvane::CMD_SET_RECORD;
using namespace QvOrvane::CmdTree;

// Header row: keyword, nodata mode, data mode, SubStart, length, datatype, follow.
#define HDR(keyword, nodata, data, sub, length, datatype, follow) \
    CMD_SET_RECORD                                                \
    {                                                             \
        .Hdr = {                                                  \
            keyword,                                              \
            static_cast<int32_t>(nodata),                         \
            static_cast<int32_t>(data),                           \
            static_cast<int32_t>(sub),                            \
            static_cast<int32_t>(length),                         \
            static_cast<int32_t>(datatype),                       \
            static_cast<uint32_t>(follow)                         \
        }                                                         \
    }
// Parameter row: internal name, type, suffix list, count, keywords, nextpar, exponent.
#define PAR(name, type, suffixes, count, keywords, nextpar, exponent) \
    CMD_SET_RECORD                                                    \
    {                                                                 \
        .Par = {                                                      \
            name,                                                     \
            static_cast<uint32_t>(type),                              \
            static_cast<int32_t>(suffixes),                           \
            static_cast<uint32_t>(count),                             \
            static_cast<int32_t>(keywords),                           \
            static_cast<int32_t>(nextpar),                            \
            static_cast<uint32_t>(exponent)                           \
        }                                                             \
    }
// Unit-suffix and character-data rows: text, enum, table length.
#define SFX(text, enumValue, length)                                                        \
    CMD_SET_RECORD                                                                          \
    {                                                                                       \
        .List = { text, static_cast<int32_t>(enumValue), static_cast<int32_t>(length), {} } \
    }
#define CHR(text, enumValue, length)                                                        \
    CMD_SET_RECORD                                                                          \
    {                                                                                       \
        .List = { text, static_cast<int32_t>(enumValue), static_cast<int32_t>(length), {} } \
    }
// Padding slot ("undef") or suffix-expression row: text, digit count.
#define NSE(text, digits)                              \
    CMD_SET_RECORD                                     \
    {                                                  \
        .Nse = { text, static_cast<uint32_t>(digits) } \
    }
