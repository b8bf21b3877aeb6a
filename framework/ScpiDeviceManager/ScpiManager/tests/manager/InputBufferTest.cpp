// The input buffer read on the test thread (the input thread is not started):
// a read that needs bytes fetches them from the current channel, made current
// here as the input thread makes it for a turn.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ManagerWorld.h"

namespace QvManagerTest {

namespace {

// Attaches the channel on construction, so each test starts with a current channel to read from.
class InputBufferTest : public ManagerTest {
protected:
    InputBufferTest() { AttachCurrent(channel); }
    // Only queues the bytes at the channel and posts the input event. They reach the buffer when a
    // later read asks for them, which is why many tests read before they insert or discard.
    void Receive(const std::string& bytes, bool end)
    {
        channel.Queue(bytes, end);
        channel.Post();
    }
    // Returns the whole content of the buffer without consuming it.
    std::string Held()
    {
        const char* data = nullptr;
        uint64_t read = 0;
        uint8_t end = 0;
        // Asking for exactly the fill level means the held bytes suffice and nothing more is
        // fetched from the channel.
        const uint64_t fill = manager->GetInputPart().GetFillLevel();
        if (fill == 0) {
            return {};
        }
        EXPECT_EQ(manager->GetInputPart().GetPointer(0, fill, &data, &read, &end), 0);
        return std::string(data, read);
    }
};

}  // namespace

TEST_F(InputBufferTest, ReadLineStopsBehindTheLineFeed)
{
    Receive("a\nb", false);
    char bytes[16] = {};
    uint64_t read = 0;
    uint8_t end = 0;
    uint8_t reset = 0;
    // A maximum of one byte ends the read before the line feed is reached.
    ASSERT_EQ(manager->GetInputPart().ReadLine(0, 1, bytes, &read, &end, &reset), 0);
    EXPECT_EQ(read, 1u);
    // Starts at offset 0 again, since the first read consumed nothing. It stops after two of the
    // ten bytes allowed, although "b" has also arrived.
    ASSERT_EQ(manager->GetInputPart().ReadLine(0, 10, bytes, &read, &end, &reset), 0);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(bytes, 2), "a\n");
    // A line feed ends the line but is not END, which the channel did not give here.
    EXPECT_EQ(end, 0);
}

TEST_F(InputBufferTest, MessageOfTheReadLimitIsReadCompletely)
{
    const std::string message(CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE, 'm');
    Receive(message, true);
    const char* data = nullptr;
    uint64_t read = 0;
    uint8_t end = 0;
    ASSERT_EQ(manager->GetInputPart().GetPointer(0, message.size(), &data, &read, &end), 0);
    EXPECT_EQ(read, message.size());
    EXPECT_EQ(end, 1);
    // A read that begins at the limit returns successfully with no bytes instead of waiting for
    // more.
    ASSERT_EQ(manager->GetInputPart().GetPointer(CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE, 10, &data, &read, &end), 0);
    EXPECT_EQ(read, 0u);
}

// Without line feed or END only the read limit and one byte more are held,
// however the bytes arrive; the rest waits at the channel.
TEST_F(InputBufferTest, UnterminatedInputIsHeldUpToTheReadLimit)
{
    const uint64_t limit = CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE;
    // One row passes the limit within a single chunk, the other with the last of 65 smaller ones.
    const struct {
        const char* name;
        std::vector<std::string> chunks;
    } rows[] = {
        {"one chunk", {std::string(limit + 100, 'm')}},
        {"many chunks", std::vector<std::string>(65, std::string(limit / 64, 'm'))},
    };
    // Lets go of the connection made by the fixture, so that each row can attach its own source.
    manager->GetChannelPart().ReleaseConnections();
    // The fixture's channels: the manager's sessions keep theirs until it goes.
    QvTest::FakeChannel* sources[] = {&channel, &second};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        QvTest::FakeChannel& source = *sources[i];
        AttachCurrent(source);
        size_t total = 0;
        for (const std::string& chunk : row.chunks) {
            source.Queue(chunk, false);
            total += chunk.size();
        }
        source.Post();
        const char* data = nullptr;
        uint64_t read = 0;
        uint8_t end = 0;
        ASSERT_EQ(manager->GetInputPart().GetPointer(0, limit, &data, &read, &end), 0);
        EXPECT_EQ(read, limit);
        EXPECT_EQ(manager->GetInputPart().GetFillLevel(), limit + 1);
        // In the first row limit + 100 bytes were queued and limit + 1 are held, so 99 remain at
        // the channel.
        EXPECT_EQ(source.PendingInput(), total - (limit + 1));
        ASSERT_EQ(manager->GetInputPart().GetPointer(limit, 1, &data, &read, &end), 0);
        EXPECT_EQ(read, 0u) << "no read begins at the limit";
        // Empties the buffer, the connection and the event queue. Otherwise the next row would
        // start with limit + 1 old bytes held.
        manager->GetInputPart().Discard(CScpiInputBuffer::kDiscardAll, 1);
        manager->GetChannelPart().ReleaseConnections();
        manager->GetPriorityQueue().Clear();
    }
}

