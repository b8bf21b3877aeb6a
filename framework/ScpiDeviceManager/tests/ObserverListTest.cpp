// The observer list: masks, results, exceptions, removal during a
// notification, display names and observer ids.
#include <gmock/gmock.h>

#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "QvScpiChannelInterfaces.h"
#include "ScpiDeviceManager/QvRandomUuid.h"
#include "ScpiDeviceManager/ScpiManager/QvObserverList.h"
#include "TestHost.h"

using namespace QvOrvane;
using ::testing::ElementsAre;

namespace {

// Observer with adjustable answers. Plain events are recorded by name, while Calibrate, Selftest
// and FilterError count the call and return what the test has put into the public fields.
class Observer : public CBScpiMultichannelEventObserver {
public:
    explicit Observer(uint32_t mask = 0xFFFFFFFFu, int32_t calibration = 0, bool selftest = true)
        : mask(mask), calibration(calibration), selftest(selftest)
    {
    }
    // Returns the field as it is now, so a test can change the mask and register the same object
    // again.
    uint32_t GetEventMask() override { return mask; }
    void Reset(uint32_t, uint32_t) override { events.push_back("Reset"); }
    void Preset(uint32_t, uint32_t) override { events.push_back("Preset"); }
    void Trigger(uint32_t, uint32_t) override { events.push_back("Trigger"); }
    void DeviceClear(uint32_t, uint32_t) override { events.push_back("DeviceClear"); }
    int32_t Calibrate(uint32_t, uint32_t) override
    {
        // Counted before the throw, so calls includes the attempts that end in an exception.
        ++calls;
        if (throws) {
            throw std::runtime_error("calibration failed");
        }
        return calibration;
    }
    bool Selftest(uint32_t, uint32_t) override
    {
        ++calls;
        if (throws) {
            throw std::runtime_error("selftest failed");
        }
        return selftest;
    }
    bool FilterError(uint32_t, uint32_t, int16_t, const char*, const char*, bool, IQVScpiChannel*) override
    {
        ++calls;
        return filter;
    }

    uint32_t mask;
    int32_t calibration;
    bool selftest;
    bool throws = false;
    bool filter = false;
    // One counter for Calibrate, Selftest and FilterError together; a test that mixes them would
    // see the sum.
    int calls = 0;
    std::vector<std::string> events;
};

// Blocks in ErrorAdded until released.
class BlockingObserver : public CBScpiMultichannelEventObserver {
public:
    // Announces through inside that the notification is running, then waits. The wait gives up the
    // lock, which lets the test thread read inside and set released. inside is cleared under the
    // lock just before the return, so the test can tell that the call has finished.
    void ErrorAdded(uint32_t, uint32_t, int16_t, const char*, const char*, bool) override
    {
        std::unique_lock<std::mutex> guard(lock);
        inside = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
        inside = false;
    }
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
};

class ObserverListTest : public ::testing::Test {
protected:
    // The host and its reports are shared between tests; emptying them here lets each test count
    // only its own.
    ObserverListTest() { QvTest::TestHost::Installed().Take(); }
    CObserverList list;
};

}  // namespace

TEST_F(ObserverListTest, MaskSelectsTheEvents)
{
    // Four signals are sent, but only the one whose bit is in the mask may arrive.
    Observer reset(MultichannelEvent_Reset);
    list.AddObserver(&reset);
    list.Signal_Reset(0, 1);
    list.Signal_Preset(0, 1);
    list.Signal_Trigger(0, 1);
    list.Signal_DeviceClear(0, 1);
    EXPECT_THAT(reset.events, ElementsAre("Reset"));
}

TEST_F(ObserverListTest, RegisteringAgainUpdatesTheMaskAndZeroRemoves)
{
    Observer observer(MultichannelEvent_Reset);
    list.AddObserver(&observer);
    observer.mask = MultichannelEvent_Preset;
    // The same pointer again replaces the stored mask and adds no second entry, so the count stays
    // 1 and Reset no longer arrives.
    list.AddObserver(&observer);
    EXPECT_EQ(list.GetObserverCount(), 1u);
    list.Signal_Reset(0, 1);
    list.Signal_Preset(0, 1);
    EXPECT_THAT(observer.events, ElementsAre("Preset"));
    observer.mask = 0;
    // With mask 0, AddObserver() acts as a removal.
    list.AddObserver(&observer);
    EXPECT_EQ(list.GetObserverCount(), 0u);
}

TEST_F(ObserverListTest, FilterAsksEveryObserver)
{
    Observer first;
    Observer second;
    first.filter = true;
    list.AddObserver(&first);
    list.AddObserver(&second);
    // One true answer is enough for a true result, yet the second observer is still asked: the
    // loop does not stop at the first match.
    EXPECT_TRUE(list.Signal_FilterError(0, 1, -113, "Undefined header", "", false, nullptr));
    EXPECT_EQ(second.calls, 1);
}

TEST_F(ObserverListTest, CalibrateKeepsTheFirstNonZeroAnswer)
{
    Observer zero(0xFFFFFFFFu, 0);
    Observer five(0xFFFFFFFFu, 5);
    Observer seven(0xFFFFFFFFu, 7);
    list.AddObserver(&zero);
    list.AddObserver(&five);
    list.AddObserver(&seven);
    // The answers are 0, 5 and 7. Zero counts as no answer, 5 is kept, and 7 is fetched but does
    // not replace it.
    EXPECT_EQ(list.Signal_Calibrate(0, 1), 5);
    zero.throws = true;
    // An exception is turned into the answer 0x80000000. It comes from the first observer and is
    // not zero, so it wins over 5 and 7. The cast is needed because the signal returns a signed
    // value.
    EXPECT_EQ(static_cast<uint32_t>(list.Signal_Calibrate(0, 1)), 0x80000000u);
    // Two signals, two calls each: an observer that throws does not keep the later ones from being
    // asked.
    EXPECT_EQ(five.calls, 2);
    EXPECT_EQ(seven.calls, 2);
    const auto reports = QvTest::TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "unhandled exception while processing Calibrate()");
}

