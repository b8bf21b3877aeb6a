// Typed values, literals, block headers and arrays of the FORMat part.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>

#include "ExecManager.h"
#include "QvSafeArray.h"

using namespace QvOrvane;
using namespace QvExecTest;

namespace {

// Returns the last error code and copies the text out only if the caller passes a string, so most
// checks can use the code alone.
int16_t LastError(CScpiSubsystemFormat& format, std::string* pText = nullptr)
{
    int16_t code = 0;
    IQVScpiSubsystemFormat::Text text;
    format.GetLastError(&code, text);
    if (pText != nullptr) {
        *pText = text.c_str();
    }
    return code;
}

// A variant over the caller's doubles; released before the values.
struct DoubleArray {
    // The descriptor points into values and the variant points at the descriptor. Copying the
    // object or resizing values would leave these pointers aimed at the wrong memory.
    explicit DoubleArray(std::vector<double> v) : values(std::move(v))
    {
        descriptor.cDims = 1;
        descriptor.cbElements = sizeof(double);
        descriptor.pvData = values.data();
        descriptor.rgsabound[0].cElements = static_cast<uint32_t>(values.size());
        variant.vt = VT_ARRAY | VT_R8;
        variant.parray = &descriptor;
    }
    // Neither the descriptor nor the doubles belong to the variant. Emptying it here, before the
    // members are destroyed, leaves its own destructor no array to act on.
    ~DoubleArray()
    {
        variant.vt = VT_EMPTY;
        variant.parray = nullptr;
    }
    std::vector<double> values;
    SAFEARRAY descriptor{};
    CQvVariant variant;
};

}  // namespace

TEST(FormatValues, AsciiTextIsCLocale)
{
    // setlocale returns the name of the locale now in force, or null if the system does not have
    // it. With null the numeric locale is unchanged, and the checks below run without a decimal
    // comma in play.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ExecManager manager;
    EXPECT_EQ(manager.WriteValue(CQvVariant(12.5), 0), 0);
    // In ASCII the data length is the number of digits after the point. The default of 0 gave six,
    // and 2 gives 1.25E+01. The two replies run together because WriteValue adds no separator.
    manager.SetDataLength(2);
    EXPECT_EQ(manager.WriteValue(CQvVariant(12.5), 0), 0);
    EXPECT_EQ(manager.reply, "1.250000E+011.25E+01");
    if (previous != nullptr) {
        std::setlocale(LC_NUMERIC, "C");
    }
    manager.reply.clear();
    // A signed char must come out as a number, not as a character.
    EXPECT_EQ(manager.WriteValue(CQvVariant(static_cast<signed char>(-5)), 0), 0);
    EXPECT_EQ(manager.reply, "-5");
    EXPECT_EQ(manager.WriteValue(CQvVariant("abc"), 0), CScpiSubsystemFormat::Refused);
    EXPECT_EQ(LastError(manager), -200);
}

TEST(FormatValues, Literals)
{
    // Leading zeros in a literal set the width of the reply. 0x00FF has four hex digits, whose
    // largest value 65535 needs five decimal digits, hence 00255. 0x00F is 12 bits, hence twelve
    // binary digits. Packed sends 0x0102 as two raw bytes behind the header #12.
    const struct {
        uint32_t format;
        const char* text;
        std::string reply;
    } rows[] = {{ScpiDataFormat_Ascii, "0x00FF", "00255"},
                {ScpiDataFormat_Hexadecimal, "0x0", "#H0"},
                {ScpiDataFormat_Binary, "0x00F", "#B000000001111"},
                {ScpiDataFormat_Packed, "0x0102", std::string("#12\x01\x02", 5)}};
    for (const auto& row : rows) {
        ExecManager manager;
        manager.SetDataFormat(row.format);
        EXPECT_EQ(manager.WriteValue(CQvVariant(row.text), 0), 0) << row.text;
        EXPECT_EQ(manager.reply, row.reply) << row.text;
    }
}