TEST_F(InputBufferTest, ReadTimeoutWithoutDataReturnsNothing)
{
    char bytes[4];
    // The count starts at 99 to show that a read without data sets it to 0.
    uint64_t read = 99;
    // Running out of time is no error: the result is 0, as for a read that succeeds.
    EXPECT_EQ(manager->GetInputPart().ReadTimeout(0, 4, 100, bytes, &read), 0);
    EXPECT_EQ(read, 0u);
}

TEST_F(InputBufferTest, DiscardOfEverythingClearsEnd)
{
    Receive("abc", true);
    char bytes[8];
    uint64_t read = 0;
    // END lets the read return with three bytes although eight were asked for.
    ASSERT_EQ(manager->GetInputPart().Read(0, 8, bytes, &read), 0);
    EXPECT_TRUE(manager->GetInputPart().IsEndSet());
    // Puts two inserted bytes behind the received ones, so the discard below has both kinds to
    // remove.
    manager->GetInputPart().Insert(3, "zz", 2);
    manager->GetInputPart().Discard(CScpiInputBuffer::kDiscardAll, 1);
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), 0u);
    EXPECT_FALSE(manager->GetInputPart().IsEndSet());
    EXPECT_EQ(manager->GetInputPart().GetExpansionCount(), 0u);
}

TEST_F(InputBufferTest, DiscardMovesTheRestToTheFront)
{
    Receive("abcdef", false);
    char bytes[8];
    uint64_t read = 0;
    ASSERT_EQ(manager->GetInputPart().Read(0, 6, bytes, &read), 0);
    // Offsets count from the front of the buffer, so after this "c" is at offset 0.
    manager->GetInputPart().Discard(2, 1);
    EXPECT_EQ(Held(), "cdef");
}

TEST_F(InputBufferTest, InsertPutsTheDataAndASeparatorInFront)
{
    Receive("a\n", false);
    char bytes[8];
    uint64_t read = 0;
    // The bytes must already be in the buffer. Inserting into an empty one would add no separator.
    ASSERT_EQ(manager->GetInputPart().Read(0, 2, bytes, &read), 0);
    EXPECT_TRUE(manager->GetInputPart().Insert(0, "X", 1));
    // One inserted byte, the semicolon and the two bytes already held make 4.
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), 4u);
    EXPECT_EQ(Held(), "X;a\n");
}

TEST_F(InputBufferTest, InsertIntoAnEmptyBufferAppends)
{
    // Nothing follows the inserted byte, so no semicolon is added and the fill level is 1.
    EXPECT_TRUE(manager->GetInputPart().Insert(0, "Y", 1));
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), 1u);
    // Inserting no bytes succeeds and leaves the buffer as it is, again without a semicolon.
    EXPECT_TRUE(manager->GetInputPart().Insert(0, "", 0));
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), 1u);
}

TEST_F(InputBufferTest, InsertBeyondTheArrayKeepsTheRestPending)
{
    // A held line feed lets the buffer fill its array.
    Receive("\n", false);
    const char* data = nullptr;
    uint64_t read = 0;
    uint8_t end = 0;
    ASSERT_EQ(manager->GetInputPart().GetPointer(0, 1, &data, &read, &end), 0);
    // With the line feed already held this makes kArraySize - 2 bytes, leaving room for two more.
    Receive(std::string(CScpiInputBuffer::kArraySize - 3, 'm'), false);
    ASSERT_EQ(manager->GetInputPart().GetPointer(0, CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE, &data, &read, &end), 0);
    ASSERT_EQ(manager->GetInputPart().GetFillLevel(), CScpiInputBuffer::kArraySize - 2);
    // "XYZ" and its separator need four bytes where two are free, so the last two bytes of the
    // content move to the pending bytes. The insertion still succeeds.
    EXPECT_TRUE(manager->GetInputPart().Insert(0, "XYZ", 3));
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), CScpiInputBuffer::kArraySize);
    // The two bytes that no longer fit come back from the pending bytes; no
    // END came, and none is made up when the pending bytes run out.
    manager->GetInputPart().Discard(CScpiInputBuffer::kArraySize - 10, 0);
    char bytes[16];
    // The discard left ten bytes in the array. With the two pending ones they make the twelve
    // asked for, so the channel is not needed.
    ASSERT_EQ(manager->GetInputPart().Read(0, 12, bytes, &read), 0);
    EXPECT_EQ(std::string(bytes, read), std::string(12, 'm'));
    EXPECT_FALSE(manager->GetInputPart().IsEndSet());
    uint8_t lineEnd = 0;
    uint8_t reset = 0;
    Receive("m\n", true);
    // Reads from offset 0 again: the twelve bytes are still held, and "m\n" from the channel
    // brings the line to 14.
    ASSERT_EQ(manager->GetInputPart().ReadLine(0, 16, bytes, &read, &lineEnd, &reset), 0);
    EXPECT_EQ(std::string(bytes, read), std::string(12, 'm') + "m\n") << "the message goes on behind the pending bytes";
    EXPECT_EQ(lineEnd, 1);
}

