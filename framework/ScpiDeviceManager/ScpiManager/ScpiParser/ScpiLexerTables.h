#pragma once
// The class of every byte, as the SCPI lexer and the token loop read it.

#include <cstddef>
#include <cstdint>

namespace QvOrvane {
namespace ScpiLexerTables {

// Character classes. Classes 0 to 19 come from bytes; kClassEnd stands for
// "no further byte".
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
};

extern const uint8_t g_aucCharClass[256];

}  // namespace ScpiLexerTables
}  // namespace QvOrvane
