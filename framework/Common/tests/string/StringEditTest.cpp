// Sub-strings, erasing, trimming, replacing, splitting and joining.
#include "StringTestUtil.h"

#include <vector>

namespace {
const char kGruesse[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e";  // G r ü ß e
const char kSubstringError[] = "Taking substring up to an illegal position (not the first byte of a UTF-8 character).";

std::vector<std::string> AsBytes(const std::vector<Str>& pieces)
{
    std::vector<std::string> out;
    for (const Str& p : pieces)
        out.push_back(Bytes(p));
    return out;
}

TEST(StringEdit, MidAndRightRespectCharacterBorders)
{
    const Str s(kGruesse);
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { (void)s.Mid(2, 1); }, kSubstringError));
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { (void)s.Mid(3, 2); }, kSubstringError));
    EXPECT_EQ(Bytes(s.Mid(2, 2)), "\xC3\xBC");
    EXPECT_EQ(s.Mid(2, 2).CharLength(), 1u);
    EXPECT_EQ(Bytes(s.Mid(4, SIZE_MAX)),
              "\xC3\x9F"
              "e");  // reaches the end
    EXPECT_TRUE(s.Mid(7, 3).IsEmpty());
    EXPECT_TRUE(s.Mid(100, 3).IsEmpty());

    EXPECT_EQ(Bytes(s.Right(3)),
              "\xC3\x9F"
              "e");
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { (void)s.Right(2); }, kSubstringError));
    EXPECT_EQ(Bytes(s.Right(7)), kGruesse);
    EXPECT_EQ(Bytes(s.Right(50)), kGruesse);
    EXPECT_TRUE(s.Right(0).IsEmpty());
}

TEST(StringEdit, AssignSubString)
{
    const Str other(kGruesse);
    Str s("previous");
    s.AssignSubString(other, 2, 4);
    EXPECT_EQ(Bytes(s), "\xC3\xBC\xC3\x9F");
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { s.AssignSubString(other, 3, 2); },
                                               "Illegal (sub-)string specified: First byte isn't an UTF-8 character."));
    EXPECT_EQ(Bytes(s), "\xC3\xBC\xC3\x9F");  // unchanged after the refusal

    Str self(kGruesse);
    self.AssignSubString(self, 0, 99);  // whole text: unchanged
    EXPECT_EQ(Bytes(self), kGruesse);
    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { self.AssignSubString(self, 3, 1); },
                                               "Illegal substring specified: First byte isn't an UTF-8 character."));
    self.AssignSubString(self, 4, 99);
    EXPECT_EQ(Bytes(self),
              "\xC3\x9F"
              "e");
    EXPECT_EQ(self.CharLength(), 2u);
    self.AssignSubString(self, 10, 1);
    EXPECT_TRUE(self.IsEmpty());
    EXPECT_TRUE(Consistent(self));
}

TEST(StringEdit, Erase)
{
    struct Case {
        size_t pos, count;
        const char* result;
    };
    const Case cases[] = {
        {0, 0, kGruesse},
        {2, 2,
         "Gr\xC3\x9F"
         "e"},
        {0, 99, ""},
        {4, 99, "Gr\xC3\xBC"},
        {6, 1, "Gr\xC3\xBC\xC3\x9F"},
        {7, 5, kGruesse},
        {0, 2,
         "\xC3\xBC\xC3\x9F"
         "e"},
    };
    for (const Case& c : cases) {
        Str s(kGruesse);
        s.Erase(c.pos, c.count);
        EXPECT_EQ(Bytes(s), c.result) << c.pos << "," << c.count;
        EXPECT_TRUE(Consistent(s));
    }
    Str s(kGruesse);
    EXPECT_TRUE(ThrowsWith<std::runtime_error>(
        [&] { s.Erase(3, 1); }, "Erasing data from an illegal position (not the first byte of a UTF-8 character)."));
    EXPECT_TRUE(ThrowsWith<std::runtime_error>(
        [&] { s.Erase(2, 1); }, "Erasing data up to an illegal position (not the last byte of a UTF-8 character)."));
    // A position past the end is refused instead of reading beyond the text.
    EXPECT_THROW(s.Erase(8, 1), std::out_of_range);
    EXPECT_THROW(s.Erase(SIZE_MAX, 0), std::out_of_range);
    EXPECT_EQ(Bytes(s), kGruesse);
}

TEST(StringEdit, Trim)
{
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"  a b \r\n", "a b"},
        {"\t\v\f x", "x"},
        {"y \n", "y"},
        {" \t\r\n ", ""},
        {"", ""},
        {" \xC3\xA9 ", "\xC3\xA9"},
        {"\xC2\xA0"
         "z",
         "\xC2\xA0"
         "z"},  // only ASCII white space
    };
    for (const Case& c : cases) {
        Str s(c.text);
        s.Trim();
        EXPECT_EQ(Bytes(s), c.result) << '"' << c.text << '"';
        EXPECT_TRUE(Consistent(s));
    }
}

