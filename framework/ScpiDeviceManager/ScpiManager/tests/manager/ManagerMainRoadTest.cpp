// The road of a program message through the manager: read from the channel,
// parsed by the table parser, answered through the output buffer.
#include <gmock/gmock.h>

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
// the info size, not at twice the entry count.
TEST_F(ManagerTest, UnknownHeaderTextIsCutAtTheDeviceDependentInfoSize)
{
    StartManager();
    std::string header;
    while (header.size() < 200) {
        header += ":QQQQ";
    }
    Send(header + "\n");
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -113);
    EXPECT_EQ(errors[0].m_sInfo, header.substr(0, 128));
}

TEST_F(ManagerTest, AnswerLargerThanTheBufferGoesInTwoParts)
{
    StartManager();
    Send("BIG?\n");
    const auto writes = channel.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_FALSE(writes[0].end);
    EXPECT_EQ(writes[0].bytes.size(), 4194299u);
    EXPECT_TRUE(writes[1].end);
    EXPECT_EQ(writes[1].bytes.size(), 805701u + 1u);
    EXPECT_EQ(writes[1].bytes.back(), '\n');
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
