#pragma once
// The header scan of the HP-syntax parser over one message unit's text: the
// longest prefix that an entry of the HP command table matches, without
// colons or tree walk. Threading: one scan per call, no shared state.

#include "QvHpCommandTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace QvOrvane
{

class CHpHeaderScanner
{
public:
    // Token codes of the scan.
    enum EToken : int32_t
    {
        kNoSuchHeader = 2,
        kMessageEnd = 3,
        kUnitEnd = 4,
        kHeaderMatched = 5,
    };
    // A mnemonic without any match is refused at this length.
    static constexpr std::size_t kMaxUnmatched = 12;

    struct SResult
    {
        int32_t token = kNoSuchHeader;
        const SHpCmdTableEntry* entry = nullptr;
        // The matched header as received.
        std::string header;
        // Bytes of the input taken: skipped bytes and the header; for
        // kNoSuchHeader the position where the header began.
        std::size_t consumed = 0;
    };

    // Character class of the fixed table (0..18, 18 for no character).
    static uint32_t Classify(int c) noexcept;

    static SResult Scan(const CHpCommandTable& table, std::string_view input);
};

} // namespace QvOrvane
