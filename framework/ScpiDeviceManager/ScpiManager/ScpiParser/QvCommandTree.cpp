/*
 * Checks and navigates a command tree held as one flat array of records that refer to each other
 * by index. A group is a run of consecutive records whose length stands in its first record, and a
 * child link is the index of another group's first record. Check walks the top-level groups
 * depth-first and hands each node to CheckNode, which follows its suffix expression, parameter
 * chain and lists. GetRootIndex and CountTreeNodes index the records without bounds tests, so
 * outside callers need a tree that has passed Check. The first fault ends the walk and is
 * described in the caller's string.
 */
#include "QvCommandTree.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace QvOrvane {
namespace {
// The attribute lets the compiler check the arguments against the format: 2 is the position of
// format and 3 that of the first variadic argument. It sits on a separate declaration because GCC
// does not accept it in this place on a definition.
void SetError(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));

void SetError(std::string& error, const char* format, ...)
{
    // vsnprintf cuts a longer message to 255 characters and still terminates it, so the assign
    // below can rely on the NUL.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error.assign(text);
}
}  // namespace

bool IsTerminatedWithin(const char* text, std::size_t size) noexcept
{
    return std::memchr(text, '\0', size) != nullptr;
}

// The division drops a trailing partial record: with 40-byte records, 100 bytes give 2 records and
// the last 20 bytes are ignored. A null pointer gives 0 records whatever byteSize says, which
// Check then refuses.
CCommandTree::CCommandTree(const CMD_SET_RECORD* records, uint64_t byteSize) noexcept
    : m_pRecords(records), m_nRecords(records != nullptr ? byteSize / CmdTree::kRecordSize : 0)
{
}

bool CCommandTree::IsEmptySlot(const CMD_SET_RECORD& r) noexcept
{
    // Six bytes take in the terminating NUL, so a keyword that merely begins with "undef" is not
    // an empty slot.
    return std::memcmp(r.Hdr.Keyword, "undef", 6) == 0;
}

bool CCommandTree::HasCommonGroup() const noexcept
{
    return m_nRecords != 0 && (m_pRecords[0].Hdr.Follow & CmdTree::CCMD) != 0 && m_pRecords[0].Hdr.Length != 0;
}

// The root group follows the common group, whose length n is in record 0. When record n is an
// empty slot, a second run of n records lies between the two and is skipped: with n = 3 the root
// is at 6 if record 3 is empty, otherwise at 3. Record n is read unchecked, so n must be below the
// record count.
int64_t CCommandTree::GetRootIndex() const noexcept
{
    if (!HasCommonGroup())
        return 0;
    const int64_t n = m_pRecords[0].Hdr.Length;
    return IsEmptySlot(m_pRecords[n]) ? 2 * n : n;
}

// Each child contributes the result for its own subgroup, and a leaf contributes 1 through
// SubStart 0. A group of two leaves thus gives 3: itself and the two nodes. A group linked from
// several parents is counted once per link, which matches the builder making separate commands for
// each path.
uint64_t CCommandTree::CountTreeNodes(int64_t g) const noexcept
{
    if (g == 0)
        return 1;
    uint64_t count = 1;
    const uint64_t b = GroupBase(g);
    const int64_t n = GroupLength(g);
    for (int64_t i = 0; i < n; ++i)
        count += CountTreeNodes(m_pRecords[b + static_cast<uint64_t>(i)].Hdr.SubStart);
    return count;
}

bool CCommandTree::CheckGroupBounds(int64_t g, const char* what, std::string& error) const
{
    const uint64_t b = GroupBase(g);
    // The base must be tested before GroupLength reads the record there; it also keeps the
    // subtraction m_nRecords - b below from wrapping. With 10 records and a base of 6, lengths 0
    // to 4 pass.
    if (b >= m_nRecords) {
        SetError(error, "%s group at record %llu lies outside the %llu records", what,
                 static_cast<unsigned long long>(b), static_cast<unsigned long long>(m_nRecords));
        return false;
    }
    const int64_t n = GroupLength(g);
    if (n < 0 || static_cast<uint64_t>(n) > m_nRecords - b) {
        SetError(error, "%s group at record %llu has length %lld beyond the %llu records", what,
                 static_cast<unsigned long long>(b), static_cast<long long>(n),
                 static_cast<unsigned long long>(m_nRecords));
        return false;
    }
    return true;
}

