#pragma once
// The quoted-string form of IEEE 488.2 string response data: a double quote,
// the text with every double quote doubled, a double quote.

#include <string>
#include <string_view>

namespace QvOrvane {

std::string QuoteScpiString(std::string_view text);

}  // namespace QvOrvane
