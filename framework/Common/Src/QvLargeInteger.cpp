/*
 * Converts unsigned whole numbers of any length between texts in radix 2, 8, 10 and 16 and raw
 * bytes, which count as radix 256. The value lies in m_Digits with the least significant byte
 * first; after a successful FromText the top byte is not zero, and zero itself is an empty vector.
 * FromText picks a parser by radix and ToText a writer, so each conversion passes through this one
 * form.
 */
#include "QvLargeInteger.h"

#include <algorithm>

namespace QvOrvane {

namespace {

// Value of one digit in radix 2, 8 or 16, or -1.
int DigitValue(char c, unsigned bitsPerDigit)
{
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (bitsPerDigit == 4 && c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    } else if (bitsPerDigit == 4 && c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    }
    // The range test also rejects digits too large for the radix, such as '8' in octal.
    return v >= 0 && v < (1 << bitsPerDigit) ? v : -1;
}

}  // namespace

void CLargeInteger::Trim() noexcept
{
    while (!m_Digits.empty() && m_Digits.back() == 0) {
        m_Digits.pop_back();
    }
}

// Example with "1A3" in radix 16: 3 and A fill the byte A3, which is moved out, and the remaining
// 1 becomes the byte 01. Expects m_Digits to be empty.
bool CLargeInteger::FromBitDigits(const char* text, size_t length, unsigned bitsPerDigit)
{
    // From the least significant digit: each adds its bits at the current
    // position; every full byte is moved out.
    uint32_t accumulator = 0;
    unsigned bits = 0;
    for (size_t i = length; i-- > 0;) {
        const int v = DigitValue(text[i], bitsPerDigit);
        if (v < 0) {
            return false;
        }
        accumulator |= static_cast<uint32_t>(v) << bits;
        bits += bitsPerDigit;
        if (bits >= 8) {
            m_Digits.push_back(static_cast<uint8_t>(accumulator & 0xFF));
            accumulator >>= 8;
            bits -= 8;
        }
    }
    // Left-over bits form the top byte; if they are all zero they add nothing to the value.
    if (accumulator != 0) {
        m_Digits.push_back(static_cast<uint8_t>(accumulator));
    }
    return true;
}

// Multiplies the value by ten and adds the next digit. For "256", the bytes hold 25 after two
// digits; 25 * 10 + 6 is 256, so the byte becomes 0 and the carry 1 is appended.
bool CLargeInteger::FromDecimal(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        uint32_t carry = static_cast<uint32_t>(text[i] - '0');
        for (uint8_t& byte : m_Digits) {
            // At most 255 * 10 + 9 = 2559, so the carry never exceeds 9 and fits one new byte.
            const uint32_t t = byte * 10u + carry;
            byte = static_cast<uint8_t>(t & 0xFF);
            carry = t >> 8;
        }
        if (carry != 0) {
            m_Digits.push_back(static_cast<uint8_t>(carry));
        }
    }
    return true;
}

void CLargeInteger::FromBytes(const char* text, size_t length)
{
    for (size_t i = length; i-- > 0;) {
        m_Digits.push_back(static_cast<uint8_t>(text[i]));
    }
}

// Empty text is accepted as zero. After a false return the digits may hold part of a number, so
// the value must not be used.
bool CLargeInteger::FromText(int radix, const char* text, size_t length)
{
    m_Digits.clear();
    if (length != 0 && text == nullptr) {
        return false;
    }
    bool ok = true;
    switch (radix) {
    case 2:
        m_Digits.reserve((length + 7) / 8);
        ok = FromBitDigits(text, length, 1);
        break;
    case 8:
        m_Digits.reserve((length + 2) / 3);
        ok = FromBitDigits(text, length, 3);
        break;
    case 10:
        m_Digits.reserve((length + 1) / 2);
        ok = FromDecimal(text, length);
        break;
    case 16:
        m_Digits.reserve((length + 1) / 2);
        ok = FromBitDigits(text, length, 4);
        break;
    case 256:
        m_Digits.reserve(length);
        FromBytes(text, length);
        break;
    default: return false;
    }
    Trim();
    return ok;
}

// Each pass divides the whole number by the radix and yields its last digit. For 256 in radix 10
// the passes give 6, 5 and 2, hence the reversed copy at the end. Works on a copy and suits
// radixes up to 10 only.
void CLargeInteger::WriteByDivision(unsigned radix, std::string* out) const
{
    std::vector<uint8_t> work(m_Digits);
    std::string scratch;
    while (!work.empty()) {
        uint32_t remainder = 0;
        for (size_t i = work.size(); i-- > 0;) {
            const uint32_t t = (remainder << 8) | work[i];
            work[i] = static_cast<uint8_t>(t / radix);
            remainder = t % radix;
        }
        while (!work.empty() && work.back() == 0) {
            work.pop_back();
        }
        scratch.push_back(static_cast<char>('0' + remainder));
    }
    out->append(scratch.rbegin(), scratch.rend());
}

bool CLargeInteger::ToText(int radix, std::string* out) const
{
    static const char kHex[] = "0123456789ABCDEF";
    if (out == nullptr) {
        return false;
    }
    out->clear();
    switch (radix) {
    case 2:
        for (size_t i = m_Digits.size(); i-- > 0;) {
            for (int bit = 7; bit >= 0; --bit) {
                out->push_back(((m_Digits[i] >> bit) & 1) != 0 ? '1' : '0');
            }
        }
        break;
    // Groups of three bits do not line up with bytes, so octal shares the division with decimal.
    case 8:
    case 10: WriteByDivision(static_cast<unsigned>(radix), out); break;
    case 16:
        for (size_t i = m_Digits.size(); i-- > 0;) {
            out->push_back(kHex[m_Digits[i] >> 4]);
            out->push_back(kHex[m_Digits[i] & 0xF]);
        }
        break;
    case 256:
        // The bytes themselves: a leading byte "0" is part of the number.
        for (size_t i = m_Digits.size(); i-- > 0;) {
            out->push_back(static_cast<char>(m_Digits[i]));
        }
        // Skips the zero handling below, so the value zero gives an empty text here and "0" in the
        // other radixes.
        return true;
    default: return false;
    }
    // Whole bytes were written, so 5 in radix 2 reads "00000101" and is cut to "101".
    const size_t first = out->find_first_not_of('0');
    out->erase(0, first == std::string::npos ? out->size() : first);
    if (out->empty()) {
        out->push_back('0');
    }
    return true;
}

// For example "FF" from radix 16 to 10 gives "255". If the source text does not parse, out is left
// untouched.
bool ConvertNumberTextRadix(int fromRadix, const std::string& text, int toRadix, std::string* out)
{
    CLargeInteger value;
    return value.FromText(fromRadix, text.data(), text.size()) && value.ToText(toRadix, out);
}

}  // namespace QvOrvane
