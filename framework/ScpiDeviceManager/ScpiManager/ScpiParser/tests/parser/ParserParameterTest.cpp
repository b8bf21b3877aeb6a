// Block data, the relaxed syntax, the input-offset handshake and the trace
// of execution times.
#include "ParserFixture.h"
#include "QvFrameworkStatics.h"

namespace QvParserTest {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::Pointee;
using ::testing::Return;

TEST_F(ParserTest, BlocksAreRecognisedAndParsingGoesOnAfterThem)
{
    EXPECT_THAT(Run("SYST:DATA #13a;c;TIME?\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, ScpiParameter_Block);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, 3u);
    EXPECT_EQ(sink.calls[1].command, static_cast<uint32_t>(kTimeQuery));

    sink.calls.clear();
    EXPECT_EQ(RunLast("SYST:DATA #(2)xy\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(RunLast("SYST:DATA #0a;b\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, 2u);
    EXPECT_EQ(sink.calls[1].parameters[0].m_uBlockLength, 3u) << "the final LF is not part of the block";
    EXPECT_TRUE(TakeErrors().empty());

    // With streaming the command reads the block while it runs.
    ON_CALL(language, GetStreamBlockData()).WillByDefault(Return(true));
    EXPECT_EQ(RunLast("SYST:DATA #13abc\n"), QvScpiParser_MessageComplete);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, RelaxedSyntaxReadsGluedDigitsAsParameter)
{
    ON_CALL(language, GetRelaxedSyntax()).WillByDefault(Return(true));
    EXPECT_EQ(RunLast("SYST:DATE7\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(RunLast("SYST:DATE-5\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_THAT(sink.calls[0].texts, ElementsAre("7"));
    EXPECT_THAT(sink.calls[1].texts, ElementsAre("-5"));
    EXPECT_EQ(RunLast("MEAS2:VOLT3?\n"), QvScpiParser_MessageComplete) << "a node with a suffix keeps its digits";
    EXPECT_EQ(sink.calls[2].suffixes[0], 2u);
    EXPECT_TRUE(TakeErrors().empty());

    // A token that is read again after a tolerated separator, while an
    // error is already pending, does not make the unit loop.
    EXPECT_EQ(RunLast("SYST:TIME'a'x\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(TakeErrors().size(), 1u);
    // A quote in the header is no string: the unit is "*ID" with a
    // parameter, an undefined header that the manager offers on.
    EXPECT_EQ(RunLast("*ID\"\"\"TIM\"\"\"\"~\"\"\n"), QvScpiParser_NotTaken);
    EXPECT_TRUE(TakeErrors().empty());

    ON_CALL(language, GetRelaxedSyntax()).WillByDefault(Return(false));
    EXPECT_EQ(RunLast("SYST:DATE-5\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(TakeErrors().at(0).code, -103);
}

TEST_F(ParserTest, LanguageSettingsApplyFromTheNextMessage)
{
    // Changed while a message runs: the rest of that message keeps the
    // settings it began with.
    sink.onExecute = [&](IQVScpiParser*) { ON_CALL(language, GetRelaxedSyntax()).WillByDefault(Return(true)); };
    EXPECT_EQ(RunLast("SYST:TIME 1;SYST:DATE-5\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(TakeErrors().at(0).code, -103);
    ASSERT_EQ(sink.calls.size(), 1u);
    sink.onExecute = nullptr;
    EXPECT_EQ(RunLast("SYST:DATE-5\n"), QvScpiParser_MessageComplete);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_THAT(sink.calls[1].texts, ElementsAre("-5"));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ParserTest, SinkSeesTheInputOffset)
{
    uint64_t offset = 99;
    IQVScpiInputBuffer* seen = nullptr;
    uint64_t total = 0;
    sink.onExecute = [&](IQVScpiParser* context) {
        context->GetInputOffset(&seen, &offset);
        total = context->SetInputOffset(offset);
    };
    EXPECT_EQ(RunLast("SYST:TIME?\n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(seen, &input);
    EXPECT_EQ(offset, 10u) << "the LF stays unconsumed";
    EXPECT_EQ(total, 11u);

    sink.onExecute = [](IQVScpiParser* context) { context->SetInputOffset(0); };
    EXPECT_EQ(RunLast("SYST:TIME?\n"), QvScpiParser_NotTaken) << "rewinding is a fatal framework error";
    EXPECT_EQ(TakeErrors().at(0).code, -310);
}

TEST_F(ParserTest, TrailingWhiteSpaceIsConsumedWhenAsked)
{
    EXPECT_EQ(RunLast("SYST:TIME?\n \n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(input.Remaining(), " \n");
    ON_CALL(language, GetConsumeTrailingWhiteSpace()).WillByDefault(Return(true));
    EXPECT_EQ(RunLast("SYST:TIME?\n \n"), QvScpiParser_MessageComplete);
    EXPECT_EQ(input.Remaining(), "");
}

TEST_F(ParserTest, ExecutionTimeIsTracedWhileTheSwitchIsOn)
{
    EXPECT_CALL(traceSink, TraceCommandExecuted(0, Pointee(Field(&SQvCommandTiming::m_iInstrument, 3u)))).Times(1);
    uint8_t switches[ScpiTraceSwitchCount] = {};
    switches[0] = 1;
    switches[12] = 1;
    SetScpiTraceSwitches(switches);
    EXPECT_EQ(RunLast("SYST:TIME?\n"), QvScpiParser_MessageComplete);
    const uint8_t off[ScpiTraceSwitchCount] = {};
    SetScpiTraceSwitches(off);
    EXPECT_EQ(RunLast("SYST:TIME?\n"), QvScpiParser_MessageComplete);
}

}  // namespace
}  // namespace QvParserTest
