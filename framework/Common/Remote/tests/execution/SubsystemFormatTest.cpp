// The FORMat settings, the register-value writer and the binary layout.
#include <gtest/gtest.h>

#include "ExecManager.h"

using namespace QvOrvane;
using namespace QvExecTest;

namespace {

std::string SettingsText(CScpiSubsystemFormat& format)
{
    IQVScpiSubsystemFormat::Text text;
    format.GetSettingsText(text);
    return text.c_str();
}

// Checks the state of a fresh object, which must also hold after Reset and after refused settings.
// The length of 0 belongs to ASCII; other formats have their own default.
void ExpectDefaults(CScpiSubsystemFormat& format)
{
    EXPECT_EQ(format.GetDataFormat(), ScpiDataFormat_Ascii);
    EXPECT_EQ(format.GetDataLength(), 0u);
    EXPECT_EQ(format.GetByteOrder(), ScpiByteOrder_Normal);
    EXPECT_EQ(format.GetRegisterFormat(), ScpiRegisterFormat_Ascii);
    EXPECT_EQ(format.GetBooleanOption(), 0);
}

}  // namespace

TEST(SubsystemFormat, DefaultsAndReset)
{
    ExecManager manager;
    ExpectDefaults(manager);
    manager.SetDataFormat(ScpiDataFormat_Real);
    manager.SetDataLength(32);
    manager.SetByteOrder(ScpiByteOrder_Swapped);
    manager.SetRegisterFormat(ScpiRegisterFormat_Octal);
    manager.SetBooleanOption(1);
    EXPECT_EQ(manager.Reset(), 0);
    ExpectDefaults(manager);
    // Selecting REAL again must give 64, not the 32 set earlier. Reset therefore has to restore
    // the length remembered for a format that is not the current one.
    manager.SetDataFormat(ScpiDataFormat_Real);
    EXPECT_EQ(manager.GetDataLength(), 64u);
}

TEST(SubsystemFormat, LengthsAreCheckedPerFormatAndKept)
{
    ExecManager manager;
    manager.SetDataFormat(ScpiDataFormat_Integer);
    // A refused length leaves the old one in place, here the integer default of 16, and records
    // -222.
    EXPECT_FALSE(manager.SetDataLength(24));
    EXPECT_EQ(manager.GetDataLength(), 16u);
    int16_t code = 0;
    IQVScpiSubsystemFormat::Text text;
    manager.GetLastError(&code, text);
    EXPECT_EQ(code, -222);
    manager.SetDataFormat(ScpiDataFormat_Hexadecimal);
    // The permitted lengths depend on the format: 24 is fine for hexadecimal but was refused for
    // INTEGER, and REAL refuses 48 but takes 32.
    EXPECT_TRUE(manager.SetDataLength(24));
    manager.SetDataFormat(ScpiDataFormat_Real);
    EXPECT_FALSE(manager.SetDataLength(48));
    EXPECT_TRUE(manager.SetDataLength(32));
    // Going through ASCII and back shows that each format remembers its own length, so REAL still
    // has 32.
    manager.SetDataFormat(ScpiDataFormat_Ascii);
    manager.SetDataFormat(ScpiDataFormat_Real);
    EXPECT_EQ(manager.GetDataLength(), 32u);
    // The setter takes an unknown format without complaint. Its length then reads as 0, and
    // setting one fails with -200, not with the -222 of a bad length in a known format.
    manager.SetDataFormat(9);
    EXPECT_EQ(manager.GetDataLength(), 0u);
    EXPECT_FALSE(manager.SetDataLength(8));
    manager.GetLastError(&code, text);
    EXPECT_EQ(code, -200);
}

TEST(SubsystemFormat, RefusedSettingsLeaveOrderAndFormat)
{
    ExecManager manager;
    // The values are filled in by position: byte order, data format, length, boolean option,
    // register format. A length of 12 is not valid for INTEGER, which must refuse the whole set.
    FormatSettings settings{ScpiByteOrder_Swapped, ScpiDataFormat_Integer, 12, 1, ScpiRegisterFormat_Binary};
    EXPECT_FALSE(manager.SetSettings(settings));
    // The length has to be checked before anything is stored, otherwise the byte order or format
    // would already have changed.
    ExpectDefaults(manager);
    settings.m_iLength = 32;
    EXPECT_TRUE(manager.SetSettings(settings));
    FormatSettings read{};
    manager.GetSettings(read);
    EXPECT_EQ(read.m_eByteOrder, ScpiByteOrder_Swapped);
    EXPECT_EQ(read.m_eDataFormat, ScpiDataFormat_Integer);
    EXPECT_EQ(read.m_iLength, 32u);
    EXPECT_EQ(read.m_bBooleanOption, 1);
    EXPECT_EQ(read.m_eRegisterFormat, ScpiRegisterFormat_Binary);
}

TEST(SubsystemFormat, SettingsText)
{
    ExecManager manager;
    manager.SetDataFormat(ScpiDataFormat_Real);
    manager.SetDataLength(32);
    manager.SetByteOrder(ScpiByteOrder_Swapped);
    EXPECT_EQ(SettingsText(manager), "REAL,32;SWAP SWAP");
    manager.SetByteOrder(ScpiByteOrder_Normal);
    EXPECT_EQ(SettingsText(manager), "REAL,32;SWAP NORM");
    // An unknown byte order is stored as given, but the settings then have no text form and the
    // result is empty, not partial.
    manager.SetByteOrder(3);
    EXPECT_EQ(SettingsText(manager), "");
}

