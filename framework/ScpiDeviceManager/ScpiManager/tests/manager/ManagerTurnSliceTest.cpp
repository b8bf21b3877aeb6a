// A turn bounded in time: a message that runs past the slice lets another
// client's whole message run between its units and goes on whole; a short
// message, or one alone, keeps its turn; a client's clear, close or the stop
// while its message waits aside drops that message only.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "ManagerWorld.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

constexpr int kSlowUnits = 10;

std::string Repeat(const std::string& unit, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ";") + unit;
    }
    return text;
}

// "1;2;...;count\n": the SLOW? replies of one message, in order.
std::string Counted(int count)
{
    std::string reply;
    for (int i = 1; i <= count; ++i) {
        reply += (i == 1 ? "" : ";") + std::to_string(i);
    }
    return reply + "\n";
}

}  // namespace

// Two clients on one manager; both messages are whole before the thread
// starts, the first client's first.
class ManagerTurnSliceTest : public ManagerTest {
protected:
    ManagerTurnSliceTest()
    {
        manager->GetChannelPart().AddConnection(&channel);
        manager->GetChannelPart().AddConnection(&second);
        channel.SetJournal(&journal);
        second.SetJournal(&journal);
        manager->GetMacroPart().DefineMacroText("sweep", Repeat("SLOW?", 5).c_str());
        manager->GetMacroPart().SetMacrosEnabled(true);
    }
    void BothSend(const std::string& first, const std::string& other)
    {
        channel.Queue(first, true);
        second.Queue(other, true);
        channel.Post();
        second.Post();
        manager->GetInputThreadPart().StartInputThread();
    }
    static bool Yielded()
    {
        const std::vector<uint32_t> codes = HookCodes();
        return std::find(codes.begin(), codes.end(), IoTrace_TurnYielded) != codes.end();
    }
    QvTest::FakeChannel::Journal journal;
};

struct SLongMessage {
    const char* pName;
    const char* pMessage;
};

class ManagerLongMessageTest : public ManagerTurnSliceTest, public ::testing::WithParamInterface<SLongMessage> {};

TEST_P(ManagerLongMessageTest, LetsAnotherClientsMessageRunBetweenItsUnitsAndStaysWhole)
{
    BothSend(GetParam().pMessage, "B?\n");
    ASSERT_TRUE(second.WaitForWrites(1));
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(journal.Entries(), ElementsAre("second:b\n", "first:" + Counted(kSlowUnits)));
    EXPECT_EQ(channel.Writes().size(), 1u) << "its response went out in one piece";
    EXPECT_TRUE(Yielded());
    EXPECT_TRUE(Errors().empty());

    // The long message has ended: the client's next one runs as usual.
    channel.Deliver("A?\n", true);
    ASSERT_TRUE(channel.WaitForWrites(2));
    EXPECT_EQ(channel.Replies().back(), "a\n");
}

INSTANTIATE_TEST_SUITE_P(Units, ManagerLongMessageTest,
                         ::testing::Values(SLongMessage{"Plain",
                                                        "SLOW?;SLOW?;SLOW?;SLOW?;SLOW?;SLOW?;SLOW?;SLOW?;SLOW?;"
                                                        "SLOW?\n"},
                                           SLongMessage{"OfMacroExpansions", "sweep;sweep\n"}),
                         [](const ::testing::TestParamInfo<SLongMessage>& info) { return info.param.pName; });

TEST_F(ManagerTurnSliceTest, AShortMessageGoesBeforeEveryLongMessageThatHasUsedASlice)
{
    // Each long message needs two slices: were the short one queued behind
    // the sliced ones, the first long message would end before it.
    constexpr int kLong = 6;
    constexpr int kUnits = 8;
    std::vector<std::unique_ptr<QvTest::FakeChannel>> longs;
    for (int i = 0; i < kLong; ++i) {
        longs.push_back(std::make_unique<QvTest::FakeChannel>(("long" + std::to_string(i)).c_str()));
        manager->GetChannelPart().AddConnection(longs.back().get());
        longs.back()->SetJournal(&journal);
        longs.back()->Queue(Repeat("SLOW?", kUnits) + "\n", true);
        longs.back()->Post();
    }
    manager->GetInputThreadPart().StartInputThread();
    ASSERT_TRUE(WaitForHookCode(IoTrace_TurnYielded));
    second.Deliver("B?\n", true);
    ASSERT_TRUE(second.WaitForWrites(1));
    for (const auto& one : longs) {
        ASSERT_TRUE(one->WaitForWrites(1));
    }
    const std::vector<std::string> entries = journal.Entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kLong + 1));
    EXPECT_EQ(entries.front(), "second:b\n") << "answered after " << entries.front();
    EXPECT_EQ(sink.slowRuns.load(), kLong * kUnits);
    for (const auto& one : longs) {
        EXPECT_EQ(one->Writes().size(), 1u) << "every long message went out whole";
        manager->GetChannelPart().RemoveConnection(one.get());
    }
    ReleaseManager();
}

