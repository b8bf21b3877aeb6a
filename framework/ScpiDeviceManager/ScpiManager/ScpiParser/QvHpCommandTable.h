#pragma once
// The sorted table of the HP-syntax parser: one fixed-size entry per
// sendable command of the ROOT group of every command set, ordered by a
// case-insensitive comparison of at most 16 bytes. Threading: built and read
// under the owning parser's input lock.

#include "QvCommandTreeRecord.h"
#include "QvFlatTableCommand.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string_view>

namespace QvOrvane {
struct SHpCmdTableEntry {
    static constexpr std::size_t kKeySize = 16;
    // Not NUL-terminated when the key has 16 bytes or more.
    char key[kKeySize];
    const CMD_SET_RECORD* suffixRow;
    FlatTable::CCommand* command;
};

class CHpCommandTable {
public:
    using Entry = SHpCmdTableEntry;

    // Case-insensitive (ASCII letters as lower case) comparison of at most n
    // bytes that stops at the first NUL.
    static int CompareNoCase(const char* a, const char* b, std::size_t n) noexcept;
    // The command's HP key, computed once and cached in the command.
    static const char* HpKey(FlatTable::CCommand& command);

    // Rebuilds the table from the ROOT children of every set of lists
    // (COMMon first, ROOT second in each list), in the map's order.
    void Build(std::map<FlatTable::String, FlatTable::CommandList>& lists);

    // Binary search of text (compared over 16 bytes); null when none.
    const Entry* Find(std::string_view text) const noexcept;
    // True when an entry from 'from' on begins with text over its length.
    bool HasLongerKey(const Entry* from, std::string_view text) const noexcept;

    std::size_t GetCount() const noexcept { return m_uCount; }
    const Entry* begin() const noexcept { return m_pEntries.get(); }
    const Entry* end() const noexcept { return m_pEnd; }

private:
    void Reserve(std::size_t count);
    void Sort();

    std::shared_ptr<Entry[]> m_pEntries;
    std::size_t m_uCount = 0;
    Entry* m_pEnd = nullptr;
};

}  // namespace QvOrvane
