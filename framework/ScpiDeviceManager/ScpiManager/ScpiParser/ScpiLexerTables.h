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

extern const uint8_t g_aucCharClass[256];
extern const uint8_t g_aucAction[kStateCount][kClassCount];
extern const uint8_t g_aucNextState[kStateCount][kClassCount];

}  // namespace ScpiLexerTables
}  // namespace QvOrvane
