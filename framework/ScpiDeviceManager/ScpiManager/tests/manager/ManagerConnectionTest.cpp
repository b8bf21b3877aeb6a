// Channels coming and going, the reset after the last one left, and what the
// composite answers.
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ManagerWorld.h"
#include "QvScpiAdministrationTemplate.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// The channel the channel part answers as the current one: the turn's.
IQVScpiChannel* CurrentChannel(CQVScpiManager& manager)
{
    // GetCurrentConnection hands out a counted reference along with the pointer. It is given back
    // at once, so the References() checks in the tests see only what the manager holds; the
    // returned pointer is meant for comparing.
    std::string name;
    IQVScpiChannel* pChannel = nullptr;
    manager.GetChannelPart().GetCurrentConnection(name, &pChannel);
    if (pChannel != nullptr) {
        pChannel->Release();
    }
    return pChannel;
}

}  // namespace

// Puts state into the parts first (an error, a pending operation, an enable mask, a lock time-out,
// a macro, a trace file), then removes the one attached channel and checks part by part what the
// reset clears and what it leaves alone.
TEST_F(ManagerTest, RemovingTheLastChannelResetsTheManager)
{
    StartManager();
    Send("A?;XYZ\n");
    uint64_t operation = 0;
    manager->GetStatusPart().AddPendingOperation(&operation);
    manager->GetStatusPart().SetEventStatusEnable(0x20);
    // XYZ is an unknown header, so -113 sets the command error bit 0x20 in the event status. The
    // enable 0x20 lets it through to the summary bit 0x20 of the status byte, and the queued error
    // adds 0x04: 0x20 + 0x04 = 0x24.
    ASSERT_EQ(manager->GetStatusPart().GetStatusByte(), 0x24) << "the -113 of XYZ";
    manager->GetDevicePart().SetLockTimeout(9000);
    manager->GetMacroPart().DefineMacroText("sweep", "A?");
    manager->GetMacroPart().SetMacrosEnabled(true);
    ASSERT_TRUE(manager->GetTracePart().SetInputTrace(false, "kept.trace"));
    manager->GetChannelPart().RemoveConnection(&channel);
    // The removal is only an event for the input thread, so the reset must be awaited before the
    // stop. Stopping lets go of the connections and errors too, and without this wait the checks
    // below could not tell the two apart.
    ASSERT_TRUE(owner.WaitForRemoved(1));
    manager->GetInputThreadPart().StopInputThread();
    EXPECT_FALSE(manager->GetInputThreadPart().IsInputThreadRunning());
    EXPECT_EQ(owner.removed.load(), 1);
    // Back from the 9000 set above to 2000, the value the reset puts in.
    EXPECT_EQ(manager->GetDevicePart().GetLockTimeout(), 2000u);
    EXPECT_EQ(manager->GetInputPart().GetFillLevel(), 0u);
    EXPECT_FALSE(manager->GetOutputPart().HasData());
    EXPECT_EQ(CurrentChannel(*manager), nullptr);
    EXPECT_TRUE(Errors().empty());
    std::string catalog;
    manager->GetMacroPart().GetMacroCatalog(catalog);
    EXPECT_EQ(catalog, "\"\"") << "the next connection finds no macros";
    // Starts as true so that the false below has to come from the call; bTraceOn and pending are
    // likewise preset to values that differ from an untouched default.
    bool bEnabled = true;
    manager->GetMacroPart().GetMacrosEnabled(bEnabled);
    EXPECT_FALSE(bEnabled);
    bool bTraceOn = true;
    std::string traceFile;
    manager->GetTracePart().GetInputTraceSetting(bTraceOn, traceFile);
    EXPECT_EQ(traceFile, "kept.trace") << "the input trace setting survives";
    EXPECT_EQ(manager->GetStatusPart().ReadEventStatus(), 0);
    // The enable mask is still 0x20 here, so a zero byte means that the event bit itself is gone
    // and the error queue is empty, not that the summary is merely masked.
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0);
    uint64_t pending = 9;
    manager->GetStatusPart().GetPendingOperationState(nullptr, &pending, nullptr, nullptr, nullptr);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(manager->GetStatusPart().GetEventStatusEnable(), 0x20) << "*CLS keeps the enables";
    EXPECT_EQ(channel.References(), 0);
}

