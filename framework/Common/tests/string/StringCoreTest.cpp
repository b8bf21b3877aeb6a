// Construction, ownership of the block, growth, appends and formatting.
#include "StringTestUtil.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {
const char kGruesse[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e";  // 5 characters, 7 bytes

TEST(StringCore, CountsBytesAndCharacters)
{
    const Str s(kGruesse);
    EXPECT_EQ(s.CharLength(), 5u);
    EXPECT_EQ(s.ByteLength(), 7u);
    EXPECT_EQ(s.Capacity(), 64u);
    EXPECT_FALSE(s.IsAscii());
    EXPECT_TRUE(Str("abc").IsAscii());
    EXPECT_TRUE(Str(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(sizeof(Str), 96u);
}

TEST(StringCore, GrowthKeepsInlineUpTo63BytesThenDoubles)
{
    Str s;
    for (int i = 0; i < 63; ++i)
        s.Append('x');
    EXPECT_EQ(s.Capacity(), 64u);
    s.Append('y');
    EXPECT_EQ(s.Capacity(), 128u);
    EXPECT_EQ(Bytes(s), std::string(63, 'x') + "y");
    EXPECT_TRUE(Consistent(s));

    // Once on the heap the block stays, also when emptied.
    s.Clear();
    EXPECT_EQ(s.Capacity(), 128u);
    EXPECT_TRUE(Consistent(s));

    Str big;
    big.Reserve(300);
    EXPECT_EQ(big.Capacity(), 301u);
}

TEST(StringCore, SizeOverflowIsRefused)
{
    Str s("ab");
    EXPECT_TRUE(ThrowsWith<std::length_error>([&] { s.ReserveAdditional(SIZE_MAX - 2); },
                                              "Requested buffer size exceeds value range of size_t."));
    EXPECT_TRUE(ThrowsWith<std::length_error>([&] { s.Reserve(SIZE_MAX); },
                                              "Requested buffer size exceeds value range of size_t."));
    EXPECT_EQ(Bytes(s), "ab");
}

TEST(StringCore, CopyMoveAndSwapKeepTextsApart)
{
    const std::string longText(100, 'L');
    Str heap(longText.c_str());
    Str inl("short");

    Str copy(heap);
    EXPECT_NE(copy.c_str(), heap.c_str());
    EXPECT_EQ(Bytes(copy), longText);

    const char* block = heap.c_str();
    Str moved(std::move(heap));
    EXPECT_EQ(moved.c_str(), block);  // heap block taken over
    EXPECT_TRUE(heap.IsEmpty());
    EXPECT_EQ(heap.Capacity(), 64u);

    Str movedInline(std::move(inl));
    EXPECT_EQ(Bytes(movedInline), "short");
    EXPECT_TRUE(inl.IsEmpty());

    // heap <-> inline, inline <-> inline, heap <-> heap
    moved.Swap(movedInline);
    EXPECT_EQ(Bytes(moved), "short");
    EXPECT_EQ(moved.Capacity(), 64u);
    EXPECT_EQ(Bytes(movedInline), longText);
    EXPECT_EQ(movedInline.c_str(), block);

    Str a("one"), b("two");
    a.Swap(b);
    EXPECT_EQ(Bytes(a), "two");
    EXPECT_EQ(Bytes(b), "one");

    Str h1(std::string(70, '1').c_str()), h2(std::string(80, '2').c_str());
    h1.Swap(h2);
    EXPECT_EQ(h1.ByteLength(), 80u);
    EXPECT_EQ(h2.ByteLength(), 70u);
    for (const Str* s : {&moved, &movedInline, &a, &b, &h1, &h2})
        EXPECT_TRUE(Consistent(*s));

    // Assignment operators, self-assignment included.
    a = movedInline;
    EXPECT_EQ(Bytes(a), longText);
    a = a;
    EXPECT_EQ(Bytes(a), longText);
    b = std::move(a);
    EXPECT_EQ(Bytes(b), longText);
    EXPECT_TRUE(Consistent(a));
    EXPECT_TRUE(Consistent(b));
}

TEST(StringCore, AttachTakesOverAMallocBlock)
{
    Str s(std::string(70, 'a').c_str());
    char* block = static_cast<char*>(std::malloc(16));
    std::memcpy(block, "caf\xC3\xA9", 5);
    s.Attach(block, 5, 16);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Bytes(s), "caf\xC3\xA9");
    EXPECT_EQ(s.CharLength(), 4u);
    EXPECT_EQ(s.Capacity(), 16u);

    // A block that cannot hold its text and terminator stays with the caller.
    char* small = static_cast<char*>(std::malloc(4));
    EXPECT_THROW(s.Attach(small, 4, 4), std::invalid_argument);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(Bytes(s), "caf\xC3\xA9");

    // Capacity 0 frees the block; a null block gives the empty inline string.
    s.Attach(small, 0, 0);
    EXPECT_EQ(small, nullptr);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Capacity(), 64u);
    char* none = nullptr;
    s.Attach(none, 3, 10);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(Consistent(s));
}

TEST(StringCore, AppendPiecesAndRefusals)
{
    Str s;
    s.Append("abcdef", 6, 2, 3);
    EXPECT_EQ(Bytes(s), "cde");
    s.Append("xyz", 3, 3, SIZE_MAX);  // pos at the end: nothing
    s.Append("xyz", 3, 0, 0);         // count 0: nothing
    s.Append("xyz", 3, 1, 99);        // count clipped
    EXPECT_EQ(Bytes(s), "cdeyz");

    EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { s.Append(kGruesse, 7, 3, 2); },
                                               "Illegal (sub-)string specified: First byte isn't an UTF-8 character."));
    EXPECT_TRUE(ThrowsWith<std::runtime_error>(
        [] {
            Str bad(
                "\x9F"
                "x");
        },
        "Illegal (sub-)string specified: First byte isn't an UTF-8 character."));
    EXPECT_TRUE(
        ThrowsWith<std::invalid_argument>([&] { s.Append('\xE9'); }, "Appending illegal character (exceeds ASCII-7)"));
    EXPECT_EQ(Bytes(s), "cdeyz");

    Str sub(Str(kGruesse), 2, 4);
    EXPECT_EQ(Bytes(sub), "\xC3\xBC\xC3\x9F");
    EXPECT_EQ(sub.CharLength(), 2u);
}

