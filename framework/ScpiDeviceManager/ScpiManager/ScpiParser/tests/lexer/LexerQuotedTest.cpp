// Strings and expressions: doubled quotes, the open form, missing separators,
// nesting, messages that end inside them, and where a quote opens a string.
// The string cases stand in data position, after a header.

#include <gtest/gtest.h>

#include "LexerTestUtil.h"

namespace QvLexerTest {
namespace {

// The text a parameter gets: the string buffer when the string held a
// doubled quote, else the token text.
std::string StringValue(const QvOrvane::CScpiLexer& lexer)
{
    return lexer.GetStringBuffer().empty() ? lexer.GetTokenText() : lexer.GetStringBuffer();
}

TEST(LexerString, QuotesAndDoubledQuotes)
{
    struct {
        const char* message;
        uint32_t mask;
        const char* value;
    } cases[] = {
        {"'it''s'", kParameter, "it's"},
        {"\"a\"\"b\"", kParameter, "a\"b"},
        {"'abc'", kParameter, "abc"},
        {"''", kParameter, ""},
        {"''''", kParameter, "'"},
        {"'a'''", kParameter, "a'"},
        {"'''a'", kParameter, "'a"},
        {"'x''''y'", kParameter, "x''y"},
        {"\"it's\"", kParameter, "it's"},
        {"'a;b,c\"d'", kParameter, "a;b,c\"d"},
        // Open form: the string also ends at a separator without its quote.
        {"'abc;X", kParameter | T::OPEN_STRG, "abc"},
        {"\"ab\"\"c\n", kParameter | T::OPEN_STRG, "ab\"c"},
        {"'abc", kParameter | T::OPEN_STRG, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LexerInData lex(c.message);
        const Token token = lex.Next(c.mask);
        EXPECT_EQ(token.result, 0);
        EXPECT_EQ(token.tokenClass, T::ARG_STRG);
        EXPECT_EQ(StringValue(lex.lexer), c.value);
        EXPECT_EQ(lex.lexer.GetPendingError(), 0);
    }
}

TEST(LexerString, ValueSurvivesTheFollowingSeparator)
{
    LexerInData lex("\"a\"\"b\" ,2");
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::ARG_STRG);
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::DATA);
    EXPECT_EQ(StringValue(lex.lexer), "a\"b");
    EXPECT_EQ(lex.Next(kParameter), (Token{0, T::ARG_PINT, "2"}));
}

TEST(LexerString, CharacterAfterClosingQuoteIsInvalidSeparator)
{
    LexerInData lex("'ab'x,1;Y");
    EXPECT_EQ(lex.Next(kParameter), (Token{0, T::ARG_STRG, "ab"}));
    EXPECT_EQ(lex.lexer.GetPendingError(), -103);
    // The rest of the unit is skipped.
    EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::UNIT);
    EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::MNEM, "Y"}));
}

TEST(LexerString, FirstPendingErrorStays)
{
    LexerInData lex("'ab' x");
    lex.lexer.SetPendingError(-108);
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::ARG_STRG);
    EXPECT_EQ(lex.lexer.GetPendingError(), -108);
}

TEST(LexerExpression, NestingQuotesAndBlocksAreOpaque)
{
    struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"(a(b)')')", "a(b)')'"}, {"(\"(\"\"(\")", "\"(\"\"(\""}, {"(#13)x)y)", "#13)x)y"},
        {"(#10)", "#10"},         {"((1,2),(3))", "(1,2),(3)"},   {"()", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LexerOverMessage lex(c.message);
        EXPECT_EQ(lex.Next(kParameter), (Token{0, T::ARG_EXPR, c.text}));
        EXPECT_EQ(lex.Next(kAfterNumber).tokenClass, T::MESS);
    }
}

TEST(LexerExpression, ZeroDigitBlockInsideIsSyntaxError)
{
    LexerOverMessage lex("(#0);A");
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::SYNERR);
    EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::UNIT);
}

TEST(LexerEndInsideToken, ReturnsOne)
{
    const char* messages[] = {"'abc", "\"ab\"\"c", "(a", "(a'b)", "(#15ab)", "(#2", "#312", "#(12", "'it''s"};
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        LexerInData lex(message);
        EXPECT_EQ(lex.Next(kParameter).result, QvOrvane::CScpiLexer::kEndInsideToken);
    }
}

