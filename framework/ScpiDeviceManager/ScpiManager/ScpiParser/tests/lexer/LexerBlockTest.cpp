// Block headers and radix numbers after '#'.

#include <gtest/gtest.h>

#include "LexerTestUtil.h"

namespace QvLexerTest {
namespace {

struct BlockCase {
    const char* message;
    uint32_t tokenClass;
    uint64_t blockLength;
    int16_t pendingError;
    uint64_t readOffset;  // first byte the lexer left unread
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.message;
}

class BlockHeader : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockHeader, ClassLengthAndStopPosition)
{
    const BlockCase& c = GetParam();
    LexerOverMessage lex(c.message);
    const Token token = lex.Next(kParameter);
    EXPECT_EQ(token.result, 0);
    EXPECT_EQ(token.tokenClass, c.tokenClass) << TokenClassName(token.tokenClass);
    EXPECT_EQ(lex.lexer.GetBlockLength(), c.blockLength);
    EXPECT_EQ(lex.lexer.GetPendingError(), c.pendingError);
    EXPECT_EQ(lex.ReadOffset(), c.readOffset);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, BlockHeader,
    ::testing::Values(BlockCase{"#3123abc", T::ARG_DBLOCK, 123, 0, 5}, BlockCase{"#15xxxxx", T::ARG_DBLOCK, 5, 0, 3},
                      BlockCase{"#9000000001x", T::ARG_DBLOCK, 1, 0, 11}, BlockCase{"#0abc\n", T::ARG_IBLOCK, 0, 0, 2},
                      BlockCase{"#()abc", T::ARG_IBLOCK, 0, 0, 3}, BlockCase{"#(20)0123", T::ARG_DBLOCK, 20, 0, 5},
                      BlockCase{"#(18446744073709551615)", T::ARG_DBLOCK, UINT64_MAX, 0, 23},
                      // The digit that would overflow ends the token.
                      BlockCase{"#(18446744073709551616)", T::SYNERR, 0, -124, 22},
                      BlockCase{"#(99999999999999999999)", T::SYNERR, 0, -124, 22}));

TEST(LexerBlock, TooManyLengthDigitsKeepsAnEarlierError)
{
    LexerOverMessage lex("#(99999999999999999999)");
    lex.lexer.SetPendingError(-103);
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::SYNERR);
    EXPECT_EQ(lex.lexer.GetPendingError(), -103);
}

TEST(LexerBlock, MalformedHeadersSkipTheUnit)
{
    struct {
        const char* message;
        uint32_t tokenClass;
    } cases[] = {
        {"#B102;X", T::SYNERR},  // binary digit 2
        {"#Q78;X", T::SYNERR},   // octal digit 8
        {"#HFG;X", T::SYNERR},   // hexadecimal digit G
        {"#H_1;X", T::SYNERR},   // '_' is a letter but no digit
        {"#X1;X", 0},            // unknown radix letter: no class
        {"#E1;X", T::SYNERR},    // 'E' is no radix letter
        {"#3A;X", T::SYNERR},    // length digit expected
        {"#(1A);X", T::SYNERR},  // digit or ')' expected
        {"#;X", T::SYNERR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LexerOverMessage lex(c.message);
        const Token token = lex.Next(kParameter);
        EXPECT_EQ(token.result, 0);
        EXPECT_EQ(token.tokenClass, c.tokenClass) << TokenClassName(token.tokenClass);
        EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::UNIT);
        EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::MNEM, "X"}));
    }
}

// The rest of a unit skipped after a syntax error keeps its strings whole:
// a ';' or LF inside one ends nothing.
TEST(LexerBlock, TheSkippedRestOfAUnitKeepsItsStringsWhole)
{
    const char* cases[] = {
        "#B102 \"a;*SRE 8;\";X",  "#B102 'a;*SRE 8;';X", "#B102 \"a\"\";b\";X",
        "#B102 \"a\nb\" 'c;d';X", "#HFG 'x\"y;z';X",
    };
    for (const char* message : cases) {
        SCOPED_TRACE(message);
        LexerOverMessage lex(message);
        EXPECT_EQ(lex.Next(kParameter).tokenClass, T::SYNERR);
        EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::UNIT);
        EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::MNEM, "X"}));
    }
    // An unterminated string runs to the end of the message.
    LexerOverMessage open("#B102 'a;*SRE 8");
    EXPECT_EQ(open.Next(kParameter).tokenClass, T::SYNERR);
    EXPECT_EQ(open.lexer.GetInputState(), QvOrvane::CScpiLexer::kInputEnded);
}

TEST(LexerBlock, UnknownRadixAtEndOfMessageConsumesEverything)
{
    LexerOverMessage lex("#X1");
    EXPECT_EQ(lex.Next(kParameter), (Token{0, 0, ""}));
    EXPECT_EQ(lex.lexer.GetInputState(), QvOrvane::CScpiLexer::kInputEnded);
}

TEST(LexerBlock, RadixNumberEndsAtSeparator)
{
    LexerOverMessage lex("#b1010 ;");
    EXPECT_EQ(lex.Next(kParameter), (Token{0, T::ARG_BIN, "#b1010"}));
    EXPECT_EQ(lex.Next(kAfterNumber).tokenClass, T::UNIT);
}

}  // namespace
}  // namespace QvLexerTest
