// The GNSS execution sink on the whole command road: registration at the real device
// manager, the id checks, the result rules, exception safety and the four adapters, seen
// through a real SCPI manager and its error queue.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"
#include "SinkWorld.h"
#include "TreeLeaves.h"

namespace TavironTest {
namespace {

using namespace Taviron::GnssCommand;
using Taviron::CGnssScpiExecutionSink;
using Data = CGnssScpiExecutionSink::Data;

// A sink whose entries can be replaced by handlers that read as the adapters read and record.
class ProbeSink : public CGnssScpiExecutionSink {
public:
    explicit ProbeSink(Taviron::CGnssDatabase* pDatabase) : CGnssScpiExecutionSink(pDatabase) {}

    // The cast is needed because the handler is a member of ProbeSink, not of the sink class.
    // Binding replaces the id's entry, so the real handler does not run.
    void BindInteger(uint32_t id) { SetHandler(id, static_cast<Handler>(&ProbeSink::TakeInteger)); }
    void BindString(uint32_t id) { SetHandler(id, static_cast<Handler>(&ProbeSink::TakeString)); }
    void BindNumber(uint32_t id) { SetHandler(id, static_cast<Handler>(&ProbeSink::TakeNumber)); }
    void BindDirect(uint32_t id) { SetHandler(id, static_cast<Handler>(&ProbeSink::Direct)); }

    // What the direct handler does: return this result, or throw when throwText is set.
    int32_t result = 0;
    std::string throwText;
    bool throwOther = false;
    bool writeFirst = false;
    int16_t recordError = 0;

    // Written on the input thread, read after the message was processed.
    int calls = 0;
    int32_t integer = 0;
    std::string text;
    double number = 0.0;

private:
    // The adapters' reading, then the record of what a handler would get.
    int32_t TakeInteger(Data& data)
    {
        int32_t value = 0;
        // A failed read goes back to the sink unchanged and leaves calls and integer alone, so
        // calls counts accepted commands, not attempts.
        const int32_t read = ReadIntegerParameter(data, value);
        if (read == 0) {
            ++calls;
            integer = value;
        }
        return read;
    }
    int32_t TakeString(Data& data)
    {
        std::string value;
        const int32_t read = ReadStringParameter(data, value);
        if (read == 0) {
            ++calls;
            text = value;
        }
        return read;
    }
    int32_t TakeNumber(Data& data)
    {
        double value = 0;
        const int32_t read = ReadNumberParameter(data, value);
        if (read == 0) {
            ++calls;
            number = value;
        }
        return read;
    }
    // The switches act in a fixed order: reply, throwText, throwOther, recordError, then result. A
    // throw or a recorded error ends the call, so a switch left on hides those behind it.
    int32_t Direct(Data& data)
    {
        ++calls;
        if (writeFirst) {
            data.WriteInteger(7);
        }
        if (!throwText.empty()) {
            throw std::runtime_error(throwText);
        }
        if (throwOther) {
            // An int does not derive from std::exception, so a catch for that type does not stop
            // it and there is no text to report.
            throw 42;
        }
        if (recordError != 0) {
            return data.SetScpiError(recordError);
        }
        return result;
    }
};

class SinkTest : public ::testing::Test {
protected:
    // The factory hands the sink over as a unique_ptr, while probe is a plain pointer to the same
    // object, taken before the return moves the owner away. A failed start ends the set-up, so no
    // test body runs with a null probe.
    void SetUp() override
    {
        ASSERT_TRUE(world.Start([this](Taviron::CGnssDatabase* pDatabase) {
            auto sink = std::make_unique<ProbeSink>(pDatabase);
            probe = sink.get();
            return sink;
        }));
    }

    // Calls Execute as a parser does, with the reply going to manager 0.
    int32_t ExecuteDirectly(uint32_t id)
    {
        auto manager = world.Manager();
        auto* pOutput =
            static_cast<QvOrvane::IQVScpiOutputBuffer*>(manager->GetInterface(QvOrvane::QvIID_IQVScpiOutputBuffer));
        const uint32_t suffixes[QvOrvane::QvScpiSuffixCount] = {};
        // No parser stands in front, so a test can pass ids that no header of the tree carries,
        // such as 34 or 1000.
        return world.Sink().Execute(nullptr, 0, 0, id, 0, suffixes, 0, nullptr, "", pOutput);
    }

