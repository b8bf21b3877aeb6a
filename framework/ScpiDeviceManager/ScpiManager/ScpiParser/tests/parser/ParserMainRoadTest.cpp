// Program messages parsed over the fixture tree and executed through a
// recording sink: header forms, compound headers, parameters, suffixes.
#include "ParserFixture.h"

namespace QvParserTest {
namespace {

using ::testing::ElementsAre;

constexpr int32_t kDone = QvScpiParser_MessageComplete;
constexpr int32_t kNotTaken = QvScpiParser_NotTaken;

TEST_F(ParserTest, ShortLongAndMixedCaseHeadersRunTheQuery)
{
    for (const char* message : {"SYST:TIME?\n", "system:time?\n", "SYSTEM:TIME?\n", ":SyStEm:TiMe?"}) {
        sink.calls.clear();
        EXPECT_THAT(Run(message), ElementsAre(kDone)) << message;
        ASSERT_EQ(sink.calls.size(), 1u) << message;
        EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kTimeQuery));
        EXPECT_TRUE(sink.calls[0].query);
        EXPECT_TRUE(sink.calls[0].parameters.empty());
        EXPECT_EQ(sink.calls[0].instrument, 7u);
        EXPECT_EQ(sink.calls[0].subInstrument, 3u);
    }
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(input.Remaining(), "") << "the parsed message is discarded";
}

