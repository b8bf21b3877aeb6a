#pragma once
// The headers of the server's command tree that carry a command id, read from the tree
// itself (CommandSetTables): the full long-form path, both ids and the follow bits, in
// tree order. Tests that must cover every command of a kind walk this list rather than a
// copy of it.
//
// Threading: pure function over immutable data.

#include <Taviron/GnssCommandTree.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TavironTest {

struct TreeLeaf {
    std::string path;       // e.g. "FETCh:GNSS:MEASurement:FIXes"
    std::int32_t nodataId;  // -1: no form without parameter
    std::int32_t dataId;    // -1: no form with parameter
    std::uint32_t follow;   // the header's follow bits
    // The id a command of this header reaches: the one without parameter when there is one.
    std::uint32_t Id() const { return static_cast<std::uint32_t>(nodataId >= 0 ? nodataId : dataId); }
    bool HasQuery() const { return (follow & QvOrvane::CmdTree::QMARK) != 0; }
    bool HasSet() const { return (follow & QvOrvane::CmdTree::HDR_SET) != 0; }
};

inline void CollectTreeLeaves(std::int32_t group, const std::string& prefix, std::vector<TreeLeaf>& leaves)
{
    const QvOrvane::CMD_SET_RECORD* records = Taviron::CommandSetTables;
    const std::int32_t length = records[group].Hdr.Length;
    for (std::int32_t i = group; i < group + length; ++i) {
        const QvOrvane::SCmdHeaderRow& row = records[i].Hdr;
        const std::string path = prefix.empty() ? row.Keyword : prefix + ":" + row.Keyword;
        if (row.NoDataMode >= 0 || row.DataMode >= 0) {
            leaves.push_back({path, row.NoDataMode, row.DataMode, row.Follow});
        }
        if (row.SubStart != 0) {
            CollectTreeLeaves(row.SubStart, path, leaves);
        }
    }
}

inline std::vector<TreeLeaf> TreeLeaves()
{
    std::vector<TreeLeaf> leaves;
    CollectTreeLeaves(0, "", leaves);
    return leaves;
}

}  // namespace TavironTest