    SinkWorld world;
    ProbeSink* probe = nullptr;
};

TEST_F(SinkTest, RegistersTheTreeAsExampleScpiCommandsOfParserTypeOne)
{
    auto manager = world.Manager();
    ASSERT_TRUE(manager);
    QvOrvane::IQVScpiExecutionSink* pFound = nullptr;
    auto* pAdmin = QvOrvane::CCommandExecutionData::GetMultichannelAdministration();
    ASSERT_NE(pAdmin, nullptr);
    ASSERT_TRUE(pAdmin->FindCmdSetExecutionSink("ExampleScpiCommands", &pFound));
    EXPECT_EQ(pFound, static_cast<QvOrvane::IQVScpiExecutionSink*>(&world.Sink()));
    EXPECT_EQ(Taviron::CommandSetTableSize, 17800u);
    // Known interface ids give a pointer and others null: -912 gives the execution sink interface
    // itself, -911 nothing.
    EXPECT_EQ(world.Sink().GetInterface(-912), static_cast<QvOrvane::IQVScpiExecutionSink*>(&world.Sink()));
    EXPECT_NE(world.Sink().GetInterface(-10), nullptr);
    EXPECT_EQ(world.Sink().GetInterface(-911), nullptr);
    EXPECT_FALSE(world.Sink().IsReferenceCounted());
}

TEST_F(SinkTest, IdsWithoutTreeHeadersHaveNoHandler)
{
    for (uint32_t id : {34u, 35u, 83u}) {
        EXPECT_FALSE(world.Sink().HasHandler(id)) << id;
    }
    EXPECT_FALSE(world.Sink().HasHandler(CGnssScpiExecutionSink::kHandlerCount));
}

TEST_F(SinkTest, AnIdAboveTheTableIsAnInternalParserError)
{
    // kHandlerCount is the first id out of range, so this call checks the bound itself. Both calls
    // return 0; the failure shows in the error queue, one entry per call.
    EXPECT_EQ(ExecuteDirectly(CGnssScpiExecutionSink::kHandlerCount), 0);
    EXPECT_EQ(ExecuteDirectly(1000), 0);
    EXPECT_EQ(world.Errors(), (std::vector<std::string>{
                                  "-200,\"Execution error;Internal parser error: Command ID exceeds valid range.\"",
                                  "-200,\"Execution error;Internal parser error: Command ID exceeds valid range.\""}));
}

TEST_F(SinkTest, AnIdWithoutHandlerIsAnInternalParserError)
{
    // 34 lies inside the table but its entry is empty, so it passes the range check and gets the
    // text of the second check.
    EXPECT_EQ(ExecuteDirectly(34), 0);
    EXPECT_EQ(world.Errors(),
              (std::vector<std::string>{"-200,\"Execution error;Internal parser error: Command ID unknown.\""}));
}

TEST_F(SinkTest, HandlerResultsFollowTheSinkRules)
{
    probe->BindDirect(kInitiateMeasurementFixes);
    struct Case {
        int32_t result;
        int32_t returned;
        size_t errors;
    };
    const Case cases[] = {
        {0, 0, 0},
        {QvOrvane::QvScpiExecution_NotMine, 0, 0},   // counts as success
        {42, 0, 1},                                  // a failure without its own error: -200
        {QvOrvane::QvScpiExecution_Finished, 0, 1},  // not one of the success codes either
        {QvOrvane::QvScpiInput_Closed, 0, 1},
        {QvOrvane::QvScpiInput_Stopping, QvOrvane::QvScpiInput_Stopping, 0},  // the one code passed on
    };
    for (const Case& c : cases) {
        probe->result = c.result;
        EXPECT_EQ(ExecuteDirectly(kInitiateMeasurementFixes), c.returned) << c.result;
        // Errors() has to empty the queue as it reads, because each case expects just the entries
        // of its own call.
        const auto errors = world.Errors();
        ASSERT_EQ(errors.size(), c.errors) << c.result;
        if (c.errors != 0) {
            EXPECT_EQ(errors[0], "-200,\"Execution error\"") << c.result;
        }
    }
    // A recorded error stays the only one.
    probe->recordError = -222;
    // result still holds the last case's QvScpiInput_Stopping, but Direct returns from the
    // recordError branch before it gets there. Sent as text, the command also gives the error its
    // header as detail, which the direct calls above lack.
    world.Ask("INIT:GNSS:MEAS:FIX");
    EXPECT_EQ(world.Errors(), (std::vector<std::string>{"-222,\"Data out of range;INIT:GNSS:MEAS:FIX\""}));
}

TEST_F(SinkTest, EveryIdOfTheTreeHasAHandler)
{
    const std::vector<TreeLeaf> leaves = TreeLeaves();
    ASSERT_FALSE(leaves.empty());
    for (const TreeLeaf& leaf : leaves) {
        for (int32_t id : {leaf.nodataId, leaf.dataId}) {
            // A negative id marks a form that the header does not have, so there is no handler to
            // look for.
            if (id >= 0) {
                EXPECT_TRUE(world.Sink().HasHandler(static_cast<uint32_t>(id))) << leaf.path << " id " << id;
            }
        }
    }
}

TEST_F(SinkTest, EachIdOfOneTreeHeaderHasOneHandlerEntryAndNoOtherIdHasOne)
{
    // The header of each id; a second header with the same id reaches the same handler.
    std::map<uint32_t, std::string> headerOf;
    for (const TreeLeaf& leaf : TreeLeaves()) {
        // The set folds equal ids into one, so a header whose two forms share an id is no
        // duplicate of itself: 12 and 12 give {12}.
        std::set<int32_t> ids{leaf.nodataId, leaf.dataId};
        // Must come before the cast to uint32_t, which would turn -1 into 4294967295 and make
        // headers with a missing form collide.
        ids.erase(-1);
        for (int32_t id : ids) {
            const auto [it, added] = headerOf.emplace(static_cast<uint32_t>(id), leaf.path);
            EXPECT_TRUE(added) << "id " << id << " of " << leaf.path << " and " << it->second;
        }
    }
    ASSERT_FALSE(headerOf.empty());

    // A second entry for an id would replace the first one without a word.
    std::map<uint32_t, int> entries;
    for (uint32_t id : CGnssScpiExecutionSink::HandlerEntryIds()) {
        // Counts the entries as listed, duplicates included; HasHandler answers yes or no and
        // could not show a second one.
        ++entries[id];
    }
    for (const auto& [id, count] : entries) {
        EXPECT_EQ(count, 1) << "id " << id;
        // This loop finds entries without a header, the next one headers without an entry; either
        // alone would miss the other kind.
        EXPECT_TRUE(headerOf.contains(id)) << "an entry for id " << id << ", which no header reaches";
    }
    for (const auto& [id, path] : headerOf) {
        EXPECT_TRUE(entries.contains(id)) << path << " id " << id << " has no entry";
    }

    // The table the sink runs on: an entry exactly where a header reaches.
    for (uint32_t id = 0; id < CGnssScpiExecutionSink::kHandlerCount; ++id) {
        EXPECT_EQ(world.Sink().HasHandler(id), headerOf.contains(id)) << "id " << id;
    }
    // A std::map keeps its keys sorted, so the last one is the highest id of the tree. The
    // constant has to follow when an id is added above it.
    EXPECT_EQ(headerOf.rbegin()->first, Taviron::kGnssMaxCommandId);
}

TEST_F(SinkTest, EverySetOnlyHeaderRefusesAQueryAlikeWithTheHeaderAsDetail)
{
    // The first refusal sets the code that the others must match, so the test demands one common
    // code without naming it.
    std::string firstCode;
    unsigned setOnly = 0;
    for (const TreeLeaf& leaf : TreeLeaves()) {
        if (leaf.HasQuery()) {
            continue;
        }
        ++setOnly;
        for (const std::string& query : {leaf.path + "?", leaf.path + "? 5"}) {
            EXPECT_EQ(world.Ask(query), "") << query;
            const std::vector<std::string> errors = world.Errors();
            ASSERT_EQ(errors.size(), 1u) << query;
            const std::string& error = errors[0];
            const std::string code = error.substr(0, error.find(','));
            if (firstCode.empty()) {
                firstCode = code;
            }
            EXPECT_EQ(code, firstCode) << query << ": " << error;
            // What follows the semicolon is the query and the closing quote of the error text.
            // Without a semicolon, find gives npos, npos + 1 wraps to 0 and the whole error is
            // compared, which fails.
            EXPECT_EQ(error.substr(error.find(';') + 1), query + "\"") << error;
        }
    }
    EXPECT_GT(setOnly, 10u);
}

TEST_F(SinkTest, AHandlersExceptionEndsAsExecutionErrorWithItsText)
{
    probe->BindDirect(kInitiateMeasurementFixes);
    probe->throwText = "handler broke";
    EXPECT_EQ(ExecuteDirectly(kInitiateMeasurementFixes), 0);
    auto errors = world.Errors();
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 can match at the start only, so this is a prefix test and leaves open
    // what follows the handler's text.
    EXPECT_EQ(errors[0].rfind("-200,\"Execution error;handler broke", 0), 0u) << errors[0];

    // Through the parser and the input thread, which keeps serving afterwards.
    probe->throwText.clear();
    // throwText had to be cleared first, because Direct tests it before throwOther.
    probe->throwOther = true;
    EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "");
    errors = world.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-200,\"Execution error;Unknown exception in command handler.", 0), 0u) << errors[0];
    probe->throwOther = false;
    EXPECT_EQ(world.Errors(), (std::vector<std::string>{}));
}

