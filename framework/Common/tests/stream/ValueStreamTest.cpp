// Texts in the stream form, from a stream and from a bounded buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeByteStream.h"
#include "QvValueStream.h"

using namespace QvOrvane;
using QvStreamTest::FakeByteStream;
using Bytes = std::vector<uint8_t>;
using String = QvUtilityLib::CQvStringEx<64>;

TEST(WriteText, WritesTheLengthTaggedUtf8Form)
{
    FakeByteStream stream;
    ASSERT_TRUE(WriteText(&stream, "AB"));
    EXPECT_EQ(stream.data, (Bytes{0x03, 0x00, 0x00, 0x40, 0x41, 0x42, 0x00}));

    FakeByteStream empty;
    ASSERT_TRUE(WriteText(&empty, ""));
    ASSERT_TRUE(WriteText(&empty, nullptr));
    EXPECT_EQ(empty.data, (Bytes{0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40}));
}

TEST(WriteText, RefusesTextsAboveTheLimitAndFailedWrites)
{
    FakeByteStream stream;
    const std::string longest(kMaxStreamTextPayload - 1, 'x');
    EXPECT_TRUE(WriteText(&stream, longest.c_str()));
    stream.data.clear();
    const std::string tooLong(kMaxStreamTextPayload, 'x');
    EXPECT_FALSE(WriteText(&stream, tooLong.c_str()));
    EXPECT_TRUE(stream.data.empty());
    EXPECT_FALSE(WriteText(nullptr, "A"));

    stream.writesLeft = 1;
    EXPECT_FALSE(WriteText(&stream, "A")) << "the payload write fails";
    stream.writesLeft = 0;
    EXPECT_FALSE(WriteText(&stream, "A")) << "the header write fails";
}

TEST(ReadText, ReadsBothEncodingsAndRefusesBadData)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"utf-8", {0x03, 0x00, 0x00, 0x40, 0x41, 0x42, 0x00}, true, "AB"},
        {"empty", {0x00, 0x00, 0x00, 0x40}, true, ""},
        {"no final NUL", {0x03, 0x00, 0x00, 0x40, 0x41, 0x42, 0x43}, false, ""},
        {"utf-16", {0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, true, "A"},
        {"utf-16 odd length", {0x03, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00}, false, ""},
        {"utf-16 no NUL unit", {0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}, false, ""},
        {"utf-16 euro", {0x04, 0x00, 0x00, 0x00, 0xAC, 0x20, 0x00, 0x00}, true, "\xE2\x82\xAC"},
        {"utf-16 lone surrogate", {0x04, 0x00, 0x00, 0x00, 0x00, 0xD8, 0x00, 0x00}, false, ""},
        {"short header", {0x03, 0x00, 0x00}, false, ""},
        {"beyond the stream", {0x05, 0x00, 0x00, 0x40, 0x41, 0x00}, false, ""},
        {"above the limit", {0x01, 0x00, 0x10, 0x40, 0x00}, false, ""},
        {"utf-8 beginning inside a character", {0x04, 0x00, 0x00, 0x40, 0x80, 0x41, 0x42, 0x00}, false, ""},
    };
    for (const Case& c : cases) {
        FakeByteStream stream(c.bytes);
        String text("stale");
        EXPECT_EQ(ReadText(&stream, text), c.ok) << c.name;
        EXPECT_STREQ(text.c_str(), c.text) << c.name;
    }
    String text("stale");
    EXPECT_FALSE(ReadText(nullptr, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ReadText, StandardStringFormStopsAtTheFirstNul)
{
    FakeByteStream stream(Bytes{0x04, 0x00, 0x00, 0x40, 0x41, 0x00, 0x42, 0x00});
    std::string text;
    EXPECT_TRUE(ReadText(&stream, text));
    EXPECT_EQ(text, "A");
}

TEST(ReadTextFromBuffer, EveryReadStaysInsideTheBuffer)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t result;
        const char* text;
        size_t cursorMoved;
    };
    const std::vector<Case> cases = {
        {"utf-8", {0x03, 0x00, 0x00, 0x40, 0x41, 0x42, 0x00}, 3, "AB", 7},
        {"utf-8 without NUL", {0x02, 0x00, 0x00, 0x40, 0x41, 0x42}, 2, "AB", 6},
        {"utf-16", {0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, 4, "A", 8},
        {"encoding 2 skipped", {0x02, 0x00, 0x00, 0x80, 0x41, 0x42}, 2, "", 6},
        {"empty", {0x00, 0x00, 0x00, 0x40}, 0, "", 4},
        {"payload past the end", {0x10, 0x00, 0x00, 0x40, 0x41}, kStreamBufferTruncated, "", 0},
        {"header past the end", {0x10, 0x00}, kStreamBufferTruncated, "", 0},
        {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 0x41}, kStreamBufferTruncated, "", 0},
        {"utf-8 beginning inside a character", {0x04, 0x00, 0x00, 0x40, 0x80, 0x41, 0x42, 0x00}, 4, "", 8},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy, so that the sanitizer sees any over-read.
        std::vector<uint8_t> buffer(c.bytes);
        const uint8_t* cursor = buffer.data();
        String text("stale");
        EXPECT_EQ(ReadTextFromBuffer(cursor, buffer.data() + buffer.size(), text), c.result) << c.name;
        EXPECT_STREQ(text.c_str(), c.text) << c.name;
        EXPECT_EQ(static_cast<size_t>(cursor - buffer.data()), c.cursorMoved) << c.name;
    }
}

TEST(BufferCursor, FixedSizeReadsAndAdvancesAreBounded)
{
    const std::vector<uint8_t> buffer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    const uint8_t* end = buffer.data() + buffer.size();
    const uint8_t* cursor = buffer.data();
    QvUuid guid{};
    ASSERT_TRUE(ReadGuid(cursor, end, guid));
    EXPECT_EQ(guid.Data1, 0x04030201u);
    uint32_t word = 0;
    EXPECT_FALSE(ReadUInt32(cursor, end, word));
    EXPECT_EQ(cursor, buffer.data() + 16) << "a refused read leaves the cursor";
    uint8_t byte = 0;
    ASSERT_TRUE(ReadUInt8(cursor, end, byte));
    EXPECT_EQ(byte, 17);
    EXPECT_FALSE(ReadUInt8(cursor, end, byte));
    EXPECT_FALSE(ReadGuid(cursor, end, guid));

    cursor = buffer.data();
    ASSERT_TRUE(ReadUInt32(cursor, end, word));
    EXPECT_EQ(word, 0x04030201u);
    EXPECT_EQ(Advanced(cursor, end, 13), end);
    EXPECT_EQ(Advanced(cursor, end, 14), nullptr);
    EXPECT_EQ(cursor, buffer.data() + 4) << "Advanced leaves its argument";
    EXPECT_FALSE(Advance(cursor, end, 14));
    EXPECT_TRUE(Advance(cursor, end, 13));
    EXPECT_EQ(cursor, end);
}
