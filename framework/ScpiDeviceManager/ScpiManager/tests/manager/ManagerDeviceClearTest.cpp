// Device clear and trigger as channels and handlers report them.
#include <gmock/gmock.h>

#include <condition_variable>
#include <thread>

#include "ManagerWorld.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"

namespace QvManagerTest {

using ::testing::ElementsAre;

namespace {

// A parser the test owns: no reference counting, no attach work.
class TestParser : public CBScpiParser {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        // Two ids, -10 and QvIID_IQVScpiParser, give the parser; any other id gives null. The cast
        // to IQVScpiParser* comes before the conversion to void*, so the caller gets the address
        // of that base and not of the whole object.
        return id == -10 || id == QvIID_IQVScpiParser ? static_cast<IQVScpiParser*>(this) : nullptr;
    }
    // AddRef and Release count nothing, IsReferenceCounted says so and ObjectFactoryDelete is
    // empty: the parsers are local variables of the tests, so a delete through the interface would
    // hit the stack.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }
};

// A measurement parser that reads more than the message holds and reports
// what ended its wait.
class WaitingParser : public TestParser {
public:
    int32_t RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer*) override
    {
        {
            // The flag is set before Read is called, so WaitUntilWaiting can return a moment
            // before the read really blocks.
            std::lock_guard<std::mutex> guard(lock);
            waiting = true;
            changed.notify_all();
        }
        // Sixty-four bytes are asked for while the test delivers the four of "HOLD" without an
        // end, so the read cannot be satisfied and has to wait.
        char bytes[64];
        uint64_t read = 0;
        // No lock is held during the read. WaitUntilWaiting needs the lock to look at the flag,
        // and it would hang for as long as the parser does.
        const int32_t result = pInput->Read(0, sizeof bytes, bytes, &read);
        std::lock_guard<std::mutex> guard(lock);
        results.push_back(result);
        changed.notify_all();
        return result;
    }
    bool WaitUntilWaiting()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a notice that came before the wait began; after ten seconds the
        // call returns false, and the test fails instead of hanging.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return waiting; });
    }
    bool WaitForResult()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return !results.empty(); });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool waiting = false;
    // Filled under the lock; the test reads the first entry after WaitForResult has seen it there.
    std::vector<int32_t> results;
};

// A measurement parser that takes each message whole and waits for bit 0 of
// a register's condition: it answers 0 when the bit came, and ends the
// message as a clear does when its wait was broken off by one.
class RegisterWaitingParser : public TestParser {
public:
    explicit RegisterWaitingParser(IQVScpiStatusRegister& waited) : m_Waited(waited) {}
    int32_t RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pOutput) override
    {
        pInput->Discard(CScpiInputBuffer::kDiscardAll, 1);
        {
            std::lock_guard<std::mutex> guard(lock);
            // A count and not a flag, because one parser serves all three rounds: a flag left from
            // round one would let round two go on before its message had arrived.
            ++entered;
            changed.notify_all();
        }
        uint16_t bits = 0;
        // Called without the lock, so that the test thread can wait for the entry count and read
        // the results meanwhile. Mask 0x0001 selects bit 0.
        const int32_t result = m_Waited.WaitForCondition(30000, 0x0001, &bits);
        {
            std::lock_guard<std::mutex> guard(lock);
            // The result is recorded before the response is written, so a test that has seen it
            // cannot yet expect the reply on the channel.
            results.push_back(result);
            changed.notify_all();
        }
        // The register's code for a clear is turned into the input's code for one, and no response
        // unit is written; that is why the reply count stays the same in the rounds broken off.
        if (result == QvScpiWait_DeviceClear) {
            return QvScpiInput_DeviceClear;
        }
        // When the bit came the result is 0 and the reply reads "0". Some other end of the wait
        // would be answered with its own number and fail the comparison in the test.
        const std::string text = std::to_string(result);
        uint64_t written = 0;
        pOutput->WriteUnit(text.size(), text.data(), &written);
        return QvScpiParser_MessageComplete;
    }
    bool WaitUntilEntered(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered >= count; });
    }
    std::vector<int32_t> Results()
    {
        // The copy is made under the lock, since the input thread may be appending.
        std::lock_guard<std::mutex> guard(lock);
        return results;
    }
    bool WaitForResults(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return results.size() >= count; });
    }

