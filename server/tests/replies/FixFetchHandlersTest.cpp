// The bodies of the two fix queries on real execution data: the empty-queue replies, the
// choice of FETCh:POSitioning:LBS:FIXes? by keyword, string or none, and a refused
// parameter type that consumes no record.
#include <Taviron/FixFetchHandlers.h>

#include <Taviron/GnssCommandTree.h>

#include <Corvel/LppGlobalParams.h>

#include "ExecManager.h"
#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Taviron;
using namespace QvExecTest;

namespace {

// This is the positioning text below with "I:0," before it and ";;,0," after it, so a change to
// the shared middle part has to be made in both constants.
constexpr const char* kEmptyFull = "I:0,E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,;;,0,";
constexpr const char* kEmptyPositioning = "E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,";
const std::uint32_t kSuffixes[QvOrvane::CCommandExecutionData::SuffixCount] = {};

// One command with everything its execution data points to. The members are initialised in the
// order of their declaration, and data is built from the size and address of params and the
// address of manager, so it has to stay the last of the three. A copied or moved Command would
// still have data built on the old manager.
struct Command {
    Command(std::uint32_t id, std::vector<SScpiParameter> parameters = {}, bool query = true)
        : params(std::move(parameters)),
          data(nullptr, 0, 0, id, query, kSuffixes, params.size(), params.empty() ? nullptr : params.data(), "FETC?",
               &manager)
    {
        // Keyword parameters carry an index into this same table, which is how Mnemonic finds
        // their ids.
        data.SetKeywordTable(GnssMnemonicTexts);
    }
    ExecManager manager;
    std::vector<SScpiParameter> params;
    QvOrvane::CCommandExecutionData data;
};

// The match is exact, case included, so "OTDoa" is found only as the table spells it. An unknown
// keyword fails the test but still returns 0, itself an index of the table, and the test runs on
// with that keyword.
std::uint32_t Mnemonic(const std::string& keyword)
{
    for (std::uint32_t id = 0; id < static_cast<std::uint32_t>(kGnssMnemonicCount); ++id) {
        if (keyword == GnssMnemonicTexts[id]) {
            return id;
        }
    }
    ADD_FAILURE() << keyword;
    return 0;
}

class FixFetchHandlersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parameters are one instance for the whole process, so it is dropped before the
        // database is built; values set by an earlier test would otherwise carry over.
        LppGlobalParams::DestroyInstance();
        db = std::make_unique<CGnssDatabase>(std::make_shared<TavironTest::FakeLoader>(plugin));
    }
    void TearDown() override { db.reset(); }

    // Queues count records; each has GNSS position 1, 2, 3 and OTDOA position 4, 5, 6.
    void QueueFixes(unsigned count)
    {
        std::vector<LbsPositionResponse> batch(count);
        for (unsigned k = 0; k < count; ++k) {
            // The time tells the records apart in a reply: the first has 1000, the second 2000.
            batch[k].setResponseTime(1000 * (k + 1));
            // Three different positions show which index a reply was taken from: the full reply
            // prints index 0, the positioning reply index 1 or 2.
            batch[k].setPosition(0, 48.1, 11.5, 520);
            batch[k].setPosition(1, 4, 5, 6);
            batch[k].setPosition(2, 1, 2, 3);
        }
        plugin->ScriptResponses({batch});
        db->SetReportingAmount(100000);
        // The count runs on through the life of the plug-in, and a test may queue twice, so the
        // wait is relative to the count before the start. The second new poll shows that polling
        // went on after the one that could return the batch.
        const unsigned polls = plugin->Count(corvel::PluginCall::GetPositionResponses);
        std::int16_t error = 0;
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(db->StartMeasurementThread(0, error));
        ASSERT_TRUE(plugin->WaitForCount(corvel::PluginCall::GetPositionResponses, polls + 2));
        ASSERT_TRUE(db->StopMeasurementThread(error));
    }
    // Each query that succeeds takes one record from the queue, so a test has to queue as many as
    // it asks for.
    std::string Positioning(std::vector<SScpiParameter> params)
    {
        Command command(5, std::move(params));
        EXPECT_EQ(WritePositioningFixes(*db, command.data), 0);
        EXPECT_EQ(command.data.CompleteExecution(0), 0);
        EXPECT_EQ(command.manager.GetErrorCount(), 0u);
        return command.manager.reply;
    }

    std::shared_ptr<TavironTest::FakePlugin> plugin = std::make_shared<TavironTest::FakePlugin>();
    std::unique_ptr<CGnssDatabase> db;
};

TEST_F(FixFetchHandlersTest, EmptyQueueAnswersMeasurementTimeoutWithoutError)
{
    Command full(21);
    EXPECT_EQ(WriteMeasurementFixes(*db, full.data), 0);
    EXPECT_EQ(full.data.CompleteExecution(0), 0);
    EXPECT_EQ(full.manager.reply, kEmptyFull);
    EXPECT_EQ(full.manager.GetErrorCount(), 0u);

    EXPECT_EQ(Positioning({}), kEmptyPositioning);
    EXPECT_EQ(Positioning({Param(ScpiParameter_Keyword, "GNSS", Mnemonic("GNSS"))}), kEmptyPositioning);
}