TEST_F(ManagerTurnSliceTest, AMessageAloneKeepsItsTurnHoweverLongItRuns)
{
    manager->GetInputThreadPart().StartInputThread();
    channel.Deliver(Repeat("SLOW?", kSlowUnits) + "\n", true);
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre(Counted(kSlowUnits)));
    EXPECT_FALSE(Yielded());
    second.Deliver("B?\n", true);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(second.Replies(), ElementsAre("b\n"));
}

TEST_F(ManagerTurnSliceTest, AShortMessageIsNeverSplitSoItsErrorQueryAnswersItsOwnError)
{
    // Were it split, the other client's FERR? would take the -113 first.
    BothSend("XYZ;FERR?\n", "FERR?\n");
    ASSERT_TRUE(channel.WaitForWrites(1));
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(journal.Entries(), ElementsAre("first:-113,\"Undefined header;XYZ\"\n", "second:0,\"No error\"\n"));
    EXPECT_FALSE(Yielded());
}

enum class EAside { DeviceClear, Close, Stop };

class ManagerMessageAsideTest : public ManagerTurnSliceTest, public ::testing::WithParamInterface<EAside> {};

TEST_P(ManagerMessageAsideTest, AClearCloseOrStopOfItsClientDropsItAlone)
{
    const EAside aside = GetParam();
    BothSend(Repeat("SLOW?", kSlowUnits) + "\n", "GATE?\n");
    // The other client's message runs: the long one waits aside now.
    ASSERT_TRUE(sink.WaitForGate());
    ASSERT_TRUE(Yielded());
    std::future<void> stopped;
    switch (aside) {
    case EAside::DeviceClear: channel.Provider()->PostDeviceClear(&channel); break;
    case EAside::Close: manager->GetChannelPart().RemoveConnection(&channel); break;
    case EAside::Stop:
        stopped = std::async(std::launch::async, [&] { manager->GetInputThreadPart().StopInputThread(); });
        break;
    }
    sink.OpenGate();
    if (aside == EAside::Stop) {
        stopped.get();
        EXPECT_FALSE(manager->GetInputThreadPart().IsInputThreadRunning());
    } else {
        ASSERT_TRUE(second.WaitForWrites(1));
        // Whatever was queued before has been handled once this is answered.
        second.Deliver("B?\n", true);
        ASSERT_TRUE(second.WaitForWrites(2));
        EXPECT_THAT(second.Replies(), ElementsAre("g\n", "b\n"));
        EXPECT_TRUE(Errors().empty());
    }
    if (aside == EAside::DeviceClear) {
        EXPECT_TRUE(channel.WaitForAcknowledges(1));
        // The cleared client is served again, from a fresh message.
        channel.Deliver("A?\n", true);
        ASSERT_TRUE(channel.WaitForWrites(1));
    }
    EXPECT_LT(sink.slowRuns.load(), kSlowUnits) << "the rest of the long message never ran";
    const std::vector<std::string> replies = channel.Replies();
    if (aside == EAside::DeviceClear) {
        EXPECT_THAT(replies, ElementsAre("a\n"));
    } else {
        EXPECT_TRUE(replies.empty()) << replies.front();
    }
    manager->GetChannelPart().RemoveConnection(&channel);
    manager->GetChannelPart().RemoveConnection(&second);
    ReleaseManager();
    EXPECT_EQ(channel.References(), 0) << "nothing holds the dropped client";
    EXPECT_EQ(second.References(), 0);
}

INSTANTIATE_TEST_SUITE_P(Of, ManagerMessageAsideTest,
                         ::testing::Values(EAside::DeviceClear, EAside::Close, EAside::Stop),
                         [](const ::testing::TestParamInfo<EAside>& info) {
                             switch (info.param) {
                             case EAside::DeviceClear: return "DeviceClear";
                             case EAside::Close: return "Close";
                             case EAside::Stop: return "Stop";
                             }
                             return "";
                         });

}  // namespace QvManagerTest
