// UTF-16 input, UTF-8 to UTF-16 decoding, case mapping, case-insensitive
// comparison and the digit search.
#include "StringTestUtil.h"

#include "QvUtf.h"

namespace {
using QvUtilityLib::Utf8ToWString;

TEST(StringUtf16, AppendUtf16EncodesPairsAsOneCharacter)
{
    Str s("x");
    // The pair stands for U+1F600: 0x3D shifted left by 10 is 0xF400, plus 0x200 from the low
    // half, plus 0x10000. That makes four UTF-8 bytes but one character.
    const char16_t smiley[] = {0xD83D, 0xDE00, 0};
    s.AppendUtf16(smiley);
    EXPECT_EQ(Bytes(s), "x\xF0\x9F\x98\x80");
    EXPECT_EQ(s.CharLength(), 2u);

    // One character of each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes from five units. The closing
    // pair is 0x10FFFF, the highest code point.
    const char16_t mixed[] = {u'A', 0x00E9, 0x20AC, 0xDBFF, 0xDFFF, 0};
    Str t(mixed);
    EXPECT_EQ(Bytes(t), "A\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF");
    EXPECT_EQ(t.CharLength(), 4u);

    // A std::u16string is taken up to its first NUL unit.
    const std::u16string withNul(u"ab\0cd", 5);
    EXPECT_EQ(Bytes(Str(withNul)), "ab");

    Str keep("keep");
    // The cast selects the UTF-16 overload. Assigning null empties the string, while appending
    // null further down leaves it as it is.
    keep.Assign(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(keep.IsEmpty());
    keep.Assign(u"\u00FCber");
    EXPECT_EQ(Bytes(keep),
              "\xC3\xBC"
              "ber");
    keep.AppendUtf16(u"");
    keep.AppendUtf16(nullptr);
    // Two bytes for the first letter and three for "ber"; neither the empty nor the null append
    // added to them.
    EXPECT_EQ(keep.ByteLength(), 5u);
}

TEST(StringUtf16, CodingErrorsLeaveTheStringUnchanged)
{
    struct Case {
        std::u16string units;
        const char* message;
    };
    // Some cases begin with a valid unit, so an append that wrote as it went would leave an extra
    // 'a' behind before it threw.
    const Case cases[] = {
        {{0xDC00}, "UTF-16 coding error: low surrogate without high surrogate"},
        {{u'a', 0xDFFF, u'b'}, "UTF-16 coding error: low surrogate without high surrogate"},
        {{u'a', 0xD800}, "UTF-16 string ends in high surrogate."},
        {{0xD800, u'a'}, "UTF-16 coding error: illegal low surrogate"},
        {{0xD800, 0xD800, 0xDC00}, "UTF-16 coding error: illegal low surrogate"},
    };
    for (const Case& c : cases) {
        // Seven ASCII characters and one of two bytes: 8 characters in 9 bytes. Both counts
        // differ, so a mix-up of the two would be noticed.
        Str s("before \xC3\xA9");
        EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { s.AppendUtf16(c.units.c_str()); }, c.message));
        EXPECT_EQ(Bytes(s), "before \xC3\xA9");
        EXPECT_EQ(s.CharLength(), 8u);
        // Assign has to check the new text before it gives up the old one, otherwise the string
        // would be empty after the exception.
        EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { s.Assign(c.units.c_str()); }, c.message));
        EXPECT_EQ(Bytes(s), "before \xC3\xA9");
    }
}

TEST(StringUtf16, EncodeUtf8Lengths)
{
    struct Case {
        uint32_t cp;
        std::string bytes;
    };
    // The values sit on both sides of each length boundary: 0x7F is the last with one byte, 0x7FF
    // with two, 0xFFFF with three. The zero needs an explicit length because a literal would give
    // an empty std::string.
    const Case cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char out[4];
        // EncodeUtf8 returns the number of bytes it wrote, at most four here. The text is built
        // from that length and needs no terminator.
        const size_t n = QvUtilityLib::EncodeUtf8(out, c.cp);
        EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << c.cp;
    }
    char out[4];
    EXPECT_TRUE(
        ThrowsWith<std::runtime_error>([&] { QvUtilityLib::EncodeUtf8(out, 0x110000); }, "illegal unicode value"));
}

