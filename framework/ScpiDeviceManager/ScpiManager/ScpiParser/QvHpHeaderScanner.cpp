/*
 * Reads one header from the start of the input and matches it against the command table. Each byte
 * is reduced to a class; bytes that cannot begin a header are skipped, then the key grows byte by
 * byte while the longest match so far is remembered. Scanning ends when no longer key is possible
 * or a byte ends the header, and the result reports the token, the matched entry and how many
 * bytes were consumed.
 */
#include "QvHpHeaderScanner.h"

namespace QvOrvane
{
namespace
{
constexpr int kNoChar = -1;
constexpr uint32_t kClassNone = 18;
// Classes that end a header at once (action 21 in a header): '?', white
// space, ';', ',', line feed, 0x1F and the end of the input.
bool EndsHeaderOutright(uint32_t cls) noexcept
{
    return cls == 6 || cls == 8 || cls == 9 || cls == 10 || cls == 11 || cls == 16 || cls == kClassNone;
}
} // namespace

// The order of the tests matters: E and e must be caught before the general letter test, or they
// would get class 4 instead of 3.
uint32_t CHpHeaderScanner::Classify(int c) noexcept
{
    if (c < 0)
        return kClassNone;
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == '+')
        return 0;
    if (u >= '0' && u <= '9')
        return 1;
    if (u == '.')
        return 2;
    if (u == 'E' || u == 'e')
        return 3;
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '[' || u == ']' || u == '_')
        return 4;
    switch (u)
    {
    case '*': return 5;
    case '?': return 6;
    case ':': return 7;
    case ';': return 9;
    case ',': return 10;
    case '\n': return 11;
    case '@': return 12;
    case '-': return 14;
    case '#': return 15;
    case 0x1F: return 16;
    case ' ': return 8;
    case '!': case '"': case '$': case '%': case '&': case '\'': case '/': case '\\': case '~': return 17;
    default: break;
    }
    // Line feed and 0x1F already have their own classes, so this takes the remaining control
    // characters as white space. Bytes from 0x7F up fall through to 13.
    if (u < 0x1F)
        return 8;
    return 13;
}

CHpHeaderScanner::SResult CHpHeaderScanner::Scan(const CHpCommandTable& table, std::string_view input)
{
    SResult r;
    std::size_t pos = 0;
    std::size_t start = 0;     // first byte of the header
    std::size_t matchEnd = 0;  // one past the longest match
    std::string key;
    // Bytes read beyond the match are not consumed and remain for the next read. The header text
    // is taken from the input, so it keeps the case as typed.
    const auto finishMatch = [&](std::size_t end) {
        r.token = kHeaderMatched;
        r.header.assign(input.substr(start, end - start));
        r.consumed = end;
        return r;
    };
    // Consumes only what was skipped before the header, so the refused text is still there for the
    // caller.
    const auto refuse = [&]() {
        r.token = kNoSuchHeader;
        r.entry = nullptr;
        r.consumed = start;
        return r;
    };
    bool inHeader = false;
    for (;;)
    {
        const int c = pos < input.size() ? static_cast<unsigned char>(input[pos]) : kNoChar;
        const uint32_t cls = Classify(c);
        if (!inHeader)
        {
            // States 0 and 4: skip what cannot begin a header.
            if (cls == 3 || cls == 4 || cls == 12)
            {
                // The position does not move here: the same byte falls through and becomes the
                // first byte of the key.
                inHeader = true;
                start = pos;
            }
            else if (cls == 5 || cls == 7)
            {
                start = pos;
                return refuse();
            }
            else if (cls == 11 || cls == kClassNone)
            {
                r.token = cls == 11 ? kMessageEnd : kUnitEnd;
                // A line feed is consumed, but the end of the input has no byte to count.
                r.consumed = c == kNoChar ? pos : pos + 1;
                return r;
            }
            else
            {
                ++pos;
                continue;
            }
        }
        // State 3: header characters.
        if (cls == 1 || cls == 3 || cls == 4 || (cls == 12 && key.empty()))
        {
            key.push_back(static_cast<char>(c));
            ++pos;
            // With keys AB and ABCD and input ABCE, AB matches and sets the end to 2, ABC goes on
            // because ABCD is longer, and ABCE fits nothing, so the result is AB with 2 bytes
            // consumed. Find compares 16 bytes at most, so once those match, further letters and
            // digits extend the match.
            if (const SHpCmdTableEntry* e = table.Find(key))
            {
                r.entry = e;
                matchEnd = pos;
                continue;
            }
            if (r.entry == nullptr)
            {
                if (key.size() < kMaxUnmatched)
                    continue;
                return refuse();
            }
            if (key.size() < 2 * SHpCmdTableEntry::kKeySize && table.HasLongerKey(r.entry, key))
                continue;
            return finishMatch(matchEnd);
        }
        // The ending byte, such as a question mark, is not consumed. Handling the end of input
        // here also means that the push below sees a real byte.
        if (EndsHeaderOutright(cls))
            return r.entry != nullptr ? finishMatch(matchEnd) : refuse();
        // A character that may still end a key.
        key.push_back(static_cast<char>(c));
        // Such a byte can only complete a key: with AB$ in the table, input AB$ matches whole,
        // otherwise the scan falls back to the last match, if there was one.
        if (const SHpCmdTableEntry* e = table.Find(key))
        {
            r.entry = e;
            return finishMatch(pos + 1);
        }
        return r.entry != nullptr ? finishMatch(matchEnd) : refuse();
    }
}

} // namespace QvOrvane
