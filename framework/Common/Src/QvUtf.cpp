/*
 * Converts between UTF-16 and UTF-8 and throws std::runtime_error on malformed input. Going to
 * UTF-8 takes two passes: MeasureUtf16 counts the bytes, the caller provides a buffer of that
 * size, and WriteUtf16AsUtf8 fills it. Both walk the text with NextCodePoint, so they agree on
 * what they see. The way back is driven by a count of characters rather than bytes and decodes
 * straight into a std::u16string.
 */
#include "QvUtf.h"

#include <stdexcept>

namespace QvUtilityLib {
namespace {
bool IsHighSurrogate(uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The limits must stay the same as in EncodeUtf8, or a buffer sized by MeasureUtf16 no longer fits
// what is written.
size_t Utf8Size(uint32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

// Reads the code point starting at text[i]; advances i past it.
uint32_t NextCodePoint(const char16_t* text, size_t units, size_t& i)
{
    // The caller guarantees i < units; only the second half of a pair is bounds-checked here.
    const uint32_t unit = text[i++];
    if (IsHighSurrogate(unit)) {
        if (i >= units)
            throw std::runtime_error("UTF-16 string ends in high surrogate.");
        const uint32_t low = text[i];
        if (!IsLowSurrogate(low))
            throw std::runtime_error("UTF-16 coding error: illegal low surrogate");
        ++i;
        // Adding 0x40 before the shift adds 0x10000, the offset that surrogate pairs leave out.
        // For D83D DE00, 0x3D + 0x40 is 0x7D, shifted 0x1F400, and 0x200 more gives U+1F600.
        return (((unit & 0x3FF) + 0x40) << 10) + (low & 0x3FF);
    }
    if (IsLowSurrogate(unit))
        throw std::runtime_error("UTF-16 coding error: low surrogate without high surrogate");
    return unit;
}
}  // namespace

// A NUL unit inside the range counts as a character of one byte, and no terminator is added to the
// count.
Utf16Measure MeasureUtf16(const char16_t* text, size_t units)
{
    Utf16Measure m;
    if (text == nullptr)
        return m;
    for (size_t i = 0; i < units;) {
        m.bytes += Utf8Size(NextCodePoint(text, units, i));
        ++m.codePoints;
    }
    return m;
}

// Writes no terminator and checks no capacity: destination needs at least the bytes that
// MeasureUtf16 reports for the same text.
size_t WriteUtf16AsUtf8(char* destination, const char16_t* text, size_t units)
{
    if (text == nullptr)
        return 0;
    size_t written = 0;
    for (size_t i = 0; i < units;)
        written += EncodeUtf8(destination + written, NextCodePoint(text, units, i));
    return written;
}

size_t EncodeUtf8(char* destination, uint32_t cp)
{
    auto* out = reinterpret_cast<unsigned char*>(destination);
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // U+20AC becomes E2 82 AC: the top four bits are 2, the middle six 0x02 and the low six 0x2C.
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp < 0x110000) {
        out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 4;
    }
    // Values from NextCodePoint do not get here, since its largest result is 0x10FFFF.
    throw std::runtime_error("illegal unicode value");
}

// With no real byte bound, characters must not exceed what text holds: a NUL is decoded like any
// character and does not stop the loop.
void Utf8ToWString(std::u16string& out, const char* text, size_t characters)
{
    StringDetail::Utf8ToUtf16Bounded(out, text, characters, SIZE_MAX);
}

namespace StringDetail {
// The loop ends after the given number of code points, while bytes limits the reads. When it
// throws, out keeps the characters decoded so far.
void Utf8ToUtf16Bounded(std::u16string& out, const char* text, size_t characters, size_t bytes)
{
    out.clear();
    if (text == nullptr || characters == 0)
        return;
    out.reserve(characters);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    for (size_t c = 0; c < characters; ++c) {
        if (at >= bytes)
            throw std::runtime_error("illegal UTF-8 encoding");
        const unsigned lead = p[at++];
        uint32_t cp;
        int follow;
        // The leading one bits of the first byte give the sequence length. A stray continuation
        // byte, 10xxxxxx, matches no case and throws.
        if (lead < 0x80) {
            cp = lead;
            follow = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            follow = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            follow = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            follow = 3;
        } else {
            throw std::runtime_error("illegal unicode value");
        }
        for (int k = 0; k < follow; ++k) {
            // A missing byte, the terminator included, is not a continuation byte.
            if (at >= bytes || (p[at] & 0xC0) != 0x80)
                throw std::runtime_error("illegal UTF-8 encoding");
            cp = (cp << 6) | (p[at++] & 0x3F);
        }
        // Surrogate code points and values over 0x10FFFF, which a four-byte sequence can spell,
        // have no UTF-16 form.
        if (cp > 0xD7FF && (cp < 0xE000 || cp > 0x10FFFF))
            throw std::runtime_error("invalid unicode code point");
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
            // Subtracting 0x10000 would not change the low ten bits, so cp is masked directly:
            // U+1F600 gives D83D and DE00.
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}
}  // namespace StringDetail

}  // namespace QvUtilityLib