TEST(StringUtf16, Utf8ToWStringDecodesCharacters)
{
    // The old content shows that decoding replaces the output and does not append to it.
    std::u16string out = u"stale";
    Utf8ToWString(out, "\xF4\x8F\xBF\xBF", 1);
    // 0x10FFFF less 0x10000 is 0xFFFFF. Its upper and lower ten bits are both 0x3FF, which gives
    // 0xD800 + 0x3FF and 0xDC00 + 0x3FF.
    EXPECT_EQ(out, (std::u16string{0xDBFF, 0xDFFF}));

    // The count is in characters, not bytes: four characters cover 1 + 2 + 3 + 1 = 7 bytes, and
    // reading stops there.
    Utf8ToWString(out, "a\xC3\xA9\xE2\x82\xACz-not-read", 4);
    EXPECT_EQ(out, u"a\u00E9\u20ACz");

    Utf8ToWString(out, "", 0);
    EXPECT_TRUE(out.empty());

    struct Case {
        const char* text;
        size_t characters;
        const char* message;
    };
    // The first two are well-formed in their bit pattern but decode to 0xD800 and 0x110000. The
    // next two start with a byte that cannot lead a character, and the last two lack a
    // continuation byte. "A" stands in a literal of its own because it is a hex digit and would
    // extend the escape.
    const Case cases[] = {
        {"\xED\xA0\x80", 1, "invalid unicode code point"},      // surrogate value
        {"\xF4\x90\x80\x80", 1, "invalid unicode code point"},  // above 0x10FFFF
        {"\x80", 1, "illegal unicode value"},
        {"\xF8\x88\x80\x80\x80", 1, "illegal unicode value"},
        {"\xC3"
         "A",
         1, "illegal UTF-8 encoding"},
        {"\xE2\x82", 1, "illegal UTF-8 encoding"},  // the terminator ends it
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { Utf8ToWString(out, c.text, c.characters); }, c.message))
            << c.text;
}

TEST(StringUtf16, CaseMapping)
{
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"abc-xyz", "ABC-XYZ", "abc-xyz"},
        {"\xC3\xA9", "\xC3\x89", "\xC3\xA9"},  // é É
        {"stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F"
         "E",
         "stra\xC3\x9F"
         "e"},  // ß has no single upper form
        {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // Мир
        {"x\xF0\x9F\x98\x80y", "X\xF0\x9F\x98\x80Y", "x\xF0\x9F\x98\x80y"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Str up(c.text);
        up.MakeUpper();
        EXPECT_EQ(Bytes(up), c.upper) << c.text;
        EXPECT_TRUE(Consistent(up));
        // Lowering starts from the upper-case column, so the third column is the lower form of the
        // second and not of the original text.
        Str low(c.upper);
        low.MakeLower();
        EXPECT_EQ(Bytes(low), c.lower) << c.upper;
        EXPECT_TRUE(Consistent(low));
    }

    // A mapping that changes the byte length (U+0250 -> U+2C6F, 2 to 3 bytes).
    Str grow(
        "\xC9\x90"
        "a");
    // Three bytes become four while the character count stays at 2, so the mapping cannot simply
    // overwrite each character in its old place.
    grow.MakeUpper();
    EXPECT_EQ(Bytes(grow),
              "\xE2\xB1\xAF"
              "A");
    EXPECT_EQ(grow.CharLength(), 2u);

    // Text behind an inner NUL byte is kept.
    Str inner(std::string("\xC3\xA9\0x", 4));
    inner.MakeUpper();
    EXPECT_EQ(Bytes(inner), std::string("\xC3\x89\0X", 4));

    // Broken UTF-8 is refused and left alone.
    Str bad(
        "\xC3\xA9\xC3"
        "b");
    // The valid character before the broken one has an upper form. Were it written back before the
    // whole text was checked, the comparison below would see 0x89 in place of 0xA9.
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { bad.MakeUpper(); }, "illegal UTF-8 encoding"));
    EXPECT_EQ(Bytes(bad),
              "\xC3\xA9\xC3"
              "b");
    // Here the text ends inside a three-byte character, where the check must not read on past the
    // end.
    Str truncated("ab\xE2\x82");
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { truncated.MakeLower(); }, "illegal UTF-8 encoding"));
    EXPECT_EQ(Bytes(truncated), "ab\xE2\x82");
}

