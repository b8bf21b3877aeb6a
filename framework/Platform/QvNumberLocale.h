#pragma once
// Locale-independent number parsing: the text is always read with the
// classic "C" rules, whatever locale the process or thread has set.

namespace QvPlatform {
// strtod in the "C" locale (decimal point '.', no grouping). Same contract as
// strtod: sets errno on range errors and stores the end of the parsed text.
double StrToDoubleC(const char* text, char** end) noexcept;
}  // namespace QvPlatform
