// libFuzzer target of the SCPI lexer. The first bytes of an input choose the
// parser settings, the expected-token masks and an input-buffer abort; the
// rest is the program message. Every call must make progress or end, every
// token text must lie in readable memory, the unit text must be UTF-8, and a
// second lexer that runs the table machine alone must show the same state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "FakeInputBuffer.h"
#include "LexerMasks.h"
#include "LexerStateMatch.h"
#include "QvScpiResultCodes.h"
#include "ScpiLexer.h"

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
    QvLexerTest::FakeInputBuffer tableBuffer(message);
    if ((flags & 0x2) != 0) {
        // Break off the second read (the one after the message's bytes).
        static const int32_t aborts[] = {QvOrvane::QvScpiInput_DeviceClear, QvOrvane::QvScpiInput_Closed,
                                         QvOrvane::QvScpiInput_Stopping};
        buffer.ScriptResults({0, aborts[abortAt % 3]});
        tableBuffer.ScriptResults({0, aborts[abortAt % 3]});
    }
    if ((flags & 0x10) != 0) {
        // Chunks of one byte.
        buffer.SetReportedBytesHeld(0);
        tableBuffer.SetReportedBytesHeld(0);
    }
    QvOrvane::CScpiLexer lexer;
    QvOrvane::CScpiLexer table;
    lexer.SetInputBuffer(&buffer);
    table.SetInputBuffer(&tableBuffer);
    lexer.SetRelaxedSyntax((flags & 0x1) != 0);
    table.SetRelaxedSyntax((flags & 0x1) != 0);
    if ((flags & 0x4) != 0) {
        lexer.SetPendingError(-100);
        table.SetPendingError(-100);
    }

    const uint64_t limit = 2 * message.size() + 64;
    uint32_t stepBacks = 0;
    for (uint64_t call = 0;; ++call) {
        if (call > limit) {
            abort();  // the lexer keeps returning without reaching the end
        }
        uint32_t mask = kMixedMasks[NextRandom(random) % kMixedMaskCount];
        if ((flags & 0x8) != 0 && NextRandom(random) % 4 == 0) {
            mask = NextRandom(random);
        }
        lexer.SetExpectedTokens(mask);
        table.SetExpectedTokens(mask);
        const uint64_t before = ReadOffset(lexer);
        const bool endedBefore = lexer.GetInputState() == QvOrvane::CScpiLexer::kInputEnded;
        const int32_t result = lexer.GetNextToken();
        if (result != table.GetNextTokenByTable() ||
            !QvLexerTest::LexerStateDifference(lexer, buffer, table, tableBuffer).empty()) {
            abort();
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
            table.StepBack(n);
        }
    }
    return 0;
}
