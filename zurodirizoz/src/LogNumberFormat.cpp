#include "LogNumberFormat.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iterator>
#include <string>

namespace QVZURODirizoz {

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowers = 22;  // 10^22 is the largest power of ten a double holds exactly

// Whole numbers, frequent in the logs (zeros of matrices, counts), in fixed or general
// notation: their digits come from the integer conversion, the text is that of printf.
// 0 when the value is not such a number (negative zero included).
std::size_t integralText(double value, std::chars_format format, int precision, char* text, std::size_t size)
{
    constexpr double kLimit = 1e15;  // whole numbers below it are exact and short
    if (!(std::fabs(value) < kLimit))
        return 0;
    const long long whole = static_cast<long long>(value);  // exact below the limit
    if (static_cast<double>(whole) != value || (value == 0.0 && std::signbit(value)))
        return 0;
    if (format == std::chars_format::general) {
        // %g writes the digits alone while the exponent stays below the precision.
        if (precision < 15 && !(std::fabs(value) < kPowersOfTen[precision]))
            return 0;
    } else if (format != std::chars_format::fixed || static_cast<std::size_t>(precision) + 20 > size) {
        return 0;
    }
    char* at = std::to_chars(text, text + 20, whole).ptr;
    if (format == std::chars_format::fixed && precision > 0) {
        *at++ = '.';
        at = std::fill_n(at, precision, '0');
    }
    return static_cast<std::size_t>(at - text);
}

// The quick texts' steps are forced inline: each notation's path then keeps its digits and
// exponents in registers.

// The doubles nearest 10^-k, k = 0 to 22.
constexpr double kInversePowersOfTen[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                          1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                          1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// |value| * 10^exponent within 2^-52 of its size: a multiplication by an exact power (one
// rounding) or by the double nearest an inverse power (two roundings of at most 2^-53 each;
// a multiplication instead of the division takes a fraction of its time).
[[gnu::always_inline]] inline double scaled(double magnitude, int exponent)
{
    return exponent >= 0 ? magnitude * kPowersOfTen[exponent] : magnitude * kInversePowersOfTen[-exponent];
}

// The magnitude scaled by 10^exponent rounded to the nearest whole number, when the
// roundings of the scaling cannot have moved it across a half: the scaled double s lies
// within s * 2^-51 of the exact product, so an s farther than s * 2^-50 from the nearest half
// rounds the exact product the same way. False when the rounding is not certain or out of
// range.
[[gnu::always_inline]] inline bool roundedScaled(double magnitude, int exponent, std::uint64_t& digits)
{
    if (exponent < -kExactPowers || exponent > kExactPowers)
        return false;
    const double s = scaled(magnitude, exponent);
    if (!(s < 0x1p51))
        return false;
    // Adding 2^52 rounds s to the nearest whole number, which the sum's low bits hold; the
    // subtractions are exact: `offset` is s less that number, at most 0.5 in magnitude.
    const double sum = s + 0x1p52;
    const double offset = s - (sum - 0x1p52);
    if (!(0.5 - std::fabs(offset) > s * 0x1p-50 + 0x1p-60))
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    digits = bits & ((std::uint64_t{1} << 52) - 1);
    return true;
}

constexpr std::uint64_t kTens[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000};

// Estimate of floor(log10 |value|) for a normal value: exact or one too small (checking it
// against a table of powers first costs more than the second scaling it saves). Zeros,
// subnormals, infinities and NaNs give estimates past the exact powers' reach.
[[gnu::always_inline]] inline int decimalExponentEstimate(double magnitude)
{
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    return (binary * 78913) >> 18;  // floor(binary * log10(2))
}

// The magnitude to `count` significant digits (1 to 16): the digits as a whole number of
// exactly `count` digits and the decimal exponent of the first digit.
[[gnu::always_inline]] inline bool significantDigits(double magnitude, int count, std::uint64_t& digits, int& exponent)
{
    const std::uint64_t top = kTens[count];
    int estimate = decimalExponentEstimate(magnitude);
    for (int attempt = 0; attempt < 2; ++attempt, ++estimate) {
        if (!roundedScaled(magnitude, count - 1 - estimate, digits) || digits < kTens[count - 1])
            return false;
        if (digits < top) {
            exponent = estimate;
            return true;
        }
        if (digits == top) {
            // Rounded up to the next power of ten.
            digits = kTens[count - 1];
            exponent = estimate + 1;
            return true;
        }
    }
    return false;
}

// The `count` decimal digits (1 to 8) of a value below 10^count, leading zeros included,
// as the numbers 0 to 9 in the low bytes of a word, the first digit in the lowest byte; the
// bytes above are zero. The value is split into halves, quarters and digits in the lanes of
// the word at once.
[[gnu::always_inline]] inline std::uint64_t digitBytes(std::uint64_t value, int count)
{
    std::uint64_t x = value;
    if (count > 4)
        x = (value / 10000) | ((value % 10000) << 32);
    if (count > 2) {
        const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;  // lane / 100 below 10^4
        x = hundreds | ((x - hundreds * 100) << 16);
    }
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;  // lane / 10 below 100
    x = tens | ((x - tens * 10) << 8);
    const int width = count > 4 ? 8 : count > 2 ? 4 : 2;
    return x >> (8 * (width - count));
}

// Eight characters, the lowest byte of the word first.
[[gnu::always_inline]] inline void store8(char* at, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

constexpr std::uint64_t kZeroChars = 0x3030303030303030;  // '0' in every byte

// The `count` decimal digits (1 to 16) of a value below 10^count, leading zeros included:
// the first count - 8 in `high`'s low bytes and the last eight in `low` when count > 8, else
// all of them in `low`'s low bytes; the bytes above are zero.
struct Digits {
    std::uint64_t high;
    std::uint64_t low;
    int count;
};

[[gnu::always_inline]] inline Digits digitsOf(std::uint64_t value, int count)
{
    if (count <= 8)
        return {0, digitBytes(value, count), count};
    const std::uint64_t high = value / 100000000;  // the halves are split apart independently
    return {digitBytes(high, count - 8), digitBytes(value - high * 100000000, 8), count};
}

// The digits up to the last non-zero one (the value is not zero).
[[gnu::always_inline]] inline int significantCount(const Digits& d)
{
    const auto bytes = [](std::uint64_t word) { return static_cast<int>((std::bit_width(word) + 7u) / 8u); };
    if (d.count <= 8)
        return bytes(d.low);
    if (d.low != 0)
        return d.count - 8 + bytes(d.low);
    return bytes(d.high);
}

// The digits with a point after the first `point` of them (none when point >= count); up to
// eight characters past them are overwritten.
[[gnu::always_inline]] inline void putDigits(char* at, const Digits& d, int point)
{
    if (d.count <= 8) {
        const std::uint64_t chars = d.low + kZeroChars;
        store8(at, chars);
        if (point < d.count) {
            at[point] = '.';
            store8(at + point + 1, chars >> (8 * point));
        }
        return;
    }
    const int first = d.count - 8;
    const std::uint64_t high = d.high + kZeroChars;
    const std::uint64_t low = d.low + kZeroChars;
    store8(at, high);
    if (point < first) {
        at[point] = '.';
        store8(at + point + 1, high >> (8 * point));
        store8(at + first + 1, low);
        return;
    }
    store8(at + first, low);
    if (point < d.count) {
        at[point] = '.';
        store8(at + point + 1, low >> (8 * (point - first)));
    }
}

// "e", the sign and two digits: the scaling by exact powers keeps the quick exponents
// between -22 and 38. Eight characters past the sign are overwritten.
[[gnu::always_inline]] inline char* writeExponent(char* at, int exponent)
{
    at[0] = 'e';
    at[1] = exponent < 0 ? '-' : '+';
    store8(at + 2, digitBytes(static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent), 2) + kZeroChars);
    return at + 4;
}

// Number of decimal digits of a value (1 for 0).
[[gnu::always_inline]] inline int digitCount(std::uint64_t value)
{
    value |= 1;                                                          // as many digits, and not zero
    const int estimate = ((64 - std::countl_zero(value)) * 1233) >> 12;  // floor(bits * log10(2))
    return estimate + 1 - (value < kTens[estimate] ? 1 : 0);
}

// The text of printf at any precision, through the exact conversion when no quicker way applies.
[[gnu::noinline]] std::size_t exactText(double value, std::chars_format format, int precision, char* text,
                                        std::size_t size)
{
    if (const std::size_t n = integralText(value, format, precision, text, size))
        return n;
    const std::to_chars_result r = std::to_chars(text, text + size, value, format, precision);
    if (r.ec != std::errc())
        return 0;
    return static_cast<std::size_t>(r.ptr - text);
}

// The zeros' texts of printf's %f, %e and %g at a precision of 0 to 15, after the sign.
char* zeroText(std::chars_format format, int precision, char* at)
{
    static constexpr char kZero[] = "0.000000000000000e+00";
    std::memcpy(at, kZero, 17);
    if (format == std::chars_format::general)
        return at + 1;
    at += precision > 0 ? 2 + precision : 1;
    if (format == std::chars_format::fixed)
        return at;
    std::memcpy(at, kZero + 17, 4);
    return at + 4;
}

// The texts of printf's %f, %e and %g at a precision of 0 to 15 (%g's 0 taken as 1): the
// quick conversion, else the exact one. The quick one overwrites up to 64 characters.
[[gnu::noinline]] std::size_t fixedText(double value, int precision, char* text, std::size_t size)
{
    char* at = text;
    *at = '-';
    at += std::signbit(value) ? 1 : 0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0)
        return static_cast<std::size_t>(zeroText(std::chars_format::fixed, precision, at) - text);
    std::uint64_t digits;
    if (!roundedScaled(magnitude, precision, digits))
        return exactText(value, std::chars_format::fixed, precision, text, size);
    // digits = value * 10^precision: the whole part, then `precision` decimals.
    const int n = std::max(digitCount(digits), precision + 1);
    putDigits(at, digitsOf(digits, n), n - precision);
    return static_cast<std::size_t>(at - text) + n + (precision > 0 ? 1 : 0);
}

[[gnu::noinline]] std::size_t scientificText(double value, int precision, char* text, std::size_t size)
{
    char* at = text;
    *at = '-';
    at += std::signbit(value) ? 1 : 0;
    const double magnitude = std::fabs(value);
    std::uint64_t digits;
    int exponent;
    if (!significantDigits(magnitude, precision + 1, digits, exponent)) {
        if (magnitude == 0.0)
            return static_cast<std::size_t>(zeroText(std::chars_format::scientific, precision, at) - text);
        return exactText(value, std::chars_format::scientific, precision, text, size);
    }
    putDigits(at, digitsOf(digits, precision + 1), 1);
    return static_cast<std::size_t>(writeExponent(at + (precision > 0 ? precision + 2 : 1), exponent) - text);
}

[[gnu::noinline]] std::size_t generalText(double value, int precision, char* text, std::size_t size)
{
    char* at = text;
    *at = '-';
    at += std::signbit(value) ? 1 : 0;
    const double magnitude = std::fabs(value);
    std::uint64_t digits;
    int exponent;
    if (!significantDigits(magnitude, precision, digits, exponent)) {
        if (magnitude == 0.0)
            return static_cast<std::size_t>(zeroText(std::chars_format::general, precision, at) - text);
        return exactText(value, std::chars_format::general, precision, text, size);
    }
    // Trailing zeros go; the point goes with the last decimal.
    const Digits d = digitsOf(digits, precision);
    const int count = significantCount(d);
    if (exponent >= precision || exponent < -4) {
        putDigits(at, d, 1);
        return static_cast<std::size_t>(writeExponent(at + (count > 1 ? count + 1 : 1), exponent) - text);
    }
    const int point = exponent + 1;
    if (point > 0) {
        putDigits(at, d, point);
        return static_cast<std::size_t>(at - text) + (count <= point ? point : count + 1);
    }
    static constexpr char kLeading[] = "0.000";
    std::memcpy(at, kLeading, 5);
    at += 2 - point;
    putDigits(at, d, precision);
    return static_cast<std::size_t>(at - text) + count;
}

class FastNumberPut : public std::num_put<char> {
public:
    using std::num_put<char>::num_put;

protected:
    iter_type do_put(iter_type out, std::ios_base& stream, char fill, double value) const override
    {
        char text[512];
        const std::size_t n = format(stream, value, text, sizeof text);
        if (n == 0)
            return std::num_put<char>::do_put(out, stream, fill, value);
        return padded(out, stream, fill, text, n);
    }

