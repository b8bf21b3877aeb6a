#include "LogNumberFormat.hpp"

#include <algorithm>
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

// |value| * 10^exponent with one rounding: a multiplication or a division by an exact power.
double scaled(double magnitude, int exponent)
{
    return exponent >= 0 ? magnitude * kPowersOfTen[exponent] : magnitude / kPowersOfTen[-exponent];
}

// The magnitude scaled by 10^exponent rounded to the nearest whole number, when the one
// rounding of the scaling cannot have moved it across a half: the scaled double lies within
// half an ulp of the exact product, so a fraction clear of 0.5 by more than an ulp rounds the
// exact product the same way. False when the rounding is not certain or out of range.
bool roundedScaled(double magnitude, int exponent, std::uint64_t& digits)
{
    if (exponent < -kExactPowers || exponent > kExactPowers)
        return false;
    const double s = scaled(magnitude, exponent);
    if (!(s < 0x1p52))
        return false;
    const std::uint64_t whole = static_cast<std::uint64_t>(s);  // the floor: s is not negative
    const double fraction = s - static_cast<double>(whole);     // exact below 2^52
    if (!(std::fabs(fraction - 0.5) > s * 0x1p-50 + 0x1p-60))
        return false;
    digits = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Estimate of floor(log10 |value|) for a normal value: exact or one too small.
int decimalExponentEstimate(double magnitude)
{
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    return (binary * 78913) >> 18;  // floor(binary * log10(2))
}

// The magnitude to `count` significant digits (1 to 16): the digits as a whole number of
// exactly `count` digits and the decimal exponent of the first digit.
bool significantDigits(double magnitude, int count, std::uint64_t& digits, int& exponent)
{
    const std::uint64_t top = static_cast<std::uint64_t>(kPowersOfTen[count]);
    int estimate = decimalExponentEstimate(magnitude);
    for (int attempt = 0; attempt < 2; ++attempt, ++estimate) {
        if (!roundedScaled(magnitude, count - 1 - estimate, digits) || digits < top / 10)
            return false;
        if (digits < top) {
            exponent = estimate;
            return true;
        }
        if (digits == top) {
            // Rounded up to the next power of ten.
            digits = top / 10;
            exponent = estimate + 1;
            return true;
        }
    }
    return false;
}

// The last `count` decimal digits of value, leading zeros included.
void digitsOf(std::uint64_t value, int count, char* out)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

char* copyChars(const char* from, int n, char* at)
{
    for (int i = 0; i < n; ++i)
        *at++ = from[i];
    return at;
}

char* fillZeros(int n, char* at)
{
    for (int i = 0; i < n; ++i)
        *at++ = '0';
    return at;
}

// The `count` digits (no leading zero) with `point` of them before the decimal point:
// zeros fill a whole part longer than the digits; a point of 0 or less writes "0." and
// -point zeros first.
char* writeDigits(char* at, std::uint64_t digits, int count, int point)
{
    char d[24];
    digitsOf(digits, count, d);
    if (point <= 0) {
        *at++ = '0';
        *at++ = '.';
        at = fillZeros(-point, at);
        return copyChars(d, count, at);
    }
    if (count <= point)
        return fillZeros(point - count, copyChars(d, count, at));
    at = copyChars(d, point, at);
    *at++ = '.';
    return copyChars(d + point, count - point, at);
}

char* writeExponent(char* at, int exponent)
{
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) {
        *at++ = static_cast<char>('0' + e / 100);
        *at++ = static_cast<char>('0' + e / 10 % 10);
    } else {
        *at++ = static_cast<char>('0' + e / 10);
    }
    *at++ = static_cast<char>('0' + e % 10);
    return at;
}

// Number of decimal digits of a value (1 for 0).
int digitCount(std::uint64_t value)
{
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// printf's %e, %f and %g texts for finite non-zero normal values of moderate size and
// precision; 0 when the value or the rounding needs the exact conversion.
std::size_t quickText(double value, std::chars_format format, int precision, char* text)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-290 && magnitude < 1e290) || precision > 15)
        return 0;
    char* at = text;
    if (std::signbit(value))
        *at++ = '-';
    std::uint64_t digits = 0;
    int exponent = 0;
    switch (format) {
    case std::chars_format::fixed: {
        if (!roundedScaled(magnitude, precision, digits))
            return 0;
        // digits = value * 10^precision: the whole part, then `precision` decimals.
        const int n = std::max(digitCount(digits), precision + 1);
        char d[24];
        digitsOf(digits, n, d);
        at = copyChars(d, n - precision, at);
        if (precision > 0) {
            *at++ = '.';
            at = copyChars(d + (n - precision), precision, at);
        }
        return static_cast<std::size_t>(at - text);
    }
    case std::chars_format::scientific: {
        if (!significantDigits(magnitude, precision + 1, digits, exponent))
            return 0;
        at = writeDigits(at, digits, precision + 1, 1);
        at = writeExponent(at, exponent);
        return static_cast<std::size_t>(at - text);
    }
    case std::chars_format::general: {
        const int p = precision == 0 ? 1 : precision;
        if (!significantDigits(magnitude, p, digits, exponent))
            return 0;
        // Trailing zeros go; the point goes with the last decimal.
        int count = p;
        while (count > 1 && digits % 10 == 0) {
            digits /= 10;
            --count;
        }
        if (exponent < p && exponent >= -4) {
            at = writeDigits(at, digits, count, exponent + 1);
        } else {
            at = writeDigits(at, digits, count, 1);
            at = writeExponent(at, exponent);
        }
        return static_cast<std::size_t>(at - text);
    }
    default: return 0;
    }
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
        switch (flags & std::ios_base::floatfield) {
        case std::ios_base::fixed: format = std::chars_format::fixed; break;
        case std::ios_base::scientific: format = std::chars_format::scientific; break;
        case std::ios_base::fmtflags(0):
            format = std::chars_format::general;
            if (precision == 0)
                precision = 1;  // %.0g is %.1g
            break;
        default: return 0;  // hexfloat
        }
        return logNumberText(value, format, static_cast<int>(precision), text, size);
    }
};

}  // namespace

std::size_t logNumberText(double value, std::chars_format format, int precision, char* text, std::size_t size)
{
    if (size < 512 || precision < 0 || precision > 100)
        return 0;
    if (const std::size_t n = integralText(value, format, precision, text, size))
        return n;
    if (const std::size_t n = quickText(value, format, precision, text))
        return n;
    const std::to_chars_result r = std::to_chars(text, text + size, value, format, precision);
    if (r.ec != std::errc())
        return 0;
    return static_cast<std::size_t>(r.ptr - text);
}

std::locale logNumberLocale()
{
    static const std::locale locale(std::locale::classic(), new FastNumberPut);
    return locale;
}

}  // namespace QVZURODirizoz
