// Trace-sink registration, the published switches and delivery through the hub.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OwnProcess.h"
#include "QvErrorObject.h"
#include "QvFrameworkStatics.h"
#include "TestDeviceManagerParts.h"
#include "TestHost.h"

namespace QvDeviceManagerTest {
namespace {

using ::testing::ElementsAre;

// Holds the parts under test and no root, so the tests call the configuration and the hub
// directly. The IsScpiTraceOn_ functions take no object and so read state shared by the whole
// process; the destructor removes the sinks so that no switch stays on for the next test.
class TraceTest : public ::testing::Test {
protected:
    TraceTest() { QvTest::TestHost::Installed(); }
    ~TraceTest() override { parts.Configuration().RemoveAllTraceSinks(); }

    std::vector<uint8_t> Switches()
    {
        const CScpiTraceConfiguration::Switches s = parts.Configuration().GetSwitches();
        // Copied into a vector so that one comparison covers all the switches and a mismatch
        // prints them.
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // Sends one notification of every operation through the hub.
    void NotifyAll()
    {
        IQVScpiTraceNotificationSink& hub = parts.Hub();
        SQvTraceInput input;
        hub.TraceInput(0, &input);
        SQvTraceOutput output;
        hub.TraceOutput(0, &output);
        SQvTraceError error;
        hub.TraceError(0, &error);
        SQvTraceTrigger trigger;
        hub.TraceTrigger(0, &trigger);
        SQvTraceDeviceClear clear;
        hub.TraceDeviceClear(0, &clear);
        SQvTraceStatus status;
        hub.TraceStatus(0, &status);
        SQvTraceConnection connection;
        hub.TraceConnection(0, &connection);
        SQvTraceParser parser;
        hub.TraceParser(0, &parser);
        // One text record serves several calls, since the hub leaves no stamp behind in a record
        // after a call.
        SQvTraceText text;
        hub.TraceCategory10(0, &text);
        hub.TraceCategory11(0, &text);
        hub.TraceRemoteLocal(0, &text);
        SQvCommandTiming timing;
        hub.TraceCommandExecuted(0, &timing);
        hub.TraceLocking(0, &text);
        hub.TraceCategory14(0, &text);
        hub.TraceCategory14Second(0, &text);
    }
    // Reduces the notices to their operation names in order of arrival. Taking them empties the
    // sink, so a second call reports only what came in between.
    std::vector<std::string> Operations(RecordingTraceSink& sink)
    {
        std::vector<std::string> ops;
        for (const SNotice& n : sink.Take()) {
            ops.push_back(n.operation);
        }
        return ops;
    }

    TestDeviceManagerParts parts;
};

TEST_F(TraceTest, NoSinkLeavesEverySwitchOff)
{
    // Nothing is registered yet, so this also covers removal from an empty list.
    parts.Configuration().RemoveAllTraceSinks();
    EXPECT_EQ(Switches(), std::vector<uint8_t>(15, 0));
    EXPECT_FALSE(IsScpiTraceOn_Input());
    NotifyAll();  // stamps and delivers to nobody
}

TEST_F(TraceTest, SinkWantingInputAndOutputTurnsOnTheirSwitchesOnly)
{
    RecordingTraceSink sink({1, 2});
    EXPECT_TRUE(parts.Configuration().RegisterTraceSink(&sink, 5));
    std::vector<uint8_t> expected(15, 0);
    // Byte 0 is the general switch and byte k belongs to category k. Wanting 1 and 2 thus sets
    // bytes 0, 1 and 2 and leaves the other twelve at 0.
    expected[0] = expected[1] = expected[2] = 1;
    EXPECT_EQ(Switches(), expected);
    EXPECT_TRUE(IsScpiTraceOn_Input());
    EXPECT_TRUE(IsScpiTraceOn_Output());
    EXPECT_FALSE(IsScpiTraceOn_Error());
    parts.Configuration().RemoveAllTraceSinks();
    EXPECT_EQ(Switches(), std::vector<uint8_t>(15, 0));
    EXPECT_FALSE(IsScpiTraceOn_Input());
}

TEST_F(TraceTest, EachOperationGoesToTheListOfItsCategory)
{
    struct Case {
        uint8_t category;
        std::vector<std::string> operations;
    };
    // The table pairs each category with what one NotifyAll must deliver to a sink that wants only
    // that category. Category 14 is the one with two operations, listed in the order NotifyAll
    // sends them.
    const std::vector<Case> cases = {
        {1, {"TraceInput"}},       {2, {"TraceOutput"}},
        {3, {"TraceError"}},       {4, {"TraceTrigger"}},
        {5, {"TraceDeviceClear"}}, {6, {"TraceStatus"}},
        {7, {"TraceConnection"}},  {8, {"TraceRemoteLocal"}},
        {9, {"TraceParser"}},      {10, {"TraceCategory10"}},
        {11, {"TraceCategory11"}}, {12, {"TraceCommandExecuted"}},
        {13, {"TraceLocking"}},    {14, {"TraceCategory14", "TraceCategory14Second"}},
    };
    for (const Case& c : cases) {
        RecordingTraceSink sink({c.category});
        parts.Configuration().RegisterTraceSink(&sink, 0);
        NotifyAll();
        // Comparing the whole list also proves that nothing from another category got through.
        EXPECT_EQ(Operations(sink), c.operations) << "category " << int(c.category);
        // The sink lives for one pass of the loop, so it has to leave the configuration before the
        // pass ends.
        parts.Configuration().UnregisterTraceSink(&sink);
    }
}

TEST_F(TraceTest, DisabledSinkReceivesNothingAndTurnsNoSwitchOn)
{
    RecordingTraceSink sink;
    // The category bytes are set but byte 0 is 0, and byte 0 outweighs them: no switch goes on and
    // nothing is delivered.
    sink.Want({1, 2, 3, 13}, false);
    parts.Configuration().RegisterTraceSink(&sink, 1);
    EXPECT_EQ(Switches(), std::vector<uint8_t>(15, 0));
    NotifyAll();
    EXPECT_TRUE(sink.Take().empty());
}

TEST_F(TraceTest, RecordCarriesTheStampOnlyDuringTheCall)
{
    RecordingTraceSink sink({13});
    parts.Configuration().RegisterTraceSink(&sink, 9);
    SQvTraceText record;
    record.m_iInstrument = 4;
    record.m_pText = "lock reset";
    parts.Hub().TraceLocking(0, &record);
    // The hub puts its stamp into the caller's record for the delivery and takes it out again, so
    // the pointer is null afterwards. The text can still be checked below because the sink copied
    // it during the call.
    EXPECT_EQ(record.m_pTimeStamp, nullptr);
    const std::vector<SNotice> notices = sink.Take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].stamp, "2024-01-31T23:59:59:999");
    EXPECT_EQ(notices[0].cookie, 9u) << "the sink's own cookie, not the caller's 0";
    EXPECT_EQ(notices[0].instrument, 4u);
    EXPECT_EQ(notices[0].text, "lock reset");
}

TEST_F(TraceTest, SystemClockStampHasTheTwentyThreeCharacterForm)
{
    char stamp[48];
    FormatTraceTimeStamp(ReadSystemUtcTime(), stamp);
    const std::string text(stamp);
    // Ten characters of date, the T, eight of time, a colon and three of milliseconds make 23.
    // That puts the first dash at index 4, the T at 10 and the colon before the milliseconds at
    // 19.
    ASSERT_EQ(text.size(), 23u) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(text[19], ':');
}

TEST_F(TraceTest, RegisteringASinkAgainKeepsOneEntryWithTheNewCookie)
{
    RecordingTraceSink sink({12});
    EXPECT_TRUE(parts.Configuration().RegisterTraceSink(&sink, 1));
    // False means that no new entry was made, not that the call had no effect: the cookie changes
    // from 1 to 2, and the one notice below carries the 2.
    EXPECT_FALSE(parts.Configuration().RegisterTraceSink(&sink, 2));
    SQvCommandTiming timing;
    parts.Hub().TraceCommandExecuted(0, &timing);
    const std::vector<SNotice> notices = sink.Take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].cookie, 2u);
}

