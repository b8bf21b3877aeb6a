#pragma once
// Lays out command trees record by record for the tests.

#include "CmdSetRecords.h"
#include "QvCommandTreeRecord.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace QvOrvaneTest {
using QvOrvane::CMD_SET_RECORD;

using QvTest::Entry;
using QvTest::Hdr;
using QvTest::Nse;
using QvTest::Par;
using QvTest::Undef;

constexpr uint32_t kLeaf = 0x10 | 0x40 | 0x80;  // QMARK | UNIT | MESS
constexpr uint32_t kBranch = 0x4;               // COMP

}  // namespace QvOrvaneTest

namespace QvOrvaneTest {
// A node of a tree described for the tests: keyword in mnemonic case, the
// command number (-1 for a pure path node) and its children.
struct SNode {
    const char* keyword;
    int command;
    std::vector<SNode> children;
    uint32_t extraFollow = 0;
};

// Lays out group after group: a group's n header rows, its n empty slots,
// then the groups of its children. Returns the group's first record.
inline int LayGroup(std::vector<CMD_SET_RECORD>& out, const std::vector<SNode>& group)
{
    const int base = static_cast<int>(out.size());
    const int n = static_cast<int>(group.size());
    for (int i = 0; i < n; ++i) {
        const SNode& node = group[static_cast<size_t>(i)];
        uint32_t follow = node.extraFollow;
        if (!node.children.empty())
            follow |= kBranch;
        if (node.command != -1 || node.children.empty())
            follow |= kLeaf;
        out.push_back(Hdr(node.keyword, node.command, -1, 0, i == 0 ? n : 0, 0, follow));
    }
    for (int i = 0; i < n; ++i)
        out.push_back(Undef());
    for (int i = 0; i < n; ++i) {
        const SNode& node = group[static_cast<size_t>(i)];
        if (!node.children.empty()) {
            const int sub = LayGroup(out, node.children);
            out[static_cast<size_t>(base + i)].Hdr.SubStart = sub;
        }
    }
    return base;
}

inline std::vector<CMD_SET_RECORD> LayTree(const std::vector<SNode>& root)
{
    std::vector<CMD_SET_RECORD> out;
    LayGroup(out, root);
    return out;
}
}  // namespace QvOrvaneTest
