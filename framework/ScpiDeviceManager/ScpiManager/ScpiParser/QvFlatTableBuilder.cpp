/*
 * Unfolds the record tree of one command set into a flat list of commands and collects the header
 * spellings under which they can be found. Build reserves the list, creates the two pseudo-roots
 * and lets AddChildren and InitFromRecord call each other down the tree. Each node derives its
 * spellings from those of its parent, so a parent must be complete before its children are made.
 * The shared multimaps are not touched: the entries wait in m_Pending until the caller inserts
 * them. The tree must have passed CCommandTree::Check.
 */
#include "QvFlatTableBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace QvOrvane {
namespace FlatTable {
namespace {
// An empty part stands for an optional node left out of the header and adds no colon: SYST with
// ERR gives SYST:ERR, and SYST with an empty part stays SYST.
String Combine(const String& p, const String& s)
{
    if (p.IsEmpty())
        return s;
    if (s.IsEmpty())
        return p;
    String joined(p);
    joined.Append(':');
    joined.Append(s.c_str());
    return joined;
}

// Forms every pairing, so the sizes multiply. An empty outer list gives an empty result, which is
// why BuildSpellings treats a parent without spellings separately.
std::vector<String> Combine(const std::vector<String>& outer, const std::vector<String>& inner)
{
    std::vector<String> result;
    result.reserve(outer.size() * inner.size());
    for (const String& p : outer)
        for (const String& s : inner)
            result.push_back(Combine(p, s));
    return result;
}
}  // namespace

CSetBuilder::CSetBuilder(std::shared_ptr<CParserTable> table, HeaderMultiMap* commonRegular,
                         HeaderMultiMap* commonAlternative, HeaderMultiMap* rootRegular,
                         HeaderMultiMap* rootAlternative)
    : m_pTable(std::move(table)),
      m_Tree(m_pTable->GetTreeView()),
      m_pCommonRegular(commonRegular),
      m_pCommonAlternative(commonAlternative),
      m_pRootRegular(rootRegular),
      m_pRootAlternative(rootAlternative)
{
}

uint64_t CSetBuilder::Append(CommandList& list)
{
    // Commands refer to their parents while children are appended: the
    // vector must never move.
    if (list.size() == list.capacity())
        throw std::length_error("command list of a set outgrew its reserved size");
    list.emplace_back();
    CCommand& c = list.back();
    c.SetPosition(list.size() - 1, &list);
    return list.size() - 1;
}

void CSetBuilder::Build(CommandList& list)
{
    const bool common = m_Tree.HasCommonGroup();
    const int64_t root = m_Tree.GetRootIndex();
    // Each count includes 1 for the group itself, so the reserve is slightly larger than needed: a
    // single root group of three leaves counts 4 and reserves 6, while 5 commands are made.
    uint64_t nodes = m_Tree.CountTreeNodes(-1);
    if (common)
        nodes += m_Tree.CountTreeNodes(root);
    list.reserve(nodes + 2);
    // The order fixes the indices used below, COMMon at 0 and ROOT at 1. COMMon is made even when
    // the tree has no common group, so that ROOT keeps its index.
    InitPseudoRoot(list, "COMMon", m_pCommonRegular, m_pCommonAlternative);
    InitPseudoRoot(list, "ROOT", m_pRootRegular, m_pRootAlternative);
    if (!common) {
        // Without a common group the root is the group at record 0, which has to be passed as -1
        // because 0 means no children.
        AddChildren(list, 1, -1);
    } else {
        AddChildren(list, 0, -1);
        AddChildren(list, 1, root);
    }
}

void CSetBuilder::InitPseudoRoot(CommandList& list, const char* name, HeaderMultiMap* regular,
                                 HeaderMultiMap* alternative)
{
    CCommand& c = list[Append(list)];
    // A pseudo-root is its own parent, which marks the top of the tree. It gets no spellings, so
    // its name never becomes part of a header.
    c.m_uParent = c.m_uSelf;
    c.m_Mnemonic.SetMnemonic(String(name));
    c.m_pRegularMap = regular;
    c.m_pAlternativeMap = alternative;
}

void CSetBuilder::AddChildren(CommandList& list, uint64_t x, int64_t group)
{
    if (group == 0)
        return;
    const uint64_t base = CCommandTree::GroupBase(group);
    const int64_t n = m_Tree.GroupLength(group);
    list[x].m_Children.reserve(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t record = base + static_cast<uint64_t>(i);
        const uint64_t k = Append(list);
        // Creates the whole subtree of the node before returning, so its descendants follow it
        // directly in the list. If A has children B and C and a sibling D, the order is A, B, C,
        // D.
        InitFromRecord(list, k, record, x);
        // These references survive the appends of further nodes only because the list never grows
        // past its reserve.
        CCommand& K = list[k];
        CCommand& X = list[x];
        if ((K.m_uFollow & CmdTree::NSUFF_EXT) != 0)
            K.m_iSuffixRecord = static_cast<int32_t>(record + static_cast<uint64_t>(n));
        if (K.HasCommandId()) {
            // The node's descendants have already queued their entries. Where an optional child
            // shares a spelling with its parent, the child's entry therefore comes first.
            for (const String& s : K.m_RegularSpellings)
                m_Pending.push_back({X.m_pRegularMap, s, k});
            if (K.m_bIrregularInPath && K.m_pAlternativeSpellings != nullptr)
                for (const String& s : *K.m_pAlternativeSpellings)
                    m_Pending.push_back({X.m_pAlternativeMap, s, k});
        }
        X.m_Children.push_back(k);
        // The spellings were needed until here, because the children combined theirs with them
        // during the recursion.
        K.m_RegularSpellings.shrink_to_fit();
        K.m_pAlternativeSpellings.reset();
    }
}

void CSetBuilder::InitFromRecord(CommandList& list, uint64_t k, uint64_t record, uint64_t parent)
{
    const SCmdHeaderRow& row = m_Tree.Record(record).Hdr;
    CCommand& K = list[k];
    const CCommand& P = list[parent];
    K.m_uParent = parent;
    K.m_pSet = m_pTable;
    K.m_uSetType = m_pTable->GetSetType();
    K.m_iNoDataId = row.NoDataMode;
    K.m_iDataId = row.DataMode;
    K.m_uFollow = row.Follow;
    K.m_iRecord = static_cast<int32_t>(record);
    // A delegate node makes everything below it a delegate as well.
    K.m_bDelegate = (row.Follow & CmdTree::DELEGATE) != 0 || P.m_bDelegate;
    if (K.m_bDelegate)
        m_pTable->SetHasDelegate();
    K.m_pRegularMap = P.m_pRegularMap;
    K.m_pAlternativeMap = P.m_pAlternativeMap;
    K.m_bIrregularInPath = P.m_bIrregularInPath;
    K.m_uDepth = P.m_uDepth + 1;
    K.m_Mnemonic.SetMnemonic(String(row.Keyword));
    // One irregular mnemonic marks its whole subtree, since the headers of all nodes below contain
    // it.
    if (K.m_Mnemonic.IsIrregular())
        K.m_bIrregularInPath = true;
    BuildSpellings(K, P);
    // Must come last: the children copy the flags, maps, depth and spellings set above.
    AddChildren(list, k, row.SubStart);
}

// Fills three collections: short-form spellings for the regular map, short and long spellings with
// the number of optional nodes left out, and, below an irregular mnemonic, the alternative
// spellings.
void CSetBuilder::BuildSpellings(CCommand& K, const CCommand& P)
{
    const CMnemonicForms& m = K.m_Mnemonic;
    std::vector<String> local;
    std::vector<std::pair<String, uint8_t>> localEntries;
    if (m.IsOptional()) {
        local.emplace_back();
        localEntries.emplace_back(String(), 1);
    }
    local.push_back(m.GetShortForm());
    localEntries.emplace_back(m.GetShortForm(), 0);
    if (!(m.GetLongForm() == m.GetShortForm()))
        localEntries.emplace_back(m.GetLongForm(), 0);

    K.m_RegularSpellings = P.m_RegularSpellings.empty() ? local : Combine(P.m_RegularSpellings, local);

    if (P.m_Spellings.IsEmpty()) {
        for (const auto& e : localEntries)
            K.m_Spellings.SetAt(e.first, e.second);
    } else {
        for (const auto& node : P.m_Spellings)
            for (const auto& e : localEntries) {
                const String spelling = Combine(node.m_key, e.first);
                // Adds the omissions along the path: a parent spelling SYST with 0 and an optional
                // child ERR give SYST with 1 and SYST:ERR with 0. A combination in which
                // everything is left out is stored with 0.
                K.m_Spellings.SetAt(spelling, spelling.IsEmpty() ? 0 : static_cast<uint8_t>(node.m_value + e.second));
            }
    }

    if (!K.m_bIrregularInPath)
        return;
    // Starting from local keeps the regular spellings among the alternatives, so regular and
    // alternative parts can be mixed along one path.
    std::vector<String> alternatives = local;
    const String& longForm = m.GetLongForm();
    // Adds prefixes of the long form from the number of capitals up to 4 characters, leaving out
    // the short form's length. With 2 capitals and a short form of 3, the prefixes have 2 and 4
    // characters; a shorter long form is taken whole.
    for (std::size_t k = m.GetCapitals().ByteLength(); k <= 4; ++k)
        if (k != m.GetShortForm().ByteLength())
            alternatives.push_back(longForm.Mid(0, std::min(k, longForm.ByteLength())));
    std::vector<String> combined;
    // Directly below a pseudo-root the alternatives stand alone. Otherwise they extend the
    // parent's alternatives, or its regular spellings when this node is the first irregular one on
    // the path.
    if (P.m_RegularSpellings.empty())
        combined = std::move(alternatives);
    else if (P.m_pAlternativeSpellings != nullptr && !P.m_pAlternativeSpellings->empty())
        combined = Combine(*P.m_pAlternativeSpellings, alternatives);
    else
        combined = Combine(P.m_RegularSpellings, alternatives);
    K.m_pAlternativeSpellings = std::make_unique<std::vector<String>>(std::move(combined));
}

}  // namespace FlatTable
}  // namespace QvOrvane
