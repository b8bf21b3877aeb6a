// The assembly of a session's SCPI input from Data and DataEnd payloads:
// whole messages only, at an NL or a DataEnd, END alone, the read limit with
// the cut message dropped whole, and reads in pieces.
#include "ScpiChannelHiSlip/QvHiSlipInputAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QvOrvane;

namespace {

struct SPiece {
    std::string bytes;
    bool bEnd;
};

struct SAssemblyCase {
    const char* name;
    std::vector<SPiece> pieces;
    std::vector<std::string> whole;  // the messages read, in order
    bool bEmptyAfter;                // nothing begun or dropped remains
};

// Every whole message, each read in one piece.
std::vector<std::string> ReadAll(CHiSlipInputAssembler& input)
{
    std::vector<std::string> messages;
    while (input.HasWhole()) {
        std::string text(input.WholeSize(), '\0');
        bool bEnd = false;
        const size_t got = input.Read(reinterpret_cast<uint8_t*>(text.data()), text.size(), bEnd);
        EXPECT_EQ(got, text.size());
        EXPECT_TRUE(bEnd);
        messages.push_back(text);
    }
    return messages;
}

void Feed(CHiSlipInputAssembler& input, const SPiece& piece, uint32_t id = 1)
{
    input.Append(reinterpret_cast<const uint8_t*>(piece.bytes.data()), piece.bytes.size(), piece.bEnd, id);
}

}  // namespace

TEST(HiSlipInputAssembler, HandsOverOnlyWholeMessages)
{
    const std::vector<SAssemblyCase> cases = {
        {"one DataEnd", {{"*IDN?\n", true}}, {"*IDN?\n"}, true},
        {"Data pieces then DataEnd", {{"*ID", false}, {"", false}, {"N?\n", true}}, {"*IDN?\n"}, true},
        {"Data without NL or DataEnd", {{"*IDN?", false}}, {}, false},
        {"NL ends a message in a Data", {{"*OPC?\n", false}}, {"*OPC?\n"}, true},
        {"END alone after a Data's NL is its END", {{"*OPC?\n", false}, {"", true}}, {"*OPC?\n"}, true},
        {"NLs split a DataEnd", {{"A\nB\nC", true}}, {"A\n", "B\n", "C"}, true},
        {"NL inside a string ends nothing", {{"A \"x\ny\"\n", true}}, {"A \"x\ny\"\n"}, true},
        {"NL of an indefinite block is data", {{"A #0x\ny\n", false}, {"z\n", true}}, {"A #0x\ny\nz\n"}, true},
        {"quote in header position", {{"FOO'\n*OPC?\n", true}}, {"FOO'\n", "*OPC?\n"}, true},
        {"END alone after Data", {{"MAC", false}, {"", true}}, {"MAC"}, true},
        {"END alone", {{"", true}}, {""}, true},
        {"two messages", {{"A\n", true}, {"B", false}, {"\n", true}}, {"A\n", "B\n"}, true},
        {"second one partial", {{"A\n", true}, {"B", false}}, {"A\n"}, false},
    };
    for (const SAssemblyCase& c : cases) {
        CHiSlipInputAssembler input;
        for (const SPiece& piece : c.pieces) {
            Feed(input, piece);
        }
        EXPECT_EQ(ReadAll(input), c.whole) << c.name;
        EXPECT_EQ(input.IsEmpty(), c.bEmptyAfter) << c.name;
    }
}

TEST(HiSlipInputAssembler, MessageAtTheLimitWithoutItsEndIsCutAndDroppedWhole)
{
    const size_t limit = CHiSlipInputAssembler::kMessageLimit;
    struct SLimitCase {
        const char* name;
        size_t firstSize;
        bool bFirstEnd;
        std::vector<SPiece> rest;
        size_t wholeSize;  // of the first message; 0 for a cut one
    };
    const std::vector<SLimitCase> cases = {
        {"exactly the limit with its end", limit, true, {}, limit},
        {"one byte beyond in a DataEnd", limit + 1, true, {}, 0},
        {"beyond in a Data, then more and the DataEnd", limit + 10, false, {{"xyz", false}, {"end", true}}, 0},
        {"the limit in a Data, then END alone", limit, false, {{"", true}}, 0},
        {"beyond in a Data, then its NL", limit + 10, false, {{"xyz\n", false}}, 0},
    };
    for (const SLimitCase& c : cases) {
        CHiSlipInputAssembler input;
        Feed(input, {std::string(c.firstSize, 'a'), c.bFirstEnd}, 5);
        ASSERT_TRUE(input.HasWhole()) << c.name;
        EXPECT_EQ(input.WholeSize(), c.wholeSize) << c.name;
        EXPECT_EQ(input.WholeMessageId(), 5u) << c.name;
        for (const SPiece& piece : c.rest) {
            Feed(input, piece);
        }
        Feed(input, {"*IDN?\n", true});
        const std::vector<std::string> messages = ReadAll(input);
        ASSERT_EQ(messages.size(), 2u) << c.name;
        EXPECT_EQ(messages[0], std::string(c.wholeSize, 'a')) << c.name;
        EXPECT_EQ(messages[1], "*IDN?\n") << c.name << ": the rest of the cut one was dropped";
        EXPECT_TRUE(input.IsEmpty()) << c.name;
    }
}