bool CCommandTree::CheckList(uint64_t row, int32_t first, const char* what, std::string& error) const
{
    // Index 0 means that the parameter has no such list.
    if (first == 0)
        return true;
    if (!InRange(first)) {
        SetError(error, "parameter row %llu names a %s list at record %d outside the tree",
                 static_cast<unsigned long long>(row), what, first);
        return false;
    }
    // The first row of a list carries the length of the whole list, so that row must be known to
    // be in range before it is read.
    const int64_t length = m_pRecords[first].List.TableLength;
    if (length < 0 || static_cast<uint64_t>(length) > m_nRecords - static_cast<uint64_t>(first)) {
        SetError(error, "%s list at record %d has length %lld beyond the tree", what, first,
                 static_cast<long long>(length));
        return false;
    }
    for (int64_t k = 0; k < length; ++k) {
        if (!IsTerminatedWithin(m_pRecords[first + k].List.Text, CmdTree::kKeywordField)) {
            SetError(error, "%s row %lld has no terminated text", what, static_cast<long long>(first + k));
            return false;
        }
    }
    return true;
}

// Follows the chain that starts at the header's DataType and continues through NextPar until an
// index of 0. Each row is range-checked before it is read or used as an index into seen.
bool CCommandTree::CheckParameters(uint64_t node, std::string& error) const
{
    int64_t row = m_pRecords[node].Hdr.DataType;
    if (row == 0)
        return true;
    std::vector<bool> seen(m_nRecords, false);
    while (row != 0) {
        if (!InRange(row)) {
            SetError(error, "parameter chain of record %llu reaches record %lld outside the tree",
                     static_cast<unsigned long long>(node), static_cast<long long>(row));
            return false;
        }
        // Without this test a NextPar that points back to an earlier row would keep the walk going
        // forever.
        if (seen[static_cast<uint64_t>(row)]) {
            SetError(error, "parameter chain of record %llu loops at record %lld",
                     static_cast<unsigned long long>(node), static_cast<long long>(row));
            return false;
        }
        seen[static_cast<uint64_t>(row)] = true;
        const SCmdParameterRow& par = m_pRecords[row].Par;
        if (!IsTerminatedWithin(par.InternalName, CmdTree::kKeywordField)) {
            SetError(error, "parameter row %lld has no terminated name", static_cast<long long>(row));
            return false;
        }
        if (!CheckList(static_cast<uint64_t>(row), par.SuffixList, "unit-suffix", error) ||
            !CheckList(static_cast<uint64_t>(row), par.Keywords, "keyword", error))
            return false;
        row = par.NextPar;
    }
    return true;
}

bool CCommandTree::CheckNode(uint64_t node, uint64_t groupLength, std::string& error) const
{
    const SCmdHeaderRow& hdr = m_pRecords[node].Hdr;
    if (!IsTerminatedWithin(hdr.Keyword, CmdTree::kKeywordField)) {
        SetError(error, "header row %llu has no terminated keyword", static_cast<unsigned long long>(node));
        return false;
    }
    // Check uses SubStart as an index into onStack right after this call, so the range has to be
    // settled here.
    if (hdr.SubStart != 0 && !InRange(hdr.SubStart)) {
        SetError(error, "header row %llu names child group %d outside the %llu records",
                 static_cast<unsigned long long>(node), hdr.SubStart, static_cast<unsigned long long>(m_nRecords));
        return false;
    }
    if ((hdr.Follow & CmdTree::NSUFF_EXT) != 0) {
        // Suffix expressions lie in a second run directly behind the group, in the same order as
        // the nodes. In a group of 4 records starting at 10, the expression of node 12 is in
        // record 16.
        const uint64_t slot = node + groupLength;
        if (slot >= m_nRecords) {
            SetError(error, "suffix expression of header row %llu lies outside the tree",
                     static_cast<unsigned long long>(node));
            return false;
        }
        if (!IsTerminatedWithin(m_pRecords[slot].Nse.Expression, CmdTree::kExpressionField)) {
            SetError(error, "suffix expression row %llu has no terminated text", static_cast<unsigned long long>(slot));
            return false;
        }
    }
    return CheckParameters(node, error);
}