// The count of expansions ends with the inserted bytes, though later input waits.
TEST_F(InputBufferTest, ExpansionCountEndsWhenTheInsertedBytesAreConsumed)
{
    Receive("q\nr\n", false);
    char bytes[8];
    uint64_t read = 0;
    ASSERT_EQ(manager->GetInputPart().Read(0, 4, bytes, &read), 0);
    // Removes "q", so that the insertion lands in front of the line feed and leaves "r\n" as later
    // input.
    manager->GetInputPart().Discard(1, 0);
    ASSERT_TRUE(manager->GetInputPart().Insert(0, "A?", 2));
    // The expansion is counted after its bytes are inserted, and the count lasts as long as those
    // bytes are in the buffer.
    manager->GetInputPart().AddExpansion();
    ASSERT_EQ(Held(), "A?;\nr\n");
    EXPECT_TRUE(manager->GetInputPart().NoteExpansionRefused());
    EXPECT_FALSE(manager->GetInputPart().NoteExpansionRefused()) << "a refusal is reported once";
    // Removes "A?" but not the semicolon. The separator belongs to the inserted bytes, so the
    // count stays at 1 until it goes as well.
    manager->GetInputPart().Discard(2, 0);
    EXPECT_EQ(manager->GetInputPart().GetExpansionCount(), 1u);
    manager->GetInputPart().Discard(1, 0);
    EXPECT_EQ(manager->GetInputPart().GetExpansionCount(), 0u);
    EXPECT_TRUE(manager->GetInputPart().NoteExpansionRefused()) << "a new expansion may be refused again";
    // This mark outlives the count: it stays set after the last inserted byte is gone, and
    // EndOfMessage resets it.
    EXPECT_TRUE(manager->GetInputPart().MessageHadExpansion());
    manager->GetInputPart().EndOfMessage();
    EXPECT_FALSE(manager->GetInputPart().MessageHadExpansion());
    EXPECT_EQ(Held(), "\nr\n");
}

TEST_F(InputBufferTest, HeaderPathAndUnitStartPath)
{
    // Lengths are passed and returned as length plus one, so ":SYS" with its four characters goes
    // in as 5.
    manager->GetInputPart().SetHeaderPath(5, ":SYS");
    uint64_t lengthPlusOne = 0;
    const char* text = nullptr;
    manager->GetInputPart().GetHeaderPath(&lengthPlusOne, &text);
    EXPECT_EQ(std::string(text, lengthPlusOne - 1), ":SYS");
    // Changes the current path alone. The path kept for the start of the unit is still ":SYS", set
    // by SetHeaderPath, and the restore brings it back.
    manager->GetInputPart().SetHeaderPathOnly(":OTHER");
    manager->GetInputPart().RestoreHeaderPathFromUnitStart();
    EXPECT_EQ(manager->GetInputPart().GetHeaderPathText(), ":SYS");
    manager->GetInputPart().SetHeaderPath(1, "");
    manager->GetInputPart().GetHeaderPath(&lengthPlusOne, &text);
    // An empty path is reported as 1, not 0.
    EXPECT_EQ(lengthPlusOne, 1u);
}

TEST_F(InputBufferTest, ReadsWithoutChannelOrAfterStopEnd)
{
    // The stop lets go of the channels and of the turn's session.
    manager->GetInputThreadPart().StopInputThread();
    // The reader wakes on the input event and finds no channel to read.
    manager->PostInputFromBuffer();
    char bytes[4];
    uint64_t read = 0;
    EXPECT_EQ(manager->GetInputPart().Read(0, 4, bytes, &read), QvScpiInput_Closed);
    // There is still no channel, so the changed result shows that a set stop event takes
    // precedence over a missing channel.
    manager->GetInputThreadPart().GetInputStopEvent().Set();
    EXPECT_EQ(manager->GetInputPart().Read(0, 4, bytes, &read), QvScpiInput_Stopping);
}