TEST(FormatValues, OutOfRangeFloatsAreNotConverted)
{
    ExecManager manager;
    manager.SetDataFormat(ScpiDataFormat_Integer);
    manager.SetDataLength(8);
    // A signed 8-bit integer ends at 127, so 200 is refused instead of being wrapped.
    EXPECT_EQ(manager.WriteValue(CQvVariant(200.0), 0), CScpiSubsystemFormat::Refused);
    EXPECT_EQ(LastError(manager), -222);
    EXPECT_EQ(manager.WriteValue(CQvVariant(std::nan("")), 0), CScpiSubsystemFormat::Refused);
    EXPECT_EQ(manager.reply, "");
    // One element out of range refuses the whole array. The reply must stay empty, so the range
    // check has to come before the block header is written. The error also differs from the single
    // value: -160, with the current settings in its text.
    DoubleArray array({1.0, 1e300});
    EXPECT_EQ(manager.WriteArray(0, array.variant, 1), CScpiSubsystemFormat::Refused);
    std::string text;
    EXPECT_EQ(LastError(manager, &text), -160);
    EXPECT_EQ(text, "Data range exceeds block data format (INT,8;SWAP NORM).");
    EXPECT_EQ(manager.reply, "");
    // The fraction is cut toward zero: -3.9 becomes -3, which is the byte FD. The header #11 means
    // one length digit and a length of one byte.
    EXPECT_EQ(manager.WriteValue(CQvVariant(-3.9), 0), 0);
    EXPECT_EQ(manager.reply, std::string("#11\xFD", 4));
}

TEST(FormatValues, BlockHeaders)
{
    // The header holds the digit count of the byte length, then the length: 1000 values of 4 bytes
    // make 4000, so #44000. A length of 1000000000 has ten digits, which a single count digit
    // cannot express, so it is put in parentheses.
    const struct {
        uint64_t count, size;
        const char* reply;
    } rows[] = {{0, 8, "#10"}, {1000, 4, "#44000"}, {1000000000, 1, "#(1000000000)"}};
    for (const auto& row : rows) {
        ExecManager manager;
        EXPECT_EQ(manager.WriteBlockHeader(row.count, row.size), 0);
        EXPECT_EQ(manager.reply, row.reply);
    }
}

TEST(FormatValues, DoubleArrays)
{
    DoubleArray array({1.5, -2});
    ExecManager ascii;
    EXPECT_EQ(ascii.WriteArray(0, array.variant, 1), 0);
    EXPECT_EQ(ascii.reply, "1.500000E+00,-2.000000E+00");

    for (const bool swapped : {false, true}) {
        ExecManager real;
        real.SetDataFormat(ScpiDataFormat_Real);
        // At 32 bits the doubles are narrowed to floats: 2 values of 4 bytes give the header #18
        // and 3 + 8 = 11 characters.
        real.SetDataLength(32);
        real.SetByteOrder(swapped ? ScpiByteOrder_Swapped : ScpiByteOrder_Normal);
        EXPECT_EQ(real.WriteArray(0, array.variant, 1), 0);
        // Stops the test on a wrong size, since substr throws when its start lies beyond the end.
        ASSERT_EQ(real.reply.size(), 11u);
        EXPECT_EQ(real.reply.substr(0, 3), "#18");
        for (int i = 0; i < 2; ++i) {
            const float value = static_cast<float>(array.values[i]);
            char bytes[4];
            // Takes the float's bytes in host order, which is what normal byte order must send;
            // swapped order is the exact reverse within each value.
            std::memcpy(bytes, &value, 4);
            if (swapped) {
                std::reverse(bytes, bytes + 4);
            }
            EXPECT_EQ(real.reply.substr(3 + 4 * i, 4), std::string(bytes, 4));
        }
    }
    ExecManager direct;
    direct.SetDataFormat(ScpiDataFormat_Real);
    EXPECT_EQ(direct.WriteArray(0, array.variant, 1), 0);
    // REAL defaults to 64 bits in normal order, which is already the layout of the caller's
    // doubles. The writer must then pass on the caller's own buffer, and comparing addresses
    // proves that no converted copy was made.
    EXPECT_EQ(direct.lastData, reinterpret_cast<const char*>(array.values.data()));
}

