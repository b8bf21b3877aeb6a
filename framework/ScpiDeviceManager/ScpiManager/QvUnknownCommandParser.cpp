// The fallback parser of the input thread: run when every other parser
// declined, it consumes one program message unit and reports it as -113.

#include "QvScpiManager.h"

#include "QvScpiErrorManagement.h"
#include "QvScpiInputThreadContext.h"

namespace QvOrvane {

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
    // The channels of this system offer no property access, so a line feed
    // always terminates.
    const std::string terminator = "\n";

    if (m_pContext->GetOptionL() && !input.GetHeaderPathText().empty()) {
        const std::string& path = input.GetHeaderPathText();
        const size_t colon = path.rfind(':');
        input.SetHeaderPathOnly(colon == std::string::npos ? std::string() : path.substr(0, colon));
        return 0;
    }
    input.RestoreHeaderPathFromUnitStart();

    std::string text;
    uint64_t position = 0;
    uint64_t leading = 0;
    bool leadingMode = true;
    size_t matched = 0;
    bool everything = false;
    bool endSeen = false;
    bool lineFeedEnded = false;
    for (;;) {
        char c = 0;
        uint64_t read = 0;
        uint8_t end = 0;
        uint8_t reset = 0;
        const int32_t result = reader.ReadLine(position, 1, &c, &read, &end, &reset);
        if (result < 0) {
            return result;
        }
        if (read == 0) {
            // Without END the read limit was reached: the input thread skips
            // the rest of the message.
            everything = end != 0;
            endSeen = end != 0;
            lineFeedEnded = end == 0;
            break;
        }
        ++position;
        const auto byte = static_cast<unsigned char>(c);
        if (leadingMode) {
            if (byte <= 0x20 && c != '\n') {
                ++leading;
                if (end != 0) {
                    everything = true;
                    endSeen = true;
                    break;
                }
                continue;
            }
            if (leading > 0) {
                // Leading white space alone is dropped; the chain starts again behind it.
                --position;
                break;
            }
            leadingMode = false;
        }
        if (c == terminator[matched]) {
            if (++matched == terminator.size()) {
                lineFeedEnded = c == '\n';
                endSeen = end != 0;
                everything = endSeen;
                break;
            }
            continue;
        }
        if (matched > 0) {
            text.append(terminator, 0,
                        std::min<size_t>(matched, limit + 1 > text.size() ? limit + 1 - text.size() : 0));
            matched = 0;
        }
        if (c == ';' || c == '\n') {
            lineFeedEnded = c == '\n';
            endSeen = end != 0;
            everything = endSeen;
            break;
        }
        // One byte beyond the limit lets the error queue cut the text on a
        // character boundary and mark the cut.
        if (text.size() <= limit) {
            text.push_back(c);
        }
        if (end != 0) {
            everything = true;
            endSeen = true;
            break;
        }
    }
    if (!text.empty()) {
        m_Parts.m_Errors.AddError(-113, text.c_str());
    }
    reader.Discard(everything ? CScpiInputBuffer::kDiscardAll : position, endSeen ? 1 : 0);
    return everything || lineFeedEnded ? QvScpiParser_MessageComplete : 0;
}

}  // namespace QvOrvane