// No channel is removed before the stop, so the thread sits waiting for more input and the stop
// itself has to wake it, end it and give back the channel's reference.
TEST_F(ManagerTest, StopEndsAThreadThatWaitsForInput)
{
    StartManager();
    Send("A?\n");
    manager->GetInputThreadPart().StopInputThread();
    EXPECT_FALSE(manager->GetInputThreadPart().IsInputThreadRunning());
    EXPECT_EQ(CurrentChannel(*manager), nullptr);
    EXPECT_EQ(channel.References(), 0);
}

// Nothing is attached or sent, so the stop may arrive before the thread has got as far as its
// first wait.
TEST_F(ManagerTest, StopRightAfterStartWaitsForTheThread)
{
    manager->GetInputThreadPart().StartInputThread();
    manager->GetInputThreadPart().StopInputThread();
    EXPECT_FALSE(manager->GetInputThreadPart().IsInputThreadRunning());
}

TEST_F(ManagerTest, AttachingMakesNoChannelCurrentAndBothGetTheStatus)
{
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetChannelPart().AddConnection(&second);
    // A repeated attach of the same channel is ignored: the remote path is set once, and further
    // down the list holds a single entry for it after the other channel has gone.
    manager->GetChannelPart().AddConnection(&second);
    EXPECT_EQ(second.RemotePathCalls(), 1);
    EXPECT_EQ(second.RemotePath(), 0u);
    // Only the input thread makes a channel current, for its turn.
    EXPECT_EQ(CurrentChannel(*manager), nullptr);
    std::string name;
    IQVScpiChannel* pCurrent = nullptr;
    EXPECT_FALSE(manager->GetChannelPart().GetCurrentConnection(name, &pCurrent));
    EXPECT_EQ(pCurrent, nullptr);
    // The channel's session takes its turn, as the input thread gives it.
    BeginTurnByHand(&channel);
    manager->GetPartsContext().PropagateStatusByte();
    // One status byte came with the attach and one with the propagation. The first carries the
    // flag, the second does not.
    ASSERT_EQ(channel.StatusBytes().size(), 2u);
    EXPECT_TRUE(channel.StatusBytes()[0].flag);
    EXPECT_FALSE(channel.StatusBytes()[1].flag);
    EXPECT_EQ(second.StatusBytes().size(), 2u);
    // Takes the channel off the list at once, but its turn goes on: the input thread is not
    // running, so the posted close event stays in the queue and the channel remains current until
    // the stop.
    manager->GetChannelPart().RemoveConnection(&channel);
    EXPECT_EQ(CurrentChannel(*manager), &channel);
    std::vector<CInterfacePtr<IQVScpiChannel>> connections;
    manager->GetChannelPart().GetConnections(connections);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].Get(), &second);
    // The vector holds counted references. They must go before the final check that second has
    // none left.
    connections.clear();
    EXPECT_TRUE(manager->GetChannelPart().GetCurrentConnection(name, &pCurrent));
    EXPECT_EQ(name, "first");
    pCurrent->Release();
    // The stop lets go of every channel and of the turn's session.
    manager->GetInputThreadPart().StopInputThread();
    EXPECT_EQ(CurrentChannel(*manager), nullptr);
    EXPECT_EQ(channel.References(), 0);
    EXPECT_EQ(second.References(), 0);
    // The close event posted by the removal above was still queued; the stop empties the queue as
    // well.
    EXPECT_TRUE(manager->GetPriorityQueue().IsEmpty());
}

// The input thread is never started here, so a posted event stays in the queue and IsEmpty shows
// whether the removal posted one.
TEST_F(ManagerTest, RemovingAChannelThatIsNotAttachedPostsNothing)
{
    manager->GetChannelPart().RemoveConnection(&channel);
    EXPECT_TRUE(manager->GetPriorityQueue().IsEmpty());
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetChannelPart().RemoveConnection(&channel);
    EXPECT_FALSE(manager->GetPriorityQueue().IsEmpty());
}