TEST(StringCore, AppendOfOwnTextSurvivesGrowth)
{
    Str s(std::string(60, 'q').c_str());
    s.Append(s.c_str());  // 120 bytes: moves to the heap while reading itself
    EXPECT_EQ(Bytes(s), std::string(120, 'q'));
    s.Append(s.c_str() + 100, 20, 0, SIZE_MAX);
    EXPECT_EQ(s.ByteLength(), 140u);
    s.Assign(s.c_str() + 130);
    EXPECT_EQ(Bytes(s), std::string(10, 'q'));
    EXPECT_TRUE(Consistent(s));
}

TEST(StringCore, AssignForms)
{
    Str s("old");
    s.Assign("new text");
    EXPECT_EQ(Bytes(s), "new text");
    const char range[] = "0123456789";
    s.Assign(range + 2, range + 5);
    EXPECT_EQ(Bytes(s), "234");
    s.Assign(range + 5, range + 5);
    EXPECT_TRUE(s.IsEmpty());
    s.Assign("x");
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());

    // A refused text leaves the old one.
    s.Assign("keep");
    EXPECT_THROW(s.Assign("\x80"
                          "a"),
                 std::runtime_error);
    EXPECT_EQ(Bytes(s), "keep");

    std::string out = "junk";
    Str(kGruesse).ToStdString(out);
    EXPECT_EQ(out, kGruesse);
    EXPECT_EQ(Bytes(Str(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST(StringCore, ByteAccessIsBounded)
{
    const Str s("ab");
    EXPECT_EQ(s.ByteAtUnsecure(1), 'b');
    EXPECT_EQ(s.ByteAtUnsecure(2), '\0');  // the terminator
    EXPECT_THROW(s.ByteAtUnsecure(3), std::out_of_range);
    EXPECT_THROW(s.ByteAtUnsecure(SIZE_MAX), std::out_of_range);
    EXPECT_EQ(Str("a,b,c,d").ContainsChar(','), 3u);
}

TEST(StringCore, NumbersAsText)
{
    struct Case {
        std::function<void(Str&)> append;
        const char* text;
    };
    const Case cases[] = {
        {[](Str& s) { s.AppendInt8(-128); }, "-128"},
        {[](Str& s) { s.AppendInt8(0); }, "0"},
        {[](Str& s) { s.AppendInt16(-32768); }, "-32768"},
        {[](Str& s) { s.AppendInt32(INT32_MIN); }, "-2147483648"},
        {[](Str& s) { s.AppendInt32(2147483647); }, "2147483647"},
        {[](Str& s) { s.AppendInt64(INT64_MIN); }, "-9223372036854775808"},
        {[](Str& s) { s.AppendUInt8(255); }, "255"},
        {[](Str& s) { s.AppendUInt16(65535); }, "65535"},
        {[](Str& s) { s.AppendUInt64(UINT64_MAX); }, "18446744073709551615"},
        {[](Str& s) { s.AppendUInt32InBase(255, 16); }, "FF"},
        {[](Str& s) { s.AppendUInt32InBase(5, 2); }, "101"},
        {[](Str& s) { s.AppendUInt32InBase(UINT32_MAX, 2); }, "11111111111111111111111111111111"},
        {[](Str& s) { s.AppendUInt32InBase(8, 8); }, "10"},
        {[](Str& s) { s.AppendUInt32InBase(0, 10); }, "0"},
    };
    for (const Case& c : cases) {
        Str s("=");
        c.append(s);
        EXPECT_EQ(Bytes(s), std::string("=") + c.text);
        EXPECT_TRUE(Consistent(s));
    }
    for (uint32_t base : {0u, 1u, 3u, 17u, 258u}) {
        Str s("=");
        EXPECT_TRUE(ThrowsWith<std::runtime_error>([&] { s.AppendUInt32InBase(7, base); },
                                                   "Invalid base specified for integer-to-string conversion."))
            << "base " << base;
        EXPECT_EQ(Bytes(s), "=");
    }
}

TEST(StringCore, FormatAppendsPrintfOutput)
{
    Str s("v=");
    s.AppendFormat("%d/%s/%.2f", 42, "x\xC3\xA9", 1.5);
    EXPECT_EQ(Bytes(s), "v=42/x\xC3\xA9/1.50");
    EXPECT_EQ(s.CharLength(), 12u);
    s.AppendFormat("%s", "");
    EXPECT_EQ(s.ByteLength(), 13u);

    // Long output, and the string's own text as an argument while it grows.
    Str t(std::string(50, 'z').c_str());
    t.AppendFormat("[%s|%s]", t.c_str(), t.c_str());
    EXPECT_EQ(Bytes(t), std::string(50, 'z') + "[" + std::string(50, 'z') + "|" + std::string(50, 'z') + "]");
    t.Format("%s!", t.c_str());
    EXPECT_EQ(t.ByteLength(), 154u);
    EXPECT_EQ(t.c_str()[153], '!');
    t.Format("%05d", 7);
    EXPECT_EQ(Bytes(t), "00007");
    EXPECT_TRUE(Consistent(t));
}
}  // namespace
