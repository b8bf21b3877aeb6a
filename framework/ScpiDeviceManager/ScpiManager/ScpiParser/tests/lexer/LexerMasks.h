#pragma once
// Expected-token masks as the token loop uses them, a mixed table of them for
// randomised drives of the lexer, and the drives' random generator.

#include <cstddef>
#include <cstdint>

#include "ScpiDeviceManager/ScpiManager/ScpiParser/ScpiTokenClass.h"

namespace QvLexerTest {

namespace T = QvOrvane::ScpiToken;

// Masks of the token loop: start of a unit, after a header mnemonic, after a
// common-command mnemonic, only the end of the unit.
inline constexpr uint32_t kUnitStart = 199;
inline constexpr uint32_t kAfterHeader = 252;
inline constexpr uint32_t kAfterCommon = 240;
inline constexpr uint32_t kUnitEnd = 192;
// A parameter of any type may come.
inline constexpr uint32_t kParameter = T::ARG_PINT | T::ARG_NINT | T::ARG_PFLOAT_S | T::ARG_NFLOAT_S | T::ARG_HEX |
                                       T::ARG_BIN | T::ARG_OCT | T::ARG_STRG | T::ARG_EXPR | T::ARG_IBLOCK |
                                       T::ARG_DBLOCK | T::MNEM | T::DATA | T::UNIT | T::MESS;
// After a number: exponent, unit or the next parameter.
inline constexpr uint32_t kAfterNumber = T::EXP | T::SUFF | T::DATA | T::UNIT | T::MESS;

// The loop's masks, the end alone (as after an indefinite block), an open
// string, suffixed mnemonics, everything and nothing.
inline constexpr uint32_t kMixedMasks[] = {
    kUnitStart,
    kAfterHeader,
    kAfterCommon,
    kUnitEnd,
    T::MESS,
    kParameter,
    kParameter | T::EXP,
    kAfterNumber,
    T::ARG_STRG | T::OPEN_STRG | T::DATA | T::UNIT | T::MESS,
    T::MNEM | T::SUFF | T::DATA,
    0xFFFFFFFF,
    0,
};
inline constexpr size_t kMixedMaskCount = sizeof kMixedMasks / sizeof kMixedMasks[0];

// xorshift32; state must not be 0.
inline uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace QvLexerTest