TEST_F(ManagerTest, InputFromASecondChannelFirstAssignsIt)
{
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetChannelPart().AddConnection(&second);
    manager->GetInputThreadPart().StartInputThread();
    channel.Deliver("A?\n", false);
    // The first message must be finished before the second channel sends, so that this covers a
    // change of channel between messages and not input arriving inside one.
    ASSERT_TRUE(channel.WaitForMessagesProcessed(1));
    second.Deliver("B?\n", false);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    EXPECT_THAT(second.Replies(), ElementsAre("b\n"));
    // Each turn ends with its message: between turns no channel is current.
    EXPECT_TRUE(WaitForNoTurn());
    EXPECT_EQ(CurrentChannel(*manager), nullptr);
}

// The instrument locked by the first channel; the second sends under the lock.
class ManagerLockTest : public ManagerTest {
protected:
    // Attaches both channels and takes the lock in the first one's name while the input thread is
    // still off. Each test sets its lock time-out before it starts the thread, so the time-out is
    // in place before a message meets the lock.
    ManagerLockTest()
    {
        manager->GetChannelPart().AddConnection(&channel);
        manager->GetChannelPart().AddConnection(&second);
        uint32_t result = 0;
        parts.AquireLock(0, 0, nullptr, nullptr, &unlocked, false, nullptr, owner, "first", "first", &result);
        EXPECT_EQ(result, 1u);
    }
    void Release()
    {
        uint32_t result = 0;
        // The lock is released with the same owner it was taken with; the result of the call tells
        // whether that worked.
        ASSERT_TRUE(parts.ReleaseLock(0, false, owner, &result));
    }
    // The second channel's message has begun and, when asked, is parked: a
    // bounded wait until it is no longer the current channel.
    void SecondSends(const std::string& message, bool bAwaitParked = true)
    {
        // Codes left from an earlier message would satisfy the wait below at once, so they are
        // cleared before the delivery.
        ClearHookCodes();
        second.Deliver(message, false);
        ASSERT_TRUE(WaitForHookCode(IoTrace_ParserStart));
        if (!bAwaitParked) {
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // No current channel is also the state before a turn begins. Only because the parser start
        // was seen first does a null here mean that the message has given up its turn.
        while (CurrentChannel(*manager) != nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(CurrentChannel(*manager), nullptr) << "not parked";
    }
    CQvEvent unlocked{true, false};
    // Hides the fixture's own member of the same name: inside these tests owner is the lock
    // source, and the fake device manager is reached as ManagerTest::owner.
    const SQvLockSource owner{&channel, QvLockSourceType_ScpiCommand};
};

TEST_F(ManagerLockTest, AShutOutMessageWaitsAsideWhileTheOwnerIsServedAndRunsAfterTheRelease)
{
    // Far longer than the test's waits, so the reply further down can come only from the release
    // and not from a time-out that ran off.
    manager->GetDevicePart().SetLockTimeout(60000);
    manager->GetInputThreadPart().StartInputThread();
    SecondSends("A?;B?\n");
    // A wait on the input thread would hold up the owner for the whole time-out.
    channel.Deliver("A?\n", false);
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    EXPECT_TRUE(second.Writes().empty());

    Release();
    ASSERT_TRUE(second.WaitForWrites(1));
    // Both queries are answered in a single reply, so the parked message ran whole after the
    // release, with nothing lost or run twice.
    EXPECT_THAT(second.Replies(), ElementsAre("a;b\n"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(second.PendingInput(), 0u);
}

TEST_F(ManagerLockTest, AShutOutMessageGetsMinus200WhenTheLockTimeOutPasses)
{
    manager->GetDevicePart().SetLockTimeout(200);
    manager->GetInputThreadPart().StartInputThread();
    // With a time-out of only 200 the parked state is short, so the helper returns at the parser
    // start and the owner's message follows right away.
    SecondSends("A?;B?\n", false);
    channel.Deliver("B?\n", false);
    ASSERT_TRUE(channel.WaitForWrites(1));
    // A shut-out message writes no reply, so its end is awaited through the processed count
    // instead of a write.
    ASSERT_TRUE(second.WaitForMessagesProcessed(1)) << "the shut-out message (the owner's ends on its own channel)";
    EXPECT_TRUE(second.Writes().empty());
    const std::vector<SScpiErrorEntry> errors = Errors();
    ASSERT_EQ(errors.size(), 2u) << "A? after the time-out, B? at once";
    for (const SScpiErrorEntry& e : errors) {
        EXPECT_EQ(e.m_iCode, -200);
        EXPECT_EQ(e.m_sInfo, "Instrument locked");
    }
    EXPECT_THAT(channel.Replies(), ElementsAre("b\n"));

    // Read, not dropped: the channel is served again after the release.
    Release();
    second.Deliver("B?\n", false);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(second.Replies(), ElementsAre("b\n"));
}

TEST_F(ManagerLockTest, AParkedChannelThatLeavesTakesItsInputWithIt)
{
    manager->GetDevicePart().SetLockTimeout(60000);
    manager->GetInputThreadPart().StartInputThread();
    SecondSends("A?\n");
    manager->GetChannelPart().RemoveConnection(&second);
    Release();
    channel.Deliver("B?\n", false);
    // The owner's reply shows that the thread has gone on serving after the release, which is when
    // a parked A? still being held could have run.
    ASSERT_TRUE(channel.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("b\n"));
    EXPECT_TRUE(second.Writes().empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerLockTest, ADeviceClearDropsTheClientsParkedMessage)
{
    manager->GetDevicePart().SetLockTimeout(60000);
    manager->GetInputThreadPart().StartInputThread();
    for (const bool bLockedOut : {false, true}) {
        SCOPED_TRACE(bLockedOut ? "the owner reports the client locked out" : "the manager carries the clear out");
        {
            // The fake's lock is held only while the set is changed. The block ends before the
            // next message is sent, so the input thread is not kept waiting for it.
            FakeOwner& deviceManager = ManagerTest::owner;
            std::lock_guard<std::mutex> guard(deviceManager.lock);
            deviceManager.lockedOut.clear();
            if (bLockedOut) {
                deviceManager.lockedOut.insert(&second);
            }
        }
        // The count runs on over both rounds, so each round waits for one more than it found.
        const int acknowledged = second.Acknowledges();
        SecondSends("A?\n");
        second.Provider()->PostDeviceClear(&second);
        ASSERT_TRUE(second.WaitForAcknowledges(acknowledged + 1));
    }
    Release();
    second.Deliver("B?\n", true);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(second.Replies(), ElementsAre("b\n")) << "neither parked A? ran after the clear";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, InputOfAnotherChannelWaitsForTheEndOfTheCurrentMessage)
{
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetChannelPart().AddConnection(&second);
    manager->GetInputThreadPart().StartInputThread();
    ClearHookCodes();
    // Without its line end the message stays open after B, which keeps the first channel's turn
    // going. The rest, "?\n", comes only after the second channel's input and completes B?.
    channel.Deliver("A?;B", false);
    ASSERT_TRUE(WaitForHookCode(IoTrace_ParserStart));
    second.Deliver("B?\n", false);
    channel.Deliver("?\n", false);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(channel.Replies(), ElementsAre("a;b\n"));
    EXPECT_THAT(second.Replies(), ElementsAre("b\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerTest, HeldInputIsServedWhenTheCurrentChannelLeavesInsideAMessage)
{
    manager->GetChannelPart().AddConnection(&channel);
    manager->GetChannelPart().AddConnection(&second);
    manager->GetInputThreadPart().StartInputThread();
    ClearHookCodes();
    channel.Deliver("A?;B", false);
    ASSERT_TRUE(WaitForHookCode(IoTrace_ParserStart));
    second.Deliver("B?\n", false);
    // The open message is never completed; the removal has to end it. The second channel is still
    // attached, so its held input must survive and be answered.
    manager->GetChannelPart().RemoveConnection(&channel);
    ASSERT_TRUE(second.WaitForWrites(1));
    EXPECT_THAT(second.Replies(), ElementsAre("b\n"));
}

TEST_F(ManagerTest, AnswersItsPartsAndNotTheChannel)
{
    for (const int32_t id : {-10, -905, -20904, -909, -911, -913, -924, -927, -20913, -929, -933, -936, -20906}) {
        EXPECT_NE(manager->GetInterface(id), nullptr) << id;
    }
    EXPECT_EQ(manager->GetInterface(-904), nullptr);
    EXPECT_EQ(manager->GetInterface(-905), manager->GetInterface(-20904));
    auto* base = static_cast<IQVInterfaceBase*>(manager->GetInterface(-10));
    base->AddRef();
    // The count returned is 0 even after an AddRef, and a further Release does no harm: these
    // calls do not own the manager. Its lifetime hangs on the shared pointer, whose use count
    // stays 1.
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(manager.use_count(), 1);
}

// The root keeps the manager itself under each id: a look-up there asks it for
// the interface, which then answers as the manager's part.
TEST_F(ManagerTest, SingleModePublishesEightInterfacesAtTheRoot)
{
    // The time-out 1234 and the single error are marks that the rows below look for, showing that
    // a look-up reaches this very manager.
    manager->GetDevicePart().SetLockTimeout(1234);
    manager->GetErrorPart().AddError(-222, nullptr);
    const struct {
        int32_t id;
        std::function<bool(IQVInterfaceBase*)> call;
    } rows[] = {
        {-927,
         [](IQVInterfaceBase* p) {
             return QvQueryInterface<IQVScpiParserManagement>(p)->GetExternalParserCount() == 0;
         }},
        {-911, [](IQVInterfaceBase* p) { return QvQueryInterface<IQVScpiErrorManagement>(p)->GetErrorCount() == 1; }},
        {-929,
         [](IQVInterfaceBase* p) { return QvQueryInterface<IQVScpiStatusManagement>(p)->GetEventStatusEnable() == 0; }},
        {-905,
         [](IQVInterfaceBase* p) {
             std::vector<CInterfacePtr<IQVScpiChannel>> channels;
             QvQueryInterface<IQVScpiChannelManagement>(p)->GetConnections(channels);
             return channels.empty();
         }},
        {-909,
         [](IQVInterfaceBase* p) { return QvQueryInterface<IQVScpiDeviceManagement>(p)->GetLockTimeout() == 1234; }},
        {-933,
         [this](IQVInterfaceBase* p) {
             return QvQueryInterface<IQVScpiSubsystemFormat>(p)->GetDataFormat() ==
                    manager->GetFormatPart().GetDataFormat();
         }},
        {-936,
         [](IQVInterfaceBase* p) { return QvQueryInterface<IQVScpiTraceManagement>(p)->SetInputTrace(false, ""); }},
        {-20906,
         [](IQVInterfaceBase* p) {
             bool enabled = true;
             return QvQueryInterface<IQVScpiCommonCommands>(p)->GetMacrosEnabled(enabled) && !enabled;
         }},
    };
    CQVScpiManager::RegisterInterfacesAtRoot(*manager);
    for (const auto& row : rows) {
        IQVInterfaceBase* pRegistered = QvGetRegisteredInterface(nullptr, row.id);
        ASSERT_NE(pRegistered, nullptr) << row.id;
        EXPECT_EQ(pRegistered, manager->GetInterface(QvIID_IQVInterfaceBase)) << row.id;
        EXPECT_EQ(pRegistered->GetInterface(row.id), manager->GetInterface(row.id)) << row.id;
        EXPECT_TRUE(row.call(pRegistered)) << row.id;
    }
    EXPECT_EQ(QvGetRegisteredInterface(nullptr, -904), nullptr);
    // The root keeps plain access to this manager, so the entries are taken out again before the
    // fixture ends; each id must then find nothing.
    CQVScpiManager::UnregisterInterfacesAtRoot();
    for (const auto& row : rows) {
        EXPECT_EQ(QvGetRegisteredInterface(nullptr, row.id), nullptr) << row.id;
    }
}

TEST_F(ManagerTest, HpParserJoinsTheChainOutsideScpi)
{
    EXPECT_THAT(manager->GetInputThreadPart().GetTableParserNames(), ElementsAre("MultiTableParser"));
    owner.scpi = false;
    manager->GetInputThreadPart().UpdateHpParserEntry();
    // The Hp parser goes in front of the normal one, which stays in the chain as the second entry.
    EXPECT_THAT(manager->GetInputThreadPart().GetTableParserNames(),
                ElementsAre("MultiTableParserHp", "MultiTableParser"));
    owner.scpi = true;
    manager->GetInputThreadPart().UpdateHpParserEntry();
    EXPECT_THAT(manager->GetInputThreadPart().GetTableParserNames(), ElementsAre("MultiTableParser"));
}

TEST_F(ManagerTest, ParserListRefusesTypeTwoAndDuplicateNames)
{
    StubParser parser;
    EXPECT_TRUE(manager->GetParserList().AddParser("P", ParserType_Permanent, &parser));
    EXPECT_FALSE(manager->GetParserList().AddParser("P", ParserType_Permanent, &parser));
    // The name Q is still free, so this refusal comes from the type alone; the one before came
    // from the name alone. The count of 1 shows that neither left an entry behind.
    EXPECT_FALSE(manager->GetParserList().AddParser("Q", ParserType_Refused, &parser));
    EXPECT_EQ(manager->GetParserList().GetParserCount(), 1u);
    EXPECT_EQ(parser.GetInstrumentNumber(), 0u);
    EXPECT_TRUE(manager->GetParserList().RemoveParser("P"));
    EXPECT_FALSE(manager->GetParserList().RemoveParser("P"));
    EXPECT_EQ(host.Take().size(), 2u);
}

TEST_F(ManagerTest, ChannelErrorsAndCallbacksRunOnTheInputThread)
{
    StartManager();
    channel.Provider()->PostError(&channel, -222, "from channel");
    channel.Provider()->PostCallback(&channel);
    // Sent after the two posts: once this message has been processed, the error and the callback
    // queued before it have been handled as well.
    Send("A?\n");
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].m_iCode, -222);
    EXPECT_EQ(errors[0].m_sInfo, "from channel");
    EXPECT_EQ(channel.DeferredRuns(), 1);
}

// Bit 6 is the status byte's own summary: what a channel sets of it is dropped.
TEST_F(ManagerTest, SetStatusByteSetsTheStatusByteCondition)
{
    manager->GetChannelPart().AddConnection(&channel);
    // 0x41 without bit 6 (0x40) leaves 0x01. The service request enable is still 0, so no summary
    // is formed and no service request is raised.
    channel.Provider()->SetStatusByte(&channel, 0x41);
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x01);
    EXPECT_FALSE(manager->GetStatusPart().GetServiceRequestEvent().IsSet());
    EXPECT_EQ(channel.StatusBytes().back().stb, 0x01);
    manager->GetStatusPart().SetServiceRequestEnable(0x01);
    // Now 0x01 & 0x01 is not zero, so the summary bit is added: 0x01 + 0x40 = 0x41. Changing the
    // enable alone is enough to raise the request and send the new byte to the channel.
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x41);
    EXPECT_TRUE(manager->GetStatusPart().GetServiceRequestEvent().IsSet());
    EXPECT_EQ(channel.StatusBytes().back().stb, 0x41);
    EXPECT_EQ(channel.StatusBytes().back().sre, 0x01);
    // With the condition gone the summary falls too, which takes back the service request although
    // the enable is still 0x01.
    channel.Provider()->SetStatusByte(&channel, 0x00);
    EXPECT_FALSE(manager->GetStatusPart().GetServiceRequestEvent().IsSet());
    EXPECT_EQ(channel.StatusBytes().back().stb, 0x00);
}

}  // namespace QvManagerTest
