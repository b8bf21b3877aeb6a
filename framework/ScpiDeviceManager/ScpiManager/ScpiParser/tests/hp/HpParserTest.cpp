// The HP-syntax parser: flat headers by longest match, parameters glued to
// the header, numeric suffixes, block headers and continued commands.

#include <cstdio>
#include <cstdlib>

#include "HpParserFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParserHp.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace QvParserTest {
namespace {

// Stands outside the fixture because the constructor of HpParserTest already adds a command set.
// With no set there is nothing to match, so RunParser has to answer before it touches the input:
// no token pass, no read, no wait, and the message stays whole for another parser.
TEST(HpParserWithoutSets, PassesTheMessageOnAtOnceWithoutReading)
{
    ParserTestHost::Installed();
    ::testing::NiceMock<MockParserLanguage> language;
    ::testing::NiceMock<MockTraceSink> traceSink;
    ::testing::NiceMock<MockInstrumentLocking> locking;
    // The mocks are declared before the root and the parser, so they are destroyed after both.
    locking.language = &language;
    locking.traceSink = &traceSink;
    TestRoot root(static_cast<IQVScpiInstrumentLocking*>(&locking), static_cast<IQVScpiParserLanguage*>(&language));
    ProbeHpParser parser;
    WaitRecordingBuffer input;
    NullReply reply;
    input.SetMessage("ABC5\n");

    EXPECT_EQ(parser.RunParser(&input, &reply), QvScpiParser_NotTaken);
    EXPECT_THAT(parser.passes, IsEmpty());
    EXPECT_EQ(input.reads, 0);
    EXPECT_THAT(input.waits, IsEmpty());
    EXPECT_EQ(input.Remaining(), "ABC5\n");
}

// Uses the complete parser class instead of the probe, which answers for the parser interface
// only. One object has to serve as parser and as command listing, with both views showing the same
// set.
TEST_F(HpParserTest, TheManagersShellAnswersTheParserAndItsListing)
{
    CQVScpiParserHp shell;
    const SCmdSet set =
        SCmdSet::Build(&sink, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "Hp", 0, true, false, true, nullptr);
    shell.AddCmdSet(set);
    // The casts matter: with several base classes each interface can sit at its own address inside
    // the object, so the expected pointer is the converted one and not simply the address of
    // shell.
    EXPECT_EQ(shell.GetInterface(QvIID_IQVScpiParser), static_cast<IQVScpiParser*>(&shell));
    EXPECT_EQ(shell.GetInterface(QvIID_IQVScpiCommands), static_cast<IQVScpiCommands*>(&shell));
    EXPECT_EQ(shell.GetInterface(QvIID_IQVScpiCommandsInternal), static_cast<IQVScpiCommandsInternal*>(&shell));
    CScpiCommands& listing = shell;
    EXPECT_EQ(listing.GetParser(), static_cast<CScpiParser*>(&shell));
    EXPECT_NE(listing.GetCmdSet(CScpiParser::String("Hp")), nullptr);
    EXPECT_THAT(shell.GetCmdSetNames(), ElementsAre("Hp"));

    input.SetMessage("abc5\n");
    EXPECT_EQ(shell.RunParser(&input, &reply), QvScpiParser_MessageComplete);
    // The header is kept as it was typed, although the key that matched is ABC in capitals.
    EXPECT_EQ(shell.GetCommandHeader(), "abc");
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, kABC + kDataId);
}

