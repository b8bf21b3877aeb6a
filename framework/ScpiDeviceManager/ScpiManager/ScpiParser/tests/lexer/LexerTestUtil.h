#pragma once
// Helpers of the lexer tests: the expected-token masks (LexerMasks.h),
// token-class names for failure messages, and a run of tokens.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "FakeInputBuffer.h"
#include "LexerMasks.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/ScpiLexer.h"

namespace QvLexerTest {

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

// A lexer in data position: the message follows the header "X" and the white
// space after it, both read already.
class LexerInData : public LexerOverMessage {
public:
    explicit LexerInData(std::string_view message, bool bRelaxed = false)
        : LexerOverMessage("X " + std::string(message), bRelaxed)
    {
        Next(kUnitStart);
        Next(kAfterHeader);
    }
};

}  // namespace QvLexerTest