// Definite blocks are read as they go, so only their headers and the text
// around them count against the message limit.
TEST(HiSlipInputAssembler, DefiniteBlockBytesCountApartFromTheMessageLimit)
{
    const size_t limit = CHiSlipInputAssembler::kMessageLimit;
    const size_t blockLimit = CHiSlipInputAssembler::kBlockLimit;
    auto block = [](size_t size) {
        const std::string length = std::to_string(size);
        return "#" + std::to_string(length.size()) + length + std::string(size, '\n');
    };
    struct SBlockCase {
        const char* name;
        std::string message;  // sent as Data pieces of 64 KiB and a DataEnd
        size_t wholeSize;     // of the first message
        bool bCut;
    };
    const std::string twoMiB = ":MMEM:DATA 'f'," + block(2 * limit) + "\n";
    const std::string textAfterBlock = "A " + block(limit) + ";" + std::string(limit, 'b');
    const std::vector<SBlockCase> cases = {
        {"a block twice the limit", twoMiB, twoMiB.size(), false},
        {"text after a block still counts", textAfterBlock, 0, true},
        {"blocks stop at their own bound", "A " + block(blockLimit + 10), 0, true},
        {"a quoted hash starts no block", "A '#9" + std::string(limit, 'c'), 0, true},
        {"indefinite bytes count", "A #0" + std::string(limit, 'd'), 0, true},
    };
    for (const SBlockCase& c : cases) {
        CHiSlipInputAssembler input;
        for (size_t at = 0; at < c.message.size(); at += 65536) {
            const std::string piece = c.message.substr(at, 65536);
            input.Append(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), false, 3);
        }
        input.Append(nullptr, 0, true, 4);
        Feed(input, {"*IDN?\n", true});
        ASSERT_TRUE(input.HasWhole()) << c.name;
        EXPECT_EQ(input.WholeSize(), c.wholeSize) << c.name;
        std::string first(input.WholeSize(), '\0');
        bool bEnd = false;
        bool bCut = false;
        input.Read(reinterpret_cast<uint8_t*>(first.data()), first.size(), bEnd, bCut);
        EXPECT_TRUE(bEnd) << c.name;
        EXPECT_EQ(bCut, c.bCut) << c.name;
        EXPECT_EQ(first, c.message.substr(0, c.wholeSize)) << c.name;
        EXPECT_EQ(ReadAll(input), std::vector<std::string>{"*IDN?\n"}) << c.name;
    }
}

TEST(HiSlipInputAssembler, ReadsInPiecesNeverCrossIntoTheNextMessage)
{
    CHiSlipInputAssembler input;
    Feed(input, {"ABCDE", true}, 7);
    Feed(input, {"FG", true}, 9);
    uint8_t buffer[3];
    bool bEnd = true;
    EXPECT_FALSE(input.IsWholeBegun());
    EXPECT_EQ(input.Read(buffer, 3, bEnd), 3u);
    EXPECT_FALSE(bEnd);
    EXPECT_TRUE(input.IsWholeBegun());
    EXPECT_EQ(input.WholeSize(), 2u);
    EXPECT_EQ(input.Read(buffer, 3, bEnd), 2u);
    EXPECT_TRUE(bEnd);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "DE");
    EXPECT_EQ(input.WholeMessageId(), 9u);
    EXPECT_EQ(input.WholeSize(), 2u);
    EXPECT_FALSE(input.IsWholeBegun());
}

TEST(HiSlipInputAssembler, ClearForgetsWholeAndPartialMessagesAndADrop)
{
    CHiSlipInputAssembler input;
    Feed(input, {"A\n", true});
    Feed(input, {std::string(CHiSlipInputAssembler::kMessageLimit + 1, 'b'), false});
    Feed(input, {"partial", false});
    input.Clear();
    EXPECT_TRUE(input.IsEmpty());
    EXPECT_FALSE(input.HasWhole());
    Feed(input, {"C\n", true});
    EXPECT_EQ(ReadAll(input), std::vector<std::string>{"C\n"}) << "no drop goes on after the clear";
}
