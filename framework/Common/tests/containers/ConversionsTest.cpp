/*
 * Checks the conversions between text and numbers against fixed tables, the limits of the integer
 * types and the C library. The parse tables preset the output with a value that no case expects,
 * so a missing store shows up. For doubles a reference built on strtod is compared with
 * StringToDouble in result, errno and bit pattern, first for chosen texts and then for 20000
 * generated ones. The rest covers digit writers, number bases, appending to strings and comparison
 * with a tolerance.
 */
#include "QvConversions.h"
#include "QvStringEx.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

using namespace QvUtilityLib;

namespace {
// The value is what the output must hold afterwards, also when parsing fails; it is 0 then.
struct IntCase {
    const char* text;
    bool strict;
    bool ok;
    int32_t value;
};

// Strict parsing refuses leading white space and anything after the digits; otherwise white space
// is skipped and parsing stops at the first other character, so "12abc" gives 12. Overflow fails
// in both modes. The limits are not symmetric: 2147483648 fails but -2147483648 is valid. Leading
// zeros do not count towards the length, so a text of 22 digits can still fit.
TEST(ParseDecimalInt32, Table)
{
    const IntCase cases[] = {
        {" 42", false, true, 42},
        {" 42", true, false, 0},
        {"\t\n-17", false, true, -17},
        {"+7", true, true, 7},
        {"-", false, false, 0},
        {"+", false, false, 0},
        {"", false, false, 0},
        {"x1", false, false, 0},
        {"+-1", false, false, 0},
        {"2147483647", true, true, 2147483647},
        {"2147483648", true, false, 0},
        {"-2147483648", true, true, std::numeric_limits<int32_t>::min()},
        {"-2147483649", true, false, 0},
        {"21474836470", false, false, 0},
        {"99999999999999999999", false, false, 0},
        {"0000000000002147483647", true, true, 2147483647},
        {"12 ", true, false, 0},
        {"12 ", false, true, 12},
        {"12abc", false, true, 12},
        {"12abc", true, false, 0},
    };
    for (const IntCase& c : cases) {
        int32_t out = 12345;
        EXPECT_EQ(ParseDecimalInt32(c.text, &out, c.strict), c.ok) << '"' << c.text << "\" strict=" << c.strict;
        EXPECT_EQ(out, c.value) << '"' << c.text << "\" strict=" << c.strict;
    }
    int32_t out = 5;
    // Null is an ordinary failure and also sets the output to 0.
    EXPECT_FALSE(ParseDecimalInt32(nullptr, &out, false));
    EXPECT_EQ(out, 0);
}

TEST(ParseSignAndDigit, CursorAndValues)
{
    const char* text = "-5";
    const char* cursor = text;
    int32_t sign = 0;
    // The cursor is passed by reference and moves past the sign. The result is true because a
    // digit follows.
    EXPECT_TRUE(ParseSign(cursor, &sign));
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(cursor, text + 1);

    text = "+x";
    cursor = text;
    // The sign is consumed although the result is false, since no digit follows. A caller that
    // wants to try something else has to restore its cursor.
    EXPECT_FALSE(ParseSign(cursor, &sign));
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(cursor, text + 1);

    text = "";
    cursor = text;
    EXPECT_FALSE(ParseSign(cursor, &sign));
    EXPECT_EQ(cursor, text);

    uint8_t value = 99;
    EXPECT_TRUE(DecimalDigitValue("7", &value));
    EXPECT_EQ(value, 7);
    // The result says whether the character is a decimal digit, but the value is stored for hex
    // digits too: b gives false and still stores 11.
    EXPECT_FALSE(DecimalDigitValue("b", &value));
    EXPECT_EQ(value, 11);
    EXPECT_FALSE(DecimalDigitValue("F", &value));
    EXPECT_EQ(value, 15);
    EXPECT_FALSE(DecimalDigitValue("g", &value));
    EXPECT_EQ(value, 15) << "a non-digit stores nothing";
    // The output pointer may be null when only the answer matters.
    EXPECT_TRUE(DecimalDigitValue("0", nullptr));
    EXPECT_FALSE(DecimalDigitValue("a", nullptr));
}

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
};

