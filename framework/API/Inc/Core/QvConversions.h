#pragma once
// Text and number conversions of the utility library: tolerant parsers of
// decimal integers and floating-point values, digit writers into caller
// buffers, and floating-point comparison with a relative tolerance.
// All functions are pure: no state, no locks, no heap use.

#include "QvStringEx.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace QvUtilityLib {
// Parses a signed 32-bit decimal integer. out is set to 0 first and stays 0 on
// failure. strict: no leading white space and nothing behind the digits;
// otherwise leading white space is skipped and trailing characters ignored.
bool ParseDecimalInt32(const char* text, int32_t* out, bool strict);

// Sets *sign to -1 for '-', else 1, and steps over a '+' or '-'. True when the
// character then at the cursor is a decimal digit.
bool ParseSign(const char*& cursor, int32_t* sign);

// True for '0'..'9' (value 0..9 stored when value is not null). For 'A'..'F'
// and 'a'..'f' the hexadecimal value 10..15 is stored and false returned; any
// other character stores nothing and returns false.
bool DecimalDigitValue(const char* character, uint8_t* value);

// Whole-text conversion in the classic locale. On a null or empty text *out is
// left unchanged; on any other failure (range error, nothing or not all of the
// text consumed) *out becomes 0.0.
bool StringToDouble(const char* text, double* out);

// As StringToDouble, but every failure sets *out to 0 and the value must lie
// strictly inside the finite float range.
bool StringToFloat(const char* text, float* out);

// Appends "NaN", "+Inf" or "-Inf" for those values, any other value in the
// printf "g" form at precision 6 (1234567 gives "1.23457e+06"). A float
// argument is widened to double.
template <std::size_t N>
CQvStringEx<N>& AppendDouble(CQvStringEx<N>& text, double value)
{
    if (std::isnan(value))
        return text.Append("NaN");
    if (std::isinf(value))
        return text.Append(value > 0 ? "+Inf" : "-Inf");
    char format[16];
    std::snprintf(format, sizeof format, "%%.%ug", 6u);
    return text.AppendFormat(format, value);
}

// Digit writers: decimal digits with a leading '-' for negative values, a
// terminating NUL, no padding. They return the number of characters written
// without the NUL. Buffer sizes needed: 5 (Int8), 4 (UInt8), 7 (Int16),
// 6 (UInt16), 12 (Int32), 21 (Int64 and UInt64).
std::size_t Int8ToDecimalText(char* buffer, int8_t value);
std::size_t Int16ToDecimalText(char* buffer, int16_t value);
std::size_t Int32ToDecimalText(char* buffer, int32_t value);
std::size_t Int64ToDecimalText(char* buffer, int64_t value);
// The 8- and 16-bit forms use only the low 8 or 16 bits of their argument.
std::size_t UInt8ToDecimalText(char* buffer, uint32_t value);
std::size_t UInt16ToDecimalText(char* buffer, uint32_t value);
std::size_t UInt64ToDecimalText(char* buffer, uint64_t value);

// Writes value in base 2..16 with upper-case digits from 10 on; base 2 needs
// 33 bytes. Another base throws std::runtime_error
// "Invalid base specified for integer-to-string conversion." and writes nothing.
std::size_t UInt32ToText(char* buffer, uint32_t value, uint8_t base);

// Tolerant equality relative to a: |a| * 2 * epsilon >= |a - b|. Two
// non-finite values (infinities or NaN in any mix) are equal; a non-finite and
// a finite value are not. Not symmetric; a == 0 equals only b == 0.
bool IsEqual(double a, double b);
bool IsEqual(float a, float b);
}  // namespace QvUtilityLib
