// The output buffer's terminator rules and response buffers.
#include <gmock/gmock.h>

#include <functional>

#include "ManagerWorld.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// Gives the first channel the turn by hand, with no input thread running. The output part is
// therefore driven on the test thread, and the fake channel's writes can be checked right after
// each call without waiting.
class OutputBufferTest : public ManagerTest {
protected:
    OutputBufferTest() { AttachCurrent(channel); }
    // Writes one response unit and expects all of it to be taken. The count covers the text alone:
    // the second of two units also reports its own length, though a ";" goes out before it.
    void Unit(const std::string& text)
    {
        uint64_t written = 0;
        EXPECT_EQ(manager->GetOutputPart().WriteUnit(text.size(), text.data(), &written), 0);
        EXPECT_EQ(written, text.size());
    }
    // Copies the lines of a response buffer. An unknown name gives a count of -1, so the loop does
    // not run and the result is empty, just as for a buffer without lines.
    std::vector<std::string> Lines(const char* name)
    {
        std::vector<std::string> lines;
        const int64_t count = manager->GetOutputPart().GetResponseBufferLineCount(name);
        for (int64_t i = 0; i < count; ++i) {
            uint64_t size = 0;
            const char* data = nullptr;
            EXPECT_EQ(manager->GetOutputPart().GetResponseBufferLine(name, static_cast<uint64_t>(i), &size, &data), 1);
            lines.emplace_back(data, size);
        }
        return lines;
    }
};

}  // namespace

// Suppression holds for a message of one unit, which goes out as a bare "1". In the second message
// it is asked for again, but the second unit brings the terminator back: "1;2\n".
TEST_F(OutputBufferTest, SuppressedTerminatorReturnsWithASecondUnit)
{
    manager->GetOutputPart().SuppressTerminator();
    Unit("1");
    manager->GetOutputPart().EndMessage();
    manager->GetOutputPart().SuppressTerminator();
    Unit("1");
    Unit("2");
    manager->GetOutputPart().EndMessage();
    EXPECT_THAT(channel.Replies(), ElementsAre("1", "1;2\n"));
}

TEST_F(OutputBufferTest, TerminatorOfSixCharactersIsRefused)
{
    EXPECT_FALSE(manager->GetOutputPart().SetTerminator("123456"));
    EXPECT_TRUE(manager->GetOutputPart().SetTerminator("\r\n"));
    Unit("x");
    manager->GetOutputPart().EndMessage();
    EXPECT_THAT(channel.Replies(), ElementsAre("x\r\n"));
}

TEST_F(OutputBufferTest, WithoutChannelEndMessageReportsReset)
{
    // No turn runs after the stop.
    manager->GetInputThreadPart().StopInputThread();
    // The fixture began its turn by hand, so the stop has to end a turn although no input thread
    // was ever started. Both ways of sending then report the closed state.
    EXPECT_EQ(manager->GetOutputPart().EndMessage(), QvScpiInput_Closed);
    EXPECT_EQ(manager->GetOutputPart().FlushPartial(), QvScpiInput_Closed);
}

TEST_F(OutputBufferTest, FailingFinalWriteIsReportedAsAbort)
{
    channel.SetWriteResult(-5);
    Unit("x");
    manager->GetOutputPart().EndMessage();
    const auto reports = host.Take();
    // The fixture's constructor emptied the host's reports, so this one stems from the failed
    // write.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Fatal write to scpi interface error");
}

// While a response buffer is active it takes the units in place of the channel, and EndMessage
// closes a line: "a" and "b" share the first, "c" makes the second. The stored lines carry no
// terminator.
TEST_F(OutputBufferTest, ResponseBufferKeepsUnitsOnOneLine)
{
    EXPECT_TRUE(manager->GetOutputPart().AddResponseBuffer("R"));
    EXPECT_FALSE(manager->GetOutputPart().AddResponseBuffer("R"));
    EXPECT_TRUE(manager->GetOutputPart().ActivateResponseBuffer("R"));
    EXPECT_EQ(manager->GetOutputPart().GetActiveResponseBufferName(), "R");
    Unit("a");
    Unit("b");
    manager->GetOutputPart().EndMessage();
    Unit("c");
    manager->GetOutputPart().EndMessage();
    EXPECT_THAT(Lines("R"), ElementsAre("a;b", "c"));
    EXPECT_TRUE(channel.Writes().empty());
    uint64_t size = 0;
    const char* data = nullptr;
    // Two lines are stored, so 0 and 1 are the valid indexes. An index past the end gives -2, an
    // unknown name -1.
    EXPECT_EQ(manager->GetOutputPart().GetResponseBufferLine("R", 2, &size, &data), -2);
    EXPECT_EQ(manager->GetOutputPart().GetResponseBufferLine("S", 0, &size, &data), -1);
    EXPECT_TRUE(manager->GetOutputPart().ClearResponseBuffer("R"));
    // A cleared buffer still exists and counts 0 lines, while a removed one counts -1. Removing
    // the active buffer also leaves none active.
    EXPECT_EQ(manager->GetOutputPart().GetResponseBufferLineCount("R"), 0);
    EXPECT_TRUE(manager->GetOutputPart().RemoveResponseBuffer("R"));
    EXPECT_EQ(manager->GetOutputPart().GetActiveResponseBufferName(), "");
    EXPECT_EQ(manager->GetOutputPart().GetResponseBufferLineCount("R"), -1);
}

