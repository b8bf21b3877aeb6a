// Several channels on one manager: one message a turn, and what one client's
// device clear, parked message or dropped connection leaves to the others.
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "ManagerWorld.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// A channel whose input arrives on a socket pair that only the manager's
// input thread watches: what it finds readable is read and posted there.
class WatchedChannel : public QvTest::FakeChannel, public QvOrvane::IQVScpiChannelInputWait {
public:
    explicit WatchedChannel(const char* pName) : FakeChannel(pName)
    {
        m_bPair = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair) == 0;
    }
    ~WatchedChannel()
    {
        if (m_bPair) {
            close(m_pair[0]);
            close(m_pair[1]);
        }
    }
    bool Arrive(const std::string& bytes)
    {
        return m_bPair && write(m_pair[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    int Waits() const { return m_waits.load(); }
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        if (id == QvOrvane::QvIID_IQVScpiChannelInputWait) {
            return static_cast<QvOrvane::IQVScpiChannelInputWait*>(this);
        }
        return FakeChannel::GetInterface(id);
    }
    uint32_t BeginInputWait(int* pDescriptors, uint32_t capacity) override
    {
        if (!m_bPair || capacity < 1) {
            return 0;
        }
        ++m_waits;
        pDescriptors[0] = m_pair[0];
        return 1;
    }
    void EndInputWait(bool bReadable) override
    {
        char bytes[256];
        const ssize_t n = bReadable ? recv(m_pair[0], bytes, sizeof bytes, MSG_DONTWAIT) : 0;
        if (n > 0) {
            Deliver(std::string(bytes, static_cast<size_t>(n)), true);
        }
    }

private:
    int m_pair[2] = {-1, -1};
    bool m_bPair = false;
    std::atomic<int> m_waits{0};
};

}  // namespace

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

TEST_F(ManagerTurnsTest, InputThatArrivesDuringAnotherClientsMessageGoesBeforeThatClientsNextOne)
{
    WatchedChannel watched("watched");
    watched.SetJournal(&journal);
    manager->GetChannelPart().AddConnection(&watched);
    // The manager lets the channel go before the channel goes, whatever fails.
    std::shared_ptr<QvOrvane::CQVScpiManager> held = manager;
    const std::shared_ptr<void> detach(nullptr, [&](void*) {
        held->GetInputThreadPart().StopInputThread();
        held->GetChannelPart().RemoveConnection(&watched);
    });
    for (int i = 0; i < 3; ++i) {
        channel.Queue("A?\n", true);
    }
    channel.Post();
    // Read only by the input thread, at the first message's end at the latest.
    ASSERT_TRUE(watched.Arrive("B?\n"));
    manager->GetInputThreadPart().StartInputThread();
    ASSERT_TRUE(channel.WaitForWrites(3));
    ASSERT_TRUE(watched.WaitForWrites(1));
    EXPECT_THAT(journal.Entries(), ElementsAre("first:a\n", "watched:b\n", "first:a\n", "first:a\n"));

    // While nothing is queued, the wait for input watches it too.
    ASSERT_TRUE(watched.Arrive("B?\n"));
    ASSERT_TRUE(watched.WaitForWrites(2));
    EXPECT_GT(watched.Waits(), 0);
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
