// The road of a program message through the manager: read from the channel,
// parsed by the table parser, answered through the output buffer.
#include <gmock/gmock.h>

#include <atomic>
#include <new>

#include "ManagerWorld.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

TEST_F(ManagerTest, TwoQueriesWithEndGiveOneReplyAndTheHookSequence)
{
    RecordingObserver observer;
    owner.observers.AddObserver(&observer);
    StartManager();
    Send("A?;B?\n");
    ASSERT_TRUE(WaitForHookCode(13));
    EXPECT_EQ(channel.Writes().size(), 1u);
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
    EXPECT_THAT(HookCodes(), ElementsAre(3, 4, 5, 8, 5, 8, 9, 12, 13));
    EXPECT_THAT(observer.Events(), ElementsAre("MessageReceived", "MessageProcessed"));
    EXPECT_TRUE(Errors().empty());
    owner.observers.RemoveObserver(&observer);
}

}  // namespace QvManagerTest

namespace QvManagerTest {

TEST_F(ManagerTest, UnknownHeaderIsReportedAndTheRestOfTheMessageRuns)
{
    StartManager();
    Send("XYZ;A?\n");
    ASSERT_TRUE(WaitForHookCode(13));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -113);
    EXPECT_EQ(errors[0].m_sInfo, "XYZ");
}

// The queue has 16 entries and 128 bytes of info: an unknown header is cut at
// the info size, not at twice the entry count, on a character boundary and
// marked with "...".
TEST_F(ManagerTest, UnknownHeaderTextIsCutAtTheDeviceDependentInfoSize)
{
    std::string header;
    while (header.size() < 200) {
        header += ":QQQQ";
    }
    std::string accents;
    for (int i = 0; i < 100; ++i) {
        accents += "\xC3\xA9";
    }
    const struct {
        std::string unit;
        std::string info;
    } rows[] = {
        {header, header.substr(0, 125) + "..."},
        {header.substr(0, 128), header.substr(0, 128)},
        {header.substr(0, 129), header.substr(0, 125) + "..."},
        {"QQ " + accents, "QQ " + accents.substr(0, 122) + "..."},
        {"QQQ " + accents, "QQQ " + accents.substr(0, 120) + "..."},
    };
    StartManager();
    for (const auto& row : rows) {
        manager->GetErrorPart().ClearErrorQueue();
        Send(row.unit + "\n");
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << row.unit;
        EXPECT_EQ(errors[0].m_iCode, -113);
        EXPECT_EQ(errors[0].m_sInfo, row.info) << row.unit;
    }
}

// A unit longer than the read limit ends its message there: the rest, up to
// its end, never runs, whether it came with the first bytes or later; the unit's own error (from the table parser or
// the fallback parser) and one -223 tell of it, and the next message runs. Nothing beyond the limit is read before the
// message ends, so B? is answered.
TEST_F(ManagerTest, MessageBeyondTheReadLimitIsSkippedToItsEnd)
{
    std::string path;
    while (path.size() < CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE + 10) {
        path += ":QQQQ";
    }
    const struct {
        std::string unit;
        int16_t code;
    } units[] = {
        {std::string(CScpiInputBuffer::MAX_INPUT_BUFFER_SIZE + 10, 'Z'), -112},
        {path, -113},
    };
    StartManager();
    for (const auto& unit : units) {
        const std::string head = "B?;" + unit.unit;
        // A channel hands over one whole message at a time, up to its end:
        // its chunks are queued at once, so that the thread never sees the
        // message before its end has come.
        const struct {
            const char* name;
            std::vector<std::string> chunks;  // the last one with the end
        } rows[] = {
            {"one chunk", {head + ";A?\n"}},
            {"rest later", {head, ";A?;", "A?\n"}},
            {"rest ends with END", {head, ";A?;A?"}},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(unit.code));
            manager->GetErrorPart().ClearErrorQueue();
            const size_t before = channel.Replies().size();
            channel.QueueMessage(row.chunks);
            channel.Post();
            ASSERT_TRUE(channel.WaitForMessagesProcessed(++processed));
            Send("A?\n");
            const auto replies = channel.Replies();
            EXPECT_THAT(std::vector<std::string>(replies.begin() + static_cast<std::ptrdiff_t>(before), replies.end()),
                        ElementsAre("b\n", "a\n"));
            std::vector<int16_t> codes;
            for (const auto& e : Errors()) {
                codes.push_back(e.m_iCode);
            }
            EXPECT_THAT(codes, ElementsAre(unit.code, -223));
        }
    }
}

// A message its channel cut at the limit comes as an empty one marked cut:
// nothing of it runs, -223 is queued once, and the next message runs.
TEST_F(ManagerTest, AMessageTheChannelCutEndsWithOneErrorAndTheNextRuns)
{
    StartManager();
    Send("B?\n");
    channel.Queue("", true, QvScpiInput_MessageCut);
    channel.Post();
    ++processed;
    ASSERT_TRUE(channel.WaitForMessagesProcessed(processed));
    Send("A?\n");
    EXPECT_THAT(channel.Replies(), ElementsAre("b\n", "a\n"));
    std::vector<int16_t> codes;
    for (const auto& e : Errors()) {
        codes.push_back(e.m_iCode);
    }
    EXPECT_THAT(codes, ElementsAre(-223));
}