TEST_F(InputBufferTest, TraceFileGetsEveryReceivedByte)
{
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "input_trace.XXXXXX").string();
    // mkdtemp writes the final name into the string it is given, so the folder path may be taken
    // from pattern only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder(pattern);
    const std::string file = (folder / "input.trace").string();
    ASSERT_TRUE(manager->GetInputPart().SetInputTraceFile(true, file));
    Receive("A?", true);
    char bytes[8];
    uint64_t read = 0;
    ASSERT_EQ(manager->GetInputPart().Read(0, 8, bytes, &read), 0);
    {
        // The file is read while tracing is still on, so the bytes must have been written out by
        // the time Read returns.
        std::ifstream in(file, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "A?\n");
    }
    // A file that cannot be opened makes the call return false. Missing folders are not created.
    EXPECT_FALSE(manager->GetInputPart().SetInputTraceFile(true, (folder / "no" / "such" / "input.trace").string()));
    std::filesystem::remove_all(folder);
}

// The trace is a copy of the bytes the channel hands over; only END adds a
// line feed (an NL-ended message has none, a cut one gives no bytes).
TEST_F(InputBufferTest, TraceFileMarksOnlyAnEndWithALineFeed)
{
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "input_trace.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder(pattern);
    const std::string file = (folder / "input.trace").string();
    const struct {
        const char* name;
        std::string bytes;
        int32_t endResult;
        std::string traced;
    } rows[] = {
        {"END", "A?", 0, "A?\n"},
        {"NL without END", "A?\n", QvScpiInput_MessageTerminated, "A?\n"},
        {"cut", "", QvScpiInput_MessageCut, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Setting the same file again starts it empty. Otherwise the second row would find the
        // first row's text in front of its own.
        ASSERT_TRUE(manager->GetInputPart().SetInputTraceFile(true, file));
        channel.Queue(row.bytes, true, row.endResult);
        channel.Post();
        char bytes[8];
        uint64_t read = 0;
        uint8_t end = 0;
        const char* data = nullptr;
        ASSERT_EQ(manager->GetInputPart().GetPointer(0, 8, &data, &read, &end), 0);
        EXPECT_EQ(read, row.bytes.size());
        EXPECT_EQ(end, 1) << "every kind ends the message";
        // Only the cut message counts as overlong, although it delivers no bytes at all.
        EXPECT_EQ(manager->GetInputPart().IsOverlong(), row.endResult == QvScpiInput_MessageCut);
        std::ifstream in(file, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, row.traced);
        (void)bytes;
        // Ends the overlong state left by the cut row. Together with the discard it gives the next
        // row an empty buffer without END.
        manager->GetInputPart().SkipOverlongMessage();
        manager->GetInputPart().Discard(CScpiInputBuffer::kDiscardAll, 1);
    }
    std::filesystem::remove_all(folder);
}

// A reader that passes the read limit makes the message too long: the rest of
// it, still at the channel, is dropped through its end, and the next message
// is read whole.
TEST_F(InputBufferTest, TheRestOfAnOverlongMessageGoesAndTheNextOneStays)
{
    const uint64_t limit = CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE;
    // Both messages are queued before anything is read, so the skip has to find the border between
    // them.
    channel.Queue(std::string(limit + 5000, 'm') + "\n", true, QvScpiInput_MessageTerminated);
    channel.Queue("*OPC?\n", true, QvScpiInput_MessageTerminated);
    channel.Post();
    const char* data = nullptr;
    uint64_t read = 0;
    uint8_t end = 0;
    // Asking for a byte at the limit yields none and marks the message as overlong.
    ASSERT_EQ(manager->GetInputPart().GetPointer(limit, 1, &data, &read, &end), 0);
    EXPECT_EQ(read, 0u);
    ASSERT_TRUE(manager->GetInputPart().IsOverlong());
    // Drops the held bytes and those still at the channel, limit + 5001 in all with the line feed.
    EXPECT_TRUE(manager->GetInputPart().SkipOverlongMessage());
    EXPECT_FALSE(manager->GetInputPart().SkipOverlongMessage()) << "once";
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), 0u);
    EXPECT_FALSE(manager->GetInputPart().IsEndSet());
    char bytes[16];
    uint8_t reset = 0;
    // Nothing was posted or queued since the skip. Getting "*OPC?\n" complete shows that the skip
    // stopped at the end of the first message.
    ASSERT_EQ(manager->GetInputPart().ReadLine(0, sizeof bytes, bytes, &read, &end, &reset), 0);
    EXPECT_EQ(std::string(bytes, read), "*OPC?\n");
    EXPECT_EQ(end, 1);
}

}  // namespace QvManagerTest