private:
    IQVScpiStatusRegister& m_Waited;
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    std::vector<int32_t> results;
};

}  // namespace

TEST_F(ManagerTest, ARegisterWaitOfAMessageEndsOnlyForTheClearOfItsClientOrOfTheInstrument)
{
    // The wait runs on the input thread in the first client's turn; the
    // clear comes from the test thread while it waits.
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager->GetStatusPart().GetRegisterInterface("STATus:QUEStionable", &ques));
    RegisterWaitingParser parser(*ques);
    // Inserted before the manager starts, so the parser is in place when the input thread takes
    // its first message.
    manager->GetInputThreadPart().InsertParser(
        std::make_shared<CParser>(&parser, "RegisterWaiting", ParserType_Measurement));
    manager->GetChannelPart().AddConnection(&second);
    StartManager();
    // One round: who clears and how the wait must end. An expected 0 also tells the round to set
    // the bit itself, because the clear must not end that wait.
    struct SCase {
        const char* name;
        QvTest::FakeChannel* clearing;  // null: the instrument's own clear
        bool instrument;
        int32_t result;
    };
    int round = 0;
    for (const SCase& c : {SCase{"another client's", &second, false, 0},
                           SCase{"its own client's", &channel, false, QvScpiWait_DeviceClear},
                           SCase{"the instrument's", nullptr, true, QvScpiWait_DeviceClear}}) {
        SCOPED_TRACE(c.name);
        // The channel lives through all rounds, so the counts are taken before each delivery and
        // compared as differences. Round one adds a reply; rounds two and three must leave that
        // number as it is.
        const size_t replies = channel.Replies().size();
        const int acknowledged = c.clearing != nullptr ? c.clearing->Acknowledges() : 0;
        const int told = channel.DeviceClears();
        channel.Deliver("W\n", true);
        // The clear may follow only when the parser is inside the message; posted earlier, it
        // could meet the message before its wait had begun.
        ASSERT_TRUE(parser.WaitUntilEntered(++round));
        if (c.instrument) {
            // The instrument's clear names no channel, so no acknowledgement is checked for it
            // further down.
            manager->GetDevicePart().DeviceClear(false);
        } else {
            c.clearing->Provider()->PostDeviceClear(c.clearing);
        }
        if (c.result == 0) {
            // Only the bit, after the other client's clear was acknowledged, ends this wait.
            manager->GetStatusPart().ModifyCondition("STATus:QUEStionable", 0x0001, 0x0001);
        }
        ASSERT_TRUE(parser.WaitForResults(static_cast<size_t>(round)));
        EXPECT_EQ(parser.Results().back(), c.result);
        // The clear is carried out once the message has ended.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polled, for at most ten seconds; the assertion after the loop tells a finished clear
        // from a timeout.
        while (manager->GetDeviceClearMachine().GetPendingCount() != 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(manager->GetDeviceClearMachine().GetPendingCount(), 0U);
        // Bit 0 goes back to 0 after each round. Left set, it would end the next round's wait at
        // once with 0, before the clear could.
        manager->GetStatusPart().ModifyCondition("STATus:QUEStionable", 0x0001, 0);
        if (c.clearing != nullptr) {
            EXPECT_TRUE(c.clearing->WaitForAcknowledges(acknowledged + 1));
        }
        if (c.result == 0) {
            ASSERT_EQ(channel.Replies().size(), replies + 1);
            EXPECT_EQ(channel.Replies().back(), "0\n");
            EXPECT_EQ(channel.DeviceClears(), told) << "the other client's clear reaches only its own";
        } else {
            EXPECT_EQ(channel.Replies().size(), replies) << "the message broken off answers nothing";
            EXPECT_EQ(channel.DeviceClears(), told + 1);
        }
    }
}

