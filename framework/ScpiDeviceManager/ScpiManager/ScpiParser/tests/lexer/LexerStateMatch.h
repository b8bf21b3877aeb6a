#pragma once
// The state of two lexers that read the same message, each from its own
// buffer, compared through every accessor: pointers into a message compare as
// offsets into it, other pointers (the lexer's own texts) as they are.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "FakeInputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/ScpiLexer.h"

namespace QvLexerTest {

// Empty when both lexers show the same state, else what differs.
inline std::string LexerStateDifference(QvOrvane::CScpiLexer& a, const FakeInputBuffer& bufferA,
                                        QvOrvane::CScpiLexer& b, const FakeInputBuffer& bufferB)
{
    std::ostringstream out;
    auto place = [](const char* p, const FakeInputBuffer& buffer) {
        const char* base = buffer.Data();
        if (p != nullptr && base != nullptr && p >= base && p <= base + buffer.Size()) {
            return "+" + std::to_string(p - base);
        }
        return p == nullptr ? std::string("null") : std::to_string(reinterpret_cast<uintptr_t>(p));
    };
    auto check = [&out](const char* what, const auto& x, const auto& y) {
        if (!(x == y)) {
            out << what << ": " << x << " / " << y << "; ";
        }
    };
    check("token class", a.GetTokenClass(), b.GetTokenClass());
    check("token start", place(a.GetTokenStart(), bufferA), place(b.GetTokenStart(), bufferB));
    check("token length", a.GetTokenLength(), b.GetTokenLength());
    check("suffix start", place(a.GetSuffixStart(), bufferA), place(b.GetSuffixStart(), bufferB));
    check("suffix length", a.GetSuffixLength(), b.GetSuffixLength());
    check("string buffer", a.GetStringBuffer(), b.GetStringBuffer());
    check("block digits", static_cast<int>(a.GetBlockDigitCount()), static_cast<int>(b.GetBlockDigitCount()));
    check("block length", a.GetBlockLength(), b.GetBlockLength());
    check("buffer offset", a.GetInpBufOffs(), b.GetInpBufOffs());
    check("chunk", place(a.GetChunk(), bufferA), place(b.GetChunk(), bufferB));
    check("chunk count", a.GetChunkCount(), b.GetChunkCount());
    check("unget count", a.GetUngetCount(), b.GetUngetCount());
    check("input state", a.GetInputState(), b.GetInputState());
    check("current char", static_cast<int>(a.GetCurrentChar()), static_cast<int>(b.GetCurrentChar()));
    check("has current char", a.HasCurrentChar(), b.HasCurrentChar());
    check("pending error", a.GetPendingError(), b.GetPendingError());
    check("unit text count", a.GetUnitTextCount(), b.GetUnitTextCount());
    check("unit text", std::string(a.GetUnitText()), std::string(b.GetUnitText()));
    return out.str();
}

}  // namespace QvLexerTest
