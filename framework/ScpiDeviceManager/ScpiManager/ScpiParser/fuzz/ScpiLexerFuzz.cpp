// libFuzzer target of the SCPI lexer. The first bytes of an input choose the
// parser settings, the expected-token masks and an input-buffer abort; the
// rest is the program message. Every call must make progress or end, every
// token text must lie in readable memory, the unit text must be UTF-8, a
// second lexer fed one byte per fetch must show the same state, and a string
// must open only in data position: after white space that follows the unit's
// first byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "FakeInputBuffer.h"
#include "LexerMasks.h"
#include "QvScpiResultCodes.h"
#include "ScpiLexer.h"
#include "ScpiLexerTables.h"

namespace {

using QvLexerTest::kMixedMaskCount;
using QvLexerTest::kMixedMasks;
using QvLexerTest::NextRandom;

uint64_t ReadOffset(const QvOrvane::CScpiLexer& lexer)
{
    return lexer.GetInpBufOffs() - lexer.GetChunkCount();
}

volatile uint8_t g_sink;

void TouchBytes(const char* p, uint64_t n)
{
    uint8_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(p[i]));
    }
    g_sink = sum;
}

// True when every lead byte of text is followed by as many continuation bytes
// as it announces and no continuation byte stands alone.
bool IsUtf8Shaped(const char* text)
{
    for (size_t i = 0; text[i] != '\0';) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const size_t length = lead < 0x80    ? 1
                              : lead >= 0xF8 ? 0
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 0;
        if (length == 0) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Whether message[unitStart, quote) holds white space after a byte that is not.
bool InDataPosition(std::string_view message, uint64_t unitStart, uint64_t quote)
{
    bool bHeader = false;
    for (uint64_t i = unitStart; i < quote && i < message.size(); ++i) {
        const bool bWhite = QvOrvane::ScpiLexerTables::g_aucCharClass[static_cast<uint8_t>(message[i])] ==
                            QvOrvane::ScpiLexerTables::kClassWhite;
        if (bWhite && bHeader) {
            return true;
        }
        bHeader = bHeader || !bWhite;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const uint8_t flags = data[0];
    uint32_t random = (static_cast<uint32_t>(data[1]) << 8 | data[2]) * 2654435761u | 1u;
    const uint8_t abortAt = data[3];
    const std::string_view message(reinterpret_cast<const char*>(data) + 4, size - 4);

    QvLexerTest::FakeInputBuffer buffer(message);
    QvLexerTest::FakeInputBuffer bytewiseBuffer(message);
    bytewiseBuffer.SetReportedBytesHeld(0);
    if ((flags & 0x2) != 0) {
        // Break off the second read (the one after the message's bytes).
        static const int32_t aborts[] = {QvOrvane::QvScpiInput_DeviceClear, QvOrvane::QvScpiInput_Closed,
                                         QvOrvane::QvScpiInput_Stopping};
        // The bytewise lexer reads far more often: only the whole one is
        // broken off, and the comparison ends there.
        buffer.ScriptResults({0, aborts[abortAt % 3]});
    }
    QvOrvane::CScpiLexer lexer;
    QvOrvane::CScpiLexer bytewise;
    lexer.SetInputBuffer(&buffer);
    bytewise.SetInputBuffer(&bytewiseBuffer);
    lexer.SetRelaxedSyntax((flags & 0x1) != 0);
    bytewise.SetRelaxedSyntax((flags & 0x1) != 0);
    if ((flags & 0x4) != 0) {
        lexer.SetPendingError(-100);
        bytewise.SetPendingError(-100);
    }

    const uint64_t limit = 2 * message.size() + 64;
    uint32_t stepBacks = 0;
    uint64_t unitStart = 0;           // read offset where the current unit began
    bool bSteppedBackInUnit = false;  // the position rule is not followed across step-backs
    for (uint64_t call = 0;; ++call) {
        if (call > limit) {
            abort();  // the lexer keeps returning without reaching the end
        }
        uint32_t mask = kMixedMasks[NextRandom(random) % kMixedMaskCount];
        if ((flags & 0x8) != 0 && NextRandom(random) % 4 == 0) {
            mask = NextRandom(random);
        }
        lexer.SetExpectedTokens(mask);
        bytewise.SetExpectedTokens(mask);
        const uint64_t before = ReadOffset(lexer);
        const bool endedBefore = lexer.GetInputState() == QvOrvane::CScpiLexer::kInputEnded;
        const int32_t result = lexer.GetNextToken();
        const int32_t bytewiseResult = bytewise.GetNextToken();
        if (lexer.GetInputState() >= 0 &&
            (result != bytewiseResult || lexer.GetTokenClass() != bytewise.GetTokenClass() ||
             lexer.GetTokenText() != bytewise.GetTokenText() || lexer.GetStringBuffer() != bytewise.GetStringBuffer() ||
             lexer.GetBlockLength() != bytewise.GetBlockLength() ||
             lexer.GetPendingError() != bytewise.GetPendingError() || ReadOffset(lexer) != ReadOffset(bytewise) ||
             std::strcmp(lexer.GetUnitText(), bytewise.GetUnitText()) != 0)) {
            abort();  // the chunks the buffer hands out changed the tokens
        }
        const uint32_t tokenClass = lexer.GetTokenClass();
        if (result == 0 && tokenClass == QvOrvane::ScpiToken::ARG_STRG && !bSteppedBackInUnit) {
            const size_t quote = message.find_first_of("\"'", before);
            if (quote == std::string_view::npos || !InDataPosition(message, unitStart, quote)) {
                abort();  // a string opened outside data
            }
        }
        if (result == 0 && (tokenClass == QvOrvane::ScpiToken::UNIT || tokenClass == QvOrvane::ScpiToken::MESS)) {
            unitStart = ReadOffset(lexer);
            bSteppedBackInUnit = false;
        }

        if (lexer.GetTokenStart() != nullptr) {
            TouchBytes(lexer.GetTokenStart(), lexer.GetTokenLength());
        }
        if (lexer.GetSuffixStart() != nullptr) {
            TouchBytes(lexer.GetSuffixStart(), lexer.GetSuffixLength());
        }
        const std::string& stringBuffer = lexer.GetStringBuffer();
        TouchBytes(stringBuffer.data(), stringBuffer.size());
        const char* unitText = lexer.GetUnitText();
        if (std::strlen(unitText) > QvOrvane::CScpiLexer::kUnitTextSize - 1 || !IsUtf8Shaped(unitText)) {
            abort();
        }
        if (ReadOffset(lexer) > message.size()) {
            abort();
        }

        if (result != 0 || lexer.GetInputState() < 0) {
            break;
        }
        if (lexer.GetInputState() == QvOrvane::CScpiLexer::kInputEnded) {
            if (endedBefore) {
                break;
            }
            continue;
        }
        if (ReadOffset(lexer) <= before) {
            abort();  // a token was returned without consuming a byte
        }
        // Now and then step back like the missing-separator tolerance does.
        if (stepBacks < 8 && NextRandom(random) % 8 == 0) {
            ++stepBacks;
            const uint64_t n = NextRandom(random) % 4;
            lexer.StepBack(n);
            bytewise.StepBack(n);
            bSteppedBackInUnit = true;
        }
    }
    return 0;
}
