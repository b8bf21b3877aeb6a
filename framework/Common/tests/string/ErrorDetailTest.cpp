// Error details: bytes that are not UTF-8 escaped, quotes doubled on request,
// the cut between characters and marked, the result always valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "QvScpiErrorDetail.h"
#include "RepeatedText.h"

using QvTest::Repeat;

namespace {

using QvOrvane::MakeErrorDetail;

// True when text is well-formed UTF-8 without NUL.
bool IsValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (byte == 0 || length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(ErrorDetail, BytesAreEscapedQuotedAndCutBetweenCharacters)
{
    const std::string e = "\xC3\xA9";              // é, two bytes
    const std::string euro = "\xE2\x82\xAC";       // €, three bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    const struct {
        const char* name;
        std::string bytes;
        size_t maxBytes;
        bool bQuotes;
        bool bContinues;
        std::string detail;
    } cases[] = {
        {"plain text stays", "SYST:ERR? 1", 128, false, false, "SYST:ERR? 1"},
        {"valid characters stay", e + euro + smile, 128, false, false, e + euro + smile},
        {"a lone high byte", "ab\xFF", 128, false, false, "ab\\xFF"},
        {"lone continuation bytes", "\x80\xBFx", 128, false, false, "\\x80\\xBFx"},
        {"a cut-off character", "x\xE2\x82", 128, false, false, "x\\xE2\\x82"},
        {"an overlong form", "\xC0\xAF", 128, false, false, "\\xC0\\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80", 128, false, false, "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 128, false, false, "\\xF4\\x90\\x80\\x80"},
        {"a NUL", std::string("a\0b", 3), 128, false, false, "a\\x00b"},
        {"a backslash stays", "a\\xFF", 128, false, false, "a\\xFF"},
        {"quotes doubled", "a\"b", 128, true, false, "a\"\"b"},
        {"quotes kept", "a\"b", 128, false, false, "a\"b"},
        {"exactly the limit", std::string(128, 'a'), 128, false, false, std::string(128, 'a')},
        {"one beyond the limit", std::string(129, 'a'), 128, false, false, std::string(125, 'a') + "..."},
        {"a continuing text is marked", "abc", 128, false, true, "abc..."},
        {"a continuing long text", std::string(128, 'a'), 128, false, true, std::string(125, 'a') + "..."},
        {"no character split", "x" + Repeat(e, 100), 128, false, false, "x" + Repeat(e, 62) + "..."},
        {"no four-byte character split", Repeat(smile, 40), 128, false, false, Repeat(smile, 31) + "..."},
        {"no escape split", std::string(123, 'a') + "\xFF" + std::string(10, 'b'), 128, false, false,
         std::string(123, 'a') + "..."},
        {"escapes count in the limit", Repeat("\xFF", 40), 128, false, false, Repeat("\\xFF", 31) + "..."},
        {"no doubled quote split", std::string(124, 'x') + "\"" + std::string(10, 'y'), 128, true, false,
         std::string(124, 'x') + "..."},
        {"a small limit", "abcdefgh", 5, false, false, "ab..."},
        {"empty", "", 128, false, false, ""},
    };
    for (const auto& c : cases) {
        const std::string detail = MakeErrorDetail(c.bytes, c.maxBytes, c.bQuotes, c.bContinues);
        EXPECT_EQ(detail, c.detail) << c.name;
        EXPECT_LE(detail.size(), c.maxBytes) << c.name;
        EXPECT_TRUE(IsValidUtf8(detail)) << c.name;
    }
}

TEST(ErrorDetail, EveryByteGivesValidUtf8WithinTheLimit)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; second += 15) {
            std::string bytes = "ab";
            bytes += static_cast<char>(first);
            bytes += static_cast<char>(second);
            bytes += "\xA9\x80z";
            for (size_t limit : {size_t{3}, size_t{6}, size_t{128}}) {
                const std::string detail = MakeErrorDetail(bytes, limit, true, false);
                EXPECT_TRUE(IsValidUtf8(detail)) << first << "," << second << " limit " << limit;
                EXPECT_LE(detail.size(), limit) << first << "," << second;
            }
        }
    }
}

}  // namespace