    iter_type do_put(iter_type out, std::ios_base& stream, char fill, long double value) const override
    {
        return std::num_put<char>::do_put(out, stream, fill, value);
    }

    iter_type do_put(iter_type out, std::ios_base& stream, char fill, long value) const override
    {
        char text[24];
        if (!decimal(stream))
            return std::num_put<char>::do_put(out, stream, fill, value);
        return padded(out, stream, fill, text, std::to_chars(text, text + sizeof text, value).ptr - text);
    }

    iter_type do_put(iter_type out, std::ios_base& stream, char fill, unsigned long value) const override
    {
        char text[24];
        if (!decimal(stream))
            return std::num_put<char>::do_put(out, stream, fill, value);
        return padded(out, stream, fill, text, std::to_chars(text, text + sizeof text, value).ptr - text);
    }

    iter_type do_put(iter_type out, std::ios_base& stream, char fill, long long value) const override
    {
        char text[24];
        if (!decimal(stream))
            return std::num_put<char>::do_put(out, stream, fill, value);
        return padded(out, stream, fill, text, std::to_chars(text, text + sizeof text, value).ptr - text);
    }

    iter_type do_put(iter_type out, std::ios_base& stream, char fill, unsigned long long value) const override
    {
        char text[24];
        if (!decimal(stream))
            return std::num_put<char>::do_put(out, stream, fill, value);
        return padded(out, stream, fill, text, std::to_chars(text, text + sizeof text, value).ptr - text);
    }

private:
    // Padding to the width as the standard pads: after the text when adjusted left,
    // else before it; the width applies to this value only.
    static iter_type padded(iter_type out, std::ios_base& stream, char fill, const char* text, std::size_t n)
    {
        const std::streamsize width = stream.width();
        stream.width(0);
        const std::size_t pad = width > static_cast<std::streamsize>(n) ? static_cast<std::size_t>(width) - n : 0;
        const bool left = (stream.flags() & std::ios_base::adjustfield) == std::ios_base::left;
        if (!left)
            out = std::fill_n(out, pad, fill);
        out = std::copy(text, text + n, out);
        if (left)
            out = std::fill_n(out, pad, fill);
        return out;
    }

