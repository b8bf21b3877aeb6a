#pragma once
// ScanBlockDataHeader: whether a text begins with a complete IEEE 488.2
// block header, for receivers that must not take a line feed inside block
// data for the message end.

#include <cstdint>
#include <string_view>

namespace QvOrvane {

inline constexpr int32_t QvBlockHeader_Incomplete = 0;  // more bytes needed
inline constexpr int32_t QvBlockHeader_Complete = 1;
inline constexpr int32_t QvBlockHeader_NotABlock = 2;

// "#<n><n digits>": a definite block of that length; "#0": indefinite
// (length -1); "#(<digits>)", blanks allowed after "(": a definite block of
// that length, as the parser's lexer reads it. pLength is set only for a
// complete header.
int32_t ScanBlockDataHeader(std::string_view text, int64_t* pLength);

}  // namespace QvOrvane
