#include "LogNumberFormat.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>
#include <iterator>
#include <string>

namespace QVZURODirizoz {

namespace {

class FastFloatPut : public std::num_put<char> {
public:
    using std::num_put<char>::num_put;

protected:
    iter_type do_put(iter_type out, std::ios_base& stream, char fill, double value) const override
    {
        char text[512];
        const std::size_t n = format(stream, value, text, sizeof text);
        if (n == 0)
            return std::num_put<char>::do_put(out, stream, fill, value);
        // Padding to the width as the standard pads: after the text when adjusted left,
        // else before it; the width applies to this value only.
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

    iter_type do_put(iter_type out, std::ios_base& stream, char fill, long double value) const override
    {
        return std::num_put<char>::do_put(out, stream, fill, value);
    }

private:
    // Whole numbers, frequent in the logs (zeros of matrices, counts), in fixed or general
    // notation: their digits come from the integer conversion, the text is that of printf.
    // 0 when the value is not such a number (negative zero included).
    static std::size_t integralText(double value, std::chars_format format, int precision, char* text,
                                    std::size_t size)
    {
        constexpr double kLimit = 1e15; // whole numbers below it are exact and short
        if (!(std::fabs(value) < kLimit) || std::trunc(value) != value || (value == 0.0 && std::signbit(value)))
            return 0;
        if (format == std::chars_format::general) {
            // %g writes the digits alone while the exponent stays below the precision.
            double bound = 1.0;
            for (int i = 0; i < precision && bound < kLimit; ++i)
                bound *= 10.0;
            if (!(std::fabs(value) < bound))
                return 0;
        } else if (format != std::chars_format::fixed || static_cast<std::size_t>(precision) + 20 > size) {
            return 0;
        }
        char* at = std::to_chars(text, text + 20, static_cast<long long>(value)).ptr;
        if (format == std::chars_format::fixed && precision > 0) {
            *at++ = '.';
            at = std::fill_n(at, precision, '0');
        }
        return static_cast<std::size_t>(at - text);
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
                precision = 1; // %.0g is %.1g
            break;
        default: return 0; // hexfloat
        }
        if (const std::size_t n = integralText(value, format, static_cast<int>(precision), text, size))
            return n;
        const std::to_chars_result r =
            std::to_chars(text, text + size, value, format, static_cast<int>(precision));
        if (r.ec != std::errc())
            return 0;
        return static_cast<std::size_t>(r.ptr - text);
    }
};

} // namespace

std::locale logNumberLocale()
{
    static const std::locale locale(std::locale::classic(), new FastFloatPut);
    return locale;
}

} // namespace QVZURODirizoz
