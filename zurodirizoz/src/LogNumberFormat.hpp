#pragma once
// Number formatting for the log streams the libraries own. Floating-point values are
// written with std::to_chars, which gives exactly the text of the stream's own formatting
// (printf's %g, %f or %e at the stream's precision, classic locale) at a fraction of the
// cost, padded to the width as the standard pads; any setting it does not cover (showpos,
// showpoint, uppercase, hexfloat, internal adjustment) falls back to the standard formatting. Other values are formatted as usual.

#include <locale>

namespace QVZURODirizoz {

// The classic locale with the fast floating-point formatting.
std::locale logNumberLocale();

} // namespace QVZURODirizoz
