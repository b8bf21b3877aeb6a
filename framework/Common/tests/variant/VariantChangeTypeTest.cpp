// CQvVariant::ChangeType: the conversion matrix, range checks on texts, and
// failures that leave the destination as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "QvVariant.h"

namespace {

using namespace QvOrvane;

// Sets the type tag and the pointer by hand, so the source is a real BSTR and not the VT_QVUTF8
// variant that a narrow text gives. The two kinds follow different rules in places, such as the
// conversion to boolean.
CQvVariant Bstr(const char16_t* text)
{
    CQvVariant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// Converts a copy of source; the destination starts as I4 -7777.
struct Converted {
    int32_t result;
    CQvVariant value;
};
// Passes the source by pointer to a destination that already holds a value, and keeps the result
// code next to that destination. A failed conversion that still wrote something then shows up in
// Unchanged.
Converted Convert(const CQvVariant& source, VARTYPE vt)
{
    Converted c{0, CQvVariant(-7777)};
    c.result = c.value.ChangeType(vt, &source);
    return c;
}

// Compares the type as well as the value, since a failure could alter either one. The number must
// stay the same as the starting value in Convert.
bool Unchanged(const Converted& c)
{
    return c.value.vt == VT_I4 && c.value.lVal == -7777;
}

struct TextToInteger {
    const char* text;
    VARTYPE vt;
    int32_t result;
    // 64 bits wide and signed, so that it holds the limits of both VT_UINT and VT_I8. It is not
    // read when result is an error.
    int64_t value;
};

TEST(VariantChangeType, TextsAreRoundedAndRangeChecked)
{
    // Texts are rounded first, halves away from zero, and then checked against the target's range:
    // "32767.4" becomes 32767 and fits VT_I2, "32767.5" becomes 32768 and fails. That is also why
    // "-0.4" is valid for an unsigned type. Leading blanks are accepted, while trailing
    // characters, even a blank, make the text invalid.
    const TextToInteger cases[] = {
        {"32767.4", VT_I2, 0, 32767},
        {"32767.5", VT_I2, -50, 0},
        {"-32768.4", VT_I2, 0, -32768},
        {"-2.5", VT_I4, 0, -3},
        {"1.5", VT_I4, 0, 2},
        {"1e3", VT_I4, 0, 1000},
        {" 7", VT_I4, 0, 7},
        {"7 ", VT_I4, -50, 0},
        {"0x", VT_I4, -50, 0},
        {"", VT_I4, -50, 0},
        {"nan", VT_I4, -50, 0},
        {"4294967295", VT_UINT, 0, 4294967295},
        {"4294967296", VT_UINT, -50, 0},
        {"-0.4", VT_UI4, 0, 0},
        {"255", VT_UI1, 0, 255},
        {"256", VT_UI1, -50, 0},
        {"-129", VT_I1, -50, 0},
        {"9223372036854775808", VT_I8, -50, 0},
        {"-9223372036854775808", VT_I8, 0, std::numeric_limits<int64_t>::min()},
    };
    for (const TextToInteger& c : cases) {
        const Converted out = Convert(CQvVariant(c.text), c.vt);
        EXPECT_EQ(out.result, c.result) << '"' << c.text << "\" to " << c.vt;
        if (c.result != 0) {
            EXPECT_TRUE(Unchanged(out)) << '"' << c.text << "\" leaves the destination as it was";
            continue;
        }
        EXPECT_EQ(out.value.vt, c.vt);
        int64_t value = 0;
        // The value must be read through the union member that belongs to the type; a wider member
        // could pick up bytes the conversion did not set. VT_I4 takes the default branch.
        switch (c.vt) {
        case VT_I1: value = out.value.cVal; break;
        case VT_UI1: value = out.value.bVal; break;
        case VT_I2: value = out.value.iVal; break;
        case VT_UI4:
        case VT_UINT: value = out.value.ulVal; break;
        case VT_I8: value = out.value.llVal; break;
        default: value = out.value.lVal; break;
        }
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(Convert(CQvVariant("18446744073709551615"), VT_UI8).result, -50) << "the double rounds it to 2^64";
}

TEST(VariantChangeType, TextsToFloatingPoint)
{
    // 1e39 is above the largest float, about 3.4e38, but fits a double. A text that is too large
    // fails, whereas a double that is too large for VT_R4 becomes infinity.
    EXPECT_EQ(Convert(CQvVariant("1e39"), VT_R4).result, -50);
    const Converted r8 = Convert(CQvVariant("1e39"), VT_R8);
    EXPECT_EQ(r8.result, 0);
    EXPECT_DOUBLE_EQ(r8.value.dblVal, 1e39);
    const Converted bstr = Convert(Bstr(u"2.5"), VT_R4);
    EXPECT_EQ(bstr.result, 0);
    EXPECT_FLOAT_EQ(bstr.value.fltVal, 2.5f);
    // A BSTR variant with a null pointer counts as an empty text, which is not a number, so it
    // gives the same error as "".
    CQvVariant nullBstr;
    nullBstr.vt = VT_BSTR;
    EXPECT_EQ(Convert(nullBstr, VT_I4).result, -50);
}

TEST(VariantChangeType, IntegersKeepOnlyTheLowBits)
{
    // Between integer types there is no range check: 70000 - 65536 = 4464 remains in the low 16
    // bits.
    const Converted narrowed = Convert(CQvVariant(70000), VT_I2);
    EXPECT_EQ(narrowed.value.iVal, 4464);
    EXPECT_EQ(Convert(CQvVariant(static_cast<int16_t>(-1)), VT_UI4).value.ulVal, 4294967295u);
    // Signed sources are sign-extended before they are taken as unsigned, so -5 becomes 2^64 - 5.
    const Converted widened = Convert(CQvVariant(static_cast<int16_t>(-5)), VT_UI8);
    EXPECT_EQ(widened.value.vt, VT_UI8);
    EXPECT_EQ(widened.value.ullVal, 18446744073709551611ull);
    // The top bit is set, so going through a signed 64-bit value would turn the result negative.
    EXPECT_DOUBLE_EQ(Convert(CQvVariant(uint64_t{1} << 63), VT_R8).value.dblVal, 9223372036854775808.0);
}

TEST(VariantChangeType, UnsignedBytesConvertAsUnsigned)
{
    // 200 has the top bit of the byte set; read as a signed char it would arrive as -56.
    const Converted i4 = Convert(CQvVariant(static_cast<unsigned char>(200)), VT_I4);
    EXPECT_EQ(i4.result, 0);
    EXPECT_EQ(i4.value.lVal, 200);
    const Converted text = Convert(CQvVariant(static_cast<unsigned char>(200)), VT_QVUTF8);
    EXPECT_STREQ(text.value.pszVal, "200");
    EXPECT_STREQ(Convert(CQvVariant(static_cast<unsigned char>(100)), VT_QVUTF8).value.pszVal, "100");
}

TEST(VariantChangeType, FloatingPointTruncates)
{
    // The fraction is cut off first and then only the low byte is kept: 300.7 gives 300, and 300 -
    // 256 = 44.
    EXPECT_EQ(Convert(CQvVariant(300.7), VT_UI1).value.bVal, 44);
    // Numbers are cut toward zero, unlike texts, which are rounded: "-2.5" as a text gives -3.
    EXPECT_EQ(Convert(CQvVariant(-2.9), VT_I4).value.lVal, -2);
    // 3e9 is above the largest int32_t and 1.8e19 above the largest int64_t, so both need a
    // conversion that works on the unsigned range.
    EXPECT_EQ(Convert(CQvVariant(3e9), VT_UI4).value.ulVal, 3000000000u);
    EXPECT_EQ(Convert(CQvVariant(1.8e19), VT_UI8).value.ullVal, 18000000000000000000ull);
}

TEST(VariantChangeType, FloatingPointBetweenWidths)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Compared exactly, because each float value has an exact double. The expected number is the
    // widened 0.1f, which differs from the double 0.1.
    EXPECT_EQ(Convert(CQvVariant(0.1f), VT_R8).value.dblVal, static_cast<double>(0.1f)) << "widened exactly";
    EXPECT_EQ(Convert(CQvVariant(1e300), VT_R4).value.fltVal, inf) << "beyond the float range";
    EXPECT_EQ(Convert(CQvVariant(-1e300), VT_R4).value.fltVal, -inf);
    // This literal lies slightly above the largest float but rounds to it, so it must not become
    // infinity.
    EXPECT_EQ(Convert(CQvVariant(3.4028235e38), VT_R4).value.fltVal, std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(Convert(CQvVariant(0.1), VT_R4).value.fltVal, 0.1f);
}

TEST(VariantChangeType, NonFiniteAndOutOfRangeTruncationsFail)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity fails for each target listed here, even VT_R8 and text. The finite rows lie outside
    // the target's range: 3e9 is above 2^31, 1e19 above 2^63 and 2e19 above 2^64, while -1.0 has
    // no unsigned value.
    const struct {
        CQvVariant source;
        VARTYPE vt;
    } cases[] = {
        {CQvVariant(inf), VT_I4},   {CQvVariant(inf), VT_QVUTF8},
        {CQvVariant(-inf), VT_R8},  {CQvVariant(static_cast<float>(inf)), VT_R8},
        {CQvVariant(nan), VT_I4},   {CQvVariant(nan), VT_UI8},
        {CQvVariant(3e9), VT_I4},   {CQvVariant(1e19), VT_I8},
        {CQvVariant(-1.0), VT_UI8}, {CQvVariant(2e19), VT_UI8},
    };
    for (const auto& c : cases) {
        const Converted out = Convert(c.source, c.vt);
        EXPECT_EQ(out.result, -50) << c.source.dblVal << " to " << c.vt;
        EXPECT_TRUE(Unchanged(out));
    }
    // NaN fails only where a number is needed: as a boolean it counts as not zero, and as text it
    // has a name.
    EXPECT_EQ(Convert(CQvVariant(nan), VT_QVBOOL).value.qvBool, 1);
    EXPECT_STREQ(Convert(CQvVariant(nan), VT_QVUTF8).value.pszVal, "NaN");
}

TEST(VariantChangeType, NumbersToText)
{
    EXPECT_STREQ(Convert(CQvVariant(0.1), VT_QVUTF8).value.pszVal, "0.1");
    // The float is formatted with its own precision; widened to double first, it could show digits
    // such as 0.10000000149.
    EXPECT_STREQ(Convert(CQvVariant(0.1f), VT_QVUTF8).value.pszVal, "0.1");
    EXPECT_STREQ(Convert(CQvVariant(int64_t{-12}), VT_QVUTF8).value.pszVal, "-12");
    EXPECT_STREQ(Convert(CQvVariant(true), VT_QVUTF8).value.pszVal, "1");
    const Converted bstr = Convert(CQvVariant(42), VT_BSTR);
    EXPECT_EQ(bstr.value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(bstr.value.bstrVal), u"42");
}

TEST(VariantChangeType, TextsToBoolean)
{
    // The kind of text matters: "10" is true as UTF-8 but an error as a BSTR. Words need not match
    // as a whole, as "true!" and "tomato" show, yet "yes" is refused. "0.5" gives 0 although the
    // number is not zero, and an empty text is an error for both kinds.
    const struct {
        CQvVariant source;
        int32_t result;
        uint8_t value;
    } cases[] = {
        {CQvVariant("10"), 0, 1},    {CQvVariant("true!"), 0, 1}, {CQvVariant("0.5"), 0, 0}, {CQvVariant("F"), 0, 0},
        {CQvVariant("yes"), -50, 0}, {CQvVariant(""), -50, 0},    {Bstr(u"tomato"), 0, 1},   {Bstr(u"T"), 0, 1},
        {Bstr(u"FALSE"), 0, 0},      {Bstr(u"1"), 0, 1},          {Bstr(u"0"), 0, 0},        {Bstr(u"10"), -50, 0},
        {Bstr(u""), -50, 0},
    };
    for (const auto& c : cases) {
        const Converted out = Convert(c.source, VT_QVBOOL);
        EXPECT_EQ(out.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(out.value.vt, VT_QVBOOL);
            EXPECT_EQ(out.value.qvBool, c.value);
        } else {
            EXPECT_TRUE(Unchanged(out));
        }
    }
}

TEST(VariantChangeType, EmptySource)
{
    const Converted bstr = Convert(CQvVariant(), VT_BSTR);
    EXPECT_EQ(bstr.result, 0);
    // An empty source gives an allocated BSTR of length 0, but a null pointer for VT_QVUTF8. Code
    // that reads pszVal after a successful conversion must therefore expect null.
    ASSERT_NE(bstr.value.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(bstr.value.bstrVal), 0u);
    const Converted text = Convert(CQvVariant(), VT_QVUTF8);
    EXPECT_EQ(text.value.vt, VT_QVUTF8);
    EXPECT_EQ(text.value.pszVal, nullptr);
    EXPECT_EQ(Convert(CQvVariant(), VT_R8).value.dblVal, 0.0);
    // VT_EMPTY is a valid target and simply discards the value.
    EXPECT_EQ(Convert(CQvVariant(5), VT_EMPTY).value.vt, VT_EMPTY);
}

TEST(VariantChangeType, TextsBetweenUtf8AndBstr)
{
    // Each accented letter takes two bytes in UTF-8 and one unit in a BSTR, so 5 bytes become 3
    // units and have to come back as the same 5 bytes.
    const Converted wide = Convert(CQvVariant("\xc3\xa9t\xc3\xa9"), VT_BSTR);
    EXPECT_EQ(std::u16string(wide.value.bstrVal), u"\u00e9t\u00e9");
    const Converted back = Convert(wide.value, VT_QVUTF8);
    EXPECT_STREQ(back.value.pszVal, "\xc3\xa9t\xc3\xa9");
    const Converted copy = Convert(CQvVariant("same"), VT_QVUTF8);
    EXPECT_STREQ(copy.value.pszVal, "same");
}

TEST(VariantChangeType, InPlaceAndReferences)
{
    CQvVariant v(5);
    // Without a source argument the variant converts itself.
    EXPECT_EQ(v.ChangeType(VT_I4), 0);
    EXPECT_EQ(v.lVal, 5);
    // A reference type is refused as a target with its own code, -51, and not with the -50 of a
    // value that does not convert.
    EXPECT_EQ(v.ChangeType(VT_BYREF | VT_I4), -51);
    CQvVariant text("12");
    // Source and destination are the same object, so the text must be read before the number takes
    // its place in the union.
    EXPECT_EQ(text.ChangeType(VT_I2), 0);
    EXPECT_EQ(text.vt, VT_I2);
    EXPECT_EQ(text.iVal, 12);

    CQvVariant::String s("12");
    CQvVariant ref;
    ref.vt = VT_BYREF | VT_QVUTF8;
    // A VT_QVUTF8 reference points to a String object, not to a char pointer.
    ref.byref = &s;
    EXPECT_EQ(Convert(ref, VT_I2).value.iVal, 12);
    const Converted copied = Convert(ref, VT_QVUTF8);
    EXPECT_STREQ(copied.value.pszVal, "12");
    // Converting a reference to its own base type yields an independent text, so the result does
    // not depend on the lifetime of s.
    EXPECT_NE(copied.value.pszVal, s.c_str());

    int16_t shortValue = -3;
    CQvVariant shortRef;
    // Assigning a pointer makes the variant a reference; the conversion reads the short through it
    // and keeps its sign.
    shortRef = &shortValue;
    EXPECT_EQ(Convert(shortRef, VT_I4).value.lVal, -3);
}

TEST(VariantChangeTypeDeathTest, UnsupportedConversionsAreFatal)
{
    QvTest::TestHost::Installed();
    CQvVariant array(std::vector<std::string>{"a"});
    CQvVariant target;
    // A list of texts has no conversion to a number. This ends in a fatal report, not in an error
    // code the caller could handle.
    EXPECT_FATAL_REPORT(target.ChangeType(VT_I4, &array), "ToDo: Coerce value if this is really required!",
                        "stop on error", -1);
    // The type says reference but no address was set, so the pointer has to be checked before it
    // is read.
    CQvVariant nullRef;
    nullRef.vt = VT_BYREF | VT_I4;
    EXPECT_FATAL_REPORT(target.ChangeType(VT_I4, &nullRef), "Uninitialised reference.", "pSrc->byref != NULL", -3);
    EXPECT_FATAL_REPORT(CoerceVariant(nullptr, &target, VT_I4), "Invalid pointer value.", "pDst != NULL", -3);
}

}  // namespace
