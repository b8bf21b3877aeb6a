#pragma once
// Helpers of the lexer tests: expected-token masks as the token loop uses
// them, token-class names for failure messages, and a run of tokens.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "FakeInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/ScpiLexer.h"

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

std::string TokenClassName(uint32_t tokenClass);

struct Token {
    int32_t result = 0;
    uint32_t tokenClass = 0;
    std::string text;

    bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& token);

// A lexer reading one message from its own fake buffer.
class LexerOverMessage {
public:
    explicit LexerOverMessage(std::string_view message, bool bRelaxed = false) : buffer(message)
    {
        lexer.SetInputBuffer(&buffer);
        lexer.SetRelaxedSyntax(bRelaxed);
    }

    // One token with the given expected-token mask.
    Token Next(uint32_t mask)
    {
        lexer.SetExpectedTokens(mask);
        Token token;
        token.result = lexer.GetNextToken();
        token.tokenClass = lexer.GetTokenClass();
        token.text = lexer.GetTokenText();
        return token;
    }
    // One token per mask; stops after a result other than 0.
    std::vector<Token> Run(const std::vector<uint32_t>& masks)
    {
        std::vector<Token> tokens;
        for (uint32_t mask : masks) {
            tokens.push_back(Next(mask));
            if (tokens.back().result != 0) {
                break;
            }
        }
        return tokens;
    }
    // Offset of the first byte not yet read.
    uint64_t ReadOffset() const { return lexer.GetInpBufOffs() - lexer.GetChunkCount(); }

    FakeInputBuffer buffer;
    QvOrvane::CScpiLexer lexer;
};

}  // namespace QvLexerTest
