#pragma once
// The three tables that drive the SCPI lexer: the class of every byte, and per
// state and character class the action to run and the state that follows.

#include <cstddef>
#include <cstdint>

namespace QvOrvane {
namespace ScpiLexerTables {

inline constexpr size_t kStateCount = 48;
inline constexpr size_t kClassCount = 22;

// Character classes. Classes 0 to 19 come from bytes; kClassEnd stands for
// "no further byte"; kClassUnmapped is given to no byte.
enum ECharClass : uint8_t {
    kClassPlus = 0,
    kClassDigit = 1,
    kClassPoint = 2,
    kClassE = 3,
    kClassLetter = 4,
    kClassStar = 5,
    kClassQuestion = 6,
    kClassSlash = 7,
    kClassColon = 8,
    kClassWhite = 9,
    kClassSemicolon = 10,
    kClassComma = 11,
    kClassLf = 12,
    kClassHash = 13,
    kClassOther = 14,
    kClassMinus = 15,
    kClassDoubleQuote = 16,
    kClassSingleQuote = 17,
    kClassOpen = 18,
    kClassClose = 19,
    kClassEnd = 20,
    kClassUnmapped = 21,
};

// Actions of g_aucAction, run on the character just read (the lexer's
// RunAction). The table holds their values.
enum EAction : uint8_t {
    kAppend = 0,                      // the character extends the token
    kIgnore = 1,                      // nothing to do
    kErrorOrPercent = 2,              // syntax error, or a lone '%' as the unit "PCT"
    kOpenCommon = 3,                  // '*' opens a common command
    kEndMnemonic = 4,                 // the character after a mnemonic ends it
    kOpenCompound = 5,                // ':' opens a compound level
    kStartMnemonic = 6,               // a letter starts a mnemonic
    kBlockDigitCount = 7,             // the digit after '#': length digits, or 0 for an open block
    kStartExponent = 8,               // sign or digit after 'E'
    kQuestionMark = 9,                // '?'
    kEndMnemonicOrSuffix = 10,        // '+', '-', '.' or '/' after letters
    kWhiteSpace = 11,                 // white space: a header separator where one is expected
    kDataSeparator = 12,              // ','
    kEndUnit = 13,                    // ';'
    kEndMessage = 14,                 // line feed or the end of the message
    kStepBack = 15,                   // the character belongs to the next token
    kLetterE = 16,                    // 'E' between tokens: mnemonic or exponent
    kNotExponent = 18,                // the 'E' read before was a mnemonic
    kStartSuffix = 19,                // a digit after letters starts a numeric suffix
    kLetterAfterSuffix = 20,          // a letter after suffix digits: they were no suffix
    kEndCommonSuffix = 21,            // the character after a common command's suffix
    kRadixLetter = 22,                // 'B', 'H' or 'Q' after '#'
    kRadixDigit = 23,                 // a digit of a binary, octal or hexadecimal number
    kOpenQuote = 24,                  // a quote opens a string
    kDoubledQuote = 25,               // the second of two quotes: one stays in the text
    kOpenExpression = 26,             // '(' opens an expression
    kNestedOpen = 27,                 // '(' inside an expression
    kNestedClose = 28,                // ')' inside an expression, the last one ends it
    kExpressionBlockDigitCount = 29,  // '#' and a digit inside an expression
    kExpressionBlockLength = 30,      // a block-length digit inside an expression
    kExpressionBlockByte = 31,        // a block byte inside an expression
    kBlockLengthDigit = 32,           // a block-length digit
    kEndsInsideToken = 33,            // the message ends inside a token
    kSyntaxError = 34,                // the message ends where more is needed
    kEndMnemonicAtEnd = 35,           // the message ends after a mnemonic
    kLetterEAtEnd = 36,               // the message ends after a lone 'E'
    kEndSuffixAtEnd = 37,             // the message ends after a common command's suffix
    kStepBackEndString = 38,          // white space or a separator after a closing quote
    kEndString = 39,                  // the message ends after a closing quote
    kOpenLength = 40,                 // '(' after '#': the length in parentheses
    kLengthDigit = 41,                // a length digit in parentheses
    kCloseLength = 42,                // ')' after the length
    kNoSeparatorAfterString = 43,     // something else after a closing quote
    kStartInteger = 44,               // a sign or digit starts a number
    kStartFraction = 45,              // '.' starts a number
    kPointAfterDigits = 46,           // '.' after the digits of a number
    kStartNegative = 47,              // '-' starts a number
    kTrailingMinus = 48,              // '-' after integer digits: consumed, not in the text
    kNegativePoint = 49,              // '.' after a minus sign or its digits
};

extern const uint8_t g_aucCharClass[256];
extern const uint8_t g_aucAction[kStateCount][kClassCount];
extern const uint8_t g_aucNextState[kStateCount][kClassCount];

// Both tables in one, for the lexer's inner loop: per state a row of
// kStepRowSize steps, each the action in the low byte and the next state in
// the high byte.
inline constexpr size_t kStepRowSize = 32;
struct SStepTable {
    uint16_t steps[kStateCount][kStepRowSize];
};
extern const SStepTable g_Steps;

}  // namespace ScpiLexerTables
}  // namespace QvOrvane
