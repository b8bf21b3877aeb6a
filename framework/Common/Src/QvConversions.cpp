/*
 * Converts between numbers and text without depending on the process locale, and compares
 * floating-point values with a tolerance. Integer output runs through one digit writer, with
 * signed values reduced to a magnitude first. Parsing to double tries a fast exact path and falls
 * back to the platform's conversion for what that path declines; parsing to float builds on the
 * double result. The text writers do not check the buffer size, so the caller must leave room for
 * sign, digits and NUL.
 */
#include "QvConversions.h"

#include "Platform/QvNumberLocale.h"

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace QvUtilityLib {
namespace {
// White space of the classic locale, independent of the process locale.
bool IsClassicSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Writes the digits of magnitude in base (least significant first into a
// scratch area, then reversed), optionally behind a '-', and a NUL.
template <typename U>
std::size_t WriteDigits(char* buffer, U magnitude, bool negative, unsigned base)
{
    static_assert(std::is_unsigned_v<U>);
    static const char kDigits[] = "0123456789ABCDEF";
    // One character per bit is enough for base 2, the longest form.
    char scratch[sizeof(U) * 8];
    std::size_t n = 0;
    // Running the body at least once makes 0 come out as "0". For 182 in base 16 the loop stores
    // '6' and then 'B', and the reversal below gives "B6".
    do {
        scratch[n++] = kDigits[magnitude % base];
        magnitude = static_cast<U>(magnitude / base);
    } while (magnitude != 0);

    std::size_t written = 0;
    if (negative)
        buffer[written++] = '-';
    while (n > 0)
        buffer[written++] = scratch[--n];
    buffer[written] = '\0';
    return written;
}

// The plain decimal forms ([sign] digits [. digits] [e [sign] digits], at most
// 19 significant digits) whose value is one correctly rounded product or
// quotient of exact doubles, as strtod gives it; false for every other text.
bool ExactDecimal(const char* text, double* out)
{
    // Integers up to 2^53 and powers of ten up to 1e22 are exact doubles, so a single
    // multiplication or division of them rounds only once. For "1.25" the mantissa is 125 and the
    // scale -2, giving 125 / 100.
    constexpr uint64_t kExactLimit = uint64_t{1} << 53;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    uint64_t mantissa = 0;
    int digits = 0;  // significant digits taken into the mantissa
    int scale = 0;   // power of ten the mantissa is to be multiplied by
    bool anyDigit = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        anyDigit = true;
        // Leading zeros do not use up the 19 digits, which is the most that always fits in 64
        // bits.
        if (mantissa == 0 && *p == '0')
            continue;
        if (++digits > 19)
            return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            anyDigit = true;
            // Each fraction digit lowers the scale, even a skipped zero: "0.001" ends with
            // mantissa 1 and scale -3.
            if (--scale < -400)
                return false;
            if (mantissa == 0 && *p == '0')
                continue;
            if (++digits > 19)
                return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        }
    }
    if (!anyDigit)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        int exponent = 0;
        int exponentDigits = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Four digits keep the exponent far from int overflow.
            if (++exponentDigits > 4)
                return false;
            exponent = exponent * 10 + (*p - '0');
        }
        if (exponentDigits == 0)
            return false;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (*p != '\0')
        return false;
    double value = 0.0;
    // A zero mantissa is zero at any scale, so the limits are not applied to it. The sign is still
    // kept, and "-0" gives negative zero.
    if (mantissa != 0) {
        if (mantissa > kExactLimit || scale < -22 || scale > 22)
            return false;
        value = static_cast<double>(mantissa);
        value = scale < 0 ? value / kPowers[-scale] : value * kPowers[scale];
    }
    *out = negative ? -value : value;
    return true;
}

template <typename S>
std::size_t WriteSigned(char* buffer, S value)
{
    using U = std::make_unsigned_t<S>;
    // Negate in the unsigned type so that the most negative value is exact.
    const U magnitude = value < 0 ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
    return WriteDigits(buffer, magnitude, value < 0, 10);
}
}  // namespace

// Steps over one optional sign and succeeds only if a digit follows, so "-" and "+-5" fail. The
// cursor is left on that digit.
bool ParseSign(const char*& cursor, int32_t* sign)
{
    *sign = (*cursor == '-') ? -1 : 1;
    if (*cursor == '+' || *cursor == '-')
        ++cursor;
    return *cursor >= '0' && *cursor <= '9';
}

// Only 0 to 9 return true, so the digit loop in ParseDecimalInt32 ends at a letter.
bool DecimalDigitValue(const char* character, uint8_t* value)
{
    const char c = *character;
    if (c >= '0' && c <= '9') {
        if (value != nullptr)
            *value = static_cast<uint8_t>(c - '0');
        return true;
    }
    if (c >= 'A' && c <= 'F') {
        if (value != nullptr)
            *value = static_cast<uint8_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
        if (value != nullptr)
            *value = static_cast<uint8_t>(c - 'a' + 10);
    }
    return false;
}

