// The UTF-8/UTF-16 conversions against the C library's iconv on random
// valid text.
#include "StringTestUtil.h"

#include "QvUtf.h"

#include <iconv.h>

#include <random>
#include <vector>

namespace {
// Converts bytes between two encodings with iconv; fails the test on error.
std::string Iconv(const char* to, const char* from, const std::string& in)
{
    // iconv_open takes the target encoding first, then the source, and this helper keeps the same
    // order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open " << from << " -> " << to;
        return {};
    }
    // The callers pass UTF-32, four bytes a character, and neither UTF-8 nor UTF-16 needs more
    // than that, so the output cannot run out of room. The extra 16 bytes keep the buffer
    // non-empty for empty input.
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // iconv moves both pointers and lowers both counts as it goes. What is left in outLeft
    // therefore gives the size of the result below.
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<size_t>(-1));
    EXPECT_EQ(inLeft, 0u);
    out.resize(out.size() - outLeft);
    return out;
}

std::u16string FromUtf16Le(const std::string& bytes)
{
    std::u16string units;
    // The low byte comes first: 0xAC, 0x20 gives 0x20AC. Without the unsigned casts a byte from
    // 0x80 up could be sign-extended and overwrite the high half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return units;
}

// A random valid code point (no NUL, no surrogate) from one of the four
// UTF-8 length classes.
uint32_t RandomCodePoint(std::mt19937& rng)
{
    // The length class is drawn first so that all four are equally likely. One draw over the full
    // range would give four-byte characters nearly every time.
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    // Starts at 1 because the texts are later passed through c_str(), where a NUL would end them
    // early.
    case 0: return std::uniform_int_distribution<uint32_t>(1, 0x7F)(rng);
    case 1: return std::uniform_int_distribution<uint32_t>(0x80, 0x7FF)(rng);
    case 2: {
        uint32_t cp;
        do
            cp = std::uniform_int_distribution<uint32_t>(0x800, 0xFFFF)(rng);
        while (cp >= 0xD800 && cp <= 0xDFFF);
        return cp;
    }
    default: return std::uniform_int_distribution<uint32_t>(0x10000, 0x10FFFF)(rng);
    }
}

TEST(StringUtfDifferential, MatchesIconvOnRandomText)
{
    // The fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        // Up to 90 characters of four bytes make 360 bytes, far beyond the 64 in Str's template
        // argument. Length 0 covers the empty text.
        const size_t length = std::uniform_int_distribution<size_t>(0, 90)(rng);
        std::string utf32;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t cp = RandomCodePoint(rng);
            for (int b = 0; b < 4; ++b)
                utf32.push_back(static_cast<char>((cp >> (8 * b)) & 0xFF));
        }
        // Both expected texts come from the same UTF-32 source, so neither depends on the code
        // under test. The LE names fix the byte order and keep a byte order mark out of the
        // output.
        const std::string utf8 = Iconv("UTF-8", "UTF-32LE", utf32);
        const std::u16string utf16 = FromUtf16Le(Iconv("UTF-16LE", "UTF-32LE", utf32));

        // UTF-16 -> UTF-8
        Str s;
        s.AppendUtf16(utf16.c_str());
        ASSERT_EQ(Bytes(s), utf8) << "round " << round;
        ASSERT_EQ(s.CharLength(), length);
        ASSERT_TRUE(Consistent(s));
        // The measured sizes have to match what the conversion really produces, in characters and
        // in UTF-8 bytes.
        const QvUtilityLib::Utf16Measure m = QvUtilityLib::MeasureUtf16(utf16.data(), utf16.size());
        ASSERT_EQ(m.codePoints, length);
        ASSERT_EQ(m.bytes, utf8.size());

        // UTF-8 -> UTF-16
        std::u16string back;
        QvUtilityLib::Utf8ToWString(back, utf8.c_str(), length);
        ASSERT_EQ(back, utf16) << "round " << round;
    }
}
}  // namespace
