#pragma once
// Token classes of the SCPI lexer. Each class is one bit; the values and names
// match the follow flags of the command-tree records, so a record's follow
// flags can be tested directly against a token class.

#include <cstdint>

namespace QvOrvane {
namespace ScpiToken {

inline constexpr uint32_t NONE = 0x0;
inline constexpr uint32_t CCMD = 0x1;        // '*' mnemonic; text without the '*'
inline constexpr uint32_t MNEM = 0x2;        // mnemonic or character data
inline constexpr uint32_t COMP = 0x4;        // ':' mnemonic; text without the ':'
inline constexpr uint32_t QMARK = 0x10;      // '?'
inline constexpr uint32_t HDR = 0x20;        // header separator (white space)
inline constexpr uint32_t UNIT = 0x40;       // ';'
inline constexpr uint32_t MESS = 0x80;       // LF or the end of the message
inline constexpr uint32_t ARG_PINT = 0x100;  // digits, or '+' and digits (text without '+')
inline constexpr uint32_t ARG_NINT = 0x200;  // '-' and digits, or digits and a trailing '-'
inline constexpr uint32_t ARG_PFLOAT_S = 0x400;
inline constexpr uint32_t ARG_NFLOAT_S = 0x800;
inline constexpr uint32_t ARG_IBLOCK = 0x1000;  // "#0" or "#()"
inline constexpr uint32_t ARG_DBLOCK = 0x2000;  // "#<n><n digits>" or "#(<digits>)"
inline constexpr uint32_t ARG_HEX = 0x4000;     // "#H..." text with the prefix
inline constexpr uint32_t ARG_BIN = 0x8000;     // "#B..."
inline constexpr uint32_t ARG_OCT = 0x10000;    // "#Q..."
inline constexpr uint32_t ARG_STRG = 0x20000;   // quoted string; text without the quotes
inline constexpr uint32_t ARG_EXPR = 0x80000;   // parenthesised expression; text without the outer pair
inline constexpr uint32_t EXP = 0x10000000;     // exponent digits ('-' kept, '+' dropped)
inline constexpr uint32_t SUFF = 0x20000000;    // unit suffix, or "PCT" for '%'
inline constexpr uint32_t DATA = 0x40000000;    // ',' with the white space after it
inline constexpr uint32_t SYNERR = 0x80000000;  // malformed token; the rest of the unit is skipped

// Bit of the expected-token mask (no token class): quoted strings may also end
// at white space, ';', ',' or LF without a closing quote.
inline constexpr uint32_t OPEN_STRG = 0x2000000;

}  // namespace ScpiToken
}  // namespace QvOrvane
