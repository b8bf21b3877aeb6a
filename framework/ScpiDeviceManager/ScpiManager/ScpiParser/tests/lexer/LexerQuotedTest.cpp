// Strings and expressions: doubled quotes, the open form, missing separators,
// nesting, and messages that end inside them.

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
        LexerOverMessage lex(c.message);
        const Token token = lex.Next(c.mask);
        EXPECT_EQ(token.result, 0);
        EXPECT_EQ(token.tokenClass, T::ARG_STRG);
        EXPECT_EQ(StringValue(lex.lexer), c.value);
        EXPECT_EQ(lex.lexer.GetPendingError(), 0);
    }
}

TEST(LexerString, ValueSurvivesTheFollowingSeparator)
{
    LexerOverMessage lex("\"a\"\"b\" ,2");
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::ARG_STRG);
    EXPECT_EQ(lex.Next(kParameter).tokenClass, T::DATA);
    EXPECT_EQ(StringValue(lex.lexer), "a\"b");
    EXPECT_EQ(lex.Next(kParameter), (Token{0, T::ARG_PINT, "2"}));
}

TEST(LexerString, CharacterAfterClosingQuoteIsInvalidSeparator)
{
    LexerOverMessage lex("'ab'x,1;Y");
    EXPECT_EQ(lex.Next(kParameter), (Token{0, T::ARG_STRG, "ab"}));
    EXPECT_EQ(lex.lexer.GetPendingError(), -103);
    // The rest of the unit is skipped.
    EXPECT_EQ(lex.Next(kUnitEnd).tokenClass, T::UNIT);
    EXPECT_EQ(lex.Next(kUnitStart), (Token{0, T::MNEM, "Y"}));
}

TEST(LexerString, FirstPendingErrorStays)
{
    LexerOverMessage lex("'ab' x");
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
        LexerOverMessage lex(message);
        EXPECT_EQ(lex.Next(kParameter).result, QvOrvane::CScpiLexer::kEndInsideToken);
    }
}

}  // namespace
}  // namespace QvLexerTest