// The caller puts its bytes straight into the response and then passes the position after the last
// one, here one further on. It writes only the 'b'; the ";" before it comes from the output
// buffer.
TEST_F(OutputBufferTest, WritePointerContinuesTheUnit)
{
    Unit("a");
    char* pointer = nullptr;
    manager->GetOutputPart().GetWritePointer(&pointer);
    pointer[0] = 'b';
    manager->GetOutputPart().SetWritePointer(pointer + 1);
    manager->GetOutputPart().EndMessage();
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
}

// Mended: when a part of the answer has gone out before the message ends, the
// answer is finished with its terminator and END although input waits.
TEST_F(OutputBufferTest, AnswerPartlySentEndsWithItsTerminatorDespiteWaitingInput)
{
    // Each row sends something before the message ends and lists the writes expected, as END flag
    // and bytes. Only the last write of a row carries END.
    const struct {
        const char* name;
        std::function<void(CScpiOutputBuffer&)> write;
        std::vector<QvTest::FakeChannel::Write> writes;
    } rows[] = {
        {"direct unit",
         [](CScpiOutputBuffer& m) {
             uint64_t written = 0;
             m.WriteUnitDirect(1, "b", &written);
         },
         {{false, "b"}, {true, "\n"}}},
        {"direct data",
         [](CScpiOutputBuffer& m) {
             uint64_t written = 0;
             m.WriteDataDirect(1, "c", &written);
         },
         {{false, "c"}, {true, "\n"}}},
        {"flushed part, then more",
         [](CScpiOutputBuffer& m) {
             uint64_t written = 0;
             m.WriteData(1, "d", &written);
             m.FlushPartial();
             m.WriteData(1, "e", &written);
         },
         {{false, "d"}, {true, "e\n"}}},
        {"flushed part only",
         [](CScpiOutputBuffer& m) {
             uint64_t written = 0;
             m.WriteData(1, "f", &written);
             m.FlushPartial();
         },
         {{false, "f"}, {true, "\n"}}},
    };
    // A program message waits in the input buffer.
    channel.Queue("A?\n", false);
    channel.Post();
    char bytes[4];
    uint64_t read = 0;
    ASSERT_EQ(manager->GetInputPart().Read(0, 3, bytes, &read), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The channel keeps its writes from row to row, so a row compares just those added after
        // this point.
        const size_t before = channel.Writes().size();
        row.write(manager->GetOutputPart());
        EXPECT_EQ(manager->GetOutputPart().EndMessage(), 0);
        const auto all = channel.Writes();
        ASSERT_EQ(all.size() - before, row.writes.size());
        for (size_t i = 0; i < row.writes.size(); ++i) {
            EXPECT_EQ(all[before + i].end, row.writes[i].end) << i;
            EXPECT_EQ(all[before + i].bytes, row.writes[i].bytes) << i;
        }
    }
    // The rows must leave no error behind, so that the single -410 (query INTERRUPTED) below can
    // only come from "g".
    EXPECT_TRUE(Errors().empty());
    // An answer of which nothing went out is still interrupted.
    Unit("g");
    manager->GetOutputPart().EndMessage();
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -410);
}

