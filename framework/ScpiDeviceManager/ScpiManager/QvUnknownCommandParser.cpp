// The fallback parser of the input thread: run when every other parser
// declined, it consumes one program message unit and reports it as -113.
// The unit is read with the lexer of the table parsers, so that it ends
// where they would end it: strings and expressions are taken whole, and the
// bytes of a block are skipped by its length (an indefinite block runs to
// the end of the message); none of them runs as a command.

#include "QvScpiManager.h"

#include <algorithm>
#include <string>

#include "QvScpiErrorManagement.h"
#include "QvScpiInputThreadContext.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/ScpiLexer.h"

namespace QvOrvane {

namespace {

// The first bytes of the unit, as the error detail: at most limit + 1 of
// them, so that the error queue can cut the text on a character boundary and
// mark the cut. Taken from the input buffer before its front is dropped.
class CUnitText {
public:
    CUnitText(IQVScpiInputBuffer& input, uint64_t limit) : m_Input(input), m_uWanted(limit + 1) {}

    // The bytes of the unit before the offset.
    int32_t Take(uint64_t upTo)
    {
        while (m_Text.size() < m_uWanted && m_uTaken < upTo) {
            const char* data = nullptr;
            uint64_t count = 0;
            uint8_t end = 0;
            const uint64_t want = std::min<uint64_t>(upTo - m_uTaken, m_uWanted - m_Text.size());
            const int32_t result = m_Input.GetPointer(m_uTaken, want, &data, &count, &end);
            if (result < 0) {
                return result;
            }
            if (count == 0 || data == nullptr) {
                break;
            }
            count = std::min(count, want);
            m_Text.append(data, count);
            m_uTaken += count;
        }
        return 0;
    }
    // The front of the buffer goes: what was taken of it stays taken.
    void Dropped(uint64_t count) { m_uTaken -= std::min(count, m_uTaken); }
    const std::string& Text() const { return m_Text; }

private:
    IQVScpiInputBuffer& m_Input;
    const uint64_t m_uWanted;
    uint64_t m_uTaken = 0;  // input-buffer offset of the next byte to take
    std::string m_Text;
};

// Skips the bytes of a block the lexer has read the header of: a definite
// block by its length, an indefinite one up to the end of the message (its
// final LF stays, as the message's end). The lexer reads on behind it.
int32_t SkipBlock(CScpiLexer& lexer, CUnitText& text, bool bIndefinite)
{
    lexer.DropChunk();
    IQVScpiInputBuffer& input = *lexer.GetInputBuffer();
    const uint64_t capacity = input.GetMaxSize();
    uint64_t remaining = bIndefinite ? UINT64_MAX : lexer.GetBlockLength();
    uint64_t offset = lexer.GetInpBufOffs();
    while (remaining != 0) {
        if (offset >= capacity) {
            // Nothing is held at the capacity: the skipped bytes make room.
            const int32_t taken = text.Take(offset);
            if (taken < 0) {
                return taken;
            }
            input.Discard(offset, 0);
            text.Dropped(offset);
            offset = 0;
        }
        const char* data = nullptr;
        uint64_t count = 0;
        uint8_t end = 0;
        const int32_t result = input.GetPointer(offset, std::min(remaining, capacity - offset), &data, &count, &end);
        if (result < 0) {
            return result;
        }
        count = std::min(count, remaining);
        if (bIndefinite && (end != 0 || count == 0)) {
            if (count != 0 && data != nullptr && data[count - 1] == '\n') {
                --count;
            }
            offset += count;
            break;
        }
        if (count == 0) {
            break;  // the message ended inside the block
        }
        offset += count;
        remaining -= count;
    }
    lexer.SetInpBufOffs(offset);
    return 0;
}

}  // namespace

int32_t CScpiManager::RunUnknownCommandParser()
{
    // The reads and the discard as the parsers make them; the header paths
    // as the input thread alone keeps them.
    IQVScpiInputBuffer& reader = m_Parts.m_ParserInput;
    IInputBufferControl& input = m_Parts.m_Input;
    // Mended: the text is cut at the device-dependent info size, the length
    // the error queue keeps, not at twice the queue's entry count.
    uint64_t queueSize = 0;
    uint64_t limit = 0;
    m_Parts.m_Errors.GetQueueSizes(&queueSize, &limit);

    if (m_pContext->GetOptionL() && !input.GetHeaderPathText().empty()) {
        const std::string& path = input.GetHeaderPathText();
        const size_t colon = path.rfind(':');
        input.SetHeaderPathOnly(colon == std::string::npos ? std::string() : path.substr(0, colon));
        return 0;
    }
    input.RestoreHeaderPathFromUnitStart();

    // Leading white space alone is dropped; the chain starts again behind it.
    uint64_t leading = 0;
    for (;;) {
        char c = 0;
        uint64_t read = 0;
        uint8_t end = 0;
        uint8_t reset = 0;
        const int32_t result = reader.ReadLine(leading, 1, &c, &read, &end, &reset);
        if (result < 0) {
            return result;
        }
        if (read == 0) {
            // Without END the read limit was reached: the input thread skips
            // the rest of the message.
            reader.Discard(end != 0 ? CScpiInputBuffer::kDiscardAll : leading, end != 0 ? 1 : 0);
            return QvScpiParser_MessageComplete;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 || c == '\n') {
            break;
        }
        ++leading;
        if (end != 0) {
            reader.Discard(CScpiInputBuffer::kDiscardAll, 1);
            return QvScpiParser_MessageComplete;
        }
    }
    if (leading > 0) {
        reader.Discard(leading, 0);
        return 0;
    }

    // The unit, token by token, up to its ';' or the end of the message.
    CScpiLexer lexer;
    lexer.SetInputBuffer(&reader);
    lexer.ResetReadPosition();
    lexer.ResetToken();
    lexer.SetExpectedTokens(0);
    CUnitText text(reader, limit);
    bool messageEnded = false;
    bool separatorTaken = false;  // the unit ended at its ';' or LF
    for (;;) {
        const int32_t token = lexer.GetNextToken();
        if (token == CScpiLexer::kInputAborted) {
            return lexer.GetInputState();
        }
        if (token == CScpiLexer::kEndInsideToken) {
            // Inside a string, an expression or a block header.
            messageEnded = true;
            break;
        }
        const uint32_t tokenClass = lexer.GetTokenClass();
        if (tokenClass == ScpiToken::UNIT) {
            separatorTaken = true;
            break;
        }
        if (tokenClass == ScpiToken::MESS) {
            messageEnded = true;
            separatorTaken = lexer.HasCurrentChar() && lexer.GetCurrentChar() == '\n';
            break;
        }
        if (tokenClass == ScpiToken::ARG_DBLOCK || tokenClass == ScpiToken::ARG_IBLOCK) {
            const int32_t result = SkipBlock(lexer, text, tokenClass == ScpiToken::ARG_IBLOCK);
            if (result < 0) {
                return result;
            }
        }
    }
    lexer.DropChunk();  // the offset becomes the true one
    const uint64_t consumed = lexer.GetInpBufOffs();
    const int32_t taken = text.Take(separatorTaken && consumed > 0 ? consumed - 1 : consumed);
    if (taken < 0) {
        return taken;
    }
    // END right behind the unit: everything in the buffer is consumed.
    bool everything = false;
    if (consumed >= reader.GetFillLevel()) {
        const char* data = nullptr;
        uint64_t count = 0;
        uint8_t end = 0;
        const int32_t result = reader.GetPointer(consumed, 1, &data, &count, &end);
        if (result < 0) {
            return result;
        }
        everything = count == 0 && end != 0;
    }
    if (!text.Text().empty()) {
        m_Parts.m_Errors.AddClientError(m_Parts.m_Turn.Channel(), -113, text.Text().c_str());
    }
    reader.Discard(everything ? CScpiInputBuffer::kDiscardAll : consumed, everything ? 1 : 0);
    return everything || messageEnded ? QvScpiParser_MessageComplete : 0;
}

}  // namespace QvOrvane
