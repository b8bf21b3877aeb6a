// The measurement thread and the fix queue with a scripted plug-in: what a polling cycle
// queues and signals, fetches, Exit, repeated starts, a session finished from its first
// poll, and the SMS and protocol-message queries.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include "FakePlugin.h"
#include "ReportRecorder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>
#include <thread>

using namespace Taviron;
using namespace TavironTest;
using ::testing::NiceMock;

namespace {

// The two texts are matched against the plug-in log. The first is logged while no fetch has taken
// a record yet, the second once one has, so counting them shows which state the database was in
// when fixes arrived.
constexpr const char* kFirstSet = "SCPI::CGnssDatabase::STAT:QUES:COND 2048, First set of fixes arrived.";
constexpr const char* kNewSet =
    "SCPI::CGnssDatabase::STAT:QUES:COND 2048, New set of fixes arrived, ready to be fetched";

// Builds a response recognisable by its time alone. The latitude also follows the time, so time 2
// gives 50.0, but for large times it is only a distinct number and not a real latitude. The tests
// here check fetched records by response time.
LbsPositionResponse Response(std::int64_t responseTime)
{
    LbsPositionResponse response;
    response.setResponseTime(responseTime);
    response.setPosition(0, 48.0 + responseTime, 11.0, 500.0);
    return response;
}

// One list stands for what a single poll returns. ScriptResponses takes a list of such lists, one
// for each poll in turn.
std::vector<LbsPositionResponse> Responses(std::initializer_list<std::int64_t> times)
{
    std::vector<LbsPositionResponse> list;
    for (std::int64_t t : times) {
        list.push_back(Response(t));
    }
    return list;
}

class MeasurementQueueTest : public ::testing::Test {
protected:
    // The LPP parameters are one instance for the whole process, so they are dropped first;
    // otherwise MdlUse(true) from one test would reach the next. The recorder is attached to both
    // mocks before the database gets them, so no report goes unrecorded.
    void SetUp() override
    {
        LppGlobalParams::DestroyInstance();
        recorder.Attach(*status, *errors);
        db = std::make_unique<CGnssDatabase>(std::make_shared<FakeLoader>(plugin));
        db->SetStatusManagement(status);
        db->SetErrorManagement(errors);
    }
    // Destroying the database ends a measurement that is still running. This must happen while the
    // plug-in, the mocks and the recorder are alive, because the thread uses them.
    void TearDown() override { db.reset(); }

    // Sets the amount before the thread starts, since it decides the arrival bit: amount 1 raises
    // bit 10, amount 5 raises bit 11. A failed ASSERT here leaves only this helper, and the
    // calling test goes on.
    void Start(std::uint32_t amount)
    {
        db->SetReportingAmount(amount);
        std::int16_t error = 0;
        ASSERT_TRUE(db->StartMeasurementThread(0, error));
        ASSERT_EQ(error, 0);
    }
    // Each call uses a fresh record whose response time starts at -1. A fetch from an empty queue
    // leaves the record alone, so -1 as the result means that nothing was queued.
    std::int64_t FetchResponseTime()
    {
        PositionFixRecord record;
        db->GetPositionFixes(record);
        return record.responseTime;
    }