    // Plain decimal whole numbers: no sign forced, no internal padding after a sign.
    static bool decimal(const std::ios_base& stream)
    {
        const std::ios_base::fmtflags flags = stream.flags();
        const std::ios_base::fmtflags base = flags & std::ios_base::basefield;
        if ((flags & std::ios_base::showpos) != 0 || (base != std::ios_base::dec && base != std::ios_base::fmtflags(0)))
            return false;
        return stream.width() == 0 || (flags & std::ios_base::adjustfield) != std::ios_base::internal;
    }

    // Characters written into text, or 0 when the standard formatting must do it.
    static std::size_t format(std::ios_base& stream, double value, char* text, std::size_t size)
    {
        const std::ios_base::fmtflags flags = stream.flags();
        constexpr std::ios_base::fmtflags unsupported =
            std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase;
        // Internal adjustment pads between a sign and the digits: left to the standard.
        if ((flags & unsupported) != 0 ||
            (stream.width() != 0 && (flags & std::ios_base::adjustfield) == std::ios_base::internal))
            return 0;
        std::streamsize precision = stream.precision();
        if (precision < 0)
            precision = 6;
        if (precision > 100)
            return 0;
        std::chars_format format;
        const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
        if (field == std::ios_base::fixed) {
            format = std::chars_format::fixed;
        } else if (field == std::ios_base::scientific) {
            format = std::chars_format::scientific;
        } else if (field == std::ios_base::fmtflags(0)) {
            format = std::chars_format::general;
            if (precision == 0)
                precision = 1;  // %.0g is %.1g
        } else {
            return 0;  // hexfloat
        }
        return logNumberText(value, format, static_cast<int>(precision), text, size);
    }
};

}  // namespace