TEST_F(ManagerTest, TwoDeviceClearsBeforeTheThreadRunsGiveOneClear)
{
    RecordingObserver observer(MultichannelEvent_DeviceClear);
    owner.observers.AddObserver(&observer);
    manager->GetChannelPart().AddConnection(&channel);
    IQVScpiChannelServiceProvider* provider = channel.Provider();
    ASSERT_NE(provider, nullptr);
    // Both clears are posted while the input thread is not yet running, so neither can be carried
    // out before the other is pending.
    provider->PostDeviceClear(&channel);
    provider->PostDeviceClear(&channel);
    manager->GetInputThreadPart().StartInputThread();
    ASSERT_TRUE(channel.WaitForAcknowledges(1));
    // The counts are checked after a whole message has gone through: a second clear still waiting
    // would have had its turn by then. The reply "a" also shows that the thread serves on after
    // the clear.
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
    // Delivered with neither a line feed nor an end, so the message stays open and the parser has
    // something to wait for.
    channel.Deliver("HOLD", false);
    ASSERT_TRUE(parser.WaitUntilWaiting());
    channel.Provider()->PostDeviceClear(&channel);
    ASSERT_TRUE(parser.WaitForResult());
    EXPECT_EQ(parser.results[0], QvScpiInput_DeviceClear);
    ASSERT_TRUE(channel.WaitForAcknowledges(1));
    // A clear is no error: the broken read queues nothing, and the half message is not answered.
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(channel.Replies().empty());
}

TEST_F(ManagerTest, LockedOutChannelsDeviceClearCompletesAtOnce)
{
    manager->GetChannelPart().AddConnection(&channel);
    channel.Queue("A?", false);
    owner.lockedOut.insert(&channel);
    // No input thread is started in this test, so the acknowledgement has to come from within this
    // call.
    channel.Provider()->PostDeviceClear(&channel);
    EXPECT_EQ(channel.Acknowledges(), 1);
    EXPECT_FALSE(manager->GetDevicePart().GetDeviceClearEvent()->IsSet());
    // The two bytes of "A?" are still in the channel: the clear of a locked-out channel is
    // acknowledged without taking its input.
    EXPECT_EQ(channel.PendingInput(), 2u);
}

TEST_F(ManagerTest, ImmediateDeviceClearEmptiesTheBuffersAtOnce)
{
    // The response of the turn's session.
    AttachCurrent(channel);
    uint64_t written = 0;
    manager->GetOutputPart().WriteUnit(3, "abc", &written);
    // Checked before the clear, as the later check for no data would prove nothing on an output
    // that was empty from the start.
    ASSERT_TRUE(manager->GetOutputPart().HasData());
    manager->GetDevicePart().DeviceClear(true);
    EXPECT_FALSE(manager->GetOutputPart().HasData());
    EXPECT_EQ(channel.DeviceClears(), 1);
    // The channel is told of the clear but gets no acknowledgement, since it did not ask for this
    // one: the call came through the device part.
    EXPECT_EQ(channel.Acknowledges(), 0);
    EXPECT_FALSE(manager->GetDevicePart().GetDeviceClearEvent()->IsSet());
}

TEST_F(ManagerTest, TriggersReachTheObserversUnlessTheChannelIsLockedOut)
{
    RecordingObserver observer(MultichannelEvent_Trigger);
    owner.observers.AddObserver(&observer);
    manager->GetDevicePart().Trigger(true);
    EXPECT_THAT(observer.Events(), ElementsAre("Trigger"));
    // The locked-out channel's trigger reaches no observer, so the count stays at 1, and the
    // trigger machine is back in its idle state.
    owner.lockedOut.insert(&channel);
    manager->GetTriggerMachine().Trigger(&channel);
    EXPECT_EQ(observer.Events().size(), 1u);
    EXPECT_EQ(manager->GetTriggerMachine().GetState(), CTrigger::State_Idle);
    // The channel is still in the locked-out set; with multichannel on, its trigger is reported
    // all the same and the count goes to 2.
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
    // Detached after the output was filled and with the observer still in the owner's list, so a
    // notice that did get through would be recorded.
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
    // With this value as the instrument, NotifyPreset reaches no observer. The observer's mask
    // holds both events, yet the list ends with just the "Reset" sent before.
    manager->GetDevicePart().SetInstrument(0xFFFFFFFFu);
    manager->GetDevicePart().NotifyPreset();
    // Calibrate and Selftest are called in the same state and still return 0 and true.
    EXPECT_EQ(manager->GetDevicePart().Calibrate(), 0);
    EXPECT_TRUE(manager->GetDevicePart().Selftest());
    EXPECT_THAT(observer.Events(), ElementsAre("Reset"));
    owner.observers.RemoveObserver(&observer);
}

}  // namespace QvManagerTest