// Matching goes on while a longer key is possible and falls back to the longest complete one. ABC5
// gives ABC with the number 5, while ABD gets no further than AB, and D becomes its keyword
// parameter with value 4. No blank is needed in between. A number for ABC without a unit is
// recorded in V, the first entry of its unit list.
TEST_F(HpParserTest, LongestEntryMatchesAndTheRestIsTheParameter)
{
    struct SCase {
        const char* message;
        uint32_t command;
        const char* header;
        uint32_t kind;
        uint32_t value;
        const char* text;
    };
    const SCase cases[] = {
        {"ABC5\n", kABC + kDataId, "ABC", ScpiParameter_Numeric, 0, "5 V"},
        {"ABD\n", kAB + kDataId, "AB", ScpiParameter_Keyword, 4, "D"},
        {"abc5\n", kABC + kDataId, "abc", ScpiParameter_Numeric, 0, "5 V"},
        {"abd\n", kAB + kDataId, "ab", ScpiParameter_Keyword, 4, "D"},
        {"ABON\n", kAB + kDataId, "AB", ScpiParameter_Keyword, 5, "ON"},
        {"AB7\n", kAB + kDataId, "AB", ScpiParameter_Numeric, 0, "7"},
        {"ABC 2.5MV\n", kABC + kDataId, "ABC", ScpiParameter_Numeric, 0, "2.5 mV"},
        {"ABC-3v\n", kABC + kDataId, "ABC", ScpiParameter_Numeric, 0, "-3 V"},
        {"TXT\"a b\"\n", kTXT + kDataId, "TXT", ScpiParameter_String, 0, "a b"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        // The sink and the probe keep adding to their lists, so both are emptied before each
        // message; otherwise the counts of one below would include earlier cases.
        sink.calls.clear();
        parser->passes.clear();
        EXPECT_THAT(Run(c.message), ElementsAre(QvScpiParser_MessageComplete));
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].command, c.command);
        ASSERT_EQ(sink.calls[0].parameters.size(), 1u);
        EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, c.kind);
        EXPECT_EQ(sink.calls[0].parameters[0].m_uValue, c.value);
        EXPECT_EQ(sink.calls[0].texts[0], c.text);
        ASSERT_EQ(parser->passes.size(), 1u);
        EXPECT_EQ(parser->passes[0].header, c.header);
        EXPECT_THAT(TakeErrors(), IsEmpty());
    }
}

// Covers a common command, a leading colon, a short unknown header and one longer than the scan
// limit. The error stays pending inside the parser, which is why the probe's pass is checked for
// it while the error list has to be empty.
TEST_F(HpParserTest, HeadersThatAreNotHpSyntaxAreRefusedWithUndefinedHeader)
{
    // -113 is not reported: the message goes on to the next parser untouched.
    for (const char* message : {"*IDN?\n", ":X\n", "QQ\n", "ZZZZZZZZZZZZZZZZ\n"}) {
        SCOPED_TRACE(message);
        parser->passes.clear();
        // RunOnce is used so that the remaining input can be compared right after the single
        // refused unit.
        input.SetMessage(message);
        EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
        ASSERT_EQ(parser->passes.size(), 1u);
        EXPECT_EQ(parser->passes[0].pendingError, -113);
        EXPECT_EQ(input.Remaining(), message);
        EXPECT_THAT(sink.calls, IsEmpty());
        EXPECT_THAT(TakeErrors(), IsEmpty());
    }
}

// Pins the scan limit from both sides. At twelve characters without a match the header is refused
// from what is already there; with eleven the limit isn't reached, and it is the end of the input
// that decides.
TEST_F(HpParserTest, TwelveCharactersWithoutAMatchAreRefusedWithoutReadingOn)
{
    // The message has not ended: a thirteenth byte would be waited for.
    const std::string twelve = "QWRTYPSDFGHJ";
    input.SetMessage(twelve);
    EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
    ASSERT_EQ(parser->passes.size(), 1u);
    EXPECT_EQ(parser->passes[0].pendingError, -113);
    for (const WaitRecordingBuffer::SWait& w : input.waits) {
        // The twelve bytes have offsets 0 to 11, so a wait at offset 12 would mean that the parser
        // asked for one more.
        EXPECT_LT(w.offset, twelve.size());
    }
    EXPECT_EQ(input.Remaining(), twelve);

    // Eleven unknown characters and the end: refused at the end.
    parser->passes.clear();
    input.SetMessage("QWRTYPSDFGH");
    EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
    ASSERT_EQ(parser->passes.size(), 1u);
    EXPECT_EQ(parser->passes[0].pendingError, -113);
}

