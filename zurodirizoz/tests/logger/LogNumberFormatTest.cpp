// The log streams' fast number formatting writes exactly what the classic locale writes.

#include "LogNumberFormat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace QVZURODirizoz;

namespace {

std::string written(const std::locale& locale, const std::function<void(std::ostream&)>& write)
{
    std::ostringstream out;
    out.imbue(locale);
    write(out);
    return out.str();
}

}  // namespace

TEST(LogNumberFormat, TextsEqualThoseOfTheClassicLocale)
{
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        1.0,
                                        -2.5,
                                        0.1,
                                        1.0 / 3.0,
                                        12345.678901234,
                                        20200000.123456789,
                                        -7.786395763209e-09,
                                        6.02214076e23,
                                        1e300,
                                        -1e-300,
                                        5e-324,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::nan(""),
                                        99999999.0,
                                        0.000123456,
                                        123456.5,
                                        2.5e-5,
                                        -42.0,
                                        9.0,
                                        10.0,
                                        100000.0,
                                        999999.0,
                                        1000000.0,
                                        -1234567.0,
                                        123456789012345.0,
                                        999999999999999.0,
                                        1e15,
                                        4503599627370496.0};
    const std::vector<std::function<void(std::ostream&)>> settings = {
        [](std::ostream&) {},
        [](std::ostream& s) { s << std::setprecision(0); },
        [](std::ostream& s) { s << std::setprecision(1); },
        [](std::ostream& s) { s << std::setprecision(2); },
        [](std::ostream& s) { s << std::setprecision(9); },
        [](std::ostream& s) { s << std::setprecision(17); },
        [](std::ostream& s) { s << std::setprecision(20); },
        [](std::ostream& s) { s << std::fixed; },
        [](std::ostream& s) { s << std::fixed << std::setprecision(0); },
        [](std::ostream& s) { s << std::fixed << std::setprecision(3); },
        [](std::ostream& s) { s << std::fixed << std::setprecision(9); },
        [](std::ostream& s) { s << std::fixed << std::setprecision(60); },
        [](std::ostream& s) { s << std::scientific; },
        [](std::ostream& s) { s << std::scientific << std::setprecision(12); },
        [](std::ostream& s) { s << std::setw(14); },
        [](std::ostream& s) { s << std::setw(3) << std::setprecision(9); },
        [](std::ostream& s) { s << std::left << std::setw(20) << std::setfill('*'); },
        [](std::ostream& s) { s << std::right << std::fixed << std::setw(30); },
        [](std::ostream& s) { s << std::internal << std::setw(20); },  // left to the standard
        [](std::ostream& s) { s << std::showpos << std::uppercase; },  // left to the standard
        [](std::ostream& s) { s << std::hexfloat; },                   // left to the standard
        [](std::ostream& s) { s << std::hex << std::setw(6); },        // whole numbers left to the standard
        [](std::ostream& s) { s << std::oct << std::showbase; },       // whole numbers left to the standard
        [](std::ostream& s) { s << std::showpos << std::setw(5); },    // left to the standard
        [](std::ostream& s) { s << std::setw(6) << std::setfill('0'); },
    };
    const std::locale fast = logNumberLocale();
    const std::locale classic = std::locale::classic();
    for (std::size_t i = 0; i < settings.size(); ++i)
        for (double v : values) {
            const auto write = [&](std::ostream& s) {
                settings[i](s);
                s << v << '|' << static_cast<float>(v) << '|' << 42 << '|' << -7L << '|' << v << '|' << 7u << '|'
                  << -1234567890123LL << '|' << 18446744073709551615ULL;
            };
            EXPECT_EQ(written(fast, write), written(classic, write)) << "setting " << i << ", value " << v;
        }
}

// The digits come from a scaled double when its rounding is certain: values next to a
// rounding half, with many or few digits, of every magnitude, in every notation.
TEST(LogNumberFormat, RoundingNextToHalvesEqualsTheClassicLocale)
{
    std::mt19937_64 random(20121031);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::vector<double> values;
    for (int exponent = -30; exponent <= 30; ++exponent)
        for (int i = 0; i < 12; ++i) {
            const double v = mantissa(random) * std::pow(10.0, exponent);
            values.push_back(i % 2 ? v : -v);
            // A short decimal plus half a unit of its last digit, and its neighbours.
            const int digits = i % 7;
            const double unit = std::pow(10.0, exponent - digits);
            const double half = std::round(v / unit) * unit + 0.5 * unit;
            values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)});
        }
    values.insert(values.end(), {0.5, 1.5, 2.5, 0.125, 0.15, 0.35, 9.5, 99.5, 9.95, 9.995, 0.9999995, 999999.5, 1e22,
                                 1e23, 1e-5, 0.0412684, 66.783572467, 1917.44760677, 4503599627370495.5});
    const std::locale fast = logNumberLocale();
    const std::locale classic = std::locale::classic();
    for (const auto notation : {std::ios_base::fmtflags(0), std::ios_base::fixed, std::ios_base::scientific})
        for (int precision = 0; precision <= 17; ++precision)
            for (double v : values) {
                if (notation == std::ios_base::fixed && std::fabs(v) > 1e25)
                    continue;
                const auto write = [&](std::ostream& s) {
                    s.setf(notation, std::ios_base::floatfield);
                    s << std::setprecision(precision) << v;
                };
                ASSERT_EQ(written(fast, write), written(classic, write))
                    << "notation " << notation << ", precision " << precision << ", value " << std::hexfloat << v;
            }
}

