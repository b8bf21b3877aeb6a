// Searching and byte-wise comparison.
#include "StringTestUtil.h"

#include <map>

namespace {
// Find takes a text, its byte count and a start position. It answers with a byte position, or
// SIZE_MAX when there is no match.
TEST(StringSearch, Find)
{
    const Str abc("abc");
    EXPECT_EQ(abc.Find("b", 1, 3), SIZE_MAX);  // 3 + 1 exceeds the length
    EXPECT_EQ(abc.Find("c", 1, 2), 2u);
    EXPECT_EQ(abc.Find("bc", 2, 0), 1u);
    EXPECT_EQ(abc.Find("bc", 2, 2), SIZE_MAX);
    EXPECT_EQ(abc.Find(nullptr, 1, 0), SIZE_MAX);
    // An empty search text is never found here, although StartsWith and EndsWith below accept one.
    EXPECT_EQ(abc.Find("a", 0, 0), SIZE_MAX);
    // SIZE_MAX + 1 wraps to 0, so a plain check of start plus count against the length would let
    // this start position through.
    EXPECT_EQ(abc.Find("a", 1, SIZE_MAX), SIZE_MAX);  // overflowing sum
    EXPECT_EQ(abc.Find(Str("c"), 0), 2u);

    const Str repeated("xxabxxab");
    EXPECT_EQ(repeated.Find(Str("ab"), 0), 2u);
    // The search starts behind the first match at 2. The result still counts from the start of the
    // string, not from position 3.
    EXPECT_EQ(repeated.Find(Str("ab"), 3), 6u);

    // Text behind an inner NUL byte is still searched.
    const Str inner(std::string("a\0bc", 4));
    EXPECT_EQ(inner.Find("bc", 2, 0), 2u);
}

TEST(StringSearch, StartsAndEndsWith)
{
    const Str s("Hello");
    EXPECT_TRUE(s.StartsWith('H'));
    EXPECT_FALSE(s.StartsWith('h'));
    EXPECT_FALSE(Str().StartsWith('H'));
    // 0xC3 is only the first byte of a longer UTF-8 character, so a single char cannot name that
    // character. The call throws instead of answering false.
    EXPECT_TRUE(ThrowsWith<std::invalid_argument>([&] { (void)s.StartsWith('\xC3'); },
                                                  "Looking for illegal character (exceeds ASCII-7)"));

    EXPECT_TRUE(s.StartsWith("Hel", 3, true));
    EXPECT_FALSE(s.StartsWith("hel", 3, true));
    EXPECT_TRUE(s.StartsWith("hEL", 3, false));
    // A null text counts as an empty prefix even with a count of 3, the opposite of Find.
    EXPECT_TRUE(s.StartsWith(nullptr, 3, true));
    EXPECT_TRUE(s.StartsWith("zzz", 0, true));
    EXPECT_FALSE(s.StartsWith("Hello!", 6, false));

    EXPECT_TRUE(s.EndsWith("llo"));
    EXPECT_FALSE(s.EndsWith("LLO"));
    EXPECT_TRUE(s.EndsWith(""));
    EXPECT_TRUE(s.EndsWith(nullptr));
    EXPECT_TRUE(s.EndsWith(nullptr, 4));
    EXPECT_FALSE(s.EndsWith("oHello"));
    // The count cuts the text to "lo", so the two X take no part.
    EXPECT_TRUE(s.EndsWith("loXX", 2));
}

TEST(StringSearch, CompareOrdersBytesUnsigned)
{
    struct Case {
        const char* own;
        const char* other;
        int result;
    };
    // In the last case 0xC3 is 195 and 'z' is 122, giving 1. As a signed char 0xC3 would be -61
    // and the order would turn round.
    const Case cases[] = {
        {"abc", "abc", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"abc", "abd", -1},   {"b", "abc", 1},
        {"", "a", -1},     {"a", "", 1},      {"", "", 0},      {"\xC3\xA9", "z", 1},  // bytes are unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.own).Compare(c.other, std::strlen(c.other)), c.result) << c.own << " / " << c.other;
    // Null stands for an empty text whatever the count says, so "a" is greater and an empty string
    // is equal.
    EXPECT_EQ(Str("a").Compare(nullptr, 5), 1);
    EXPECT_EQ(Str().Compare(nullptr, 5), 0);

    EXPECT_TRUE(Str("abc") == Str("abc"));
    EXPECT_FALSE(Str("abc") == Str("ab"));
    EXPECT_TRUE(Str("abc") == std::string("abc"));
    EXPECT_TRUE(Str("abc") == "abc");
    EXPECT_TRUE(Str("ab") < Str("abc"));
    EXPECT_FALSE(Str("b") < Str("abc"));

    // Usable as an ordered key: shorter prefix first.
    std::map<Str, int> ordered{{Str("BB"), 1}, {Str("B"), 2}, {Str("A"), 3}};
    std::string keys;
    for (const auto& [key, value] : ordered)
        keys += Bytes(key) + ";";
    EXPECT_EQ(keys, "A;B;BB;");
}
}  // namespace
