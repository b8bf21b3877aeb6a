// CQvVariant written to and read from a byte stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../component/FatalReport.h"
#include "../support/TestHost.h"
#include "FakeByteStream.h"
#include "QvVariant.h"

using namespace QvOrvane;
using QvStreamTest::FakeByteStream;
using QvTest::TestHost;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Written(const CQvVariant& value)
{
    FakeByteStream stream;
    EXPECT_TRUE(value.WriteToStream(&stream));
    return stream.data;
}

CQvVariant ReadBack(const Bytes& bytes, bool expectOk = true)
{
    FakeByteStream stream(bytes);
    CQvVariant value;
    EXPECT_EQ(value.ReadFromStream(&stream), expectOk);
    return value;
}

void Append(Bytes& bytes, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
}

// The 24-byte array header.
Bytes ArrayHeader(VARTYPE vt, uint32_t elementSize, uint32_t count)
{
    Bytes bytes;
    const uint16_t dims = 1;
    const uint16_t features = 0;
    const uint32_t zero = 0;
    const int32_t lower = 0;
    Append(bytes, &vt, 2);
    Append(bytes, &dims, 2);
    Append(bytes, &features, 2);
    Append(bytes, &elementSize, 4);
    Append(bytes, &zero, 4);
    Append(bytes, &zero, 4);
    Append(bytes, &count, 4);
    Append(bytes, &lower, 4);
    return bytes;
}

}  // namespace