TEST_F(FixFetchHandlersTest, FullReplyTakesTheOldestRecord)
{
    QueueFixes(2);
    Command first(21);
    EXPECT_EQ(WriteMeasurementFixes(*db, first.data), 0);
    // rfind with position 0 matches only at the start of the reply.
    EXPECT_EQ(first.manager.reply.rfind("I:0,E:0:,;;,1000,", 0), 0u) << first.manager.reply;
    EXPECT_NE(first.manager.reply.find(",48.1,11.5,520,"), std::string::npos);
    Command second(21);
    WriteMeasurementFixes(*db, second.data);
    EXPECT_EQ(second.manager.reply.rfind("I:0,E:0:,;;,2000,", 0), 0u) << second.manager.reply;
    Command third(21);
    WriteMeasurementFixes(*db, third.data);
    EXPECT_EQ(third.manager.reply, kEmptyFull);
}

TEST_F(FixFetchHandlersTest, VzwProtocolGivesTheSameLinesAsTheOthers)
{
    // No source fills the satellite list of the VZW variant, so every protocol writes the
    // standard lines.
    std::vector<std::string> replies;
    for (std::uint32_t protocol : {22u, 21u}) {  // VZW, LPP
        std::int16_t error = 0;
        ASSERT_TRUE(db->setSignalingProtocol(protocol, error));
        // The full query takes the record of 1000 and the positioning query that of 2000, so the
        // next protocol starts with an empty queue and its replies can be compared one to one.
        QueueFixes(2);
        Command full(21);
        EXPECT_EQ(WriteMeasurementFixes(*db, full.data), 0);
        replies.push_back(full.manager.reply);
        replies.push_back(Positioning({Param(ScpiParameter_Keyword, "GNSS", Mnemonic("GNSS"))}));
    }
    EXPECT_EQ(db->GetSignalingProtocol(), "LPP");
    EXPECT_EQ(replies[0], replies[2]);
    EXPECT_EQ(replies[1], replies[3]);
    // Two timeout replies would be equal too, so these checks make sure that real fixes were
    // compared.
    EXPECT_EQ(replies[0].rfind("I:0,E:0:,;;,1000,", 0), 0u) << replies[0];
    EXPECT_NE(replies[1].find(",1,2,3,"), std::string::npos) << replies[1];
}

TEST_F(FixFetchHandlersTest, KeywordChoosesThePosition)
{
    struct Case {
        const char* keyword;
        const char* position;
    };
    // GNSS wins in every combination that names it, then OTDOA; ECID alone yields the error text
    // in place of a position.
    const Case cases[] = {{"GNSS", ",1,2,3,"},
                          {"GNSS_otdoa", ",1,2,3,"},
                          {"GNSS_ecid", ",1,2,3,"},
                          {"GNSS_otdoa_ecid", ",1,2,3,"},
                          {"OTDoa", ",4,5,6,"},
                          {"OTDoa_ecid", ",4,5,6,"},
                          {"ECID", ",Err: Not yet supported0,"}};
    // Seven keywords and the final query without a parameter take eight records.
    QueueFixes(static_cast<unsigned>(std::size(cases)) + 1);
    for (const Case& c : cases) {
        const std::string reply = Positioning({Param(ScpiParameter_Keyword, c.keyword, Mnemonic(c.keyword))});
        EXPECT_NE(reply.find(c.position), std::string::npos) << c.keyword << ": " << reply;
        // "E:" would betray a timeout reply; the "Err:" of the ECID case does not contain it.
        EXPECT_EQ(reply.find("E:"), std::string::npos) << c.keyword;
    }
    EXPECT_NE(Positioning({}).find(",Err: Not yet supported0,"), std::string::npos);
}

TEST_F(FixFetchHandlersTest, StringChoiceUsesTheSubstringRule)
{
    QueueFixes(2);
    // The method name is found anywhere in the string and in any case.
    EXPECT_NE(Positioning({Param(ScpiParameter_String, "use oTDOA")}).find(",4,5,6,"), std::string::npos);
    EXPECT_NE(Positioning({Param(ScpiParameter_String, "xGNSSx")}).find(",1,2,3,"), std::string::npos);
}

TEST_F(FixFetchHandlersTest, NumericChoiceIsRefusedAndConsumesNoRecord)
{
    QueueFixes(1);
    Command command(5, {Number("3")});
    EXPECT_EQ(WritePositioningFixes(*db, command.data), QvOrvane::CCommandExecutionData::ErrorRecorded);
    EXPECT_NE(command.data.GetScpiError(), 0);
    EXPECT_EQ(command.manager.reply, "");
    // With only one record queued, a refused query that had taken it would leave the timeout text
    // here.
    EXPECT_NE(Positioning({}).find("Err: Not yet supported"), std::string::npos) << "the record is still queued";
}

TEST_F(FixFetchHandlersTest, SetFormOfEitherFetchIsRefusedAndConsumesNoRecord)
{
    QueueFixes(2);
    using Writer = std::int32_t (*)(CGnssDatabase&, QvOrvane::CCommandExecutionData&);
    const std::pair<std::uint32_t, Writer> cases[] = {{21, &WriteMeasurementFixes}, {5, &WritePositioningFixes}};
    for (const auto& [id, write] : cases) {
        // Command 5 accepts this keyword as a query, so there the refusal comes from the false
        // query flag alone.
        Command command(id, {Param(ScpiParameter_Keyword, "GNSS", Mnemonic("GNSS"))}, false);
        EXPECT_EQ(write(*db, command.data), QvOrvane::CCommandExecutionData::ErrorRecorded) << id;
        EXPECT_EQ(command.data.GetScpiError(), -103) << id;
        EXPECT_EQ(command.manager.reply, "") << id;
    }
    Command first(21);
    WriteMeasurementFixes(*db, first.data);
    // Had one of the refused commands taken a record, the reply would start with 2000; had both,
    // it would be the timeout.
    EXPECT_EQ(first.manager.reply.rfind("I:0,E:0:,;;,1000,", 0), 0u) << "the oldest record is still queued";
}

}  // namespace