// After the longest match, a blank, a comma, a sign, a question mark or the terminator may follow.
// Leading blanks don't become part of the header, and the separator doesn't become part of the
// parameter: both "  AB 1" and "AB,1" yield the header AB and the text 1, whereas the minus in
// AB-1 belongs to the number.
TEST_F(HpParserTest, TheHeaderEndsAtTheLongestMatchWhateverFollows)
{
    struct SCase {
        const char* message;
        uint32_t command;
        const char* header;
        bool query;
        const char* text;  // the one parameter's text, or null for none
    };
    const SCase cases[] = {
        {"ABC\n", kABC, "ABC", false, nullptr},        {"AB?\n", kAB, "AB", true, nullptr},
        {"  AB 1\n", kAB + kDataId, "AB", false, "1"}, {"AB,1\n", kAB + kDataId, "AB", false, "1"},
        {"AB-1\n", kAB + kDataId, "AB", false, "-1"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        sink.calls.clear();
        parser->passes.clear();
        EXPECT_THAT(Run(c.message), ElementsAre(QvScpiParser_MessageComplete));
        ASSERT_EQ(sink.calls.size(), 1u);
        // Without a parameter the plain number arrives, such as 2 for ABC, and with one the number
        // plus kDataId, such as 11 for AB. A query also uses the plain number and differs by its
        // flag.
        EXPECT_EQ(sink.calls[0].command, c.command);
        EXPECT_EQ(sink.calls[0].query, c.query);
        if (c.text == nullptr) {
            EXPECT_THAT(sink.calls[0].parameters, IsEmpty());
        } else {
            ASSERT_EQ(sink.calls[0].texts.size(), 1u);
            EXPECT_EQ(sink.calls[0].texts[0], c.text);
        }
        ASSERT_EQ(parser->passes.size(), 1u);
        EXPECT_EQ(parser->passes[0].header, c.header);
        EXPECT_THAT(TakeErrors(), IsEmpty());
    }
}

// The two cases look alike to the sink, which sees no call in either, but not to the caller: an
// empty unit is consumed as a complete message, while an unknown query is left in the input as not
// taken.
TEST_F(HpParserTest, AnEmptyUnitEndsTheMessageAndAQueryOfNoEntryIsRefused)
{
    EXPECT_THAT(Run("\n"), ElementsAre(QvScpiParser_MessageComplete));
    EXPECT_THAT(sink.calls, IsEmpty());

    parser->passes.clear();
    input.SetMessage("QQQQ?\n");
    EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
    ASSERT_EQ(parser->passes.size(), 1u);
    EXPECT_EQ(parser->passes[0].pendingError, -113);
    EXPECT_EQ(input.Remaining(), "QQQQ?\n");
    EXPECT_THAT(sink.calls, IsEmpty());
}

// The keys have 15 characters, beyond the 12 at which an unmatched scan gives up, so even a
// message that spells one out in full is refused.
TEST_F(HpParserTest, KeysLongerThanTwelveCharactersAreNeverReached)
{
    // Without a shorter entry on the way a header is refused at 12 characters.
    parser->RemoveCmdSet("Hp");
    // The standard set has to be gone first: its ABC would match the start of these messages and
    // take the rest as a parameter.
    const std::vector<CMD_SET_RECORD> longKeys = HpLongKeyTree();
    AddHpSet("Long", longKeys, sink);
    for (const char* message : {"ABCDEFGHIJKLMNO5\n", "abcdefghijklmno\n"}) {
        SCOPED_TRACE(message);
        parser->passes.clear();
        input.SetMessage(message);
        EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
        ASSERT_EQ(parser->passes.size(), 1u);
        EXPECT_EQ(parser->passes[0].pendingError, -113);
        EXPECT_EQ(input.Remaining(), message);
    }
    EXPECT_THAT(sink.calls, IsEmpty());
}

// Swaps the HP set for the tree of the SCPI tests. The set is accepted when it is added, but its
// records offer the flat header search no match, so SYST1 ends like an unknown header.
TEST_F(HpParserTest, ScpiStyleTreesGiveTheHpParserNoHeader)
{
    parser->RemoveCmdSet("Hp");
    const std::vector<CMD_SET_RECORD> scpi = FixtureTree();
    AddHpSet("Scpi", scpi, sink);
    parser->passes.clear();
    input.SetMessage("SYST1\n");
    EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
    ASSERT_EQ(parser->passes.size(), 1u);
    EXPECT_EQ(parser->passes[0].pendingError, -113);
    EXPECT_THAT(sink.calls, IsEmpty());
}

// The two waits get different values, 7 for the header and 33 for parameters, so each recorded
// wait shows which part of the parser asked for it.
TEST_F(HpParserTest, HeaderScansWaitTheHeaderWaitAndParametersTheParameterWait)
{
    language.SetHpReadWaits(7, 33);
    // No terminator: the number and its unit run into the end of the input.
    EXPECT_THAT(Run("ABC5"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].texts[0], "5 V");
    // The first wait fetches all four bytes at offset 0. The later ones are at offset 4, just past
    // the 5, because without a terminator more digits or a unit could still follow.
    ASSERT_GE(input.waits.size(), 2u);
    EXPECT_EQ(input.waits.front().offset, 0u);
    EXPECT_EQ(input.waits.front().wait, 7u);
    for (size_t i = 1; i < input.waits.size(); ++i) {
        EXPECT_EQ(input.waits[i].offset, 4u);
        EXPECT_EQ(input.waits[i].wait, 33u);
    }
}

// A result of 0 means that a unit was done and the message goes on, so Run calls again; the last
// unit returns MessageComplete. The empty rest shows that the terminator was consumed along with
// the last unit.
TEST_F(HpParserTest, UnitsOfAMessageRunOneAfterTheOther)
{
    EXPECT_THAT(Run("ABC5;AB7\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].command, kABC + kDataId);
    EXPECT_EQ(sink.calls[1].command, kAB + kDataId);
    EXPECT_EQ(sink.calls[1].texts[0], "7");
    EXPECT_EQ(input.Remaining(), "");
}

// With continuation off, the 6 after the semicolon forms a unit of its own that has no header. It
// is consumed without a call, and the message still completes normally.
TEST_F(HpParserTest, ExtraParametersAreDroppedUnlessTheCommandContinues)
{
    EXPECT_THAT(Run("ABC5;6\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].texts[0], "5 V");
}

// With continuation on, a unit that starts with a parameter instead of a header runs the previous
// command again. 6MV therefore arrives as a second ABC call, and the parser reports ABC as that
// unit's header although the input doesn't repeat it.
TEST_F(HpParserTest, AContinuedCommandTakesMoreParametersWithoutItsHeader)
{
    language.SetHpCommandContinuation(true);
    EXPECT_THAT(Run("ABC5;6MV\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].command, kABC + kDataId);
    EXPECT_EQ(sink.calls[0].texts[0], "5 V");
    EXPECT_EQ(sink.calls[1].command, kABC + kDataId);
    EXPECT_EQ(sink.calls[1].texts[0], "6 mV");
    ASSERT_EQ(parser->passes.size(), 2u);
    EXPECT_EQ(parser->passes[1].header, "ABC");
    EXPECT_EQ(parser->GetCommandHeader(), "ABC");

    // It goes on in the next message as well.
    sink.calls.clear();
    // The parser keeps the command after MessageComplete, so state passes from one message to the
    // next. Tests that reuse the parser with this setting have to allow for that.
    EXPECT_THAT(Run("7\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].texts[0], "7 V");
}

// Three things end a continued command: another known header, an unknown header and an empty unit.
// After the last two, a lone number is sent to show that the command is really forgotten: it
// completes without a call, just as it does with continuation off.
TEST_F(HpParserTest, AUnitWithoutParametersForTheContinuedCommandForgetsIt)
{
    language.SetHpCommandContinuation(true);
    // AB is read as a new header.
    EXPECT_THAT(Run("ABC5;AB7\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1].command, kAB + kDataId);

    // An unknown header: the continued command is gone with it.
    sink.calls.clear();
    // The refusal of ZZZ comes after ABC5 has already run, hence one call next to the NotTaken
    // result.
    EXPECT_THAT(Run("ABC5;ZZZ\n"), ElementsAre(0, QvScpiParser_NotTaken));
    EXPECT_EQ(sink.calls.size(), 1u);
    sink.calls.clear();
    EXPECT_THAT(Run("7\n"), ElementsAre(QvScpiParser_MessageComplete));
    EXPECT_THAT(sink.calls, IsEmpty());

    // A bare terminator ends it too.
    EXPECT_THAT(Run("ABC5\n"), ElementsAre(QvScpiParser_MessageComplete));
    EXPECT_THAT(Run("\n"), ElementsAre(QvScpiParser_MessageComplete));
    sink.calls.clear();
    EXPECT_THAT(Run("8\n"), ElementsAre(QvScpiParser_MessageComplete));
    EXPECT_THAT(sink.calls, IsEmpty());
}

// The remembered command belongs to the sets as they were when it ran. Adding a set drops it, so
// the following 6 has no command to go to.
TEST_F(HpParserTest, ChangingTheCommandSetsForgetsTheContinuedCommand)
{
    language.SetHpCommandContinuation(true);
    EXPECT_THAT(Run("ABC5\n"), ElementsAre(QvScpiParser_MessageComplete));
    RecordingSink otherSink;
    const std::vector<CMD_SET_RECORD> other = HpFixtureTree();
    // Both sets hold the same keys and command numbers; only the separate sink can tell which of
    // them would have run the 6.
    AddHpSet("Other", other, otherSink);
    sink.calls.clear();
    EXPECT_THAT(Run("6\n"), ElementsAre(QvScpiParser_MessageComplete));
    EXPECT_THAT(sink.calls, IsEmpty());
    EXPECT_THAT(otherSink.calls, IsEmpty());
}

// The digit glued to XY is its suffix and the number after the blank its parameter, so "XY3 7"
// gives suffix 3 and the value 7 V. The suffix is part of what makes the header match: without a
// digit XY is refused as undefined, and a configured default fills the gap.
TEST_F(HpParserTest, SuffixDigitsFollowTheMnemonic)
{
    EXPECT_THAT(Run("XY3 7\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, kXY + kDataId);
    EXPECT_EQ(sink.calls[0].suffixes[0], 3u);
    EXPECT_EQ(sink.calls[0].texts[0], "7 V");

    // Without digits the header is not this parser's ...
    sink.calls.clear();
    input.SetMessage("XY 7\n");
    EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
    EXPECT_EQ(parser->passes.back().pendingError, -113);
    EXPECT_THAT(sink.calls, IsEmpty());

    // ... unless the settings give a default suffix.
    language.SetUseDefaultSuffix(true);
    language.SetDefaultSuffix(2);
    EXPECT_THAT(Run("XY 7\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    // The 7 stays the parameter; the suffix comes from the setting alone.
    EXPECT_EQ(sink.calls[0].suffixes[0], 2u);
    EXPECT_EQ(sink.calls[0].texts[0], "7 V");
}

// EX accepts 1 to 4 through the expression record of the fixture tree, so 4 tests the upper edge
// and 5 the first value beyond it.
TEST_F(HpParserTest, ASuffixOutsideTheExpressionIsOutOfRange)
{
    EXPECT_THAT(Run("EX4 1\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, kEX + kDataId);
    EXPECT_EQ(sink.calls[0].suffixes[0], 4u);

    sink.calls.clear();
    Run("EX5 1\n");
    EXPECT_THAT(sink.calls, IsEmpty());
    const std::vector<SQueuedError> reported = TakeErrors();
    ASSERT_EQ(reported.size(), 1u);
    // Unlike the undefined header, this error is reported to the error management, since EX itself
    // was recognized and only its suffix is wrong.
    EXPECT_EQ(reported[0].code, -114);
}

// Commas, semicolons and blanks are ordinary text for this parameter type. The semicolon doesn't
// start a new unit, so Run returns a single result; only the blank after the header is dropped.
TEST_F(HpParserTest, AnExpressionParameterTakesTheRestOfTheLine)
{
    EXPECT_THAT(Run("RAW a,b;c 1\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_EQ(sink.calls[0].parameters.size(), 1u);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, ScpiParameter_Expression);
    EXPECT_EQ(sink.calls[0].texts[0], "a,b;c 1");

    // Nothing before the terminator: the command runs without it.
    sink.calls.clear();
    EXPECT_THAT(Run("RAW\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    // With no text the plain number 7 arrives instead of 17.
    EXPECT_EQ(sink.calls[0].command, kRAW);
}

// With the setting on, a terminator directly after the header doesn't end the command, and the
// parser looks for parameters in what follows. The same bytes thus give ABC without data first and
// ABC with 5 V later.
TEST_F(HpParserTest, AParameterListMaySpanInputBlocksWhenTheSettingsSaySo)
{
    // Without the setting the terminator ends the command.
    EXPECT_THAT(Run("ABC\n5\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, kABC);

    language.SetParameterContinuation(true);
    language.SetParameterContinuationWait(250);
    sink.calls.clear();
    EXPECT_THAT(Run("ABC\n5\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, kABC + kDataId);
    EXPECT_EQ(sink.calls[0].texts[0], "5 V");

    // Nothing more comes: the wait is the settings' one.
    sink.calls.clear();
    input.waits.clear();
    EXPECT_THAT(Run("ABC\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_FALSE(input.waits.empty());
    // The message has four bytes including its terminator, so offset 4 is where the continuation
    // would start. When nothing arrives there, the command still runs once.
    EXPECT_EQ(input.waits.back().offset, 4u);
    EXPECT_EQ(input.waits.back().wait, 250u);
}

// The blank in front of the mark is skipped, and the mark is not taken as the start of a number.
TEST_F(HpParserTest, AQueryMarkMakesTheUnitAQueryWithoutParameters)
{
    EXPECT_THAT(Run("ABC ?\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].command, kABC);
    EXPECT_TRUE(sink.calls[0].query);
    EXPECT_THAT(sink.calls[0].parameters, IsEmpty());
}

// Both messages announce three bytes, as 03 00 with the low byte first and as 00 03 with the high
// byte first. The strings are built with an explicit length of 7 because the zero byte would
// otherwise end them early.
TEST_F(HpParserTest, BlockHeaderAGivesTheLengthInTwoBytes)
{
    struct SCase {
        bool highFirst;
        std::string message;
    };
    const SCase cases[] = {
        {false, std::string("BLK#A\x03\x00", 7) + "abc\n"},
        {true, std::string("BLK#A\x00\x03", 7) + "abc\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.highFirst);
        language.SetBlockLengthHighFirst(c.highFirst);
        sink.calls.clear();
        EXPECT_THAT(Run(c.message), ElementsAre(QvScpiParser_MessageComplete));
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].command, kBLK + kDataId);
        ASSERT_EQ(sink.calls[0].parameters.size(), 1u);
        EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, ScpiParameter_Block);
        EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, 3u);
        EXPECT_THAT(TakeErrors(), IsEmpty());
    }
}

// No length is announced, so the semicolon counts as data and the final newline does not: "ab;c"
// makes four bytes.
TEST_F(HpParserTest, BlockHeaderIRunsToTheEndOfTheMessage)
{
    EXPECT_THAT(Run("BLK#Iab;c\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_EQ(sink.calls[0].parameters.size(), 1u);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, ScpiParameter_Block);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, 4u);
}

// The length comes from the language settings, here 4, and not from the message, so exactly wxyz
// is taken and the newline is left as terminator.
TEST_F(HpParserTest, ByteOneFAnnouncesABlockOfTheLanguagesLength)
{
    language.SetLanguage("HPL", false, false, 64, 2, 4, nullptr);
    EXPECT_THAT(Run("BLK\x1Fwxyz\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_EQ(sink.calls[0].parameters.size(), 1u);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uKind, ScpiParameter_Block);
    EXPECT_EQ(sink.calls[0].parameters[0].m_uBlockLength, 4u);
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

// In each case the command must not run with partial data, and exactly one error is reported. The
// third message announces 9 bytes, from 09 00 with the low byte first, but only four follow.
TEST_F(HpParserTest, BrokenBlockHeadersGiveInvalidBlockData)
{
    const std::string cases[] = {
        "BLK#A",                                    // both length bytes missing
        std::string("BLK#A\x03", 6),                // the second one missing
        std::string("BLK#A\x09\x00", 7) + "abc\n",  // shorter than announced
        "BLK#X\n",                                  // neither #A nor #I
    };
    for (const std::string& message : cases) {
        SCOPED_TRACE(message);
        sink.calls.clear();
        Run(message);
        EXPECT_THAT(sink.calls, IsEmpty());
        const std::vector<SQueuedError> reported = TakeErrors();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].code, -161);
    }
}

// The added character separates units as a semicolon does: the first result is 0, not
// MessageComplete, and AB7 runs from the same message. The newline still ends it.
TEST_F(HpParserTest, OwnTerminatorsEndTheUnit)
{
    language.SetHpTerminators("!");
    EXPECT_THAT(Run("ABC5!AB7\n"), ElementsAre(0, QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].texts[0], "5 V");
    EXPECT_EQ(sink.calls[1].texts[0], "7");
}

// The E is read as an exponent only if digits follow it, with or without a sign; the exponent is
// also recorded as a number of its own.
TEST_F(HpParserTest, ANumberKeepsItsExponent)
{
    EXPECT_THAT(Run("ABC1.5E-3MV\n"), ElementsAre(QvScpiParser_MessageComplete));
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_EQ(sink.calls[0].parameters.size(), 1u);
    EXPECT_EQ(sink.calls[0].texts[0], "1.5E-3 mV");
    EXPECT_EQ(sink.calls[0].parameters[0].m_iExponent, -3);

    // An E that no exponent follows is not part of the number.
    sink.calls.clear();
    // ABC runs with the 5, but the E left behind makes the next unit fail, so AB7 is never
    // reached.
    EXPECT_THAT(Run("ABC5E;AB7\n"), ElementsAre(0, QvScpiParser_NotTaken));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].texts[0], "5 V");
}

// An abort from the input has to come back as the very result of RunParser, without a call and
// without a reported error, wherever it strikes. The messages have no terminator, which forces the
// parser to read past their end and so to meet the scripted result.
TEST_F(HpParserTest, InputAbortsArePassedThroughInHeaderAndParameters)
{
    struct SCase {
        const char* message;
        std::vector<int32_t> script;
    };
    // The reads: the wait for the first byte, the block fetch, then the wait
    // past the end of the block.
    const SCase cases[] = {
        {"ABC5", {QvScpiInput_Closed}},
        {"ABC5", {0, 0, QvScpiInput_DeviceClear}},
        {"ABC", {0, 0, QvScpiInput_Stopping}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " after " << c.script.size() - 1 << " reads");
        input.SetMessage(c.message);
        input.scriptedResults = c.script;
        // The last script entry is the abort; the zeros before it let that many reads succeed.
        EXPECT_EQ(RunOnce(), c.script.back());
        EXPECT_THAT(sink.calls, IsEmpty());
        EXPECT_THAT(TakeErrors(), IsEmpty());
    }
}

// A result that the parser doesn't know is handled differently from the aborts above: the unit is
// not taken, -310 is reported and a message goes to the host.
TEST_F(HpParserTest, AnUnexpectedInputResultIsAFatalReport)
{
    // The count of fatal reports is the process's: in a fresh child process
    // the report is made however often the test is repeated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks run in the child, whose failures the parent can't see. They are therefore turned
    // into the exit code and a line on stderr, and the parent matches both.
    EXPECT_EXIT(
        {
            input.SetMessage("ABC5\n");
            input.scriptedResults = {-5};
            EXPECT_EQ(RunOnce(), QvScpiParser_NotTaken);
            EXPECT_THAT(sink.calls, IsEmpty());
            const std::vector<SQueuedError> reported = TakeErrors();
            EXPECT_EQ(reported.size(), 1u);
            if (!reported.empty()) {
                EXPECT_EQ(reported[0].code, -310);
            }
            EXPECT_THAT(ParserTestHost::Installed().messages,
                        testing::Contains(testing::HasSubstr("Unexpected result code from input buffer.")));
            std::fprintf(stderr, "%s\n", ::testing::Test::HasFailure() ? "failed" : "passed in a fresh process");
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "passed in a fresh process");
}

// Tries all 256 byte values behind headers that leave the parser in different states, such as
// inside a block header or an open string. The byte also stands at the end of the message, so it
// is met both in the middle and as the last one.
TEST_F(HpParserTest, AnyByteAfterAHeaderEndsTheMessageWithinBoundedUnits)
{
    // Each run ends (a result other than 0 within the bound of Run) and reads
    // nothing outside the message.
    language.SetHpCommandContinuation(true);
    for (int b = 0; b < 256; ++b) {
        // Where char is signed, values from 128 up become negative, which also exercises table
        // lookups and comparisons with such characters.
        const char byte = static_cast<char>(b);
        for (const char* header : {"ABC", "AB", "XY", "BLK#", "BLK#A", "TXT", "TXT\"", "ABC5"}) {
            const std::string message = std::string(header) + byte + "5" + byte;
            SCOPED_TRACE(testing::Message() << header << " + byte " << b);
            // One parser serves all the messages with continuation on, so a command remembered
            // from one can influence the next.
            const std::vector<int32_t> results = Run(message);
            ASSERT_LT(results.size(), 100u);
            EXPECT_NE(results.back(), 0);
        }
    }
}

}  // namespace
}  // namespace QvParserTest
