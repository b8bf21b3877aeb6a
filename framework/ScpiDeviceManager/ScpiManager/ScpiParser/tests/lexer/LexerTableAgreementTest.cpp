// GetNextToken takes the common tokens from the fetched chunk itself and
// leaves the others to the table machine: after every token it must leave the
// lexer as GetNextTokenByTable does, for any message, masks and chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LexerStateMatch.h"
#include "LexerTestUtil.h"

namespace QvLexerTest {
namespace {

using QvOrvane::CScpiLexer;

struct Run {
    std::string message;
    uint32_t seed = 1;
    bool bRelaxed = false;
    bool bBytewise = false;
};

// Drives both lexers token by token with the same masks and step-backs.
void ExpectSameTokens(const Run& run)
{
    LexerOverMessage chunked(run.message, run.bRelaxed);
    LexerOverMessage table(run.message, run.bRelaxed);
    if (run.bBytewise) {
        chunked.buffer.SetReportedBytesHeld(0);
        table.buffer.SetReportedBytesHeld(0);
    }
    uint32_t random = run.seed * 2654435761u | 1u;
    const size_t limit = 2 * run.message.size() + 64;
    for (size_t call = 0; call < limit; ++call) {
        const uint32_t mask = kMixedMasks[NextRandom(random) % kMixedMaskCount];
        chunked.lexer.SetExpectedTokens(mask);
        table.lexer.SetExpectedTokens(mask);
        const bool endedBefore = table.lexer.GetInputState() == CScpiLexer::kInputEnded;
        const int32_t result = chunked.lexer.GetNextToken();
        ASSERT_EQ(result, table.lexer.GetNextTokenByTable()) << "call " << call;
        ASSERT_EQ(LexerStateDifference(chunked.lexer, chunked.buffer, table.lexer, table.buffer), "")
            << "call " << call << ", mask " << mask;
        if (result != 0 || table.lexer.GetInputState() < 0 ||
            (endedBefore && table.lexer.GetInputState() == CScpiLexer::kInputEnded)) {
            return;
        }
        if (NextRandom(random) % 8 == 0) {
            // As the missing-separator tolerance does.
            const uint64_t n = NextRandom(random) % 4;
            chunked.lexer.StepBack(n);
            table.lexer.StepBack(n);
        }
    }
}

class TableAgreement : public ::testing::TestWithParam<const char*> {};

TEST_P(TableAgreement, EveryMaskOrderAndChunking)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", variant " << variant);
            ExpectSameTokens({GetParam(), seed, (variant & 1) != 0, (variant & 2) != 0});
        }
    }
}

const std::string kLongUnit127 = std::string(127, 'A') + "\n";
const std::string kLongUnit128 = std::string(128, 'A') + "\n";
const std::string kLongUnit129 = std::string(129, 'A') + "\n";
const std::string kLongString = "NAME '" + std::string(140, 'x') + "';X\n";

INSTANTIATE_TEST_SUITE_P(
    Messages, TableAgreement,
    ::testing::Values(
        "SYST:TIME 12.50E1;DATE 7;:SYSTEM:FREQUENCY 1.5 KHZ;:MEAS2:VOLT3?;:SYST:MODE FAST;NAME 'probe';COUN 42;"
        "TIME?;:LOCK?;:SYST:TIME #HFF\n",
        "*IDN?;*ESE 12;*RST2;*E\n", "CHAN12:VOLT? 5 M/S2, DBM-1,1 MHZ,FREQ/X\n", "A+;B-;C.;D/;E+5;F.5\n",
        "12-,12+,-1.5,+.5,.25,-.5,5.,-.,+.,-,+,.\n", "2E-07;2e+3;1E 5;1E;1e;1E3;1E 5 HZ;1E+;1EX\n",
        "'it''s',\"a\"\"b\",'open,\"open;'x' ;'y'  ,'z'\n", "'a'b,'a' b,\"c\"d\n",
        "#HfF,#q17,#B01,#B2,#Q8,#HG,#X1,#H,#b\n", "#0abc\n", "#15hello;#210abcdefghij;#(3)abc;#()x;#(\n",
        "(1,2);((a)b);(\"x)\");('y)');(#12ab)\n", "MEAS 1 ;  X\t,\t 2 \n", " \t;;:A:B\n", "A\n\nB\n", "%;5 %;5%\n",
        "\xc3\xa4\xff\x01;\x7f\n", "A1B2:C3D;*X5Y\n", "E;e1;E5E;E.\n", "1.2.3;1..2;.E5\n", kLongUnit127.c_str(),
        kLongUnit128.c_str(), kLongUnit129.c_str(), kLongString.c_str(), "ABC", "12", "'open", "#H1", ":", "*", "1E",
        "A ", "A;", "5 KH",
        // Shapes of the tokens the lexer reads from the chunk by their own steps.
        "'a' ;'b'\t,'c'\n", "x 'y'\n", "'a'x;'a' x\n", "#b102;#hfG;#q78;#Hz;#h\n", "1E+5 ;E+5;E-;E;1E+;1E-x\n",
        "SYST1A2:B;:A1b;*A1;:1A;*1\n", "  \n", " ;", " ,", "12.34(;12.(;12.)\n", "12+;12-;12.5+;12.5-\n",
        "A ,B\t\t;C \tD\n", ":ABC:DEF12GHI3 4\n", "abc.d;abc/d;abc+d;abc-d\n", "MEAS?;MEAS? 1\n"));

TEST(TableAgreementGenerated, MessagesOfTheLexersCharacters)
{
    // Messages drawn from the bytes that the token classes are made of.
    const std::string alphabet = "AEbeHhQq019+-./:*?;, \t\n#\"'()%\x01\xc3\xa4";
    uint32_t random = 12345;
    for (int i = 0; i < 3000; ++i) {
        std::string message;
        const size_t length = NextRandom(random) % (i % 10 == 0 ? 300 : 24);
        for (size_t k = 0; k < length; ++k) {
            message += alphabet[NextRandom(random) % alphabet.size()];
        }
        SCOPED_TRACE(testing::Message() << "message " << testing::PrintToString(message));
        ExpectSameTokens({message, static_cast<uint32_t>(i) + 1, i % 3 == 0, i % 4 == 0});
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace QvLexerTest