// Strict mode takes the whole text or nothing. Otherwise leading white space is skipped and
// whatever follows the digits is ignored: "12abc" gives 12, but fails when strict. Every failure
// leaves 0 in *out.
bool ParseDecimalInt32(const char* text, int32_t* out, bool strict)
{
    *out = 0;
    if (text == nullptr || *text == '\0')
        return false;

    const char* p = text;
    if (strict) {
        if (IsClassicSpace(*p))
            return false;
    } else {
        while (IsClassicSpace(*p))
            ++p;
    }

    int32_t sign = 1;
    if (!ParseSign(p, &sign))
        return false;

    uint64_t value = 0;
    uint8_t digit = 0;
    while (DecimalDigitValue(p, &digit)) {
        // Checked before multiplying, this keeps value at 2147483649 or less; the exact limit is
        // tested after the loop.
        if (value > 214748364u)
            return false;
        value = value * 10u + digit;
        ++p;
    }
    // The negative side reaches one further, so "-2147483648" passes and "2147483648" fails.
    if (sign > 0 ? value > 2147483647u : value > 2147483648u)
        return false;
    if (strict && *p != '\0')
        return false;

    *out = sign > 0 ? static_cast<int32_t>(value) : static_cast<int32_t>(-static_cast<int64_t>(value));
    return true;
}

// Null or empty text returns false without writing *out; other failures set it to 0.0.
bool StringToDouble(const char* text, double* out)
{
    if (text == nullptr || *text == '\0')
        return false;
    // A stale errno from an earlier call would otherwise look like a failure of this conversion.
    errno = 0;
    if (ExactDecimal(text, out))
        return true;
    char* end = nullptr;
    const double value = QvPlatform::StrToDoubleC(text, &end);
    if (errno != 0 || end == text || *end != '\0') {
        *out = 0.0;
        return false;
    }
    *out = value;
    return true;
}

bool StringToFloat(const char* text, float* out)
{
    constexpr double kFloatMax = 3.4028234663852886e38;
    double value = 0.0;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The limits themselves are also excluded.
    if (!StringToDouble(text, &value) || !(value > -kFloatMax && value < kFloatMax)) {
        *out = 0.0f;
        return false;
    }
    *out = static_cast<float>(value);
    return true;
}

std::size_t Int8ToDecimalText(char* buffer, int8_t value)
{
    return WriteSigned(buffer, value);
}
std::size_t Int16ToDecimalText(char* buffer, int16_t value)
{
    return WriteSigned(buffer, value);
}
std::size_t Int32ToDecimalText(char* buffer, int32_t value)
{
    return WriteSigned(buffer, value);
}
std::size_t Int64ToDecimalText(char* buffer, int64_t value)
{
    return WriteSigned(buffer, value);
}

// Only the low 8 bits are written, so 300 gives "44".
std::size_t UInt8ToDecimalText(char* buffer, uint32_t value)
{
    return WriteDigits(buffer, static_cast<uint8_t>(value), false, 10);
}

// Only the low 16 bits are written, so 65537 gives "1".
std::size_t UInt16ToDecimalText(char* buffer, uint32_t value)
{
    return WriteDigits(buffer, static_cast<uint16_t>(value), false, 10);
}

std::size_t UInt64ToDecimalText(char* buffer, uint64_t value)
{
    return WriteDigits(buffer, value, false, 10);
}

std::size_t UInt32ToText(char* buffer, uint32_t value, uint8_t base)
{
    // A base below 2 would never terminate (or divide by zero), one above 16
    // would run past the digit table.
    if (base < 2 || base > 16)
        throw std::runtime_error("Invalid base specified for integer-to-string conversion.");
    return WriteDigits(buffer, value, false, base);
}

// Any two non-finite values count as equal, whatever their sign or kind; a finite and a non-finite
// value never do.
bool IsEqual(double a, double b)
{
    if (!std::isfinite(a))
        return !std::isfinite(b);
    if (!std::isfinite(b))
        return false;
    // The tolerance scales with a alone, so when a is 0 only a zero b is equal.
    return std::fabs(a) * 4.440892098500626e-16 >= std::fabs(a - b);
}

bool IsEqual(float a, float b)
{
    if (!std::isfinite(a))
        return !std::isfinite(b);
    if (!std::isfinite(b))
        return false;
    // For a = 1000000 the tolerance is about 0.238, so 1000000.125 is equal and 1000000.25 is not.
    const float tolerance = std::fabs(a) * 2.3841858e-7f;
    return tolerance >= std::fabs(a - b);
}
}  // namespace QvUtilityLib