TEST(StringEdit, ReplaceAll)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    };
    const Case cases[] = {
        {"abcab", "ab", "xyz", "xyzcxyz"},
        {"aaa", "aa", "b", "ba"},
        {"caf\xC3\xA9", "\xC3\xA9", "e", "cafe"},
        {"abab", "ab", "", ""},
        {"abab", "ab", "cd", "cdcd"},
        {"a.b.c", ".", "/", "a/b/c"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"abc", "abc", "longer text", "longer text"},
        {"abc", "abc", "xyz", "xyz"},
        {"abc", "", "x", "abc"},
        {"ab", "abc", "x", "ab"},
        {"abc", "zz", "y", "abc"},
        {"e\xC3\xA9"
         "e",
         "e", "\xC3\xA8", "\xC3\xA8\xC3\xA9\xC3\xA8"},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "x", "yy",
         "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
    };
    for (const Case& c : cases) {
        Str s(c.text);
        s.ReplaceAll(Str(c.from), Str(c.to));
        EXPECT_EQ(Bytes(s), c.result) << c.text << ": " << c.from << " -> " << c.to;
        EXPECT_TRUE(Consistent(s)) << c.text;
    }
    Str s("abcab");
    s.ReplaceAll(Str("ab"), Str("xyz"));
    EXPECT_EQ(s.CharLength(), 7u);
    Str cafe("caf\xC3\xA9");
    cafe.ReplaceAll(Str("\xC3\xA9"), Str("e"));
    EXPECT_EQ(cafe.CharLength(), 4u);
    EXPECT_EQ(cafe.ByteLength(), 4u);

    // The string itself as the replacement.
    Str self("a-b");
    self.ReplaceAll(Str("-"), self);
    EXPECT_EQ(Bytes(self), "aa-bb");
}

TEST(StringEdit, Split)
{
    struct Case {
        const char* text;
        bool keepEmpty;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", true, {"a", "", "b"}},
        {"a,,b", false, {"a", "b"}},
        {",a", true, {"", "a"}},
        {",a", false, {"a"}},
        {"a,b,", true, {"a", "b"}},
        {"a,b,", false, {"a", "b"}},
        {"", true, {""}},
        {"", false, {}},
        {",", true, {""}},
        {"\xC3\xA9,x", false, {"\xC3\xA9", "x"}},
        {"abc", false, {"abc"}},
    };
    for (const Case& c : cases) {
        std::vector<Str> pieces{Str("stale")};
        Str(c.text).Split(pieces, ',', c.keepEmpty);
        EXPECT_EQ(AsBytes(pieces), c.pieces) << '"' << c.text << "\" keepEmpty " << c.keepEmpty;
    }
    std::vector<Str> pieces;
    EXPECT_TRUE(ThrowsWith<std::invalid_argument>(
        [&] {
            Str("a\xE9"
                "b")
                .Split(pieces, '\xE9', true);
        },
        "Looking for illegal character (exceeds ASCII-7)"));
    EXPECT_TRUE(ThrowsWith<std::runtime_error>(
        [&] {
            Str("x,\x80"
                "y")
                .Split(pieces, ',', true);
        },
        "Illegal (sub-)string specified: First byte isn't an UTF-8 character."));

    // Splitting an element of the target vector.
    std::vector<Str> own{Str("p;q")};
    own[0].Split(own, ';', false);
    EXPECT_EQ(AsBytes(own), (std::vector<std::string>{"p", "q"}));
}

TEST(StringEdit, Join)
{
    const std::vector<Str> xy{Str("x"), Str(""), Str("y")};
    Str s("old");
    s.Join(xy.begin(), xy.end(), ',');
    EXPECT_EQ(Bytes(s), "x,y");
    EXPECT_EQ(s.CharLength(), 3u);

    const std::vector<std::string> words{"", "alpha", "", "\xC3\xA9", ""};
    s.Join(words.begin(), words.end(), ' ');
    EXPECT_EQ(Bytes(s), "alpha \xC3\xA9");
    EXPECT_TRUE(Consistent(s));

    s.Join(xy.begin(), xy.begin(), ',');
    EXPECT_TRUE(s.IsEmpty());

    // A non-ASCII separator is noticed only before a second non-empty element.
    const std::vector<Str> one{Str(""), Str("x"), Str("")};
    EXPECT_NO_THROW(s.Join(one.begin(), one.end(), '\xE9'));
    EXPECT_EQ(Bytes(s), "x");
    EXPECT_TRUE(ThrowsWith<std::invalid_argument>([&] { s.Join(xy.begin(), xy.end(), '\xE9'); },
                                                  "Appending illegal character (exceeds ASCII-7)"));

    // Joining a range that holds the string itself.
    std::vector<Str> withSelf{Str("a"), Str("b")};
    withSelf[0].Join(withSelf.begin(), withSelf.end(), '+');
    EXPECT_EQ(Bytes(withSelf[0]), "a+b");
}
}  // namespace
