#pragma once
// Token classes of the SCPI lexer. Each class is one bit, the follow or type
// bit of the command-tree records of the same name (CmdTree), so a record's
// flags can be tested directly against a token class.

#include <cstdint>

#include "QvCommandTreeRecord.h"

namespace QvOrvane {
namespace ScpiToken {

inline constexpr uint32_t NONE = 0x0;
inline constexpr uint32_t CCMD = CmdTree::CCMD;          // '*' mnemonic; text without the '*'
inline constexpr uint32_t MNEM = CmdTree::MNEM;          // mnemonic or character data
inline constexpr uint32_t COMP = CmdTree::COMP;          // ':' mnemonic; text without the ':'
inline constexpr uint32_t QMARK = CmdTree::QMARK;        // '?'
inline constexpr uint32_t HDR = CmdTree::HDR;            // header separator (white space)
inline constexpr uint32_t UNIT = CmdTree::UNIT;          // ';'
inline constexpr uint32_t MESS = CmdTree::MESS;          // LF or the end of the message
inline constexpr uint32_t ARG_PINT = CmdTree::ARG_PINT;  // digits, or '+' and digits (text without '+')
inline constexpr uint32_t ARG_NINT = CmdTree::ARG_NINT;  // '-' and digits, or digits and a trailing '-'
inline constexpr uint32_t ARG_PFLOAT_S = CmdTree::ARG_PFLOAT_S;
inline constexpr uint32_t ARG_NFLOAT_S = CmdTree::ARG_NFLOAT_S;
inline constexpr uint32_t ARG_IBLOCK = CmdTree::ARG_IBLOCK;  // "#0" or "#()"
inline constexpr uint32_t ARG_DBLOCK = CmdTree::ARG_DBLOCK;  // "#<n><n digits>" or "#(<digits>)"
inline constexpr uint32_t ARG_HEX = CmdTree::ARG_HEX;        // "#H..." text with the prefix
inline constexpr uint32_t ARG_BIN = CmdTree::ARG_BIN;        // "#B..."
inline constexpr uint32_t ARG_OCT = CmdTree::ARG_OCT;        // "#Q..."
inline constexpr uint32_t ARG_STRG = CmdTree::ARG_STRG;      // quoted string; text without the quotes
inline constexpr uint32_t ARG_EXPR = CmdTree::ARG_EXPR;      // parenthesised expression; text without the outer pair
inline constexpr uint32_t EXP = CmdTree::EXP;                // exponent digits ('-' kept, '+' dropped)
inline constexpr uint32_t SUFF = CmdTree::SUFF;              // unit suffix, or "PCT" for '%'
inline constexpr uint32_t DATA = CmdTree::DATA;              // ',' with the white space after it
inline constexpr uint32_t SYNERR = CmdTree::SYNERR;          // malformed token; the rest of the unit is skipped

// Bit of the expected-token mask (no token class): quoted strings may also end
// at white space, ';', ',' or LF without a closing quote.
inline constexpr uint32_t OPEN_STRG = 0x2000000;

}  // namespace ScpiToken
}  // namespace QvOrvane