TEST(FormatValues, ArraysInterleavedAndHeaderless)
{
    CQvVariant a[2];
    int32_t first[] = {1, 2};
    int32_t second[] = {3, 4};
    SAFEARRAY descriptors[2]{};
    int32_t* data[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        descriptors[i].cDims = 1;
        descriptors[i].cbElements = 4;
        descriptors[i].pvData = data[i];
        descriptors[i].rgsabound[0].cElements = 2;
        a[i].vt = VT_ARRAY | VT_I4;
        a[i].parray = &descriptors[i];
    }
    const uint32_t kinds[] = {1, 1};
    ExecManager manager;
    EXPECT_EQ(manager.WriteArrays(0, 2, a, kinds), 0);
    // Values are taken by index across the arrays, first[0], second[0], first[1], second[1], and
    // not one array after the other.
    EXPECT_EQ(manager.reply, "1,3,2,4");
    // Interleaving needs equal lengths, so a shorter second array is refused.
    descriptors[1].rgsabound[0].cElements = 1;
    EXPECT_EQ(manager.WriteArrays(0, 2, a, kinds), CScpiSubsystemFormat::Refused);
    EXPECT_EQ(LastError(manager), -200);
    // The binary part below uses the same descriptors and needs both lengths equal again.
    descriptors[1].rgsabound[0].cElements = 2;

    ExecManager binary;
    binary.SetDataFormat(ScpiDataFormat_Integer);
    binary.SetDataLength(32);
    // While a headerless count is set, values go out without a block header and are deducted from
    // it: 10 - 4 leaves 6, and the reply is just 4 values of 4 bytes, 16 in all.
    binary.SetHeaderlessCount(10);
    EXPECT_EQ(binary.WriteArrays(0, 2, a, kinds), 0);
    int64_t headerless = 0;
    binary.GetBinaryElementFormat(nullptr, &headerless, nullptr, nullptr, nullptr);
    EXPECT_EQ(headerless, 6);
    EXPECT_EQ(binary.reply.size(), 16u);
    // The variants were declared first and are therefore destroyed last, after the descriptors
    // they point at. They must be emptied before the scope ends.
    for (auto& v : a) {
        v.vt = VT_EMPTY;
        v.parray = nullptr;
    }
}

TEST(FormatValues, RegisterValues)
{
    const struct {
        uint32_t format;
        const char* reply;
    } rows[] = {{ScpiRegisterFormat_Ascii, "32"},
                {ScpiRegisterFormat_Binary, "#B100000"},
                {ScpiRegisterFormat_Hexadecimal, "#H20"},
                {ScpiRegisterFormat_Octal, "#Q40"}};
    for (const auto& row : rows) {
        ExecManager manager;
        manager.SetRegisterFormat(row.format);
        // Without a bit count the value takes as few digits as it needs: 32 is 100000 in binary,
        // 20 in hexadecimal and 40 in octal.
        EXPECT_EQ(manager.WriteRegisterValue(32), 0);
        EXPECT_EQ(manager.reply, row.reply);
    }
    ExecManager manager;
    manager.SetRegisterFormat(ScpiRegisterFormat_Hexadecimal);
    // A bit count pads the value: 16 bits are four hex digits, so 5 becomes #H0005. Counts above
    // 64 are refused.
    EXPECT_EQ(manager.WriteRegisterValueBits(5, 16), 0);
    EXPECT_EQ(manager.reply, "#H0005");
    EXPECT_EQ(manager.WriteRegisterValueBits(5, 65), CScpiSubsystemFormat::Refused);
}
