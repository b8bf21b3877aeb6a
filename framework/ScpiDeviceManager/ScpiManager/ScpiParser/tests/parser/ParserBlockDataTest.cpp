// Block parameters through the parser: the sink reads the bytes through the
// block-data object, blocks larger than the buffer run with the continuation
// state, and parsing resumes after the block.
#include <string>

#include "ParserFixture.h"

namespace QvParserTest {
namespace {

using ::testing::ElementsAre;
using ::testing::Return;

// Reads the whole block of the sink's first parameter, piece by piece.
struct BlockReader {
    std::string bytes;
    std::vector<uint64_t> pieces;
    int32_t last = 0;

    void ReadAll(RecordingSink& sink)
    {
        ASSERT_FALSE(sink.calls.empty());
        ASSERT_FALSE(sink.calls.back().parameters.empty());
        IQVScpiBlockData* block = sink.calls.back().parameters[0].m_pBlockData;
        ASSERT_NE(block, nullptr) << "the record carries its reader";
        for (;;) {
            const char* data = nullptr;
            uint64_t count = 0;
            last = block->GetNextData(&data, &count);
            if (last != 0) {
                break;
            }
            pieces.push_back(count);
            bytes.append(data, count);
        }
    }
};

class ParserBlockTest : public ParserTest {
protected:
    ParserBlockTest()
    {
        sink.onExecute = [this](IQVScpiParser*) {
            if (readBlock && sink.calls.back().command == static_cast<uint32_t>(kDataSet)) {
                reader.ReadAll(sink);
            }
        };
    }
    BlockReader reader;
    bool readBlock = true;
};

TEST_F(ParserBlockTest, SinkReadsTheBytesOfABlock)
{
    const struct {
        const char* message;
        const char* data;
    } cases[] = {
        {"SYST:DATA #15hello\n", "hello"}, {"SYST:DATA #0ab\n", "ab"}, {"SYST:DATA #(3)a\nc\n", "a\nc"},
        {"SYST:DATA #10\n", ""},           {"SYST:DATA #0\n", ""},
    };
    for (const auto& c : cases) {
        reader = BlockReader();
        sink.calls.clear();
        EXPECT_EQ(RunLast(c.message), QvScpiParser_MessageComplete) << c.message;
        ASSERT_EQ(sink.calls.size(), 1u) << c.message;
        EXPECT_EQ(reader.bytes, c.data) << c.message;
        EXPECT_EQ(reader.last, QvScpiBlockData_NoMoreData) << c.message;
        EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, std::string(c.data).size());
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserBlockTest, ParsingGoesOnAfterAReadBlock)
{
    EXPECT_THAT(Run("SYST:DATA #13a;c;TIME?\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(reader.bytes, "a;c");
    EXPECT_EQ(sink.calls[1].command, static_cast<uint32_t>(kTimeQuery));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserBlockTest, BrokenBlocksGiveInvalidBlockData)
{
    const char* messages[] = {
        "SYST:DATA #0ab",     // indefinite without LF
        "SYST:DATA #15he\n",  // announced longer than the message
        "SYST:DATA #(9)abc\n",
    };
    for (const char* message : messages) {
        sink.calls.clear();
        EXPECT_EQ(RunLast(message), QvScpiParser_MessageComplete) << message;
        EXPECT_TRUE(sink.calls.empty()) << message << " is not executed";
        const std::vector<SQueuedError> queued = TakeErrors();
        ASSERT_EQ(queued.size(), 1u) << message;
        EXPECT_EQ(queued[0].code, -161) << message;
    }
}

TEST_F(ParserBlockTest, BlockOfARefusedUnitIsReleased)
{
    // The only candidate refuses the second parameter after it took the block.
    EXPECT_EQ(RunLast("SYST:DATA #15hello,5\n"), QvScpiParser_MessageComplete);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(TakeErrors().size(), 1u);
    ON_CALL(language, GetStreamBlockData()).WillByDefault(Return(true));
    EXPECT_EQ(RunLast("SYST:DATA #15hello,5\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(reader.bytes, "hello");
    EXPECT_EQ(TakeErrors().size(), 1u) << "what follows a streamed block is parsed, not skipped";
}

TEST_F(ParserBlockTest, CommandsAfterAStreamedBlockRun)
{
    ON_CALL(language, GetStreamBlockData()).WillByDefault(Return(true));
    const struct {
        const char* message;
        const char* data;
    } cases[] = {
        {"SYST:DATA #15hello;TIME?\n", "hello"},
        {"SYST:DATA #(3)abc;TIME?\n", "abc"},
        {"SYST:DATA #13a;c;TIME?\n", "a;c"},
    };
    for (const auto& c : cases) {
        reader = BlockReader();
        sink.calls.clear();
        EXPECT_THAT(Run(c.message), ElementsAre(0, QvScpiParser_MessageComplete)) << c.message;
        EXPECT_EQ(reader.bytes, c.data) << c.message;
        EXPECT_EQ(sink.calls.size(), 2u) << c.message;
        EXPECT_TRUE(sink.calls.size() == 2u && sink.calls[1].command == static_cast<uint32_t>(kTimeQuery)) << c.message;
        EXPECT_TRUE(TakeErrors().empty()) << c.message;
    }
}

TEST_F(ParserBlockTest, BlockEndingAtTheBufferCapacityLetsTheMessageGoOn)
{
    const auto bytes = [](size_t n) {
        std::string data;
        for (size_t i = 0; i < n; ++i) {
            data.push_back(static_cast<char>('a' + i % 26));
        }
        return data;
    };
    const struct {
        const char* name;
        std::string header;
        std::string data;
        uint64_t capacity;
        bool streaming;
    } cases[] = {
        {"read ahead up to the capacity", "SYST:DATA #15", "hello", 18, false},
        {"read ahead, longer block", "SYST:DATA #240", bytes(40), 54, false},
        {"as large as the buffer", "SYST:DATA #264", bytes(64), 64, false},
        {"streamed, as large as the buffer", "SYST:DATA #264", bytes(64), 64, true},
        {"streamed, twice the buffer", "SYST:DATA #3128", bytes(128), 64, true},
        {"streamed, ending at the capacity", "SYST:DATA #15", "hello", 18, true},
    };
    for (const auto& c : cases) {
        reader = BlockReader();
        sink.calls.clear();
        input.bounded = true;
        input.capacity = c.capacity;
        ON_CALL(language, GetStreamBlockData()).WillByDefault(Return(c.streaming));
        EXPECT_THAT(Run(c.header + c.data + ";TIME?\n"), ElementsAre(0, QvScpiParser_MessageComplete)) << c.name;
        EXPECT_EQ(reader.bytes, c.data) << c.name;
        EXPECT_EQ(sink.calls.size(), 2u) << c.name;
        EXPECT_TRUE(sink.calls.size() == 2u && sink.calls[1].command == static_cast<uint32_t>(kTimeQuery)) << c.name;
        EXPECT_TRUE(TakeErrors().empty()) << c.name;
    }
}

TEST_F(ParserBlockTest, BlockLargerThanTheBufferIsReadInPieces)
{
    input.bounded = true;
    input.capacity = 64;
    std::string data;
    for (int i = 0; i < 200; ++i) {
        data.push_back(static_cast<char>(i));
    }
    EXPECT_THAT(Run("SYST:DATA #3200" + data + ";TIME?\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(reader.bytes, data);
    EXPECT_GT(reader.pieces.size(), 3u);
    for (uint64_t piece : reader.pieces) {
        EXPECT_LE(piece, 64u);
    }
    EXPECT_EQ(sink.calls[1].command, static_cast<uint32_t>(kTimeQuery)) << "parsing resumes after the block";
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserBlockTest, UnreadBlockIsSkippedAndParsingResumes)
{
    input.bounded = true;
    input.capacity = 32;
    readBlock = false;
    EXPECT_THAT(Run("SYST:DATA #3100" + std::string(100, 'x') + ";TIME?\n"),
                ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1].command, static_cast<uint32_t>(kTimeQuery));
    EXPECT_TRUE(TakeErrors().empty());
}

// A block that no command takes is data all the same: its bytes, which here
// hold ';' and whole units, run no units. A definite block ends after its
// length, an indefinite one at the message end, as the framers count them.
TEST_F(ParserBlockTest, BytesOfARefusedBlockRunNoUnits)
{
    const struct {
        const char* message;
        int16_t error;
        size_t timeQueries;  // TIME? units that run after the block
    } cases[] = {
        {"SYST:COUN #16;TIME?;TIME?\n", -168, 1},   {"SYST:COUN #(6);TIME?;TIME?\n", -168, 1},
        {"SYST:COUN #16;TIME?,5;TIME?\n", -168, 1},  // the rest of the unit after the block
        {"SYST:COUN #0;TIME?;TIME?\n", -168, 0},    {"SYST:COUN #();TIME?\n", -168, 0},
        {"SYST:COUN 1,#16;TIME?;TIME?\n", -103, 1},  // no second parameter
        {"SYST:COUN #240;TIME?\n", -168, 0},         // longer than the message
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        sink.calls.clear();
        EXPECT_EQ(RunLast(c.message), QvScpiParser_MessageComplete);
        EXPECT_EQ(sink.calls.size(), c.timeQueries);
        for (const auto& call : sink.calls) {
            EXPECT_EQ(call.command, static_cast<uint32_t>(kTimeQuery));
        }
        const std::vector<SQueuedError> queued = TakeErrors();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].code, c.error);
    }
}

TEST_F(ParserBlockTest, RefusedBlockLargerThanTheBufferIsSkippedInPieces)
{
    input.bounded = true;
    input.capacity = 32;
    const std::string data = std::string(60, 'x') + ";TIME?;" + std::string(40, 'y');
    EXPECT_EQ(RunLast("SYST:COUN #3" + std::to_string(data.size()) + data + ";TIME?\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kTimeQuery)) << "only the unit after the block runs";
    const std::vector<SQueuedError> queued = TakeErrors();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].code, -168);

    const std::string tail = std::string(70, 'z') + ";TIME?";
    EXPECT_EQ(RunLast("SYST:COUN #0" + tail + "\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(sink.calls.size(), 1u) << "an indefinite block runs to the message end";
    EXPECT_EQ(TakeErrors().size(), 1u);
}

TEST_F(ParserBlockTest, StreamedBlocksComeInPiecesOfAtMostOneMebibyte)
{
    input.bounded = true;
    ON_CALL(language, GetStreamBlockData()).WillByDefault(Return(true));
    const size_t size = 5 * 1048576 / 2;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    EXPECT_EQ(RunLast("SYST:DATA #7" + std::to_string(size) + data + "\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(reader.bytes == data) << "the block arrives whole and in order";
    EXPECT_EQ(reader.pieces.size(), 3u);
    for (uint64_t piece : reader.pieces) {
        EXPECT_LE(piece, 1048576u);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserBlockTest, IndefiniteBlockLargerThanTheBuffer)
{
    input.bounded = true;
    input.capacity = 40;
    const std::string data(150, 'z');
    EXPECT_EQ(RunLast("SYST:DATA #0" + data + "\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, UINT64_MAX) << "the length is not known yet";
    EXPECT_EQ(reader.bytes, data) << "the final LF is not data";
    EXPECT_EQ(reader.last, QvScpiBlockData_NoMoreData);
    EXPECT_TRUE(TakeErrors().empty());

    reader = BlockReader();
    EXPECT_EQ(RunLast("SYST:DATA #0" + data), QvScpiParser_MessageComplete);
    EXPECT_EQ(reader.last, QvScpiBlockData_TerminationBroken);
    const std::vector<SQueuedError> queued = TakeErrors();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], (SQueuedError{-161, "indefinite block data requires NL/EOI termination"}));
}

TEST_F(ParserBlockTest, StreamedDefiniteBlockCutShortIsReported)
{
    ON_CALL(language, GetStreamBlockData()).WillByDefault(Return(true));
    EXPECT_EQ(RunLast("SYST:DATA #210abc"), QvScpiParser_MessageComplete);
    EXPECT_EQ(reader.bytes, "abc");
    EXPECT_EQ(reader.last, QvScpiBlockData_TerminationBroken) << "a short block is not reported as complete";
    EXPECT_EQ(TakeErrors().at(0).code, -161);
}

TEST_F(ParserBlockTest, InputAbortWhileTheSinkReads)
{
    input.bounded = true;
    input.capacity = 16;
    sink.onExecute = [this](IQVScpiParser*) {
        input.scriptedResults = {QvScpiInput_DeviceClear};
        reader.ReadAll(sink);
    };
    EXPECT_EQ(RunLast("SYST:DATA #240" + std::string(40, 'q') + "\n"), QvScpiInput_DeviceClear);
    EXPECT_EQ(reader.last, QvScpiInput_DeviceClear);
}

}  // namespace
}  // namespace QvParserTest
