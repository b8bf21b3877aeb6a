// Headers, numbers, suffixes and separators: token class and text per call,
// with the expected-token mask the token loop would hand in.

#include <gtest/gtest.h>

#include "LexerTestUtil.h"

namespace QvLexerTest {
namespace {

struct Case {
    const char* name;
    const char* message;
    bool bRelaxed;
    std::vector<uint32_t> masks;
    std::vector<Token> expected;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

class TokenSequence : public ::testing::TestWithParam<Case> {};

TEST_P(TokenSequence, ClassesAndTexts)
{
    const Case& c = GetParam();
    LexerOverMessage lex(c.message, c.bRelaxed);
    EXPECT_EQ(lex.Run(c.masks), c.expected);
}

TEST_P(TokenSequence, SameWhenTheBufferHandsOutOneByteAtATime)
{
    // A buffer that reports nothing held gives chunks of one byte: every run
    // of token bytes is cut at each byte, and the unit text is the same.
    const Case& c = GetParam();
    LexerOverMessage whole(c.message, c.bRelaxed);
    LexerOverMessage bytewise(c.message, c.bRelaxed);
    bytewise.buffer.SetReportedBytesHeld(0);
    EXPECT_EQ(bytewise.Run(c.masks), c.expected);
    whole.Run(c.masks);
    EXPECT_EQ(bytewise.lexer.GetUnitTextCount(), whole.lexer.GetUnitTextCount());
    EXPECT_STREQ(bytewise.lexer.GetUnitText(), whole.lexer.GetUnitText());
    EXPECT_EQ(bytewise.ReadOffset(), whole.ReadOffset());
}

// Tokens that carry no text (HDR, QMARK, UNIT, MESS, DATA) keep the text of
// the token before them.
const Case kCases[] = {
    {"HeaderNumberExponent",
     "MEAS 1E6\n",
     false,
     {kUnitStart, kAfterHeader, kParameter | T::EXP, kAfterNumber, kUnitEnd},
     {{0, T::MNEM, "MEAS"}, {0, T::HDR, "MEAS"}, {0, T::ARG_PINT, "1"}, {0, T::EXP, "6"}, {0, T::MESS, "6"}}},
    {"CommonQuery",
     "*IDN?",
     false,
     {kUnitStart, kAfterCommon, kUnitEnd},
     {{0, T::CCMD, "IDN"}, {0, T::QMARK, "IDN"}, {0, T::MESS, "IDN"}}},
    {"TrailingMinusIsNegative", "12-", false, {kParameter, kAfterNumber}, {{0, T::ARG_NINT, "12"}, {0, T::MESS, "12"}}},
    {"TrailingPlusIsDropped", "12+", false, {kParameter, kAfterNumber}, {{0, T::ARG_PINT, "12"}, {0, T::MESS, "12"}}},
    {"SignedDecimals",
     "-1.5,+.5,.25,-.5",
     false,
     {kParameter, kAfterNumber, kParameter, kAfterNumber, kParameter, kAfterNumber, kParameter},
     {{0, T::ARG_NFLOAT_S, "-1.5"},
      {0, T::DATA, "-1.5"},
      {0, T::ARG_PFLOAT_S, ".5"},
      {0, T::DATA, ".5"},
      {0, T::ARG_PFLOAT_S, ".25"},
      {0, T::DATA, ".25"},
      {0, T::ARG_NFLOAT_S, "-.5"}}},
    {"NegativeExponentKeepsSign",
     "2E-07;",
     false,
     {kParameter, kAfterNumber, kUnitEnd},
     {{0, T::ARG_PINT, "2"}, {0, T::EXP, "-07"}, {0, T::UNIT, "-07"}}},
    {"PositiveExponentDropsSign", "2e+3", false, {kParameter, kAfterNumber}, {{0, T::ARG_PINT, "2"}, {0, T::EXP, "3"}}},
    {"ExponentAfterWhiteSpace", "1E 5", false, {kParameter, kAfterNumber}, {{0, T::ARG_PINT, "1"}, {0, T::EXP, "5"}}},
    {"LoneEBeforeSeparatorIsMnemonic",
     "1E;",
     false,
     {kParameter, kAfterNumber, kUnitEnd},
     {{0, T::ARG_PINT, "1"}, {0, T::MNEM, "E"}, {0, T::UNIT, "E"}}},
    {"LoneEAtEndIsMnemonic", "1e", false, {kParameter, kAfterNumber}, {{0, T::ARG_PINT, "1"}, {0, T::MNEM, "E"}}},
    {"EIsMnemonicWhereNoExponentIsExpected",
     "1E3",
     false,
     {kParameter, kParameter},
     {{0, T::ARG_PINT, "1"}, {0, T::MNEM, "E3"}}},
    {"MnemonicBeginningWithE",
     "*ESE 1",
     false,
     {kUnitStart, kAfterCommon, kParameter},
     {{0, T::CCMD, "ESE"}, {0, T::HDR, "ESE"}, {0, T::ARG_PINT, "1"}}},
    {"CompoundHeaderWithSuffix",
     "CHAN12:VOLT?",
     false,
     {kUnitStart, kAfterHeader, kAfterHeader, kUnitEnd},
     {{0, T::MNEM, "CHAN12"}, {0, T::COMP, "VOLT"}, {0, T::QMARK, "VOLT"}, {0, T::MESS, "VOLT"}}},
    {"LeadingColon",
     ":SOUR:FREQ 5",
     false,
     {kUnitStart, kAfterHeader, kAfterHeader, kParameter},
     {{0, T::COMP, "SOUR"}, {0, T::COMP, "FREQ"}, {0, T::HDR, "FREQ"}, {0, T::ARG_PINT, "5"}}},
    {"UnitSuffixWithSlashAndDigit",
     "5 M/S2",
     false,
     {kParameter, kAfterNumber},
     {{0, T::ARG_PINT, "5"}, {0, T::SUFF, "M/S2"}}},
    {"LettersAfterNumberAreMnemonicWhereExpected",
     "1 MHZ",
     false,
     {kParameter, kParameter},
     {{0, T::ARG_PINT, "1"}, {0, T::MNEM, "MHZ"}}},
    {"SlashEndsHeaderMnemonic",
     "FREQ/X",
     false,
     {kUnitStart, kAfterHeader},
     {{0, T::MNEM, "FREQ"}, {0, T::SUFF, "/X"}}},
    {"SignTurnsLettersIntoSuffixInData", "DBM-1", false, {kAfterNumber}, {{0, T::SUFF, "DBM-1"}}},
    {"RadixNumbers",
     "#HfF,#q17,#B01",
     false,
     {kParameter, kAfterNumber, kParameter, kAfterNumber, kParameter},
     {{0, T::ARG_HEX, "#HfF"},
      {0, T::DATA, "#HfF"},
      {0, T::ARG_OCT, "#q17"},
      {0, T::DATA, "#q17"},
      {0, T::ARG_BIN, "#B01"}}},
    {"WhiteSpaceDroppedOutsideHeader",
     "1 , 2",
     false,
     {kParameter, kAfterNumber, kParameter},
     {{0, T::ARG_PINT, "1"}, {0, T::DATA, "1"}, {0, T::ARG_PINT, "2"}}},
    {"WhiteSpaceBeforeTerminator",
     "A \n",
     false,
     {kUnitStart, kAfterHeader & ~T::HDR},
     {{0, T::MNEM, "A"}, {0, T::MESS, "A"}}},
    {"PercentIsPctWithRelaxedSyntax",
     "5%",
     true,
     {kParameter, kAfterNumber},
     {{0, T::ARG_PINT, "5"}, {0, T::SUFF, "PCT"}}},
    {"PercentIsSyntaxErrorOtherwise",
     "5%;A",
     false,
     {kParameter, kAfterNumber, kUnitEnd},
     {{0, T::ARG_PINT, "5"}, {0, T::SYNERR, "5"}, {0, T::UNIT, "5"}}},
    {"ColonWithoutMnemonic", ":", false, {kUnitStart}, {{0, T::SYNERR, ""}}},
    {"StarFollowedBySpace", "* A;B", false, {kUnitStart, kUnitStart}, {{0, T::SYNERR, ""}, {0, T::UNIT, ""}}},
    {"SignWithoutDigits", "+A", false, {kParameter}, {{0, T::SYNERR, ""}}},
    {"FractionThenParenthesisSkipsUnit",
     "1.5(2);X",
     false,
     {kParameter, kUnitEnd},
     {{0, T::ARG_PFLOAT_S, "1.5"}, {0, T::UNIT, "1.5"}}},
    // A '/' where a header may begin starts a suffix; it is not returned as a
    // mnemonic without being consumed.
    {"SlashAtUnitStart", "/X", false, {kUnitStart}, {{0, T::SUFF, "/X"}}},
};

INSTANTIATE_TEST_SUITE_P(Lexer, TokenSequence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LexerSuffix, TrailingDigitsOfMnemonicAreItsNumericSuffix)
{
    struct {
        const char* message;
        uint32_t mask;
        uint32_t tokenClass;
        const char* suffix;  // null: no suffix
    } cases[] = {
        {"CHAN12:", kUnitStart, T::MNEM, "12"},    {"CHAN12", kUnitStart, T::MNEM, "12"},
        {"CHAN1/", kUnitStart, T::MNEM, "1"},      {"VOLT5A", kUnitStart, T::MNEM, nullptr},
        {"VOLT", kUnitStart, T::MNEM, nullptr},    {"*TRG3;", kUnitStart, T::CCMD, "3"},
        {"*TRG3", kUnitStart, T::CCMD, "3"},       {":OUTP2 1", kUnitStart, T::COMP, "2"},
        {"CH1/S", kAfterNumber, T::SUFF, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LexerOverMessage lex(c.message);
        const Token token = lex.Next(c.mask);
        EXPECT_EQ(token.tokenClass, c.tokenClass) << TokenClassName(token.tokenClass);
        if (c.suffix == nullptr) {
            EXPECT_EQ(lex.lexer.GetSuffixStart(), nullptr);
            EXPECT_EQ(lex.lexer.GetSuffixLength(), 0u);
        } else {
            ASSERT_NE(lex.lexer.GetSuffixStart(), nullptr);
            EXPECT_EQ(std::string(lex.lexer.GetSuffixStart(), lex.lexer.GetSuffixLength()), c.suffix);
        }
    }
}

TEST(LexerSuffix, ClearedAtTheNextToken)
{
    LexerOverMessage lex("CHAN12 5");
    lex.Next(kUnitStart);
    ASSERT_NE(lex.lexer.GetSuffixStart(), nullptr);
    EXPECT_EQ(lex.Next(kAfterHeader).tokenClass, T::HDR);
    EXPECT_EQ(lex.lexer.GetSuffixStart(), nullptr);
    EXPECT_EQ(lex.lexer.GetSuffixLength(), 0u);
}

}  // namespace
}  // namespace QvLexerTest
