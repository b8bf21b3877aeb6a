// Several channels on one manager: one message a turn, and what one client's
// device clear, parked message or dropped connection leaves to the others.
#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <string>

#include "ManagerWorld.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

class ManagerTurnsTest : public ManagerTest {
protected:
    ManagerTurnsTest()
    {
        manager->GetChannelPart().AddConnection(&channel);
        manager->GetChannelPart().AddConnection(&second);
        channel.SetJournal(&journal);
        second.SetJournal(&journal);
    }
    QvTest::FakeChannel::Journal journal;
};

TEST_F(ManagerTurnsTest, APipeliningChannelGetsOneMessageATurn)
{
    for (int i = 0; i < 4; ++i) {
        channel.Queue("A?\n", true);
    }
    second.Queue("B?\n", true);
    second.Queue("B?\n", true);
    channel.Post();
    second.Post();
    manager->GetInputThreadPart().StartInputThread();
    ASSERT_TRUE(channel.WaitForWrites(4));
    ASSERT_TRUE(second.WaitForWrites(2));
    EXPECT_THAT(journal.Entries(),
                ElementsAre("first:a\n", "second:b\n", "first:a\n", "second:b\n", "first:a\n", "first:a\n"));
}

TEST_F(ManagerTurnsTest, AnotherClientsDeviceClearLeavesTheMessageUnderWayAndItsReplyWhole)
{
    manager->GetInputThreadPart().StartInputThread();
    ClearHookCodes();
    channel.Deliver("A?;B", false);
    ASSERT_TRUE(WaitForHookCode(IoTrace_ParserStart));
    second.Provider()->PostDeviceClear(&second);
    ASSERT_TRUE(second.WaitForAcknowledges(1));
    channel.Deliver("?\n", true);
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
    EXPECT_EQ(channel.Acknowledges(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTurnsTest, AClientThatDropsInsideItsReplyLeavesTheNextClientsReplyWhole)
{
    manager->GetInputThreadPart().StartInputThread();
    ClearHookCodes();
    channel.SetWriteResult(QvScpiInput_Closed);
    channel.Deliver("BIG?\n", true);
    ASSERT_TRUE(WaitForHookCode(IoTrace_ParserEnd));
    manager->GetChannelPart().RemoveConnection(&channel);
    second.Deliver("A?\n", true);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(second.Replies(), ElementsAre("a\n"));
}

TEST_F(ManagerTurnsTest, AMacroCallEndedByEndAloneRunsAsItsOwnMessage)
{
    manager->GetMacroPart().DefineMacroText("sweep", "A?");
    manager->GetMacroPart().SetMacrosEnabled(true);
    manager->GetInputThreadPart().StartInputThread();
    channel.Deliver("sweep", true);
    ASSERT_TRUE(channel.WaitForWrites(1));
    channel.Deliver("B?\n", true);
    ASSERT_TRUE(channel.WaitForWrites(2));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n", "b\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, AnErrorQueuedBeforeTheInputThreadStartsIsKept)
{
    owner.multichannel = true;
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetErrorPart().AddError(-222, "before the start");
    manager->GetInputThreadPart().StartInputThread();
    Send("A?\n");
    const std::vector<SScpiErrorEntry> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -222);
}

}  // namespace QvManagerTest
