// Small text helpers of the library's text forms.
#include "TextFields.h"

#include <charconv>
#include <cmath>

namespace corvel {

// Turns small pieces of text into trimmed views, separated pieces and checked numbers. Both
// parsers run Trim first and then accept a text only if from_chars uses it up to its last
// character. The views handed back point into the caller's characters, so that storage must
// outlive them.
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        // With no separator left, at is npos and substr takes the whole rest, so the last piece is
        // stored before the return; "a;" gives "a" and "".
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(at + 1);
    }
}

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars knows a minus but no plus, so the plus is cut off by hand; without this check
        // "+-5" would pass as -5.
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // "12x" converts to 12 without an error code but leaves end at the x, so only the comparison
    // of end refuses it.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseDouble(std::string_view text)
{
    text = Trim(text);
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    // from_chars for double is locale-independent.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan" without an error; isfinite turns them away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace corvel