std::size_t logNumberText(double value, std::chars_format format, int precision, char* text, std::size_t size)
{
    if (size < 512 || precision < 0 || precision > 100)
        return 0;
    if (precision <= 15) {
        switch (format) {
        case std::chars_format::general: return generalText(value, precision == 0 ? 1 : precision, text, size);
        case std::chars_format::fixed: return fixedText(value, precision, text, size);
        case std::chars_format::scientific: return scientificText(value, precision, text, size);
        default: break;
        }
    }
    return exactText(value, format, precision, text, size);
}

std::locale logNumberLocale()
{
    static const std::locale locale(std::locale::classic(), new FastNumberPut);
    return locale;
}

namespace {

// The stream's word for usesLogNumberLocale: 0 before the first question (no callback
// yet), then one of the values below. copyfmt() copies the word with the callbacks, so
// they stay together.
enum LocaleAnswer : long { kNeverAsked = 0, kOurs = 1, kOther = 2, kAskAgain = 3 };

int localeAnswerWord()
{
    static const int index = std::ios_base::xalloc();
    return index;
}

void forgetLocaleAnswer(std::ios_base::event event, std::ios_base& stream, int index)
{
    if (event == std::ios_base::imbue_event || event == std::ios_base::copyfmt_event)
        stream.iword(index) = kAskAgain;
}

}  // namespace

bool usesLogNumberLocale(const std::ios_base& stream)
{
    // The word is the stream's cache, not its state.
    std::ios_base& s = const_cast<std::ios_base&>(stream);
    const int index = localeAnswerWord();
    long answer = s.iword(index);
    if (answer == kOurs || answer == kOther)
        return answer == kOurs;
    if (answer == kNeverAsked)
        s.register_callback(forgetLocaleAnswer, index);
    answer = s.getloc() == logNumberLocale() ? kOurs : kOther;
    s.iword(index) = answer;
    return answer == kOurs;
}

}  // namespace QVZURODirizoz
