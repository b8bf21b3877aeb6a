// A connection's queue of program messages: cut messages dropped whole to
// their real end, END and NL ending messages, the block bound, and memory
// that follows the bytes that arrived.
#include "RemoteCommon/QvScpiMessageQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QvOrvane::CByteQueue;
using QvOrvane::CScpiMessageQueue;
using QvOrvane::CScpiMessageScanner;

namespace {

using EEnd = CScpiMessageQueue::EEnd;

// A whole message as read: its bytes, and "<cut>" for a cut one.
std::vector<std::string> TakeAll(CScpiMessageQueue& queue)
{
    std::vector<std::string> messages;
    while (queue.GetWholeCount() > 0) {
        std::string text(queue.GetFirstSize(), '\0');
        const CScpiMessageQueue::SRead read = queue.Read(text.data(), text.size());
        EXPECT_TRUE(read.bEnd);
        text.resize(read.nCount);
        messages.push_back(read.eEnd == EEnd::Cut ? "<cut>" + text : text);
    }
    return messages;
}

void FeedInPieces(CScpiMessageQueue& queue, const std::string& bytes, size_t piece)
{
    for (size_t at = 0; at < bytes.size(); at += piece) {
        queue.Feed(bytes.data() + at, std::min(piece, bytes.size() - at), false, 0);
    }
}

std::string Block(size_t size, char fill)
{
    const std::string length = std::to_string(size);
    return "#" + std::to_string(length.size()) + length + std::string(size, fill);
}

}  // namespace

TEST(ScpiMessageQueue, AMessageAtTheLimitIsDroppedWholeToItsRealEnd)
{
    struct SCase {
        const char* pName;
        std::string input;
        std::vector<std::string> whole;
    };
    const std::vector<SCase> cases = {
        {"fits with its NL", "abcd\n", {"abcd\n"}},
        {"NL is the byte after the limit", "abcde\nX\n", {"<cut>", "X\n"}},
        {"rest dropped", "abcdefgh\nX\n", {"<cut>", "X\n"}},
        {"an NL inside a string of the rest", "a \"\n\n\nx\"\nY\n", {"<cut>", "Y\n"}},
        {"an NL inside a block of the rest", "a #18\n\n\n\n\n\n\n\nX\nY\n", {"<cut>", "Y\n"}},
        {"a quote in a header of the rest", "abcdef'\nY\n", {"<cut>", "Y\n"}},
        {"messages before it stay", "a\nb\nabcdefg\nY\n", {"a\n", "b\n", "<cut>", "Y\n"}},
    };
    for (const SCase& c : cases) {
        for (size_t piece : {c.input.size(), size_t{1}}) {
            SCOPED_TRACE(std::string(c.pName) + ", pieces of " + std::to_string(piece));
            CScpiMessageQueue queue(CScpiMessageScanner::EIndefiniteEnd::AtLf, 5);
            FeedInPieces(queue, c.input, piece);
            EXPECT_EQ(TakeAll(queue), c.whole);
            EXPECT_FALSE(queue.HasPartial());
            EXPECT_EQ(queue.GetHeldSize(), 0u);
        }
    }
}

TEST(ScpiMessageQueue, DefiniteBlocksHoldUpToTheirBoundApartFromTheLimit)
{
    const size_t blockLimit = CScpiMessageQueue::kBlockLimit;
    const std::string atBound = "A " + Block(blockLimit, 'x') + "\n";
    const std::string pastBound = "A " + Block(blockLimit + 1, 'x') + "\nB\n";
    const std::string twoBlocks = "A " + Block(blockLimit / 2, 'x') + "," + Block(blockLimit / 2 + 1, 'y') + "\nB\n";
    CScpiMessageQueue queue(CScpiMessageScanner::EIndefiniteEnd::AtLf, 16);
    FeedInPieces(queue, atBound, 65536);
    ASSERT_EQ(queue.GetWholeCount(), 1u);
    EXPECT_EQ(queue.GetFirstSize(), atBound.size());
    queue.Clear();
    FeedInPieces(queue, pastBound, 65536);
    EXPECT_EQ(TakeAll(queue), (std::vector<std::string>{"<cut>", "B\n"}));
    FeedInPieces(queue, twoBlocks, 65536);
    EXPECT_EQ(TakeAll(queue), (std::vector<std::string>{"<cut>", "B\n"})) << "the bound is the message's";
}

