#pragma once
// SCPI error details: the text an error carries behind its message (the
// device-dependent information), made from whatever bytes a client sent.
//
// A detail is valid UTF-8 and bounded. Each byte that is not part of a
// well-formed UTF-8 character, and each NUL, appears as "\xHH" (upper-case
// hexadecimal digits); a backslash of the text stays as it is. A detail cut
// short ends with kErrorDetailCutMark, and the cut falls between two
// characters: an escape, a doubled quote and a multi-byte character are never
// split.
//
//   MakeErrorDetail("ab\xFF", 128, false, false) == "ab\\xFF"
//   MakeErrorDetail(std::string(200, 'A'), 128, false, false) == std::string(125, 'A') + "..."
//   MakeErrorDetail("x\"y", 128, true, false) == "x\"\"y"
//
// Threading: a pure function, callable from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace QvOrvane {

inline constexpr std::string_view kErrorDetailCutMark = "...";

// The detail of bytes, at most maxBytes long when maxBytes is at least the
// mark's length. With bDoubleQuotes each '"' is written twice (the detail goes
// between quotes). With bContinues the bytes are the start of a longer text,
// so the detail always ends with the mark. With bOneLine each LF and CR is
// escaped too, so that the detail stays on the line of its error.
std::string MakeErrorDetail(std::string_view bytes, size_t maxBytes, bool bDoubleQuotes, bool bContinues,
                            bool bOneLine = false);

}  // namespace QvOrvane
