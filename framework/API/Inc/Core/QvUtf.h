// Conversions between UTF-8 and UTF-16 (char16_t) text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QvUtilityLib {

// What a UTF-16 text needs as UTF-8.
struct Utf16Measure {
    size_t codePoints = 0;
    size_t bytes = 0;
};

// Counts the code points of units UTF-16 units and the UTF-8 bytes they need.
// Throws std::runtime_error on a broken surrogate pair.
Utf16Measure MeasureUtf16(const char16_t* text, size_t units);

// Writes units UTF-16 units as UTF-8 into destination (room as measured);
// returns the number of bytes written. Same errors as MeasureUtf16.
size_t WriteUtf16AsUtf8(char* destination, const char16_t* text, size_t units);

// Writes one code point as 1 to 4 UTF-8 bytes and returns how many; 0x110000
// and above throw std::runtime_error "illegal unicode value".
size_t EncodeUtf8(char* destination, uint32_t codePoint);

// Decodes exactly `characters` UTF-8 characters of text into out (cleared
// first). The text must hold that many characters.
void Utf8ToWString(std::u16string& out, const char* text, size_t characters);

namespace StringDetail {
// As Utf8ToWString, never reading more than bytes bytes of text: a character
// cut off by that limit is a coding error.
void Utf8ToUtf16Bounded(std::u16string& out, const char* text, size_t characters, size_t bytes);
}  // namespace StringDetail

}  // namespace QvUtilityLib