TEST_F(ParserTest, UndefinedHeaderIsPassedOnUntouched)
{
    for (const char* message : {"SYSTE:TIME?\n", "NOPE?\n", "SYST:NOPE 1\n", "*IDN?\n"}) {
        EXPECT_EQ(RunLast(message), kNotTaken) << message;
        EXPECT_EQ(input.Remaining(), message) << "the next parser gets the whole message";
    }
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, EmptyMessageCompletesWithoutCall)
{
    EXPECT_THAT(Run("\n"), ElementsAre(kDone));
    EXPECT_THAT(Run(" ;; \n"), ElementsAre(kDone));
    EXPECT_THAT(Run(""), ElementsAre(kDone));
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, CompoundHeaderContinuesBelowThePathWithinOneMessage)
{
    EXPECT_THAT(Run("SYST:TIME 12.50E1;DATE 7\n"), ElementsAre(0, kDone));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kTimeSet));
    EXPECT_FALSE(sink.calls[0].query);
    EXPECT_THAT(sink.calls[0].texts, ElementsAre("12.50E1"));
    EXPECT_EQ(sink.calls[0].parameters[0].m_iExponent, 1);
    EXPECT_EQ(sink.calls[1].command, static_cast<uint32_t>(kDateSet));
    EXPECT_THAT(sink.calls[1].texts, ElementsAre("7"));
    EXPECT_EQ(sink.calls[1].unitText, "DATE 7");
    EXPECT_THAT(input.storedPaths, ElementsAre(":SYST"));

    // A new message starts at the root again.
    EXPECT_EQ(RunLast("DATE 7\n"), kNotTaken);
    // A leading colon leaves the path.
    sink.calls.clear();
    EXPECT_THAT(Run("SYST:TIME 1;:LOCK?;SYST:PRES\n"), ElementsAre(0, 0, kDone));
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[1].command, static_cast<uint32_t>(kLockQuery));
    EXPECT_EQ(sink.calls[2].command, static_cast<uint32_t>(kPresetSet));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, NumericKeywordsAndNumbersReachTheSink)
{
    struct SCase {
        const char* message;
        uint32_t kind;
        uint32_t value;
        const char* text;
    };
    const SCase cases[] = {
        {"SYST:TIME MAX\n", ScpiParameter_NumericKeyword, ScpiKeyword_Maximum, ""},
        {"SYST:TIME minimum\n", ScpiParameter_NumericKeyword, ScpiKeyword_Minimum, ""},
        {"SYST:TIME #HFF\n", ScpiParameter_Numeric, 0, "255"},
        {"SYST:TIME #B101\n", ScpiParameter_Numeric, 0, "5"},
        {"SYST:TIME #Q17\n", ScpiParameter_Numeric, 0, "15"},
        {"SYST:TIME 000.5\n", ScpiParameter_Numeric, 0, "0.5"},
        {"SYST:TIME -000\n", ScpiParameter_Numeric, 0, "0"},
        {"SYST:TIME -0012.5E-0003\n", ScpiParameter_Numeric, 0, "-12.5E-3"},
        {"SYST:TIME 1E00000012\n", ScpiParameter_Numeric, 0, "1E12"},
        {"SYST:TIME +7\n", ScpiParameter_Numeric, 0, "7"},
        {"SYST:MODE slow\n", ScpiParameter_Keyword, 2, "SLOW"},
        {"SYST:NAME 'it''s'\n", ScpiParameter_String, 0, "it's"},
        {"SYST:NAME \"abc\"\n", ScpiParameter_String, 0, "abc"},
    };
    for (const SCase& c : cases) {
        sink.calls.clear();
        EXPECT_EQ(RunLast(c.message), kDone) << c.message;
        for (const SQueuedError& e : TakeErrors()) {
            ADD_FAILURE() << c.message << ": " << e.code;
        }
        ASSERT_EQ(sink.calls.size(), 1u) << c.message;
        ASSERT_EQ(sink.calls[0].parameters.size(), 1u) << c.message;
        EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, c.kind) << c.message;
        EXPECT_EQ(sink.calls[0].parameters[0].m_uValue, c.value) << c.message;
        EXPECT_EQ(sink.calls[0].texts[0], c.text) << c.message;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, UnitsAreAppendedToTheNumberText)
{
    struct SCase {
        const char* message;
        const char* text;
        int32_t unit;
        int32_t given;
    };
    const SCase cases[] = {
        {"SYST:FREQ 5\n", "5 HZ", 1, -1},          {"SYST:FREQ 1.5 KHZ\n", "1.5 kHZ", 2, 2},
        {"SYST:FREQ 5MHZ\n", "5 MHZ", 3, 3},       {"SYST:FREQ 1.5 mv\n", "1.5 mV", 4, 4},
        {"SYST:FREQ 3 DBUV\n", "3 dB\xE6V", 5, 5}, {"SYST:FREQ 5 PCT\n", "5 PCT", 6, 6},
        {"SYST:FREQ 2E3 KHZ\n", "2E3 kHZ", 2, 2},
    };
    for (const SCase& c : cases) {
        sink.calls.clear();
        EXPECT_EQ(RunLast(c.message), kDone) << c.message;
        ASSERT_EQ(sink.calls.size(), 1u) << c.message;
        EXPECT_EQ(sink.calls[0].texts[0], c.text) << c.message;
        EXPECT_EQ(sink.calls[0].parameters[0].m_iUnit, c.unit) << c.message;
        EXPECT_EQ(sink.calls[0].parameters[0].m_iGivenUnit, c.given) << c.message;
        EXPECT_EQ(sink.calls[0].parameters[0].m_bDefaultUnit, c.given == -1 ? 1 : 0) << c.message;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, NumericSuffixesReachTheSinkAndAreChecked)
{
    EXPECT_EQ(RunLast("MEAS2:VOLT3?\n"), kDone);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kVoltQuery));
    EXPECT_EQ(sink.calls[0].suffixes[0], 2u);
    EXPECT_EQ(sink.calls[0].suffixes[1], 3u);
    EXPECT_EQ(sink.calls[0].suffixes[2], 1u);
    EXPECT_EQ(RunLast("MEAS:VOLT?\n"), kDone);
    EXPECT_EQ(sink.calls[1].suffixes[0], 1u);
    EXPECT_EQ(RunLast("SYST1:TIME?\n"), kDone) << "1 is the omitted suffix";
    EXPECT_TRUE(TakeErrors().empty());

    const std::pair<const char*, int16_t> refused[] = {
        {"MEAS123456:VOLT?\n", -114}, {"SYST2:TIME?\n", -114},     {"MEAS0:VOLT?\n", -114},
        {"MEAS32768:VOLT?\n", -114},  {"MEAS:VOLT99999?\n", -114},
    };
    for (const auto& [message, error] : refused) {
        sink.calls.clear();
        EXPECT_EQ(RunLast(message), kDone) << message;
        EXPECT_TRUE(sink.calls.empty()) << message;
        const std::vector<SQueuedError> queued = TakeErrors();
        ASSERT_EQ(queued.size(), 1u) << message;
        EXPECT_EQ(queued[0].code, error) << message;
    }
}

