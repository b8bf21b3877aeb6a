// Radix conversions of the large integer.
#include <gtest/gtest.h>

#include <string>

#include "QvLargeInteger.h"

using QvOrvane::CLargeInteger;
using QvOrvane::ConvertNumberTextRadix;

namespace {

std::string Convert(int from, const std::string& text, int to)
{
    std::string out = "unchanged";
    EXPECT_TRUE(ConvertNumberTextRadix(from, text, to, &out)) << from << " " << text << " " << to;
    return out;
}

struct SConversion {
    int from;
    const char* text;
    int to;
    const char* expected;
};

TEST(LargeInteger, ConvertsBetweenRadixes)
{
    const SConversion cases[] = {
        {16, "00FF", 10, "255"},
        {16, "00FF", 2, "11111111"},
        {16, "00FF", 8, "377"},
        {16, "ff", 16, "FF"},
        {2, "1", 16, "1"},
        {2, "101", 10, "5"},
        {10, "", 10, "0"},
        {8, "0000", 10, "0"},
        {8, "777", 2, "111111111"},
        {8, "1234567", 10, "342391"},
        {10, "18446744073709551616", 16, "10000000000000000"},
        {16, "FFFFFFFFFFFFFFFFFFFF", 10, "1208925819614629174706175"},
        {10, "1208925819614629174706175", 8, "377777777777777777777777777"},
        {2, "0000000100000000", 10, "256"},
    };
    for (const SConversion& c : cases) {
        EXPECT_EQ(Convert(c.from, c.text, c.to), c.expected) << c.from << " " << c.text << " " << c.to;
    }
}

TEST(LargeInteger, RadixTwoFiftySixCarriesTheBytes)
{
    EXPECT_EQ(Convert(16, "4142", 256), "AB");
    // A leading byte that is the character "0" belongs to the number.
    EXPECT_EQ(Convert(16, "3031", 256), "01");
    EXPECT_EQ(Convert(256, std::string("\x01\x00", 2), 10), "256");
    EXPECT_EQ(Convert(16, "0", 256), "");
}

TEST(LargeInteger, RefusesBadDigitsAndRadixes)
{
    CLargeInteger value;
    EXPECT_FALSE(value.FromText(16, "1G", 2));
    EXPECT_FALSE(value.FromText(8, "8", 1));
    EXPECT_FALSE(value.FromText(2, "2", 1));
    EXPECT_FALSE(value.FromText(10, "1a", 2));
    EXPECT_FALSE(value.FromText(7, "1", 1));
    ASSERT_TRUE(value.FromText(10, "12", 2));
    std::string out = "x";
    EXPECT_FALSE(value.ToText(3, &out));
    EXPECT_TRUE(out.empty());
}

TEST(LargeInteger, KeepsNoLeadingZeroBytesAndCopies)
{
    CLargeInteger value;
    ASSERT_TRUE(value.FromText(16, "000000FF00", 10));
    EXPECT_EQ(value.GetDigits().size(), 2u);
    CLargeInteger copy(value);
    CLargeInteger assigned;
    assigned = copy;
    std::string out;
    ASSERT_TRUE(assigned.ToText(10, &out));
    EXPECT_EQ(out, "65280");
    ASSERT_TRUE(value.FromText(2, "0000", 4));
    EXPECT_TRUE(value.IsZero());
}

}  // namespace