// Mended: once a part of the answer has gone out, waiting input does not drop
// the rest; the answer ends with its terminator before the next one.
TEST_F(ManagerTest, AnswerPartlySentIsFinishedDespiteWaitingInput)
{
    StartManager();
    Send("BIG?\nA?\n", true, 2);
    const auto writes = channel.Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_FALSE(writes[0].end);
    EXPECT_EQ(writes[0].bytes.size(), 4194299u);
    EXPECT_TRUE(writes[1].end);
    EXPECT_EQ(writes[1].bytes, std::string(805701u, 'x') + "\n");
    EXPECT_TRUE(writes[2].end);
    EXPECT_EQ(writes[2].bytes, "a\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, QueryFollowedByAnotherMessageIsInterrupted)
{
    StartManager();
    Send("A?\nB?\n", false, 2);
    EXPECT_THAT(channel.Replies(), ElementsAre("b\n"));
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -410);
}

TEST_F(ManagerTest, WithoutQueryInterruptedDetectionBothAnswersAreSent)
{
    owner.queryInterruptedDetection = false;
    StartManager();
    Send("A?\nB?\n", false, 2);
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n", "b\n"));
    EXPECT_TRUE(Errors().empty());
}

// Mended: a waiting line feed is no new program message.
TEST_F(ManagerTest, TrailingWhiteSpaceDoesNotInterruptTheQuery)
{
    StartManager();
    Send("A?\n\n", false, 1);
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, EmptyMessageIsDiscardedSilently)
{
    RecordingObserver observer;
    owner.observers.AddObserver(&observer);
    StartManager();
    channel.Deliver("", true);
    Send("A?\n");
    ASSERT_TRUE(WaitForHookCode(13));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    EXPECT_THAT(observer.Events(), ElementsAre("MessageReceived", "MessageProcessed"));
    EXPECT_TRUE(Errors().empty());
    owner.observers.RemoveObserver(&observer);
}

TEST_F(ManagerTest, MessagesInSeparateChunksAreAnsweredInOrder)
{
    StartManager();
    Send("A", false, 0);
    Send("?;B", false, 0);
    Send("?\n", false, 1);
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
}

}  // namespace QvManagerTest

namespace QvManagerTest {

namespace {

// A measurement parser whose allocation fails on a unit "OOM" (it consumes
// the unit's first byte first, as a parser under way has); other units it
// leaves to the others.
class FailingAllocationParser : public CBScpiParser {
public:
    QV_NOT_COUNTED_OBJECT
    int32_t RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer*) override
    {
        char bytes[3] = {};
        uint64_t read = 0;
        if (pInput->Read(0, sizeof bytes, bytes, &read) == 0 && read == sizeof bytes &&
            std::string(bytes, sizeof bytes) == "OOM") {
            pInput->Discard(1, 0);
            throw std::bad_alloc();
        }
        return QvScpiParser_NotTaken;
    }
    void* GetInterface(int32_t id) override
    {
        return id == -10 || id == QvIID_IQVScpiParser ? static_cast<IQVScpiParser*>(this) : nullptr;
    }

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }
};

}  // namespace

TEST_F(ManagerTest, AFailedAllocationFailsItsMessageWithOutOfMemoryAndTheThreadServesOn)
{
    FailingAllocationParser parser;
    manager->GetInputThreadPart().InsertParser(std::make_shared<CParser>(&parser, "Failing", ParserType_Measurement));
    StartManager();
    struct SCase {
        const char* message;
        std::vector<std::string> replies;  // of the message and of "B?" after it
    };
    const SCase cases[] = {
        {"OOM\n", {"b\n"}},
        // The message's response goes with it, and so do its units after the failure.
        {"A?;OOM;*CLS\n", {"b\n"}},
        {"A?\n", {"a\n", "b\n"}},
    };
    size_t replies = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        manager->GetErrorPart().GetQueue().Clear();
        Send(c.message);
        Send("B?\n");
        ASSERT_TRUE(channel.WaitForWrites(replies + c.replies.size()));
        const std::vector<std::string> all = channel.Replies();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(replies), all.end()), c.replies);
        replies = all.size();
        const auto errors = Errors();
        const bool failed = c.replies.size() == 1;
        ASSERT_EQ(errors.size(), failed ? 1u : 0u);
        if (failed) {
            EXPECT_EQ(errors[0].m_iCode, -225);
            EXPECT_EQ(errors[0].m_sText, "Out of memory");
        }
    }
}

}  // namespace QvManagerTest

namespace QvManagerTest {

namespace {

// An observer whose first trigger notice fails to allocate.
class FailingTriggerObserver : public CBScpiMultichannelEventObserver {
public:
    uint32_t GetEventMask() override { return MultichannelEvent_Trigger; }
    void Trigger(uint32_t, uint32_t) override
    {
        if (m_failed.exchange(true)) {
            ++m_triggers;
            return;
        }
        throw std::bad_alloc();
    }
    std::atomic<bool> m_failed{false};
    std::atomic<int> m_triggers{0};
};

}  // namespace

TEST_F(ManagerTest, AFailedAllocationWhileTheThreadWaitsForInputFailsOnlyThatTurnAndMakesNoFatalReport)
{
    FailingTriggerObserver observer;
    owner.observers.AddObserver(&observer);
    StartManager();
    host.Take();
    // The thread waits for the next message and handles the trigger there.
    channel.Provider()->PostTrigger(&channel);
    Send("A?\n");
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    EXPECT_TRUE(observer.m_failed.load());
    EXPECT_TRUE(manager->GetInputThreadPart().IsInputThreadRunning());
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -225);
    for (const auto& report : host.Take()) {
        EXPECT_TRUE(report.nonFatal) << report.message;
    }
    // Triggers go on being handled.
    channel.Provider()->PostTrigger(&channel);
    Send("B?\n");
    ASSERT_TRUE(channel.WaitForWrites(2));
    EXPECT_EQ(observer.m_triggers.load(), 1);
    owner.observers.RemoveObserver(&observer);
}

}  // namespace QvManagerTest