TEST_F(ObserverListTest, SelftestAndsTheAnswers)
{
    // Without observers the result is true, the neutral value for combining with AND.
    EXPECT_TRUE(list.Signal_Selftest(0, 1));
    Observer good(0xFFFFFFFFu, 0, true);
    Observer bad(0xFFFFFFFFu, 0, false);
    list.AddObserver(&good);
    EXPECT_TRUE(list.Signal_Selftest(0, 1));
    list.AddObserver(&bad);
    EXPECT_FALSE(list.Signal_Selftest(0, 1));
    // Taken out first, so that the next false can come only from the exception in good.
    list.RemoveObserver(&bad);
    good.throws = true;
    EXPECT_FALSE(list.Signal_Selftest(0, 1));
    EXPECT_EQ(QvTest::TestHost::Installed().Take().size(), 1u);
}

TEST_F(ObserverListTest, OtherExceptionsEndTheSignal)
{
    // Reset has no answer to put in place of an exception, so unlike in Calibrate and Selftest it
    // reaches the caller, and observers further down the list are not notified.
    struct Throwing : CBScpiMultichannelEventObserver {
        void Reset(uint32_t, uint32_t) override { throw std::runtime_error("reset"); }
    } throwing;
    Observer after(MultichannelEvent_Reset);
    list.AddObserver(&throwing);
    list.AddObserver(&after);
    EXPECT_THROW(list.Signal_Reset(0, 1), std::runtime_error);
    EXPECT_TRUE(after.events.empty());
    // The use ended: removal does not wait.
    list.RemoveObserver(&throwing);
    // The list stays usable after the aborted signal, and the observer skipped before is now
    // reached.
    list.Signal_Reset(0, 1);
    EXPECT_THAT(after.events, ElementsAre("Reset"));
}

TEST_F(ObserverListTest, RemoveWaitsForARunningNotification)
{
    BlockingObserver blocking;
    list.AddObserver(&blocking);
    std::thread signaller([&] { list.Signal_ErrorAdded(0, 1, -222, "Data out of range", "", false); });
    {
        std::unique_lock<std::mutex> guard(blocking.lock);
        // Waits until the notification is really inside the observer; otherwise RemoveObserver()
        // could run first and would have nothing to wait for.
        ASSERT_TRUE(blocking.changed.wait_for(guard, std::chrono::seconds(10), [&] { return blocking.inside; }));
    }
    // The async policy forces a separate thread. A deferred call would not start until get() or
    // wait(), and wait_for() would return deferred instead of timeout.
    auto removed = std::async(std::launch::async, [&] { list.RemoveObserver(&blocking); });
    // Still not finished after 100 ms: the removal is blocked by the running call. This is what
    // lets an owner destroy its observer once RemoveObserver() has returned.
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> guard(blocking.lock);
        blocking.released = true;
        blocking.changed.notify_all();
    }
    EXPECT_EQ(removed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    signaller.join();
    // Both threads are done here, so inside must have been reset by the observer itself.
    std::lock_guard<std::mutex> guard(blocking.lock);
    EXPECT_FALSE(blocking.inside);
}

TEST_F(ObserverListTest, NullObserversAreRefused)
{
    // A null pointer leads to one report and no exception.
    list.RemoveObserver(nullptr);
    const auto reports = QvTest::TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Invalid event observer pointer.");
}

TEST(ObserverDisplayName, HostAndPortFromTheDetailedName)
{
    struct Case {
        const char* detailed;
        const char* name;
    };
    // The second case has one more leading field and gives the same name, so host and port are
    // found by counting from the end; the quotes around the host are dropped.
    for (const Case& c : {Case{"(SOCKET,'host',5025)", "host:5025"}, Case{"(X,SOCKET,'host',5025)", "host:5025"},
                          Case{"(SOCKET,'host')", "OCKE"}, Case{"", ""}}) {
        EXPECT_EQ(CObserverList::FormatConnectionName(c.detailed), c.name) << c.detailed;
    }
}

TEST(ObserverDisplayName, ConnectObserversGetIt)
{
    struct Connecting : CBScpiMultichannelEventObserver {
        // Stores a copy of the text, to be compared after the signal has returned.
        void Connect(IQVScpiChannel*, const SConnectionInfo&, const char* name) override { names.push_back(name); }
        std::vector<std::string> names;
    } observer;
    CObserverList list;
    list.AddObserver(&observer);
    SConnectionInfo info;
    info.m_sInterface = "(SOCKET,'127.0.0.1',5025)";
    list.Signal_Connect(nullptr, info);
    EXPECT_THAT(observer.names, ElementsAre("127.0.0.1:5025"));
}

TEST(RandomUuid, VersionFourAndVariantBits)
{
    // Starting from the null id makes the first round check that the new id is not null; later
    // rounds compare neighbours.
    QvUuid previous = QvNullUuid;
    for (int i = 0; i < 100; ++i) {
        QvUuid id;
        CreateRandomUuid(&id);
        // The top four bits of Data3 hold the version, 4 for random ids, and the top two bits of
        // Data4[0] hold the variant, binary 10.
        EXPECT_EQ(id.Data3 >> 12, 4);
        EXPECT_EQ(id.Data4[0] & 0xC0, 0x80);
        EXPECT_FALSE(id == previous);
        previous = id;
    }
}