TEST(StringUtf16, CompareNoCase)
{
    struct Case {
        const char* own;
        const char* other;
        int result;
    };
    // Where one text is the start of the other, the shorter one is less. Otherwise the first
    // differing character decides, so an accented e ranks above a plain one in either direction.
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"ab", "ABC", -1},
        {"abd", "ABC", 1},
        {"ABC", "abd", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"x", "", 1},
        {"caf\xC3\xA9", "CAF\xC3\x89", 0},
        {"caf\xC3\xA9", "CAFE", 1},
        {"CAFE", "caf\xC3\xA9", -1},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89S", -1},
        {"\xC3\xA9t\xC3\xA9s", "\xC3\x89T\xC3\x89", 1},
    };
    for (const Case& c : cases) {
        const Str own(c.own);
        const Str other(c.other);
        // The character count comes before the byte count; swapping them would go unnoticed with
        // ASCII text.
        EXPECT_EQ(own.CompareNoCase(other.c_str(), other.CharLength(), other.ByteLength()), c.result)
            << c.own << " / " << c.other;
    }
    EXPECT_EQ(Str("abc").CompareNoCase(nullptr, 3, 3), 1);
    // The byte count of 0 wins over the three characters announced, so the other text is empty and
    // the two are equal.
    EXPECT_EQ(Str().CompareNoCase("abc", 3, 0), 0);

    // The other text is read only within its byte count.
    const char notTerminated[] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(Str("abc").CompareNoCase(notTerminated, 3, 3), 0);
    // One byte is only half of the two-byte character, so the cut-off text is refused rather than
    // completed from the byte behind the limit.
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([] { (void)Str("\xC3\xA9").CompareNoCase("\xC3\x89", 1, 1); },
                                               "illegal UTF-8 encoding"));
}

TEST(StringUtf16, FindFirstDigitGivesBytePositions)
{
    EXPECT_EQ(Str("CHAN12").FindFirstDigit(), 4u);
    EXPECT_EQ(Str("none").FindFirstDigit(), SIZE_MAX);
    EXPECT_EQ(Str("").FindFirstDigit(), SIZE_MAX);
    // The scan does not stop at the inner NUL: 'a', 'b' and NUL take bytes 0 to 2.
    EXPECT_EQ(Str(std::string("ab\0"
                              "7",
                              4))
                  .FindFirstDigit(),
              3u);
    // After a two-byte character the digit sits at byte 3, usable with Mid.
    const Str s("\xC3\xA9x5");
    // Counted in characters the position would be 2, and Mid would then return "x5".
    EXPECT_EQ(s.FindFirstDigit(), 3u);
    EXPECT_EQ(Bytes(s.Mid(s.FindFirstDigit(), SIZE_MAX)), "5");
    EXPECT_EQ(Str("\xF0\x9F\x98\x80"
                  "9")
                  .FindFirstDigit(),
              4u);
    // The broken character stands before the digit, so the scan meets it first and throws instead
    // of giving a position.
    EXPECT_THROW(Str("\xC3\xA9\xC3"
                     "x1")
                     .FindFirstDigit(),
                 std::runtime_error);
}
}  // namespace
