#include "QvScpiErrorDetail.h"

#include <cstdint>

namespace QvOrvane {

namespace {

// The length of the well-formed UTF-8 character at bytes[i] (the ranges of
// the Unicode standard's table of well-formed byte sequences: no overlong
// forms, no surrogates, nothing above U+10FFFF), 0 when none starts there.
size_t CharacterLength(std::string_view bytes, size_t i)
{
    const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[i + k]); };
    const uint8_t lead = at(0);
    if (lead >= 0x01 && lead <= 0x7F) {
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size() || at(1) < low || at(1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (at(k) < 0x80 || at(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void AppendEscape(std::string& out, uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

}  // namespace

std::string MakeErrorDetail(std::string_view bytes, size_t maxBytes, bool bDoubleQuotes, bool bContinues, bool bOneLine)
{
    const size_t budget = maxBytes >= kErrorDetailCutMark.size() ? maxBytes - kErrorDetailCutMark.size() : 0;
    std::string out;
    out.reserve(bytes.size() < maxBytes ? bytes.size() : maxBytes);
    // The end of the last character that still leaves room for the mark.
    size_t cut = 0;
    size_t i = 0;
    // Stops once the detail is too long: what follows would be cut off anyway.
    while (i < bytes.size() && out.size() <= maxBytes) {
        const bool lineBreak = bOneLine && (bytes[i] == '\n' || bytes[i] == '\r');
        const size_t length = lineBreak ? 0 : CharacterLength(bytes, i);
        if (length == 0) {
            AppendEscape(out, static_cast<uint8_t>(bytes[i]));
            ++i;
        } else {
            out.append(bytes.data() + i, length);
            if (bDoubleQuotes && bytes[i] == '"') {
                out += '"';
            }
            i += length;
        }
        if (out.size() <= budget) {
            cut = out.size();
        }
    }
    if (i == bytes.size() && out.size() <= maxBytes && !bContinues) {
        return out;
    }
    out.resize(cut);
    out += kErrorDetailCutMark;
    return out;
}

}  // namespace QvOrvane