bool CCommandTree::Check(std::string& error) const
{
    error.clear();
    if (m_nRecords == 0) {
        error = "command tree holds no record";
        return false;
    }
    std::vector<int64_t> tops;
    if (HasCommonGroup()) {
        const int64_t n = m_pRecords[0].Hdr.Length;
        // GetRootIndex reads record n, so n has to be inside the records before the call below.
        if (n < 0 || static_cast<uint64_t>(n) >= m_nRecords) {
            SetError(error, "common-command group of length %lld leaves no root group in the %llu records",
                     static_cast<long long>(n), static_cast<unsigned long long>(m_nRecords));
            return false;
        }
        tops.push_back(-1);
        const int64_t r = GetRootIndex();
        // The root index can be 2 * n, which may pass the end although n itself did not.
        if (static_cast<uint64_t>(r) >= m_nRecords) {
            SetError(error, "root group at record %lld lies outside the %llu records", static_cast<long long>(r),
                     static_cast<unsigned long long>(m_nRecords));
            return false;
        }
        tops.push_back(r);
    } else {
        tops.push_back(-1);
    }

    // Depth-first walk with an explicit stack; onStack marks the groups of
    // the current path so that a child link back into it is a loop.
    struct SFrame {
        uint64_t base;
        uint64_t length;
        uint64_t next;
    };
    // Indexed by a group's first record, and true only while that group is on the current path.
    std::vector<bool> onStack(m_nRecords, false);
    std::vector<SFrame> stack;
    uint64_t nodes = 0;
    for (const int64_t top : tops) {
        if (!CheckGroupBounds(top, top == -1 && tops.size() == 2 ? "common-command" : "root", error))
            return false;
        stack.push_back({GroupBase(top), static_cast<uint64_t>(GroupLength(top)), 0});
        onStack[GroupBase(top)] = true;
        while (!stack.empty()) {
            // The reference is good only until the push_back at the end of the loop body, which
            // may move the frames; it is fetched afresh on every pass.
            SFrame& f = stack.back();
            if (f.next == f.length) {
                // Clearing the mark lets another branch link to the same group: sharing is
                // allowed, only a link back into the current path is a loop.
                onStack[f.base] = false;
                stack.pop_back();
                continue;
            }
            const uint64_t node = f.base + f.next++;
            // Shared groups are walked once per link, so few records can unfold into many nodes:
            // if both nodes of each two-node group link to the next group, the levels hold 2, 4, 8
            // and so on. The count runs over the common and root groups together.
            if (++nodes > kMaxNodes) {
                SetError(error, "command tree unfolds into more than %llu nodes",
                         static_cast<unsigned long long>(kMaxNodes));
                return false;
            }
            if (!CheckNode(node, f.length, error))
                return false;
            const int32_t sub = m_pRecords[node].Hdr.SubStart;
            if (sub == 0)
                continue;
            if (onStack[static_cast<uint64_t>(sub)]) {
                SetError(error, "header row %llu links back to its own group at record %d",
                         static_cast<unsigned long long>(node), sub);
                return false;
            }
            // The stack holds one frame per level, so testing before the push keeps it at
            // kMaxDepth frames or fewer. This also bounds the recursion of CountTreeNodes and of
            // the builder.
            if (stack.size() >= CmdTree::kMaxDepth) {
                SetError(error, "header row %llu lies deeper than %u levels", static_cast<unsigned long long>(node),
                         CmdTree::kMaxDepth);
                return false;
            }
            if (!CheckGroupBounds(sub, "child", error))
                return false;
            onStack[static_cast<uint64_t>(sub)] = true;
            stack.push_back({static_cast<uint64_t>(sub), static_cast<uint64_t>(GroupLength(sub)), 0});
        }
    }
    return true;
}

}  // namespace QvOrvane
