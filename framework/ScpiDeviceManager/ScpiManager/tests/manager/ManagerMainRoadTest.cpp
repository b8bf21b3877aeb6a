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