// A channel that finds its output at the bound (IEEE 488.2 deadlock) has
// cleared it: -430 is queued once, the handler goes on (0), the rest of the
// message's response is dropped, and the next message is answered again.
TEST_F(OutputBufferTest, ADeadlockedChannelWriteQueuesMinus430AndDropsTheRestOfTheResponse)
{
    // One byte more than the buffer can hold, so that a single WriteData has to flush within the
    // call and meets the bound there.
    const std::string large(CScpiOutputBuffer::kCapacity + 1, 'L');
    const struct {
        const char* name;
        std::function<int32_t(CScpiOutputBuffer&)> write;  // the write that finds the bound
        bool bEndsMessage;
    } rows[] = {
        {"final write", [](CScpiOutputBuffer& m) { return m.EndMessage(); }, true},
        {"partial flush",
         [&large](CScpiOutputBuffer& m) {
             uint64_t written = 0;
             return m.WriteData(large.size(), large.data(), &written);
         },
         false},
        {"direct write",
         [](CScpiOutputBuffer& m) {
             uint64_t written = 0;
             return m.WriteUnitDirect(1, "d", &written);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The queue is emptied for each row, as every row expects exactly one -430 of its own.
        manager->GetErrorPart().GetQueue().Clear();
        const size_t before = channel.Writes().size();
        Unit("a");
        channel.SetWriteResult(QvScpiInput_OutputDeadlocked);
        EXPECT_EQ(row.write(manager->GetOutputPart()), 0);
        // The channel accepts writes again before "later" is written. If "later" is missing from
        // the writes, it was dropped by the output buffer and not refused by the channel.
        channel.SetWriteResult(0);
        if (!row.bEndsMessage) {
            Unit("later");
            EXPECT_EQ(manager->GetOutputPart().EndMessage(), 0);
        }
        for (size_t i = before; i < channel.Writes().size(); ++i) {
            EXPECT_EQ(channel.Writes()[i].bytes.find("later"), std::string::npos) << i;
        }
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].m_iCode, -430);
        // The dropping ends with the message it began in, so this answer must arrive whole.
        Unit("next");
        manager->GetOutputPart().EndMessage();
        EXPECT_EQ(channel.Writes().back().bytes, "next\n");
    }
    EXPECT_TRUE(host.Take().empty()) << "a deadlock is no fatal write";
}

// The buffered "a" has to go out ahead of the direct "b" to keep the order. EndMessage is not
// called here, so no write carries END and no terminator follows.
TEST_F(OutputBufferTest, DirectWritesGoStraightToTheChannel)
{
    uint64_t written = 0;
    Unit("a");
    EXPECT_EQ(manager->GetOutputPart().WriteUnitDirect(1, "b", &written), 0);
    EXPECT_EQ(manager->GetOutputPart().WriteDataDirect(1, "c", &written), 0);
    // The data after a unit is a unit of its own; the data after data continues it.
    EXPECT_EQ(manager->GetOutputPart().WriteDataDirect(1, "d", &written), 0);
    std::string sent;
    for (const auto& write : channel.Writes()) {
        EXPECT_FALSE(write.end);
        sent += write.bytes;
    }
    EXPECT_EQ(sent, "a;b;cd");
}

// A response's array grows with it, in parts beyond its largest size; once
// the response has gone, a session keeps no array and the one kept for the
// next session is of the first size, so that idle clients after a long reply
// hold no long array. The next long reply is whole again.
TEST_F(OutputBufferTest, ALongResponsesArrayIsFreedOnceItHasGoneAndTheNextLongResponseIsWhole)
{
    auto& turn = const_cast<CScpiTurn&>(manager->GetTurn());
    // The second size is larger than the buffer can hold, so that response has to leave in several
    // parts, which are joined again below.
    for (const uint64_t size : {uint64_t{1000000}, CScpiOutputBuffer::kCapacity + 1000}) {
        SCOPED_TRACE(size);
        // In the second round this shows that the array grown in the first was not carried over.
        EXPECT_EQ(turn.Response().m_iDataSize, CScpiOutputBuffer::kInitialDataSize);
        const std::string unit(size, 'u');
        const size_t before = channel.Writes().size();
        Unit(unit);
        EXPECT_GT(turn.Response().m_iDataSize, CScpiOutputBuffer::kInitialDataSize);
        EXPECT_LE(turn.Response().m_iDataSize, CScpiOutputBuffer::kDataSize);
        EXPECT_EQ(manager->GetOutputPart().EndMessage(), 0);
        std::string sent;
        for (size_t i = before; i < channel.Writes().size(); ++i) {
            sent += channel.Writes()[i].bytes;
        }
        // Compared inside EXPECT_TRUE so that a failure prints the length and not a million
        // characters.
        EXPECT_TRUE(sent == unit + "\n") << sent.size();
        const std::shared_ptr<CScpiSession> session = turn.End();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->m_Response.m_pData, nullptr);
        EXPECT_LE(turn.SpareResponseSize(), CScpiOutputBuffer::kInitialDataSize);
        // The same session is begun again, so the next round starts from a response that holds no
        // array of its own.
        turn.Begin(session);
    }
    Unit("short");
    EXPECT_EQ(manager->GetOutputPart().EndMessage(), 0);
    EXPECT_EQ(channel.Writes().back().bytes, "short\n");
    turn.End();
    // The short response never outgrew the first size, so its array stays as the spare; after the
    // long ones the spare may only be no larger than that.
    EXPECT_EQ(turn.SpareResponseSize(), CScpiOutputBuffer::kInitialDataSize) << "a short response's array is kept";
}

}  // namespace QvManagerTest
