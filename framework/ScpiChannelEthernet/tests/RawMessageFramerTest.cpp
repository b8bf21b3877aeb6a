// The raw-socket message framer: where messages end (quoted strings, definite
// and indefinite blocks, headers cut short, quotes in header position), bytes
// arriving in any pieces, reads in parts, the length limit with the cut
// message dropped whole, and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScpiChannelEthernet/QvRawMessageFramer.h"

using QvOrvane::CRawMessageFramer;

namespace {

// Every whole message, read out whole.
std::vector<std::string> TakeAll(CRawMessageFramer& framer)
{
    std::vector<std::string> messages;
    while (framer.GetWholeCount() > 0) {
        std::string text(framer.GetFirstSize(), '\0');
        bool bEnd = false;
        const size_t read = framer.Read(text.data(), text.size(), bEnd);
        text.resize(read);
        EXPECT_TRUE(bEnd);
        messages.push_back(text);
    }
    return messages;
}

struct SFramingCase {
    const char* pName;
    std::string input;
    std::vector<std::string> whole;  // the whole messages, in order
    bool bPartial;                   // bytes of an unended message stay
};

const std::vector<SFramingCase> kCases = {
    {"one query", "*IDN?\n", {"*IDN?\n"}, false},
    {"two in one piece", "*RST\n*OPC?\n", {"*RST\n", "*OPC?\n"}, false},
    {"no LF yet", "*IDN?", {}, true},
    {"a blank alone", " ", {}, true},
    {"empty line", "\n", {"\n"}, false},
    {"LF inside a double-quoted string", "A \"x\ny\"\nB\n", {"A \"x\ny\"\n", "B\n"}, false},
    {"LF inside a single-quoted string", "A 'x\ny'\n", {"A 'x\ny'\n"}, false},
    {"doubled quotes stay inside", "A \"a\"\"\nb\"\n", {"A \"a\"\"\nb\"\n"}, false},
    {"other quote inside a string", "A \"it's\n\"\n", {"A \"it's\n\"\n"}, false},
    {"unclosed string waits", "A \"x\n", {}, true},
    {"definite block with LF inside", "D #15a\nbcd\n", {"D #15a\nbcd\n"}, false},
    {"definite block with quotes inside", "D #13\"'\n\n", {"D #13\"'\n\n"}, false},
    {"two-digit length",
     std::string("D #212") + std::string(12, '\n') + "\n",
     {std::string("D #212") + std::string(12, '\n') + "\n"},
     false},
    {"block not yet through", "D #15ab\n", {}, true},
    {"zero-length definite block", "D #10\n", {"D #10\n"}, false},
    {"indefinite block ends at LF", "*DMC \"b\",#0xyz\n*OPC?\n", {"*DMC \"b\",#0xyz\n", "*OPC?\n"}, false},
    {"indefinite block holds quotes", "D #0a\"b\n", {"D #0a\"b\n"}, false},
    {"hash with a radix letter", "A #H1F\nB\n", {"A #H1F\n", "B\n"}, false},
    {"hash before LF", "A #\nB\n", {"A #\n", "B\n"}, false},
    {"hash before a quote", "A #\"x\ny\"\n", {"A #\"x\ny\"\n"}, false},
    {"header cut by a non-digit", "A #3a\n", {"A #3a\n"}, false},
    {"header cut by LF", "A #31\n", {"A #31\n"}, false},
    {"hash inside a string", "A \"#15\"\n", {"A \"#15\"\n"}, false},
    {"block inside parentheses", "A (#12\n\n)\n", {"A (#12\n\n)\n"}, false},
    {"quote in header position", "FOO'\n*OPC?\n", {"FOO'\n", "*OPC?\n"}, false},
    {"hash in header position", "*ESE#12\n\n\n", {"*ESE#12\n", "\n", "\n"}, false},
};

}  // namespace

TEST(RawMessageFramer, MessagesEndWhereTheTableSaysInAnyPieces)
{
    for (const SFramingCase& c : kCases) {
        // Whole, then byte by byte, then in pieces of three.
        for (size_t piece : {c.input.size(), size_t{1}, size_t{3}}) {
            SCOPED_TRACE(std::string(c.pName) + ", pieces of " + std::to_string(piece));
            CRawMessageFramer framer;
            for (size_t at = 0; at < c.input.size(); at += piece) {
                framer.Feed(c.input.data() + at, std::min(piece, c.input.size() - at));
            }
            EXPECT_EQ(TakeAll(framer), c.whole);
            EXPECT_EQ(framer.HasPartial(), c.bPartial);
        }
    }
}

