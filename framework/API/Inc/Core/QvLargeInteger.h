#pragma once
// An unsigned integer of any length that carries a number from one radix to
// another (2, 8, 10, 16 and 256). It has no arithmetic of its own: the
// multiplication and division by the radix happen inside the conversions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QvOrvane {

class CLargeInteger {
public:
    CLargeInteger() = default;
    CLargeInteger(const CLargeInteger&) = default;
    CLargeInteger& operator=(const CLargeInteger&) = default;
    virtual ~CLargeInteger() = default;

    // Reads length characters of text as a number in radix. On failure the
    // value is undefined and must not be used. An empty text is zero.
    bool FromText(int radix, const char* text, size_t length);
    // Writes the number in radix: upper-case digits, no leading zeros, "0" for
    // zero. Radix 256 writes the number's bytes, most significant first, and
    // nothing for zero.
    bool ToText(int radix, std::string* out) const;

    // Base-256 digits, least significant first; the last is never 0.
    const std::vector<uint8_t>& GetDigits() const noexcept { return m_Digits; }
    bool IsZero() const noexcept { return m_Digits.empty(); }

private:
    bool FromBitDigits(const char* text, size_t length, unsigned bitsPerDigit);
    bool FromDecimal(const char* text, size_t length);
    void FromBytes(const char* text, size_t length);
    void WriteByDivision(unsigned radix, std::string* out) const;
    void Trim() noexcept;

    std::vector<uint8_t> m_Digits;
};

// fromRadix text to toRadix text through a temporary large integer.
bool ConvertNumberTextRadix(int fromRadix, const std::string& text, int toRadix, std::string* out);

}  // namespace QvOrvane