// A quote opens a string only in data position: after white space that
// follows the unit's first byte (a header and its separator, or a comma and
// the white space after it), up to the unit's end. Elsewhere it is an invalid
// character, and the unit is skipped to its ';' or LF.
struct PositionCase {
    const char* message;
    std::vector<uint32_t> masks;
    std::vector<Token> expected;
};

void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.message));
}

class QuotePosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(QuotePosition, TokensOfTheUnits)
{
    const PositionCase& c = GetParam();
    LexerOverMessage lex(c.message);
    EXPECT_EQ(lex.Run(c.masks), c.expected);
}

TEST_P(QuotePosition, SameWhenTheBufferHandsOutOneByteAtATime)
{
    const PositionCase& c = GetParam();
    LexerOverMessage lex(c.message);
    lex.buffer.SetReportedBytesHeld(0);
    EXPECT_EQ(lex.Run(c.masks), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, QuotePosition,
    ::testing::Values(
        // In the header mnemonic: the quote, and the ';' inside the would-be
        // string, end nothing but the skip; the next unit reads normally.
        PositionCase{"FOO'a;b'\n",
                     {kUnitStart, kAfterHeader, kUnitEnd, kUnitStart, kAfterHeader, kUnitEnd},
                     {{0, T::MNEM, "FOO"},
                      {0, T::SYNERR, "FOO"},
                      {0, T::UNIT, "FOO"},
                      {0, T::MNEM, "b"},
                      {0, T::SYNERR, "b"},
                      {0, T::MESS, "b"}}},
        // At the start of a message: the LF ends it and the next one reads.
        PositionCase{"'abc\nX 'y'\n",
                     {kUnitStart, kUnitEnd, kUnitStart, kAfterHeader, kParameter, kUnitEnd},
                     {{0, T::SYNERR, ""},
                      {0, T::MESS, ""},
                      {0, T::MNEM, "X"},
                      {0, T::HDR, "X"},
                      {0, T::ARG_STRG, "y"},
                      {0, T::MESS, "y"}}},
        // White space before the header does not lead into data.
        PositionCase{" \t'x'\n", {kUnitStart, kUnitEnd}, {{0, T::SYNERR, ""}, {0, T::MESS, ""}}},
        PositionCase{"*IDN?'x'\n",
                     {kUnitStart, kAfterCommon, kAfterCommon, kUnitEnd},
                     {{0, T::CCMD, "IDN"}, {0, T::QMARK, "IDN"}, {0, T::SYNERR, "IDN"}, {0, T::MESS, "IDN"}}},
        // After ';' a new unit begins in header position.
        PositionCase{"A 'x';'y'\n",
                     {kUnitStart, kAfterHeader, kParameter, kUnitEnd, kUnitStart, kUnitEnd},
                     {{0, T::MNEM, "A"},
                      {0, T::HDR, "A"},
                      {0, T::ARG_STRG, "x"},
                      {0, T::UNIT, "x"},
                      {0, T::SYNERR, "x"},
                      {0, T::MESS, "x"}}},
        // Data position lasts through the data list, and white space after a
        // comma leads into it as well; where no header separator is
        // expected the white space is dropped and the quote still opens.
        PositionCase{"A 1,'x','y'\n",
                     {kUnitStart, kAfterHeader, kParameter, kAfterNumber, kParameter, kParameter, kParameter, kUnitEnd},
                     {{0, T::MNEM, "A"},
                      {0, T::HDR, "A"},
                      {0, T::ARG_PINT, "1"},
                      {0, T::DATA, "1"},
                      {0, T::ARG_STRG, "x"},
                      {0, T::DATA, "x"},
                      {0, T::ARG_STRG, "y"},
                      {0, T::MESS, "y"}}},
        PositionCase{"A, 'x'\n",
                     {kUnitStart, kAfterHeader, kParameter, kUnitEnd},
                     {{0, T::MNEM, "A"}, {0, T::DATA, "A"}, {0, T::ARG_STRG, "x"}, {0, T::MESS, "x"}}},
        PositionCase{"A 'x'\n",
                     {kUnitStart, kAfterHeader & ~T::HDR, kUnitEnd},
                     {{0, T::MNEM, "A"}, {0, T::ARG_STRG, "x"}, {0, T::MESS, "x"}}}));

TEST(LexerQuotePosition, UnitStartsAgainAfterReset)
{
    // A parser starts each unit with ResetToken.
    LexerOverMessage lex("A 'x");
    lex.Next(kUnitStart);
    lex.Next(kAfterHeader);
    lex.lexer.ResetToken();
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::SYNERR);
}

}  // namespace
}  // namespace QvLexerTest