TEST(RawMessageFramer, AMessageIsReadInPartsAndNeverPastItsEnd)
{
    CRawMessageFramer framer;
    EXPECT_EQ(framer.Feed("ABCDEF\nGH\nIJ", 12), 2u);
    EXPECT_EQ(framer.GetWholeCount(), 2u);
    EXPECT_EQ(framer.GetFirstSize(), 7u);
    char text[16] = {};
    bool bEnd = true;
    EXPECT_EQ(framer.Read(text, 4, bEnd), 4u);
    EXPECT_FALSE(bEnd);
    EXPECT_EQ(std::string(text, 4), "ABCD");
    EXPECT_EQ(framer.GetFirstSize(), 3u);
    EXPECT_EQ(framer.Read(text, sizeof text, bEnd), 3u);
    EXPECT_TRUE(bEnd);
    EXPECT_EQ(std::string(text, 3), "EF\n");
    EXPECT_EQ(framer.Read(text, sizeof text, bEnd), 3u);
    EXPECT_TRUE(bEnd);
    EXPECT_EQ(std::string(text, 3), "GH\n");
    // The partial one is never given out.
    EXPECT_EQ(framer.GetFirstSize(), 0u);
    EXPECT_EQ(framer.Read(text, sizeof text, bEnd), 0u);
    EXPECT_FALSE(bEnd);
    EXPECT_EQ(framer.GetHeldSize(), 2u);
    EXPECT_EQ(framer.Feed("\n", 1), 1u);
    EXPECT_EQ(TakeAll(framer), std::vector<std::string>{"IJ\n"});
}

TEST(RawMessageFramer, AMessageAtTheLimitIsCutAndDroppedWholeToItsTerminator)
{
    struct SCase {
        const char* pName;
        std::string input;
        std::vector<std::string> whole;
    };
    const std::vector<SCase> cases = {
        {"fits with its LF", "abcd\n", {"abcd\n"}},
        {"LF is the byte after the limit", "abcde\nX\n", {"", "X\n"}},
        {"rest dropped", "abcdefgh\nX\n", {"", "X\n"}},
        {"rest inside a block is counted through", "a #18\n\n\n\n\n\n\n\nX\nY\n", {"", "Y\n"}},
        {"rest in a string", "a \"\n\n\nx\"\nY\n", {"", "Y\n"}},
    };
    for (const SCase& c : cases) {
        for (size_t piece : {c.input.size(), size_t{1}}) {
            SCOPED_TRACE(std::string(c.pName) + ", pieces of " + std::to_string(piece));
            CRawMessageFramer framer(5);
            for (size_t at = 0; at < c.input.size(); at += piece) {
                framer.Feed(c.input.data() + at, std::min(piece, c.input.size() - at));
            }
            EXPECT_EQ(TakeAll(framer), c.whole);
            EXPECT_FALSE(framer.HasPartial());
        }
    }
    // The reader learns which message was cut.
    {
        CRawMessageFramer cut(5);
        cut.Feed("abcdefgh\nX\n", 11);
        char text[8];
        bool bEnd = false;
        bool bCut = false;
        EXPECT_EQ(cut.Read(text, sizeof text, bEnd, bCut), 0u);
        EXPECT_TRUE(bEnd && bCut);
        EXPECT_EQ(cut.Read(text, sizeof text, bEnd, bCut), 2u);
        EXPECT_TRUE(bEnd);
        EXPECT_FALSE(bCut);
    }
    // Bytes of a definite block do not count against the limit.
    {
        const std::string message = "D #210" + std::string(10, 'x') + "\n";
        CRawMessageFramer wide(8);
        EXPECT_EQ(wide.Feed(message.data(), message.size()), 1u);
        EXPECT_EQ(TakeAll(wide), std::vector<std::string>{message});
    }
    // While dropping, nothing is kept.
    CRawMessageFramer framer(4);
    framer.Feed("abcdefghijkl", 12);
    EXPECT_EQ(framer.GetHeldSize(), 0u);
    EXPECT_TRUE(framer.HasPartial());
}

TEST(RawMessageFramer, ClearForgetsWholeAndPartialMessagesAndTheState)
{
    CRawMessageFramer framer;
    framer.Feed("*IDN?\nA \"open string\n#18ab", 26);
    framer.Clear();
    EXPECT_EQ(framer.GetWholeCount(), 0u);
    EXPECT_EQ(framer.GetHeldSize(), 0u);
    EXPECT_FALSE(framer.HasPartial());
    // Not inside a string or block any more.
    framer.Feed("*OPC?\n", 6);
    EXPECT_EQ(TakeAll(framer), std::vector<std::string>{"*OPC?\n"});
}

TEST(RawMessageFramer, ALargeBlockIsKeptWholeAcrossManyFeeds)
{
    const std::string payload(300000, '\n');
    const std::string message = "D #6300000" + payload + "\n";
    CRawMessageFramer framer;
    for (size_t at = 0; at < message.size(); at += 4096) {
        EXPECT_EQ(framer.GetWholeCount(), 0u);
        framer.Feed(message.data() + at, std::min<size_t>(4096, message.size() - at));
    }
    const std::vector<std::string> whole = TakeAll(framer);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole[0] == message);
}
