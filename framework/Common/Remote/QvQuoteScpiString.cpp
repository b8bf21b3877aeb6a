/*
 * Wraps a text in double quotes and doubles those inside it, so an empty text becomes two quotes.
 */
#include "QvQuoteScpiString.h"

namespace QvOrvane {

std::string QuoteScpiString(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace QvOrvane