TEST_F(ParserTest, ErrorIsReportedWithTheUnitTextAndTheMessageGoesOn)
{
    EXPECT_THAT(Run("SYST:TIME ABC;SYST:TIME?\n"), ElementsAre(0, kDone));
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-141, "SYST:TIME ABC"}));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, static_cast<uint32_t>(kTimeQuery));

    // A unit whose candidates all failed leaves no path behind.
    sink.calls.clear();
    EXPECT_THAT(Run("SYST:TIME ABC;TIME?\n"), ElementsAre(0, kNotTaken));
    EXPECT_EQ(input.Remaining(), "TIME?\n") << "the rest is offered to the next parser";
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ParserTest, SecondCandidateRunsWhenTheFirstDeclines)
{
    RecordingSink first;
    RecordingSink second;
    // Two switchable sets with the same header: the newer entry comes first.
    AddSet("A", TimeOnlyTree(200), second, 1);
    AddSet("B", TimeOnlyTree(100), first, 1);
    first.result = kNotTaken;
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(first.calls[0].command, 100u);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].command, 200u);
    EXPECT_TRUE(sink.calls.empty()) << "the always-active set sorts after the switchable ones";

    second.result = kNotTaken;
    sink.result = kNotTaken;
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "every candidate passed: the next parser decides";
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, ThrowingSinkBecomesProtectionViolation)
{
    sink.throwOnExecute = true;
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken);
    EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-310, ": protection violation"}));
    sink.throwOnExecute = false;
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone) << "the parser is usable afterwards";
}

TEST_F(ParserTest, RestoredPathThatBeginsInsideACharacterBecomesProtectionViolation)
{
    // The path is UTF-8 text; a stray continuation byte cannot begin it.
    for (const std::string path : {"\x80SYST", "\xBF"}) {
        input.SetMessage("TIME?\n");
        input.SetHeaderPath(path.size() + 1, path.c_str());
        EXPECT_EQ(RunOnce(), kNotTaken);
        EXPECT_THAT(TakeErrors(), ElementsAre(SQueuedError{-310, ": protection violation"}));
        EXPECT_TRUE(sink.calls.empty());
    }
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kDone) << "the parser is usable afterwards";
}

TEST_F(ParserTest, NoCommandSetMeansNotTaken)
{
    CQVScpiParser empty;
    input.SetMessage("SYST:TIME?\n");
    EXPECT_EQ(empty.RunParser(&input, &reply), kNotTaken);
    EXPECT_EQ(empty.GetCmdSetKind("Fixture"), 2u);
    parser->RemoveCmdSet("fixture");
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ParserTest, CommandSetQueries)
{
    EXPECT_THAT(parser->GetCmdSetNames(), ElementsAre("Fixture"));
    EXPECT_EQ(parser->GetCmdSetKind("FIXTURE"), 0u);
    EXPECT_EQ(parser->GetCommandId("Fixture", "system:time"), static_cast<uint32_t>(kTimeQuery));
    EXPECT_EQ(parser->GetCommandId("Fixture", "LOCK"), static_cast<uint32_t>(kLockQuery));
    EXPECT_EQ(parser->GetCommandId("Fixture", "NOPE"), 0u);
    EXPECT_EQ(parser->GetCommandId("Other", "LOCK"), 0u);
    EXPECT_TRUE(parser->IsCmdSetActive("Fixture"));
    EXPECT_TRUE(parser->SetCmdSetActive("Fixture", false));
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "an inactive set names no command";
    EXPECT_FALSE(parser->SetCmdSetActive("Other", true));
}

TEST_F(ParserTest, ExecuteHeaderRunsTheUnitInTheDefaultSet)
{
    RecordingSink other;
    AddSet("Other", TimeOnlyTree(300), other, 2);
    parser->SetDefaultHeader(nullptr, "other");
    sink.onExecute = [](IQVScpiParser* context) { context->ExecuteHeader(nullptr); };
    EXPECT_EQ(RunLast("SYST:TIME 4\n"), kDone);
    ASSERT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].command, 301u) << "with parameters: the data id";
    EXPECT_THAT(other.calls[0].texts, ElementsAre("4"));

    sink.calls.clear();
    parser->RemoveCmdSet("Other");
    sink.onExecute = [](IQVScpiParser* context) { context->ExecuteHeader("Nowhere"); };
    EXPECT_EQ(RunLast("SYST:TIME?\n"), kNotTaken) << "-113 left by ExecuteHeader passes the unit on";
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, InputAbortIsPassedThrough)
{
    input.SetMessage("SYST:TIME?\n");
    input.scriptedResults = {QvScpiInput_Closed};
    EXPECT_EQ(RunOnce(), QvScpiInput_Closed);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
}  // namespace QvParserTest