TEST(SubsystemFormat, RegisterValues)
{
    // A bit count of 0 means as few digits as needed, with at least one, so zero gives #B0.
    // Otherwise the count is divided by the bits per digit and rounded up: 7 bits in octal take
    // three digits, so 1 becomes #Q001. ASCII ignores the count and writes 5 plainly.
    const struct {
        uint32_t format;
        uint32_t value;
        uint64_t bits;
        const char* text;
    } rows[] = {{ScpiRegisterFormat_Ascii, 32, 0, "32"},         {ScpiRegisterFormat_Binary, 32, 0, "#B100000"},
                {ScpiRegisterFormat_Hexadecimal, 32, 0, "#H20"}, {ScpiRegisterFormat_Octal, 32, 0, "#Q40"},
                {ScpiRegisterFormat_Binary, 0, 0, "#B0"},        {ScpiRegisterFormat_Hexadecimal, 5, 16, "#H0005"},
                {ScpiRegisterFormat_Octal, 1, 7, "#Q001"},       {ScpiRegisterFormat_Binary, 5, 4, "#B0101"},
                {ScpiRegisterFormat_Ascii, 5, 16, "5"}};
    for (const auto& row : rows) {
        ExecManager manager;
        manager.SetRegisterFormat(row.format);
        EXPECT_EQ(manager.WriteRegisterValueBits(row.value, row.bits), 0);
        EXPECT_EQ(manager.reply, row.text);
        EXPECT_EQ(manager.units, 1) << "a complete unit";
    }
    ExecManager manager;
    // The limit of 64 bits holds even in ASCII, where the count does not affect the text.
    EXPECT_EQ(manager.WriteRegisterValueBits(1, 65), CScpiSubsystemFormat::Refused);
    manager.SetRegisterFormat(5);
    EXPECT_EQ(manager.WriteRegisterValue(1), CScpiSubsystemFormat::Refused);
    // Neither refusal may leave part of a value in the reply.
    EXPECT_EQ(manager.reply, "");
}

TEST(SubsystemFormat, SeparatorAndAsciiDoubles)
{
    ExecManager manager;
    EXPECT_EQ(manager.WriteSeparator(), 0);
    EXPECT_EQ(manager.reply, ",");
    // While a headerless count is open, WriteSeparator still succeeds but adds nothing, so the
    // reply keeps its single comma.
    manager.SetHeaderlessCount(2);
    EXPECT_EQ(manager.WriteSeparator(), 0);
    EXPECT_EQ(manager.reply, ",") << "values under one header are not separated";
    // Both the open count and the comma must go, so that the text compared below holds only the
    // two numbers.
    manager.ClearHeaderlessCount();
    manager.reply.clear();
    manager.WriteValue(CQvVariant(12.5), 0);
    EXPECT_TRUE(manager.SetDataLength(2));
    manager.WriteValue(CQvVariant(12.5), 0);
    EXPECT_EQ(manager.reply, "1.250000E+011.25E+01");
}

TEST(SubsystemFormat, BinaryLayout)
{
    // The element size is the length in bits turned into bytes, such as 64 to 8, and the variant
    // type follows from format and size. Packed at 12 bits still reports a one-byte element. ASCII
    // and hexadecimal are text: they succeed with size 0, type 0 and the binary flag off.
    const struct {
        uint32_t format;
        uint64_t length;
        int32_t result;
        uint32_t size;
        bool binary;
        uint16_t varType;
    } rows[] = {{ScpiDataFormat_Ascii, 0, 0, 0, false, 0},      {ScpiDataFormat_Integer, 16, 0, 2, true, 2},
                {ScpiDataFormat_Integer, 8, 0, 1, true, 16},    {ScpiDataFormat_UInteger, 64, 0, 8, true, 21},
                {ScpiDataFormat_Real, 32, 0, 4, true, 4},       {ScpiDataFormat_Real, 64, 0, 8, true, 5},
                {ScpiDataFormat_Packed, 12, 0, 1, true, 17},    {ScpiDataFormat_Packed, 32, 0, 4, true, 19},
                {ScpiDataFormat_Hexadecimal, 8, 0, 0, false, 0}};
    for (const auto& row : rows) {
        ExecManager manager;
        manager.SetDataFormat(row.format);
        // A length of 0 in the table leaves the format's default in place.
        if (row.length != 0) {
            ASSERT_TRUE(manager.SetDataLength(row.length));
        }
        manager.SetByteOrder(ScpiByteOrder_Swapped);
        // The outputs start with values that differ from the expected ones, so one that the call
        // forgets to write fails the test.
        int64_t size = 99;
        int64_t headerless = 99;
        uint8_t binary = !row.binary;
        uint8_t swap = 0;
        uint16_t varType = 99;
        EXPECT_EQ(manager.GetBinaryElementFormat(&size, &headerless, &binary, &swap, &varType), row.result);
        EXPECT_EQ(size, static_cast<int64_t>(row.size)) << row.format << "," << row.length;
        EXPECT_EQ(binary, row.binary);
        EXPECT_EQ(varType, row.varType) << row.format << "," << row.length;
        // The swap flag follows the byte order setting even for the text formats.
        EXPECT_TRUE(swap);
        EXPECT_EQ(headerless, 0);
    }
    // An unknown format is refused even if the caller asks for no output at all.
    ExecManager unknown;
    unknown.SetDataFormat(0);
    EXPECT_EQ(unknown.GetBinaryElementFormat(nullptr, nullptr, nullptr, nullptr, nullptr),
              CScpiSubsystemFormat::Refused);
}
