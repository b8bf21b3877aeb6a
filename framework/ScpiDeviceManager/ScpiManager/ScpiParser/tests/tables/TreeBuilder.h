#pragma once
// Lays out command trees record by record for the tests.

#include "QvCommandTreeRecord.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace QvOrvaneTest {
using QvOrvane::CMD_SET_RECORD;

// Copies at most size bytes of text; the rest of the field stays zero.
inline void PutText(char* field, std::size_t size, const char* text)
{
    std::memcpy(field, text, std::min(std::strlen(text), size));
}

inline CMD_SET_RECORD Hdr(const char* keyword, int nodata, int data, int sub, int length, int datatype, uint32_t follow)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    PutText(r.Hdr.Keyword, sizeof r.Hdr.Keyword, keyword);
    r.Hdr.NoDataMode = nodata;
    r.Hdr.DataMode = data;
    r.Hdr.SubStart = sub;
    r.Hdr.Length = length;
    r.Hdr.DataType = datatype;
    r.Hdr.Follow = follow;
    return r;
}

inline CMD_SET_RECORD Undef()
{
    return Hdr("undef", 0, 0, 0, 0, 0, 0);
}

inline CMD_SET_RECORD Nse(const char* text, uint32_t digits = 1)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    PutText(r.Nse.Expression, sizeof r.Nse.Expression, text);
    r.Nse.DigitCount = digits;
    return r;
}

inline CMD_SET_RECORD Par(const char* name, uint32_t type, int suffixList, int keywords, int nextPar)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    PutText(r.Par.InternalName, sizeof r.Par.InternalName, name);
    r.Par.Type = type;
    r.Par.SuffixList = suffixList;
    r.Par.Count = 1;
    r.Par.Keywords = keywords;
    r.Par.NextPar = nextPar;
    return r;
}

inline CMD_SET_RECORD Chr(const char* text, int enumValue, int tableLength)
{
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    PutText(r.List.Text, sizeof r.List.Text, text);
    r.List.Enum = enumValue;
    r.List.TableLength = tableLength;
    return r;
}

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