TEST_F(SinkTest, IntegerAdapterHandsMnemonicIdsAndNumbers)
{
    probe->BindInteger(kAccuracy);            // mnemonics COARse 3, FINE 4
    probe->BindInteger(kNumberOfFixes);       // a number
    probe->BindInteger(kLbsTimeOfDayOffset);  // a number
    struct Case {
        const char* message;
        int32_t handed;
    };
    // Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12. A query has no parameter
    // and hands 0. The last two rows are the int32_t limits; the lower one is written as a
    // subtraction because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {"CONF:GNSS:ACC FINE", 4},
        {"CONF:GNSS:ACC coar", 3},
        {"CONF:GNSS:NFIX 12", 12},
        {"CONF:GNSS:NFIX 12.9", 12},
        {"CONF:GNSS:NFIX -12.9", -12},
        {"CONF:GNSS:LBS:TOD:OFFS -5", -5},
        {"CONF:GNSS:NFIX?", 0},
        {"CONF:GNSS:NFIX 2147483647", 2147483647},
        {"CONF:GNSS:NFIX -2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        // No case hands -99, so a handler that stored nothing cannot pass with the value of the
        // case before.
        probe->integer = -99;
        const int before = probe->calls;
        world.Ask(c.message);
        EXPECT_EQ(probe->calls, before + 1) << c.message;
        EXPECT_EQ(probe->integer, c.handed) << c.message;
        EXPECT_EQ(world.Errors(), (std::vector<std::string>{})) << c.message;
    }
}

