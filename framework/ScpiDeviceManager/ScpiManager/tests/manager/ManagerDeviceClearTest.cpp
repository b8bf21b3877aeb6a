// Device clear and trigger as channels and handlers report them.
#include <gmock/gmock.h>

#include <condition_variable>
#include <thread>

#include "ManagerWorld.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// A measurement parser that reads more than the message holds and reports
// what ended its wait.
class WaitingParser : public CBScpiParser {
public:
    int32_t RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer*) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            waiting = true;
            changed.notify_all();
        }
        char bytes[64];
        uint64_t read = 0;
        const int32_t result = pInput->Read(0, sizeof bytes, bytes, &read);
        std::lock_guard<std::mutex> guard(lock);
        results.push_back(result);
        changed.notify_all();
        return result;
    }
    bool WaitUntilWaiting()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return waiting; });
    }
    bool WaitForResult()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return !results.empty(); });
    }
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == -10 || id == QvIID_IQVScpiParser ? static_cast<IQVScpiParser*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    std::mutex lock;
    std::condition_variable changed;
    bool waiting = false;
    std::vector<int32_t> results;

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }
};

}  // namespace

TEST_F(ManagerTest, TwoDeviceClearsBeforeTheThreadRunsGiveOneClear)
{
    RecordingObserver observer(MultichannelEvent_DeviceClear);
    owner.observers.AddObserver(&observer);
    manager->GetChannelPart().AddConnection(&channel);
    IQVScpiChannelServiceProvider* provider = channel.Provider();
    ASSERT_NE(provider, nullptr);
    provider->PostDeviceClear(&channel);
    provider->PostDeviceClear(&channel);
    manager->GetInputThreadPart().StartInputThread();
    ASSERT_TRUE(channel.WaitForAcknowledges(1));
    Send("A?\n");
    EXPECT_EQ(channel.Acknowledges(), 1);
    EXPECT_EQ(channel.DeviceClears(), 1);
    EXPECT_THAT(observer.Events(), ElementsAre("DeviceClear"));
    EXPECT_FALSE(manager->GetDevicePart().GetDeviceClearEvent()->IsSet());
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n"));
    owner.observers.RemoveObserver(&observer);
}

TEST_F(ManagerTest, DeviceClearEndsAReadThatWaits)
{
    WaitingParser parser;
    manager->GetInputThreadPart().InsertParser(std::make_shared<CParser>(&parser, "Waiting", ParserType_Measurement));
    StartManager();
    channel.Deliver("HOLD", false);
    ASSERT_TRUE(parser.WaitUntilWaiting());
    channel.Provider()->PostDeviceClear(&channel);
    ASSERT_TRUE(parser.WaitForResult());
    EXPECT_EQ(parser.results[0], QvScpiInput_DeviceClear);
    ASSERT_TRUE(channel.WaitForAcknowledges(1));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(channel.Replies().empty());
}

TEST_F(ManagerTest, LockedOutChannelsDeviceClearCompletesAtOnce)
{
    manager->GetChannelPart().AddConnection(&channel);
    channel.Queue("A?", false);
    owner.lockedOut.insert(&channel);
    channel.Provider()->PostDeviceClear(&channel);
    EXPECT_EQ(channel.Acknowledges(), 1);
    EXPECT_FALSE(manager->GetDevicePart().GetDeviceClearEvent()->IsSet());
    EXPECT_EQ(channel.PendingInput(), 2u);
}

TEST_F(ManagerTest, ImmediateDeviceClearEmptiesTheBuffersAtOnce)
{
    // The response of the turn's session.
    AttachCurrent(channel);
    uint64_t written = 0;
    manager->GetOutputPart().WriteUnit(3, "abc", &written);
    ASSERT_TRUE(manager->GetOutputPart().HasData());
    manager->GetDevicePart().DeviceClear(true);
    EXPECT_FALSE(manager->GetOutputPart().HasData());
    EXPECT_EQ(channel.DeviceClears(), 1);
    EXPECT_EQ(channel.Acknowledges(), 0);
    EXPECT_FALSE(manager->GetDevicePart().GetDeviceClearEvent()->IsSet());
}

TEST_F(ManagerTest, TriggersReachTheObserversUnlessTheChannelIsLockedOut)
{
    RecordingObserver observer(MultichannelEvent_Trigger);
    owner.observers.AddObserver(&observer);
    manager->GetDevicePart().Trigger(true);
    EXPECT_THAT(observer.Events(), ElementsAre("Trigger"));
    owner.lockedOut.insert(&channel);
    manager->GetTriggerMachine().Trigger(&channel);
    EXPECT_EQ(observer.Events().size(), 1u);
    EXPECT_EQ(manager->GetTriggerMachine().GetState(), CTrigger::State_Idle);
    owner.multichannel = true;
    manager->GetTriggerMachine().Trigger(&channel);
    EXPECT_EQ(observer.Events().size(), 2u);
    owner.observers.RemoveObserver(&observer);
}

TEST_F(ManagerTest, AManagerItsDeviceManagerLetGoOfStillClearsAndTriggersButTellsNoObserver)
{
    RecordingObserver observer(MultichannelEvent_DeviceClear | MultichannelEvent_Trigger);
    owner.observers.AddObserver(&observer);
    // The response of the turn's session.
    AttachCurrent(channel);
    uint64_t written = 0;
    manager->GetOutputPart().WriteUnit(3, "abc", &written);
    manager->DetachOwner();
    manager->GetDevicePart().DeviceClear(true);
    manager->GetDevicePart().Trigger(true);
    EXPECT_FALSE(manager->GetOutputPart().HasData());
    EXPECT_EQ(channel.DeviceClears(), 1);
    EXPECT_FALSE(manager->GetDevicePart().GetDeviceClearEvent()->IsSet());
    EXPECT_EQ(manager->GetTriggerMachine().GetState(), CTrigger::State_Idle);
    EXPECT_TRUE(observer.Events().empty());
    owner.observers.RemoveObserver(&observer);
}

TEST_F(ManagerTest, ObserverNoticesNeedRemotePathAndInstrument)
{
    RecordingObserver observer(MultichannelEvent_Reset | MultichannelEvent_Preset);
    owner.observers.AddObserver(&observer);
    manager->GetDevicePart().NotifyReset();
    manager->GetDevicePart().SetInstrument(0xFFFFFFFFu);
    manager->GetDevicePart().NotifyPreset();
    EXPECT_EQ(manager->GetDevicePart().Calibrate(), 0);
    EXPECT_TRUE(manager->GetDevicePart().Selftest());
    EXPECT_THAT(observer.Events(), ElementsAre("Reset"));
    owner.observers.RemoveObserver(&observer);
}

}  // namespace QvManagerTest
