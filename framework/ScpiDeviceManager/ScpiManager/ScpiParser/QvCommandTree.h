#pragma once
// Read-only view of a command tree: locating the common and root groups,
// walking groups, counting nodes, and checking that every index the tree
// holds stays inside its records and that its groups do not loop.

#include "QvCommandTreeRecord.h"

#include <cstdint>
#include <string>

namespace QvOrvane {

class CCommandTree {
public:
    // A tree of byteSize / 40 records starting at records.
    CCommandTree(const CMD_SET_RECORD* records, uint64_t byteSize) noexcept;

    uint64_t RecordCount() const noexcept { return m_nRecords; }
    const CMD_SET_RECORD* Records() const noexcept { return m_pRecords; }
    // Unchecked: i < RecordCount().
    const CMD_SET_RECORD& Record(uint64_t i) const noexcept { return m_pRecords[i]; }

    // First record of the root group; 0 when the root group is the group at
    // record 0 and there is no common-command group.
    int64_t GetRootIndex() const noexcept;
    // True when the tree opens with a common-command group.
    bool HasCommonGroup() const noexcept;

    // Group g: -1 stands for the group at record 0 (0 means "no children").
    static uint64_t GroupBase(int64_t g) noexcept { return g < 0 ? 0 : static_cast<uint64_t>(g); }
    int64_t GroupLength(int64_t g) const noexcept { return m_pRecords[GroupBase(g)].Hdr.Length; }

    // 1 + the nodes below group g; a group reached through SubStart 0 adds
    // nothing beyond its 1. Requires a checked tree.
    uint64_t CountTreeNodes(int64_t g) const noexcept;

    // True for a record that is an empty padding slot ("undef").
    static bool IsEmptySlot(const CMD_SET_RECORD& r) noexcept;

    // Checks everything the readers rely on: at least one record; every
    // group, child link, suffix-expression slot, parameter row, parameter
    // chain and list inside the records; texts NUL-terminated within their
    // fields; no group below itself; at most CmdTree::kMaxDepth levels and
    // kMaxNodes nodes. On failure error names the first fault.
    bool Check(std::string& error) const;

    static constexpr uint64_t kMaxNodes = 1u << 20;

private:
    bool CheckGroupBounds(int64_t g, const char* what, std::string& error) const;
    bool CheckNode(uint64_t node, uint64_t groupLength, std::string& error) const;
    bool CheckParameters(uint64_t node, std::string& error) const;
    bool CheckList(uint64_t row, int32_t first, const char* what, std::string& error) const;
    bool InRange(int64_t index) const noexcept { return index >= 0 && static_cast<uint64_t>(index) < m_nRecords; }

    const CMD_SET_RECORD* m_pRecords;
    uint64_t m_nRecords;
};

// True when text has a NUL within its first size bytes.
bool IsTerminatedWithin(const char* text, std::size_t size) noexcept;

}  // namespace QvOrvane