TEST(VariantStream, ScalarsAreTheTypeAndTheValueBytes)
{
    EXPECT_EQ(Written(CQvVariant(int32_t{7})), (Bytes{0x03, 0x00, 0x07, 0x00, 0x00, 0x00}));
    const CQvVariant back = ReadBack({0x03, 0x00, 0x07, 0x00, 0x00, 0x00});
    EXPECT_EQ(back.vt, VT_I4);
    EXPECT_EQ(back.lVal, 7);

    const double pi = 3.141592653589793;
    const CQvVariant r8 = ReadBack(Written(CQvVariant(pi)));
    EXPECT_EQ(r8.vt, VT_R8);
    EXPECT_EQ(std::memcmp(&r8.dblVal, &pi, sizeof pi), 0) << "bit for bit";

    EXPECT_EQ(Written(CQvVariant(uint8_t{0xAB})), (Bytes{0x11, 0x00, 0xAB}));
    EXPECT_EQ(Written(CQvVariant(int16_t{-2})), (Bytes{0x02, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(Written(CQvVariant(true)), (Bytes{0x64, 0x00, 0x01}));
}

TEST(VariantStream, TextsAndOtherTypesTravelAsTextValues)
{
    EXPECT_EQ(Written(CQvVariant("AB")), (Bytes{0x65, 0x00, 0x03, 0x00, 0x00, 0x40, 0x41, 0x42, 0x00}));
    const CQvVariant text = ReadBack(Written(CQvVariant("AB")));
    EXPECT_EQ(text.vt, VT_QVUTF8);
    EXPECT_STREQ(text.pszVal, "AB");

    EXPECT_EQ(Written(CQvVariant()), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(ReadBack({0x00, 0x00, 0x00, 0x00, 0x00, 0x40}).vt, VT_EMPTY);

    // A written BSTR type reads as UTF-8 text.
    const CQvVariant bstr = ReadBack({0x08, 0x00, 0x02, 0x00, 0x00, 0x40, 0x5A, 0x00});
    EXPECT_EQ(bstr.vt, VT_QVUTF8);
    EXPECT_STREQ(bstr.pszVal, "Z");
}

TEST(VariantStream, OleBooleansAreReadAsFrameworkBooleans)
{
    const CQvVariant value = ReadBack({0x0B, 0x00, 0x01, 0x00});
    EXPECT_EQ(value.vt, VT_QVBOOL);
    EXPECT_EQ(value.qvBool, 1);
    EXPECT_EQ(ReadBack({0x0B, 0x00, 0x00, 0x00}).qvBool, 0);
}

TEST(VariantStream, BstrAndOleBooleanValuesAreNotWritten)
{
    FakeByteStream stream;
    CQvVariant value;
    value.vt = VT_BOOL;
    value.boolVal = -1;
    EXPECT_FALSE(value.WriteToStream(&stream));
    CQvVariant bstr(u"x");
    ASSERT_EQ(bstr.ChangeType(VT_BSTR), 0);
    EXPECT_FALSE(bstr.WriteToStream(&stream));
    EXPECT_FALSE(CQvVariant(int32_t{1}).WriteToStream(nullptr));
    EXPECT_TRUE(stream.data.empty());
}

TEST(VariantStream, BadStreamDataFailsWithoutAFatalReport)
{
    TestHost::Installed().Take();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"short type", {0x03}},
        {"short value", {0x03, 0x00, 0x07}},
        {"a reference type as text", {0x03, 0x40, 0x02, 0x00, 0x00, 0x40, 0x7A, 0x00}},
        {"an unknown type as text", {0x48, 0x00, 0x02, 0x00, 0x00, 0x40, 0x7A, 0x00}},
        {"an array of variants", ArrayHeader(VT_ARRAY | VT_VARIANT, 16, 1)},
        {"a reference array", ArrayHeader(VT_ARRAY | VT_BYREF | VT_I4, 4, 1)},
        {"element size not the array's", ArrayHeader(VT_ARRAY | VT_I4, 8, 0)},
        {"count beyond the stream", ArrayHeader(VT_ARRAY | VT_I4, 4, 1000)},
        {"an array of an unknown element", ArrayHeader(VT_ARRAY | VT_ERROR, 4, 0)},
    };
    for (const Case& c : cases) {
        FakeByteStream stream(c.bytes);
        CQvVariant value;
        EXPECT_FALSE(value.ReadFromStream(&stream)) << c.name;
    }
    EXPECT_TRUE(TestHost::Installed().Take().empty());

    // Texts that begin inside a character, alone and as an array element.
    Bytes elements = ArrayHeader(VT_ARRAY | VT_QVUTF8, 4, 2);
    const Bytes good = {0x02, 0x00, 0x00, 0x40, 0x61, 0x00};
    const Bytes bad = {0x03, 0x00, 0x00, 0x40, 0x80, 0x61, 0x00};
    elements.insert(elements.end(), good.begin(), good.end());
    elements.insert(elements.end(), bad.begin(), bad.end());
    const std::vector<Case> badTexts = {
        {"a text", {0x65, 0x00, 0x03, 0x00, 0x00, 0x40, 0x80, 0x61, 0x00}},
        {"a text for a date", {0x07, 0x00, 0x03, 0x00, 0x00, 0x40, 0x80, 0x61, 0x00}},
        {"an array element", elements},
    };
    for (const Case& c : badTexts) {
        FakeByteStream stream(c.bytes);
        CQvVariant value(int32_t{5});
        EXPECT_NO_THROW(EXPECT_FALSE(value.ReadFromStream(&stream)) << c.name) << c.name;
        EXPECT_EQ(value.vt, VT_EMPTY) << c.name;
    }
    EXPECT_TRUE(TestHost::Installed().Take().empty());

    // A text that fails its conversion stays as the text.
    const CQvVariant kept = ReadBack({0x03, 0x40, 0x02, 0x00, 0x00, 0x40, 0x7A, 0x00}, false);
    EXPECT_EQ(kept.vt, VT_QVUTF8);
    EXPECT_STREQ(kept.pszVal, "z");
}

TEST(VariantStream, ArraysRoundTripWithTheirElements)
{
    const CQvSafeArray original(SafeArrayCreateVector(VT_I4, 0, 3));
    CQvVariant numbers(original.Get());
    // The copying constructor took a copy: fill that one.
    int32_t* pData = nullptr;
    ASSERT_EQ(SafeArrayAccessData(numbers.parray, reinterpret_cast<void**>(&pData)), 0);
    pData[0] = 1;
    pData[1] = -2;
    pData[2] = 3;
    SafeArrayUnaccessData(numbers.parray);
    const CQvVariant back = ReadBack(Written(numbers));
    ASSERT_EQ(back.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(back.parray->rgsabound[0].cElements, 3u);
    EXPECT_EQ(static_cast<const int32_t*>(back.parray->pvData)[1], -2);

    const CQvVariant texts(std::vector<std::string>{"one", "", "three"});
    const CQvVariant textsBack = ReadBack(Written(texts));
    ASSERT_EQ(textsBack.vt, VT_ARRAY | VT_QVUTF8);
    char* const* pTexts = static_cast<char* const*>(textsBack.parray->pvData);
    EXPECT_STREQ(pTexts[0], "one");
    EXPECT_EQ(pTexts[1], nullptr) << "an empty text is a null element";
    EXPECT_STREQ(pTexts[2], "three");
}

TEST(VariantStream, AFailedElementWriteFailsTheArray)
{
    const CQvVariant texts(std::vector<std::string>{"one", "two"});
    FakeByteStream stream;
    stream.writesLeft = 1 + 7 + 2;  // type, header and the first element pass
    EXPECT_FALSE(texts.WriteToStream(&stream));
}

TEST(VariantStream, BstrArraysSkipTheirPointersAndReadTheTexts)
{
    Bytes bytes = ArrayHeader(VT_ARRAY | VT_BSTR, 8, 2);
    bytes.insert(bytes.end(), 16, 0xEE);
    const Bytes one = {0x02, 0x00, 0x00, 0x40, 0x61, 0x00};
    const Bytes two = {0x03, 0x00, 0x00, 0x40, 0x62, 0x63, 0x00};
    bytes.insert(bytes.end(), one.begin(), one.end());
    bytes.insert(bytes.end(), two.begin(), two.end());
    const CQvVariant value = ReadBack(bytes);
    ASSERT_EQ(value.vt, VT_ARRAY | VT_QVUTF8);
    char* const* pTexts = static_cast<char* const*>(value.parray->pvData);
    EXPECT_STREQ(pTexts[0], "a");
    EXPECT_STREQ(pTexts[1], "bc");
}

TEST(VariantStream, OleBooleanArraysBecomeBooleanArrays)
{
    Bytes bytes = ArrayHeader(VT_ARRAY | VT_BOOL, 2, 3);
    for (const uint16_t v : {uint16_t{0xFFFF}, uint16_t{0}, uint16_t{0x0100}}) {
        Append(bytes, &v, 2);
    }
    const CQvVariant value = ReadBack(bytes);
    ASSERT_EQ(value.vt, VT_ARRAY | VT_QVBOOL);
    EXPECT_EQ(value.parray->cbElements, 1u);
    const auto* pBools = static_cast<const uint8_t*>(value.parray->pvData);
    EXPECT_EQ(pBools[0], 1);
    EXPECT_EQ(pBools[1], 0);
    EXPECT_EQ(pBools[2], 1);
    VARTYPE stored = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(value.parray, &stored), 0);
    EXPECT_EQ(stored, VT_QVBOOL) << "the array is a real boolean array";
}

TEST(VariantStream, StreamSizes)
{
    EXPECT_EQ(CQvVariant(uint8_t{1}).GetStreamSize(), 3u);
    EXPECT_EQ(CQvVariant(int16_t{1}).GetStreamSize(), 4u);
    EXPECT_EQ(CQvVariant(int32_t{1}).GetStreamSize(), 6u);
    EXPECT_EQ(CQvVariant(1.0).GetStreamSize(), 10u);
    EXPECT_EQ(CQvVariant().GetStreamSize(), 8u) << "an empty BSTR";
    EXPECT_EQ(CQvVariant("AB").GetStreamSize(), 12u);
    // Three-byte characters take more room as UTF-8 than as UTF-16.
    const CQvVariant euros("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(euros.GetStreamSize(), Written(euros).size());
    size_t size = 0;
    EXPECT_EQ(CQvVariant().GetStreamSize(nullptr), -4);
    EXPECT_EQ(CQvVariant(int32_t{1}).GetStreamSize(&size), 0);
    EXPECT_EQ(size, 6u);

    // A text that begins inside a character cannot be measured.
    const CQvVariant noText(
        "\x80"
        "abc");
    EXPECT_NO_THROW(EXPECT_EQ(noText.GetStreamSize(), 2u));
    size = 0;
    EXPECT_NO_THROW(EXPECT_LT(noText.GetStreamSize(&size), 0));
}

TEST(VariantStreamFatal, ArraysOfMoreThanOneDimensionAreFatal)
{
    TestHost::Installed();
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    const CQvSafeArray original(SafeArrayCreate(VT_I4, 2, bounds));
    CQvVariant matrix(original.Get());
    FakeByteStream stream;
    EXPECT_FATAL_REPORT(matrix.WriteToStream(&stream),
                        "Internal error: Only 1-dimensional array can be written to a stream!", "parray->cDims == 1",
                        -1);
}
