#pragma once
// Number formatting for the log streams the libraries own. Floating-point values are
// written with the text of the stream's own formatting (printf's %g, %f or %e at the
// stream's precision, classic locale) at a fraction of the cost, padded to the width as
// the standard pads; any setting it does not cover (showpos, showpoint, uppercase,
// hexfloat, internal adjustment) falls back to the standard formatting. Decimal whole
// numbers are written with std::to_chars the same way; other values are formatted as usual.

#include <charconv>
#include <cstddef>
#include <ios>
#include <locale>

namespace QVZURODirizoz {

// The classic locale with the fast number formatting.
std::locale logNumberLocale();

// Whether the stream's locale is logNumberLocale(). The answer is kept in the stream (a
// word of its own and a callback) and found again once a locale is imbued or a format
// copied into it, so that asking costs no copy of a locale.
bool usesLogNumberLocale(const std::ios_base& stream);

// printf's text of a double in %f, %e or %g (general) notation at the precision (for
// general, a precision of 0 is taken as 1 by the caller); the characters written, or 0
// when size is below 512 or the precision is outside 0 to 100. Characters past the text,
// within size, may be overwritten.
std::size_t logNumberText(double value, std::chars_format format, int precision, char* text, std::size_t size);

}  // namespace QVZURODirizoz