// Overflow as well as underflow to zero count as failure and give 0. White space is accepted
// before the number but not behind it, and hex notation is understood: 0x10 is 16.
TEST(StringToDouble, Table)
{
    const DoubleCase cases[] = {
        {"1e999", false, 0.0}, {"-1e999", false, 0.0}, {"1e-400", false, 0.0},   {"1.5x", false, 0.0},
        {" 2.5", true, 2.5},   {"2.5 ", false, 0.0},   {"-0.125", true, -0.125}, {"0x10", true, 16.0},
        {"1e3", true, 1000.0}, {"+", false, 0.0},      {"abc", false, 0.0},
    };
    for (const DoubleCase& c : cases) {
        double out = 77.0;
        EXPECT_EQ(StringToDouble(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    // Tested outside the table because NaN is not equal to itself, so the comparison there could
    // not pass.
    double out = 77.0;
    EXPECT_TRUE(StringToDouble("inf", &out));
    EXPECT_TRUE(std::isinf(out));
    EXPECT_TRUE(StringToDouble("nan", &out));
    EXPECT_TRUE(std::isnan(out));

    out = 77.0;
    // Empty and null texts differ from other failures: they return false without touching the
    // output, where a malformed text sets it to 0.
    EXPECT_FALSE(StringToDouble("", &out));
    EXPECT_EQ(out, 77.0) << "an empty text leaves out unchanged";
    EXPECT_FALSE(StringToDouble(nullptr, &out));
    EXPECT_EQ(out, 77.0);
}

// What the classic strtod makes of text, as StringToDouble is documented to
// answer: ok, the value, and errno.
struct Reference {
    bool ok;
    double value;
    int error;
};

Reference ReferenceStringToDouble(const char* text)
{
    // The classic locale fixes the point as decimal separator, whatever locale the process runs
    // in. It is created once and kept.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // strtod sets errno on an error but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(text, &end, classic);
    const int error = errno;
    // Fails on a range error, when nothing was converted, or when text remains. A result in the
    // subnormal range is refused as well if the C library sets errno for it.
    if (error != 0 || end == text || *end != '\0') {
        return {false, 0.0, error};
    }
    return {true, value, 0};
}

// The text must not be empty: StringToDouble then leaves the 77 in place, while the reference
// gives 0.
void ExpectSameAsStrtod(const std::string& text)
{
    const Reference expected = ReferenceStringToDouble(text.c_str());
    double out = 77.0;
    // Preset to a value that neither side produces. The reference reports 0 for success and for
    // plain syntax errors, so StringToDouble has to clear errno itself.
    errno = 1234;
    const bool ok = StringToDouble(text.c_str(), &out);
    const int error = errno;
    EXPECT_EQ(ok, expected.ok) << '"' << text << '"';
    EXPECT_EQ(error, expected.error) << '"' << text << '"';
    // NaN has many bit patterns, so only the kind is compared.
    if (std::isnan(expected.value)) {
        EXPECT_TRUE(std::isnan(out)) << '"' << text << '"';
    } else {
        // Bit for bit: the sign of zero counts too.
        uint64_t got = 0;
        uint64_t want = 0;
        std::memcpy(&got, &out, sizeof got);
        std::memcpy(&want, &expected.value, sizeof want);
        EXPECT_EQ(got, want) << '"' << text << "\" gives " << out << ", strtod " << expected.value;
    }
}

TEST(StringToDouble, AnswersAsStrtodOnEveryForm)
{
    // Many entries sit on rounding borders. 9007199254740992 is 2^53, and the next integer has no
    // exact double. 18446744073709551615 is the largest 64-bit integer, so one more overflows a
    // 64-bit mantissa. 1e22 is the largest power of ten that a double holds exactly, which 1e23
    // just misses.
    const char* const texts[] = {
        // plain forms
        "0",
        "-0",
        "+0",
        "0.0",
        "-0.0",
        "00000",
        ".0",
        "0.",
        "1",
        "-1",
        "+1",
        "7",
        "42",
        "12.50E1",
        "1.5",
        "0.1",
        "0.2",
        "0.3",
        "-0.125",
        ".5",
        "5.",
        "+.5",
        "-.5",
        "123456789",
        "3.141592653589793",
        "2.718281828459045",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "4.9e-324",
        "5e-324",
        "2.4703282292062327e-324",
        "1e-320",
        // exponents
        "1e0",
        "1e+0",
        "1e-0",
        "1E5",
        "1e22",
        "1e23",
        "1e-22",
        "1e-23",
        "9e22",
        "9007199254740993e22",
        "1.5e-7",
        "12e-2",
        "0e999",
        "0e99999",
        "-0e-5",
        "1e308",
        "1e309",
        "-1e309",
        "1e-400",
        "1e-323",
        "1e0001",
        "1e00000001",
        "2.5E+3",
        "2.5e-3",
        "1e",
        "1e+",
        "1e-",
        "1e+-1",
        "1ee1",
        "e5",
        "E",
        ".e1",
        // mantissas at and beyond the exact range
        "9007199254740992",
        "9007199254740993",
        "9007199254740994",
        "9007199254740995",
        "18446744073709551615",
        "18446744073709551616",
        "9999999999999999999",
        "99999999999999999999",
        "1234567890123456789012345",
        "0.1234567890123456789",
        "0.12345678901234567890",
        "123456789012345678.9",
        "1.00000000000000000000",
        "00000000000000000000000000001",
        "0.00000000000000000000000000001",
        "4503599627370497.5",
        "9007199254740993.0e0",
        "0.000000000000000000000123",
        // signs, white space and other characters
        "+",
        "-",
        "+-1",
        "-+1",
        "--1",
        "++1",
        " 2.5",
        "\t-3",
        "\n\v\f\r 4",
        "2.5 ",
        "2.5\t",
        "1.5x",
        "1.5 KHZ",
        "1,5",
        "1.2.3",
        "..1",
        ".",
        "-.",
        "abc",
        "x1",
        "0x10",
        "0X1p3",
        "-0x1.8p1",
        "inf",
        "-inf",
        "+INF",
        "infinity",
        "nan",
        "-nan",
        "NAN(123)",
        "1_000",
        "١",
        "1e5x",
        "5e-1 ",
    };
    for (const char* text : texts) {
        ExpectSameAsStrtod(text);
    }
}

TEST(StringToDouble, AnswersAsStrtodOnGeneratedNumbers)
{
    // Deterministic mantissas, fraction lengths and exponents around the
    // bounds of the exact range.
    uint64_t state = 0x9E3779B97F4A7C15u;
    // A xorshift generator. The state must not be 0, because shifting and combining zeros yields 0
    // forever. The fixed start gives the same texts in each run, so a failure can be repeated.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // One random number is cut into bit groups that decide sign, length, point and exponent;
        // the digits come from a second draw.
        const uint64_t r = next();
        std::string text;
        if (r & 1) {
            text += '-';
        }
        const int digits = 1 + static_cast<int>((r >> 1) % 21);
        std::string mantissa = std::to_string(next());
        // Keeps 1 to 21 leading digits. A 64-bit number has at most 20, and without the minimum
        // the longer request would pad the string with zero bytes.
        mantissa.resize(std::min<size_t>(mantissa.size(), static_cast<size_t>(digits)));
        // The range has one value more than there are places for the point, and that value means
        // no point. For "123" the values 0 to 3 give ".123" to "123.", and 4 leaves it alone.
        const size_t point = static_cast<size_t>((r >> 8) % (mantissa.size() + 2));
        if (point <= mantissa.size()) {
            mantissa.insert(point, ".");
        }
        text += mantissa;
        // Two texts in three get an exponent, from -30 to 30: the remainder 0 to 60 less 30.
        if ((r >> 16) % 3 != 0) {
            text += (r >> 20) & 1 ? 'e' : 'E';
            const int exponent = static_cast<int>((r >> 24) % 61) - 30;
            // Only numbers from 0 up can take a plus, as to_string writes the minus itself.
            if (exponent >= 0 && ((r >> 32) & 1)) {
                text += '+';
            }
            text += std::to_string(exponent);
        }
        ExpectSameAsStrtod(text);
    }
}

TEST(StringToFloat, Table)
{
    struct FloatCase {
        const char* text;
        bool ok;
        float value;
    };
    // The range is narrower than that of a float: 3.4028234663852886e38, the largest finite float,
    // is already refused, while 3.4e38 passes. Infinity and NaN are refused too, although
    // StringToDouble accepts them.
    const FloatCase cases[] = {
        {"3.5e38", false, 0.0f},   {"-3.5e38", false, 0.0f}, {"3.4028234663852886e38", false, 0.0f},
        {"3.4e38", true, 3.4e38f}, {"inf", false, 0.0f},     {"nan", false, 0.0f},
        {"-1e-3", true, -0.001f},  {"", false, 0.0f},        {"1.0 ", false, 0.0f},
    };
    for (const FloatCase& c : cases) {
        float out = 9.0f;
        EXPECT_EQ(StringToFloat(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    float out = 9.0f;
    // Unlike StringToDouble, a null text sets the output to 0, and so does the empty text in the
    // table.
    EXPECT_FALSE(StringToFloat(nullptr, &out));
    EXPECT_EQ(out, 0.0f);
}

TEST(DigitWriters, WidthsAndExtremes)
{
    char buf[40];
    std::memset(buf, 'x', sizeof buf);

    // The result is the number of characters without the terminator: a sign and five digits make
    // 6.
    EXPECT_EQ(Int16ToDecimalText(buf, -32768), 6u);
    EXPECT_STREQ(buf, "-32768");
    EXPECT_EQ(UInt64ToDecimalText(buf, 0), 1u);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(Int8ToDecimalText(buf, -128), 4u);
    EXPECT_STREQ(buf, "-128");
    EXPECT_EQ(Int8ToDecimalText(buf, 127), 3u);
    EXPECT_STREQ(buf, "127");
    // The smallest value has no positive counterpart in its own type, so a writer that simply
    // negated it would overflow.
    EXPECT_EQ(Int32ToDecimalText(buf, std::numeric_limits<int32_t>::min()), 11u);
    EXPECT_STREQ(buf, "-2147483648");
    EXPECT_EQ(Int64ToDecimalText(buf, std::numeric_limits<int64_t>::min()), 20u);
    EXPECT_STREQ(buf, "-9223372036854775808");
    EXPECT_EQ(UInt64ToDecimalText(buf, std::numeric_limits<uint64_t>::max()), 20u);
    EXPECT_STREQ(buf, "18446744073709551615");
    EXPECT_EQ(UInt8ToDecimalText(buf, 0x1FF), 3u) << "only the low 8 bits count";
    EXPECT_STREQ(buf, "255");
    EXPECT_EQ(UInt16ToDecimalText(buf, 0x10001), 1u) << "only the low 16 bits count";
    EXPECT_STREQ(buf, "1");

    // The documented buffer sizes are enough: nothing is written past them.
    char exact[12];
    std::memset(exact, 'x', sizeof exact);
    // Twelve bytes hold the sign, ten digits and the terminator. The buffer was filled with x, so
    // the zero at index 11 must have been written by the call.
    EXPECT_EQ(Int32ToDecimalText(exact, -2000000000), 11u);
    EXPECT_EQ(exact[11], '\0');
}

TEST(UInt32ToText, BasesAndRefusedBases)
{
    char buf[40];
    EXPECT_EQ(UInt32ToText(buf, 255, 16), 2u);
    EXPECT_STREQ(buf, "FF");
    EXPECT_EQ(UInt32ToText(buf, 5, 2), 3u);
    EXPECT_STREQ(buf, "101");
    // The longest result: 32 digits plus the terminator need 33 bytes of the buffer.
    EXPECT_EQ(UInt32ToText(buf, 0xFFFFFFFFu, 2), 32u);
    EXPECT_EQ(std::string(buf), std::string(32, '1'));
    // 8 is 2 * 3 + 2, hence "22".
    EXPECT_EQ(UInt32ToText(buf, 8, 3), 2u);
    EXPECT_STREQ(buf, "22");
    EXPECT_EQ(UInt32ToText(buf, 0, 7), 1u);
    EXPECT_STREQ(buf, "0");

    // Bases 0 and 1 would divide by zero or never end, 17 and above would run
    // past the digit set: all are refused before anything is written.
    for (int base : {0, 1, 17, 255}) {
        std::strcpy(buf, "keep");
        try {
            UInt32ToText(buf, 10, static_cast<uint8_t>(base));
            // Reached only if the call did not throw.
            ADD_FAILURE() << "base " << base << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid base specified for integer-to-string conversion.");
        }
        // The old content is still there, so a refused base leaves the buffer untouched.
        EXPECT_STREQ(buf, "keep");
    }
}

TEST(AppendDouble, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // Six significant digits without trailing zeros: 1234567 becomes 1.23457e+06, while 100000
    // just fits and stays plain. Positive infinity carries its sign.
    const Case cases[] = {
        {3.14159265, "3.14159"},
        {1234567, "1.23457e+06"},
        {100000, "100000"},
        {0.0001, "0.0001"},
        {0.0, "0"},
        {-0.5, "-0.5"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {inf, "+Inf"},
        {-inf, "-Inf"},
        {static_cast<double>(2.5f), "2.5"},
    };
    for (const Case& c : cases) {
        CQvStringEx<64> text("v=", 0, SIZE_MAX);
        CQvStringEx<64>& result = AppendDouble(text, c.value);
        // The same string comes back by reference, so calls can be chained, and the "v=" in front
        // is kept.
        EXPECT_EQ(&result, &text);
        EXPECT_STREQ(text.c_str(), (std::string("v=") + c.text).c_str());
        EXPECT_EQ(text.CharLength(), text.ByteLength());
    }

    // Appending behind a multi-byte text that fills the inline buffer moves
    // the text to the heap and keeps the counts right.
    CQvStringEx<64> long_text;
    // 31 letters of two bytes make 62 bytes. The eight characters of "-1.5e-07" bring the text to
    // 70 bytes but only 39 characters, which shows that the two counts are kept apart.
    for (int i = 0; i < 31; ++i)
        long_text.Append("\xC3\xA9");
    AppendDouble(long_text, -1.5e-7);
    EXPECT_EQ(std::string(long_text.c_str()).substr(62), "-1.5e-07");
    EXPECT_EQ(long_text.ByteLength(), 70u);
    EXPECT_EQ(long_text.CharLength(), 39u);
}

TEST(IsEqual, DoubleTolerance)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool equal;
    };
    // Neighbouring doubles count as equal: 1 + 2.2e-16 is the next one after 1, and -1e10 - 1e-6
    // rounds to the neighbour of -1e10. Two values that are not finite are equal whatever their
    // kind, but one alone equals nothing finite. The difference of 1e308 and -1e308 overflows and
    // must still give false.
    const Case cases[] = {
        {1.0, 1.0 + 2.2e-16, true}, {1.0, 1.0 + 1e-15, false},   {0.0, 1e-300, false}, {0.0, 0.0, true},
        {nan, inf, true},           {-inf, nan, true},           {1.0, nan, false},    {inf, 1.0, false},
        {1e308, -1e308, false},     {-1e10, -1e10 - 1e-6, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    // The tolerance is relative to the first argument only.
    EXPECT_TRUE(IsEqual(1e-300, 1e-300 * (1 + 1e-16)));
    // With 0 as the first argument the tolerance is 0 as well, so even the tiniest other value
    // differs.
    EXPECT_FALSE(IsEqual(0.0, 1e-320));
}

TEST(IsEqual, FloatTolerance)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 1.1920929e-7 is the distance from 1 to the next float, so one step is accepted, while 4.0e-7
    // is about three steps and is refused.
    EXPECT_TRUE(IsEqual(1.0f, 1.0f + 1.1920929e-7f));
    EXPECT_FALSE(IsEqual(1.0f, 1.0f + 4.0e-7f));
    EXPECT_FALSE(IsEqual(0.0f, 1e-30f));
    // Infinity and NaN follow the same rule as for doubles: equal to each other, different from a
    // finite number.
    EXPECT_TRUE(IsEqual(nan, inf));
    EXPECT_FALSE(IsEqual(2.0f, nan));
}
}  // namespace