    ReportRecorder recorder;
    // NiceMock keeps calls without an expectation quiet. The tests set no expectations on the
    // mocks and read what happened from the recorder.
    std::shared_ptr<NiceMock<MockStatusManagement>> status = std::make_shared<NiceMock<MockStatusManagement>>();
    std::shared_ptr<NiceMock<MockErrorManagement>> errors = std::make_shared<NiceMock<MockErrorManagement>>();
    std::shared_ptr<FakePlugin> plugin = std::make_shared<FakePlugin>();
    // Declared last and therefore destroyed first, which keeps the same order as TearDown even if
    // the members alone decide it.
    std::unique_ptr<CGnssDatabase> db;
};

// Follows one measurement from its first batch until the queue is empty. The batch is scripted
// before Start so that a single poll delivers all three fixes, together with a device error that
// must raise bit 3.
TEST_F(MeasurementQueueTest, ThreeResponsesOfOneCycleAreQueuedInOrderUnderBit11)
{
    plugin->ScriptResponses({Responses({1, 2, 3})});
    plugin->ErrorInPoll(1, "device failed");
    Start(5);
    ASSERT_TRUE(recorder.WaitForBit(11, true));
    EXPECT_FALSE(recorder.IsSet(10));
    EXPECT_TRUE(recorder.IsSet(3));
    ASSERT_TRUE(plugin->WaitForLog(kFirstSet));
    // Nothing has been fetched so far, so the line for a new set must not have appeared.
    EXPECT_EQ(plugin->LogCount(kNewSet), 0u);

    EXPECT_EQ(FetchResponseTime(), 1);
    // A later cycle that queues a record after a fetch announces a new set.
    plugin->ScriptResponses({Responses({4})});
    ASSERT_TRUE(plugin->WaitForLog(kNewSet));
    // Remembers the count so that the end of the test can show that emptying the queue does not
    // bring the database back to the first-set line.
    const unsigned firstSets = plugin->LogCount(kFirstSet);
    // Record 4 was queued behind 2 and 3, which were still waiting, so a later batch joins the end
    // of the queue and does not replace it.
    EXPECT_EQ(FetchResponseTime(), 2);
    EXPECT_EQ(FetchResponseTime(), 3);
    EXPECT_EQ(FetchResponseTime(), 4);
    // The last record clears the arrival bits and the device-error bit.
    EXPECT_FALSE(recorder.IsSet(10));
    EXPECT_FALSE(recorder.IsSet(11));
    EXPECT_FALSE(recorder.IsSet(3));
    // One more poll after the queue ran empty gives the thread the chance to raise a bit or log a
    // line wrongly before the last checks.
    const unsigned polls = plugin->Count(PluginCall::GetPositionResponses);
    ASSERT_TRUE(plugin->WaitForCount(PluginCall::GetPositionResponses, polls + 1));
    EXPECT_EQ(plugin->LogCount(kFirstSet), firstSets);
    EXPECT_FALSE(recorder.IsSet(11));
}

// With amount 1 the arrival shows only in bit 10; bit 11 and both log lines stay out.
TEST_F(MeasurementQueueTest, AmountOneSetsBit10AndLogsNoArrivalLine)
{
    plugin->ScriptResponses({Responses({7})});
    Start(1);
    ASSERT_TRUE(recorder.WaitForBit(10, true));
    // The next poll can begin only when the cycle that raised bit 10 is over. Without this wait
    // the zero counts below could be read before that cycle had its chance to log.
    const unsigned polls = plugin->Count(PluginCall::GetPositionResponses);
    ASSERT_TRUE(plugin->WaitForCount(PluginCall::GetPositionResponses, polls + 1));
    EXPECT_EQ(recorder.TimesSet(11), 0u);
    EXPECT_EQ(plugin->LogCount(kFirstSet), 0u);
    EXPECT_EQ(plugin->LogCount(kNewSet), 0u);
    EXPECT_EQ(FetchResponseTime(), 7);
}

// With MdlUse set, responses are still taken from the plug-in but are neither queued nor
// signalled. The switch is set after SetUp, which drops the parameter instance, and before the
// thread starts.
TEST_F(MeasurementQueueTest, MdlUseTakesTheResponsesAndQueuesNothing)
{
    LppGlobalParams::instance().MdlUse(true);
    plugin->ScriptResponses({Responses({1, 2})});
    Start(5);
    // The second poll shows that the scripted batch of the first one has been dealt with, so the
    // empty queue is a result and not just early timing.
    ASSERT_TRUE(plugin->WaitForCount(PluginCall::GetPositionResponses, 2));
    EXPECT_EQ(FetchResponseTime(), -1);
    EXPECT_EQ(recorder.TimesSet(10), 0u);
    EXPECT_EQ(recorder.TimesSet(11), 0u);
}

// Checks that an empty fetch has no side effect, neither on the caller's record nor on the choice
// between the first-set and new-set lines.
TEST_F(MeasurementQueueTest, FetchFromAnEmptyQueueLeavesTheRecordAndTheFetchedFlag)
{
    PositionFixRecord record;
    db->GetPositionFixes(record);
    EXPECT_EQ(record.responseTime, -1);
    for (double coordinate :
         {record.latitude, record.longitude, record.altitude, record.otdoaLatitude, record.otdoaLongitude,
          record.otdoaAltitude, record.gnssLatitude, record.gnssLongitude, record.gnssAltitude}) {
        EXPECT_EQ(coordinate, -DBL_MAX);
    }
    // The first fetch could have rewritten the defaults unnoticed. The value 77 is no default, so
    // its survival proves that the record is not written at all.
    record.responseTime = 77;
    db->GetPositionFixes(record);
    EXPECT_EQ(record.responseTime, 77);

    // No fetch took a record yet, so the first arrival is still the first set.
    plugin->ScriptResponses({Responses({1})});
    Start(5);
    ASSERT_TRUE(plugin->WaitForLog(kFirstSet));
    EXPECT_EQ(plugin->LogCount(kNewSet), 0u);
}

// Exit resets the signals but neither stops the thread nor empties the queue: record 1, queued
// before Exit, is still fetched ahead of record 2.
TEST_F(MeasurementQueueTest, ExitClearsTheArrivalBitsAndSetsBit9WhileTheMeasurementRunsOn)
{
    plugin->ScriptResponses({Responses({1})});
    Start(5);
    ASSERT_TRUE(recorder.WaitForBit(11, true));
    // Starts at a non-zero value so that the check for 0 proves that Exit writes the code.
    std::int16_t error = 5;
    EXPECT_TRUE(db->Exit(error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(recorder.IsSet(10));
    EXPECT_FALSE(recorder.IsSet(11));
    EXPECT_TRUE(recorder.IsSet(9));
    // The measurement runs on: its next new fix raises bit 11 again.
    plugin->ScriptResponses({Responses({2})});
    ASSERT_TRUE(recorder.WaitForBit(11, true));
    EXPECT_EQ(FetchResponseTime(), 1);
    EXPECT_EQ(FetchResponseTime(), 2);
}

// Counts how often the bit is set instead of looking at its level. The bit stays set while a
// record waits, so the level alone could not show a second rise.
TEST_F(MeasurementQueueTest, ArrivalBitRisesOnlyInPollsThatQueueNewFixes)
{
    struct Case {
        std::uint32_t amount;
        std::uint32_t bit;
    };
    for (const Case c : {Case{5, 11}, Case{1, 10}}) {
        plugin->ScriptResponses({Responses({1})});
        // The baseline is taken before Start, because the first poll may raise the bit as soon as
        // the thread runs.
        const unsigned before = recorder.TimesSet(c.bit);
        Start(c.amount);
        ASSERT_TRUE(recorder.WaitForTimesSet(c.bit, before + 1)) << c.amount;
        // Polls that find nothing new leave the bit alone while the record waits.
        const unsigned polls = plugin->Count(PluginCall::GetPositionResponses);
        // Three further polls mean that at least two whole cycles without a new fix have passed
        // since the count was read.
        ASSERT_TRUE(plugin->WaitForCount(PluginCall::GetPositionResponses, polls + 3));
        EXPECT_EQ(recorder.TimesSet(c.bit), before + 1) << c.amount;
        EXPECT_TRUE(recorder.IsSet(c.bit)) << c.amount;
        // A poll with a new fix rises it once more.
        plugin->ScriptResponses({Responses({2})});
        ASSERT_TRUE(recorder.WaitForTimesSet(c.bit, before + 2)) << c.amount;
        EXPECT_EQ(FetchResponseTime(), 1);
        EXPECT_EQ(FetchResponseTime(), 2);
        EXPECT_FALSE(recorder.IsSet(c.bit)) << c.amount;
        std::int16_t error = 0;
        // The thread must be stopped before the next pass scripts its responses, or the old
        // measurement could take the batch meant for the new one.
        ASSERT_TRUE(db->StopMeasurementThread(error));
    }
    EXPECT_EQ(plugin->LogCount(kNewSet), 0u) << "no fetch came before a new set";
}

// The queue keeps records 1 to capacity. The two surplus records of the first batch and both of
// the second are dropped, yet these four losses enter a single error.
TEST_F(MeasurementQueueTest, FullQueueKeepsTheOldestAndEntersOneOverflowPerMeasurement)
{
    // A thousand records of about 150 kB each take long to convert under the sanitizers.
    constexpr auto kCrowdBound = std::chrono::minutes(3);
    // The capacity is cast to the signed type of the response times, so the loops compare values
    // of the same type.
    const auto capacity = static_cast<std::int64_t>(CGnssDatabase::kFixQueueCapacity);
    std::vector<LbsPositionResponse> crowd;
    for (std::int64_t t = 1; t <= capacity + 2; ++t) {
        crowd.push_back(Response(t));
    }
    plugin->ScriptResponses({crowd, Responses({9001, 9002})});
    Start(100000);
    ASSERT_TRUE(plugin->WaitForCount(PluginCall::GetPositionResponses, 3, kCrowdBound));  // both batches handled
    EXPECT_EQ(recorder.Errors(), (std::vector<ReportRecorder::Error>{{-350, "fix queue full"}}));
    // ASSERT ends the test at the first wrong record instead of printing a failure for each one
    // that follows.
    for (std::int64_t t = 1; t <= capacity; ++t) {
        ASSERT_EQ(FetchResponseTime(), t);
    }
    // None of capacity + 1, capacity + 2, 9001 and 9002 found a place, so the queue is now empty.
    EXPECT_EQ(FetchResponseTime(), -1);

    // Room again: new fixes are queued; a new measurement reports its own overflow.
    plugin->ScriptResponses({Responses({9003})});
    ASSERT_TRUE(recorder.WaitForBit(11, true));
    EXPECT_EQ(FetchResponseTime(), 9003);
    std::int16_t error = 0;
    ASSERT_TRUE(db->StopMeasurementThread(error));
    crowd.clear();
    for (std::int64_t t = 1; t <= capacity + 1; ++t) {
        // One record above the capacity is enough this time to overflow the queue once.
        crowd.push_back(Response(t));
    }
    plugin->ScriptResponses({crowd});
    Start(100000);
    // One error is left from the first measurement, so a total of two means that the new
    // measurement entered its own.
    ASSERT_TRUE(recorder.WaitForErrors(2, kCrowdBound));
    EXPECT_EQ(recorder.Errors().back(), (ReportRecorder::Error{-350, "fix queue full"}));
}

// A start during a running measurement is accepted. The old session is stopped before the call
// returns, so its count is checked at once, while the new session is started by the new thread and
// has to be waited for.
TEST_F(MeasurementQueueTest, SecondStartStopsTheFirstEmptiesTheQueueAndRunsANewThread)
{
    plugin->ScriptResponses({Responses({1, 2})});
    Start(5);
    ASSERT_TRUE(recorder.WaitForBit(11, true));
    Start(5);
    EXPECT_EQ(plugin->Count(PluginCall::StopSession), 1u);
    EXPECT_TRUE(plugin->WaitForCount(PluginCall::StartSession, 2));  // the new thread starts its session
    // Records 1 and 2 belonged to the first measurement and were dropped by the second start.
    EXPECT_EQ(FetchResponseTime(), -1);
    const unsigned polls = plugin->Count(PluginCall::GetStatus);
    EXPECT_TRUE(plugin->WaitForCount(PluginCall::GetStatus, polls + 1));
}

// A session that reports itself finished from poll 1 still gets one more poll, after which the
// thread ends by itself.
TEST_F(MeasurementQueueTest, SessionFinishedFromTheFirstPollEndsAfterTheSecondPoll)
{
    plugin->FinishedFromPoll(1);
    plugin->ErrorInPoll(1, "device failed");
    plugin->ScriptResponses({Responses({1, 2})});
    Start(5);
    // Poll 1 checks the error text, poll 2 goes to the final check, which reads it again.
    ASSERT_TRUE(plugin->WaitForCount(PluginCall::GetErrorString, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // to show that no third poll comes
    EXPECT_EQ(plugin->Count(PluginCall::GetStatus), 2u);
    // Each check reads the text once: the error of poll 1 is not asked a second time.
    EXPECT_EQ(plugin->Count(PluginCall::GetErrorString), 2u);
    // The text is read in both polls, but the device error is entered only once.
    EXPECT_EQ(recorder.Errors(), (std::vector<ReportRecorder::Error>{{-300, "device failed"}}));
    // The fixes stay in the queue after the thread has ended.
    EXPECT_EQ(FetchResponseTime(), 1);
    EXPECT_EQ(FetchResponseTime(), 2);

    std::int16_t error = 0;
    // Stopping a measurement that already ended still succeeds, and over the whole test the
    // plug-in sees exactly one StopSession.
    EXPECT_TRUE(db->StopMeasurementThread(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(plugin->Count(PluginCall::StopSession), 1u);
}

// Reading takes the SMS: "abc" comes back once as "abc;", and after that the answer is "NONE;"
// again. The semicolon ends both kinds of answer.
TEST_F(MeasurementQueueTest, SmsTextIsAnsweredOnceThenNone)
{
    std::string answer;
    db->GetLbsSmsData(answer);
    EXPECT_EQ(answer, "NONE;");
    EXPECT_EQ(plugin->LogCount("smsMessage is empty. So value of NONE should return. "), 1u);
    plugin->SetSms("abc");
    db->GetLbsSmsData(answer);
    EXPECT_EQ(answer, "abc;");
    db->GetLbsSmsData(answer);
    EXPECT_EQ(answer, "NONE;");
}

// Each query removes one message from the front, so two messages need two queries and the third
// finds nothing.
TEST_F(MeasurementQueueTest, ProtocolMessagesAreAnsweredInOrderThenNone)
{
    plugin->AddMessage("LPP: RequestCapabilities");
    plugin->AddMessage("LPP: ProvideCapabilities");
    std::string answer;
    db->GetLbsMessageData(answer);
    EXPECT_EQ(answer, "LPP: RequestCapabilities;");
    db->GetLbsMessageData(answer);
    EXPECT_EQ(answer, "LPP: ProvideCapabilities;");
    db->GetLbsMessageData(answer);
    EXPECT_EQ(answer, "NONE;");
}

// Binding throws at construction; the protocol switch binds the fake plug-in later.
class LateBindingLoader : public ILoadPlugin {
public:
    explicit LateBindingLoader(std::shared_ptr<FakePlugin> plugin) : m_plugin(std::move(plugin)) {}
    // The library name is ignored; the call only lets GetPlugin succeed from now on.
    void LoadPlugin(std::string) override { m_loaded = true; }
    void UnloadPlugin() override {}
    std::shared_ptr<ServerPluginInterface> GetPlugin() override
    {
        // Until LoadPlugin has run, GetPlugin throws, which puts the database into its
        // binding-error state.
        if (!m_loaded) {
            throw std::runtime_error("no plug-in library");
        }
        return m_plugin;
    }

private:
    std::shared_ptr<FakePlugin> m_plugin;
    bool m_loaded = false;
};

// The binding error of the constructor stays on record even after the protocol switch has bound a
// plug-in. The destructor must still stop the running measurement.
TEST_F(MeasurementQueueTest, DatabaseBoundAfterABindingErrorStopsItsMeasurementWhenDestroyed)
{
    // A plug-in of its own keeps these counts apart from those of the fixture's database.
    auto late = std::make_shared<FakePlugin>();
    auto bound = std::make_unique<CGnssDatabase>(std::make_shared<LateBindingLoader>(late));
    std::int16_t error = 0;
    ASSERT_TRUE(bound->setSignalingProtocol(21, error));
    ASSERT_TRUE(bound->StartMeasurementThread(0, error));
    ASSERT_TRUE(late->WaitForCount(PluginCall::GetStatus, 1));
    // Set just before destruction, so that a destructor clearing the session parameters would be
    // noticed.
    LppGlobalParams::instance().setErrorString("kept");
    bound.reset();
    EXPECT_EQ(late->Count(PluginCall::StopSession), 1u);
    const unsigned polls = late->Count(PluginCall::GetStatus);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // to show that no poll follows
    EXPECT_EQ(late->Count(PluginCall::GetStatus), polls);
    // A database with a binding error leaves the session parameters alone.
    EXPECT_EQ(LppGlobalParams::instance().getErrorString(), "kept");
}

// The entry can be called directly without a thread; a null argument gives return code 1.
TEST_F(MeasurementQueueTest, ThreadEntryRefusesANullDatabase)
{
    EXPECT_EQ(CGnssDatabase::MeasurementThreadEntry(nullptr), 1u);
}

}  // namespace