TEST_F(TraceTest, UpdateReadsTheConfigurationAgain)
{
    RecordingTraceSink sink({3});
    parts.Configuration().RegisterTraceSink(&sink, 1);
    // Changing the sink's own bytes does not reach the published switches by itself;
    // UpdateTraceSink makes the configuration read them again, which moves the switch from
    // category 3 to category 7.
    sink.Want({7});
    EXPECT_TRUE(parts.Configuration().UpdateTraceSink(&sink));
    EXPECT_FALSE(IsScpiTraceOn_Error());
    EXPECT_TRUE(IsScpiTraceOn_Connection());
}

TEST_F(TraceTest, SinkUnregisteringDuringDeliveryDoesNotDisturbIt)
{
    RecordingTraceSink first({13});
    RecordingTraceSink second({13});
    parts.Configuration().RegisterTraceSink(&first, 1);
    parts.Configuration().RegisterTraceSink(&second, 2);
    // The callback runs inside the delivery, on the same thread and with the trace lock held, so
    // the test would hang if unregistering could not be called from there.
    first.onNotice = [&] { parts.Configuration().UnregisterTraceSink(&second); };
    SQvTraceText record;
    parts.Hub().TraceLocking(0, &record);
    EXPECT_EQ(second.Take().size(), 1u) << "the delivery in progress goes on";
    // Cleared so that the second delivery only shows the effect of the earlier removal. The first
    // sink gets both notices, the second only the one already under way.
    first.onNotice = nullptr;
    parts.Hub().TraceLocking(0, &record);
    EXPECT_TRUE(second.Take().empty());
    EXPECT_EQ(first.Take().size(), 2u);
}

TEST_F(TraceTest, HubIsNoSinkOfItsOwn)
{
    QvTest::InOwnProcess([&] {
        uint8_t configuration[QvTraceCategoryCount] = {};
        CErrorObject* thrown = nullptr;
        try {
            parts.Hub().GetScpiTraceConfiguration(configuration);
        } catch (CErrorObject* error) {
            // The error is thrown as a pointer, so the handler catches a pointer and the
            // unique_ptr below takes over deleting it.
            thrown = error;
        }
        std::unique_ptr<CErrorObject> owned(thrown);
        // A failed assertion only leaves the lambda; InOwnProcess then turns the recorded failure
        // into a non-zero exit code.
        ASSERT_NE(thrown, nullptr);
        EXPECT_STREQ(thrown->GetAdditionalInfo().c_str(), "Illegal call to method GetScpiTraceConfiguration!");
    });
}

}  // namespace
}  // namespace QvDeviceManagerTest