// A 16 MiB block that never ends costs about its arrived bytes: the memory
// grows with them, never ahead by more than a segment, and is freed.
TEST(ScpiMessageQueue, MemoryFollowsTheArrivedBytesAndIsFreedByClear)
{
    const size_t blockLimit = CScpiMessageQueue::kBlockLimit;
    const std::string header = "A #8" + std::to_string(blockLimit);
    const std::string piece(65536 - 7, 'x');
    CScpiMessageQueue queue(CScpiMessageScanner::EIndefiniteEnd::AtLf);
    queue.Feed(header.data(), header.size(), false, 0);
    size_t arrived = header.size();
    while (arrived + piece.size() < header.size() + blockLimit) {
        queue.Feed(piece.data(), piece.size(), false, 0);
        arrived += piece.size();
        ASSERT_EQ(queue.GetHeldSize(), arrived);
        ASSERT_LE(queue.GetReservedSize(), arrived + CByteQueue::kSegmentSize) << arrived;
    }
    EXPECT_TRUE(queue.HasPartial());
    queue.Clear();
    EXPECT_EQ(queue.GetReservedSize(), 0u);
    // A cut message gives its memory back as well.
    const std::string big = "A " + std::string(CScpiMessageQueue::kMessageLimit, 'x');
    FeedInPieces(queue, big, 4096);
    EXPECT_LE(queue.GetReservedSize(), CByteQueue::kSegmentSize);
}

TEST(ScpiMessageQueue, EndEndsAMessageAndAloneIsAnEmptyOne)
{
    struct SPiece {
        std::string bytes;
        bool bEnd;
    };
    struct SCase {
        const char* pName;
        std::vector<SPiece> pieces;
        std::vector<std::pair<std::string, EEnd>> whole;
    };
    const std::vector<SCase> cases = {
        {"NL before END", {{"A\nB", true}}, {{"A\n", EEnd::Nl}, {"B", EEnd::End}}},
        {"NL as the last byte with END", {{"A\n", true}}, {{"A\n", EEnd::End}}},
        {"END alone after NL belongs to it", {{"A\n", false}, {"", true}}, {{"A\n", EEnd::Nl}}},
        {"END alone after END", {{"A\n", true}, {"", true}}, {{"A\n", EEnd::End}, {"", EEnd::End}}},
        {"an empty piece begins a message", {{"", false}, {"", true}}, {{"", EEnd::End}}},
        {"END ends a cut message's drop",
         {{"abcdefghij", false}, {"hi", true}, {"B\n", true}},
         {{"", EEnd::Cut}, {"B\n", EEnd::End}}},
        {"NL ends it before END", {{"abcdefghij\nB", true}}, {{"", EEnd::Cut}, {"B", EEnd::End}}},
        {"the limit reached with END", {{"abcdefgh", true}}, {{"abcdefgh", EEnd::End}}},
        {"indefinite block to END", {{"A #0\n", false}, {"\n", true}}, {{"A #0\n\n", EEnd::End}}},
    };
    for (const SCase& c : cases) {
        CScpiMessageQueue queue(CScpiMessageScanner::EIndefiniteEnd::AtEnd, 8);
        uint32_t tag = 0;
        for (const SPiece& piece : c.pieces) {
            queue.Feed(piece.bytes.data(), piece.bytes.size(), piece.bEnd, ++tag);
        }
        std::vector<std::pair<std::string, EEnd>> whole;
        while (queue.GetWholeCount() > 0) {
            std::string text(queue.GetFirstSize(), '\0');
            const CScpiMessageQueue::SRead read = queue.Read(text.data(), text.size());
            whole.emplace_back(text, read.eEnd);
        }
        EXPECT_EQ(whole, c.whole) << c.pName;
        EXPECT_FALSE(queue.HasPartial()) << c.pName;
    }
}