// Digits of every length on both sides of eight, last digits that are zeros, nines that round
// up to the next power of ten, powers of ten and their neighbours, at every decimal exponent
// the quick texts take and a few beyond; zeros, subnormals, the largest values, infinities
// and NaNs; in every notation at every precision.
TEST(LogNumberFormat, DigitsOfEveryLengthAndExponentEqualTheClassicLocale)
{
    std::mt19937_64 random(20121101);
    const auto number = [](const std::string& digits, int exponent) {
        return std::strtod((digits + "e" + std::to_string(exponent)).c_str(), nullptr);
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  5e-324,
                                  -2.2250738585072014e-308,
                                  1e-310,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::nan(""),
                                  0x1p52,
                                  0x1p52 - 0.5,
                                  -0x1p53,
                                  0.5,
                                  9.5,
                                  0.95,
                                  0.0095,
                                  0.00095};
    for (int exponent = -26; exponent <= 41; ++exponent) {
        const double power = std::pow(10.0, exponent);
        values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300),
                                     -std::nextafter(std::nextafter(power, 0.0), 0.0)});
        for (int count = 1; count <= 17; ++count) {
            std::string randomDigits = std::to_string(1 + random() % 9);
            for (int i = 1; i < count; ++i)
                randomDigits += static_cast<char>('0' + random() % 10);
            std::string trailingZeros = randomDigits;
            std::fill(trailingZeros.begin() + (count + 1) / 2, trailingZeros.end(), '0');
            for (const std::string& digits : {randomDigits, trailingZeros, std::string(count, '9')}) {
                const double v = number(digits, exponent - count + 1);
                values.insert(values.end(), {v, -std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
            }
        }
    }
    std::ostringstream classic;
    classic.imbue(std::locale::classic());
    char text[512];
    for (const auto notation : {std::ios_base::fmtflags(0), std::ios_base::fixed, std::ios_base::scientific}) {
        classic.setf(notation, std::ios_base::floatfield);
        const std::chars_format format = notation == std::ios_base::fixed        ? std::chars_format::fixed
                                         : notation == std::ios_base::scientific ? std::chars_format::scientific
                                                                                 : std::chars_format::general;
        for (int precision = 0; precision <= 17; ++precision) {
            classic.precision(precision);
            const int taken = format == std::chars_format::general && precision == 0 ? 1 : precision;
            for (double v : values) {
                classic.str("");
                classic << v;
                const std::size_t n = logNumberText(v, format, taken, text, sizeof text);
                ASSERT_EQ(std::string(text, n), classic.str())
                    << "notation " << notation << ", precision " << precision << ", value " << std::hexfloat << v;
            }
        }
    }
}

// Values of 10^precision and more are scaled down with two roundings: the doubles nearest
// decimal halves at the precision's last digit, and those a few ulps beside them, at every
// magnitude the quick texts take, give the texts of printf in general and scientific notation.
TEST(LogNumberFormat, HalvesOfValuesScaledDownEqualPrintf)
{
    std::mt19937_64 random(20121102);
    std::vector<std::pair<double, int>> cases;  // value, significant digits
    for (int digits = 1; digits <= 16; ++digits)
        for (int exponent = digits; exponent <= 38; ++exponent)
            for (int i = 0; i < 6; ++i) {
                // digits significant digits, then a 5: a half of the last digit's unit.
                std::string text = std::to_string(1 + random() % 9);
                for (int k = 1; k < digits; ++k)
                    text += static_cast<char>('0' + random() % 10);
                text += "5e" + std::to_string(exponent - digits);
                double v = std::strtod(text.c_str(), nullptr);
                for (int step = 0; step < 4; ++step)
                    v = std::nextafter(v, 0.0);
                for (int step = 0; step <= 8; ++step, v = std::nextafter(v, 1e300))
                    cases.emplace_back(i % 2 ? -v : v, digits);
            }
    char text[512];
    char expected[512];
    for (const auto& [v, digits] : cases)
        for (const bool general : {true, false}) {
            const int precision = general ? digits : digits - 1;
            const std::size_t n = logNumberText(v, general ? std::chars_format::general : std::chars_format::scientific,
                                                precision, text, sizeof text);
            std::snprintf(expected, sizeof expected, general ? "%.*g" : "%.*e", precision, v);
            ASSERT_EQ(std::string(text, n), expected) << (general ? "general" : "scientific") << ", precision "
                                                      << precision << ", value " << std::hexfloat << v;
        }
}
