// A header looked up before, parsed again after the command sets changed:
// the parser reuses earlier look-ups, and no change may leave it one that is
// out of date, whether made on the parser or on a copy of its flat table;
// nor may the parameter states kept with a look-up read a repeated header's
// parameters otherwise than the first time.
#include <algorithm>

#include "ParserFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"

namespace QvParserTest {
namespace {

constexpr int32_t kDone = 10101;
constexpr int32_t kNotTaken = -7;

using String = QvOrvane::CFlatCommandTable::String;

// The command the sinks ran for "SYST:TIME?", 0 when none ran; the calls
// are cleared.
uint32_t TimeQueryRunBy(std::initializer_list<RecordingSink*> sinks)
{
    uint32_t command = 0;
    for (RecordingSink* s : sinks) {
        if (!s->calls.empty()) {
            command = s->calls.back().command;
        }
        s->calls.clear();
    }
    return command;
}

TEST_F(ParserTest, RepeatedHeaderFollowsCommandSetChangesOnTheParser)
{
    RecordingSink other;
    AddSet("Other", IrregularTree(), other);
    ASSERT_EQ(RunLast("SYST:TIME?\n"), kDone);
    ASSERT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    ASSERT_TRUE(parser->SetCmdSetActive("Fixture", false));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "the set is inactive";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);

    ASSERT_TRUE(parser->SetCmdSetActive("Fixture", true));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone) << "the set is active again";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    AddSet("Fixture", TimeOnlyTree(500), sink);
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone) << "the set was replaced";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 500u);

    parser->RemoveCmdSet("Fixture");
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "the set was removed";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, RepeatedHeaderFollowsCommandSetChangesOnACopyOfTheFlatTable)
{
    RecordingSink other;
    AddSet("Other", IrregularTree(), other);
    ASSERT_EQ(RunLast("SYST:TIME?;:SYST:TIME?\n"), kDone);
    ASSERT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    // The copy shares the sets and maps with the parser's table.
    QvOrvane::CFlatCommandTable copy = parser->GetFlatTable();
    ASSERT_TRUE(copy.SetCmdSetActive(String("Fixture"), false));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "deactivated through the copy";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);

    ASSERT_TRUE(copy.SetCmdSetActive(String("Fixture"), true));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone);
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), static_cast<uint32_t>(kTimeQuery));

    // The removed set's commands are freed: a kept look-up of them would be
    // a use after free.
    copy.RemoveCmdSet(String("Fixture"));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "removed through the copy";
    EXPECT_EQ(TimeQueryRunBy({&sink, &other}), 0u);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, RepeatedHeaderTakesItsParametersByTheRowsOfTheSetThatReplacedItsOwn)
{
    ASSERT_EQ(RunLast("SYST:COUN 42\n"), kDone);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].parameters.at(0).m_uKind, QvOrvane::ScpiParameter_Numeric);
    sink.calls.clear();

    // The same tree, but COUNt takes a string: a kept look-up of the old
    // set would classify its parameter by the old rows.
    std::vector<CMD_SET_RECORD> strings = FixtureTree();
    strings[26].Par.Type = QvOrvane::CmdTree::ARG_STRG;
    AddSet("Fixture", strings, sink);
    EXPECT_EQ(RunLast("SYST:COUN 'x'\n"), kDone);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].parameters.at(0).m_uKind, QvOrvane::ScpiParameter_String);
    EXPECT_EQ(sink.calls[0].texts.at(0), "x");
    sink.calls.clear();
    RunLast("SYST:COUN 42\n");
    EXPECT_TRUE(sink.calls.empty()) << "a number is no string";
    const std::vector<SQueuedError> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, -128);
}

// What a message did: the sink's calls (command, query flag, parameter kinds,
// values and texts) and the errors queued.
struct SOutcome {
    std::vector<std::string> calls;
    std::vector<SQueuedError> errors;
    bool operator==(const SOutcome& o) const { return calls == o.calls && errors == o.errors; }
};

TEST_F(ParserTest, RepeatedHeaderBeginsItsParametersAsItsFirstLookUpDid)
{
    RecordingSink other;
    AddSet("Other", TimeOnlyTree(100), other, 1);
    bool marks = false;
    ON_CALL(language, IsModeSet(testing::_)).WillByDefault([&marks](uint32_t mask) {
        return marks && (mask & QvOrvane::ParserMode_StringParameterMarks) != 0;
    });
    auto outcome = [&](const std::string& message) {
        Run(message);
        SOutcome o;
        for (RecordingSink* s : {&sink, &other}) {
            for (const SSinkCall& c : s->calls) {
                std::string text = std::to_string(c.command) + (c.query ? "?" : "");
                for (size_t i = 0; i < c.parameters.size(); ++i) {
                    text += " " + std::to_string(c.parameters[i].m_uKind) + "/" +
                            std::to_string(c.parameters[i].m_uValue) + "/" + c.texts[i];
                }
                o.calls.push_back(text);
            }
            s->calls.clear();
        }
        o.errors = TakeErrors();
        return o;
    };
    // Headers that end at the separator, in forms their rows take and refuse;
    // the same header with other words, units and numbers one after the
    // other, each message again after others and with the settings changed.
    const std::vector<std::string> messages = {
        "SYST:COUN 42\n",
        "SYST:COUN 'x'\n",
        "SYST:COUN\n",
        "SYST:FREQ 1.5 KHZ\n",
        "SYST:FREQ 1.5 MHZ\n",
        "SYST:FREQ 2 khz\n",
        "SYST:FREQ 12.5E1\n",
        "SYST:FREQ #H10 HZ\n",
        "SYST:FREQ 1 V\n",
        "SYST:MODE FAST\n",
        "SYST:MODE SLOW\n",
        "SYST:MODE fast\n",
        "SYST:MODE 7\n",
        "SYST:MODE FAST,SLOW\n",
        "SYST:NAME 'probe'\n",
        "SYST:TIME 12.50E1\n",
        "SYST:TIME MAX\n",
        "SYST:TIME MIN\n",
        "SYST:TIME #HFF\n",
        "SYST:TIME? 5\n",
        "SYST:COUN 1;COUN 2;COUN x\n",
        "SYST:TIME 1;TIME? 2\n",
        "*ESE 8\n",
    };
    std::vector<SOutcome> first;
    for (const std::string& m : messages) {
        first.push_back(outcome(m));
    }
    // Another word or unit after the same header is read for itself.
    auto lastCall = [&](const std::string& message) {
        const size_t i = static_cast<size_t>(std::find(messages.begin(), messages.end(), message) - messages.begin());
        return i < first.size() && !first[i].calls.empty() ? first[i].calls.back() : std::string();
    };
    EXPECT_NE(lastCall("SYST:MODE FAST\n"), lastCall("SYST:MODE SLOW\n"));
    EXPECT_NE(lastCall("SYST:FREQ 1.5 KHZ\n"), lastCall("SYST:FREQ 1.5 MHZ\n"));
    EXPECT_NE(lastCall("SYST:TIME MAX\n"), lastCall("SYST:TIME MIN\n"));
    EXPECT_NE(lastCall("SYST:MODE SLOW\n"), "");
    for (int round = 0; round < 3; ++round) {
        marks = round == 1;
        for (size_t i = 0; i < messages.size(); ++i) {
            SCOPED_TRACE(messages[i]);
            EXPECT_EQ(outcome(messages[i]), first[i]) << "round " << round;
            EXPECT_EQ(outcome(messages[i]), first[i]) << "at once again, round " << round;
        }
    }
}

}  // namespace
}  // namespace QvParserTest