TEST_F(SinkTest, IntegerAdapterRefusesWhatTheHandlerCannotTake)
{
    probe->BindInteger(kNumberOfFixes);
    struct Case {
        const char* message;
        const char* error;
    };
    // 2147483648 and -2147483649 lie one step outside int32_t. 4294967297 is 2^32 + 1, so cutting
    // it to 32 bits would give a harmless-looking 1.
    const Case cases[] = {
        {"CONF:GNSS:NFIX 4294967297", "-222,"},  // not its low 32 bits
        {"CONF:GNSS:NFIX 2147483648", "-222,"},
        {"CONF:GNSS:NFIX -2147483649", "-222,"},
        {"CONF:GNSS:NFIX 1e30", "-222,"},
        {"CONF:GNSS:NFIX MIN", "-224,"},  // the numeric keywords carry no value in this tree
        {"CONF:GNSS:NFIX MAX", "-224,"},
        {"CONF:GNSS:NFIX UP", "-224,"},
        {"CONF:GNSS:NFIX DOWN", "-224,"},
        {"CONF:GNSS:NFIX DEF", "-224,"},
        {"CONF:GNSS:NFIX \"12\"", "-158,"},
    };
    for (const Case& c : cases) {
        world.Ask(c.message);
        const auto errors = world.Errors();
        ASSERT_EQ(errors.size(), 1u) << c.message;
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << c.message << ": " << errors[0];
    }
    // TakeInteger counts after a good read, so a single accepted message among the cases would
    // show here.
    EXPECT_EQ(probe->calls, 0) << "the handler never ran";
}

TEST_F(SinkTest, StringAndNumberAdaptersHandTheirValueOrTheirDefault)
{
    probe->BindString(kAssistanceDataPath);
    probe->BindNumber(kLbsScenarioStartTime);
    // The message carries "a""b": the doubled quote inside the string stands for one, so the
    // handler gets a"b.
    world.Ask("CONF:GNSS:ASS:DATA:PATH \"a\"\"b\"");
    EXPECT_EQ(probe->text, "a\"b");
    // A query brings no parameter, so the adapter hands its default, which must replace the text
    // of the set before. For a number the default is -1.0.
    world.Ask("CONF:GNSS:ASS:DATA:PATH?");
    EXPECT_EQ(probe->text, "");
    world.Ask("CONF:GNSS:LBS:SCEN:STAR 12.5");
    EXPECT_DOUBLE_EQ(probe->number, 12.5);
    world.Ask("CONF:GNSS:LBS:SCEN:STAR?");
    EXPECT_DOUBLE_EQ(probe->number, -1.0);
    EXPECT_EQ(world.Errors(), (std::vector<std::string>{}));
    // Two sets and two queries so far; the refused message below must leave the count at 4.
    EXPECT_EQ(probe->calls, 4);

    world.Ask("CONF:GNSS:ASS:DATA:PATH 5");
    const auto errors = world.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-128,", 0), 0u) << errors[0];
    EXPECT_EQ(probe->calls, 4);
}

TEST_F(SinkTest, AReplyWrittenBeforeAFailureIsStillClosed)
{
    probe->BindDirect(kFetchCarrierToNoise);
    // Direct writes 7 and then throws, so the reply has already begun when the failure comes. The
    // asker must still get it whole, next to the one queued error.
    probe->writeFirst = true;
    probe->throwText = "late failure";
    EXPECT_EQ(world.Ask("FETC:GNSS:MEAS:CNR?"), "7");
    EXPECT_EQ(world.Errors().size(), 1u);
}

}  // namespace
}  // namespace TavironTest
