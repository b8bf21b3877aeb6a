/*
 * Sets up the record of a registered command set and answers questions about a command node: its
 * path, its full header, and which tree level each received suffix belongs to. Nodes refer to each
 * other by index into the vector that owns them, so SetPosition must have recorded index and owner
 * before a path is walked. GetPath builds the path once, and both GetFullHeader and
 * MapSuffixesToPath read it from its far end, to go from the top level down.
 */
#include "QvFlatTableCommand.h"

#include <stdexcept>

#include <algorithm>

namespace QvOrvane {
namespace FlatTable {

CParserTable::CParserTable(const SCmdSet& set)
    : m_Name(set.sName),
      m_uSetType(set.m_uSetType),
      m_bActive(set.m_bActive),
      m_uTreeSize(set.m_uTreeSize),
      m_CmdSet(set),
      m_pSink(set.m_pSink)
{
    // Both size and records come from this object's own copy of the set, not from the parameter,
    // because that copy is what keeps the records alive.
    m_Tree.size = m_uTreeSize;
    m_Tree.records = reinterpret_cast<const CMD_SET_RECORD*>(m_CmdSet.GetTree());
    try {
        m_UpperDefault = m_CmdSet.sExtraText;
        m_UpperDefault.MakeUpper();
        m_bUpperDefault = true;
    } catch (const std::exception&) {
        // The flag stays false here, so GetUpperDefaultHeaderText returns null instead of
        // half-converted text.
        m_UpperDefault.Clear();
    }
}

CCommand::CCommand() = default;
CCommand::~CCommand() = default;

// The path cache starts out null in the copy, because a built path begins with the address of the
// node it was built for. The copy builds its own on first use.
CCommand::CCommand(const CCommand& other)
    : m_Mnemonic(other.m_Mnemonic),
      m_HpKey(other.m_HpKey),
      m_uParent(other.m_uParent),
      m_uSelf(other.m_uSelf),
      m_pSet(other.m_pSet),
      m_iNoDataId(other.m_iNoDataId),
      m_iDataId(other.m_iDataId),
      m_iRecord(other.m_iRecord),
      m_Children(other.m_Children),
      m_Spellings(10),
      m_RegularSpellings(other.m_RegularSpellings),
      m_iSuffixRecord(other.m_iSuffixRecord),
      m_uFollow(other.m_uFollow),
      m_bDelegate(other.m_bDelegate),
      m_uDepth(other.m_uDepth),
      m_pRegularMap(other.m_pRegularMap),
      m_pAlternativeMap(other.m_pAlternativeMap),
      m_bIrregularInPath(other.m_bIrregularInPath),
      m_pOwner(other.m_pOwner),
      m_uSetType(other.m_uSetType)
{
    for (const auto& node : other.m_Spellings)
        m_Spellings.SetAt(node.m_key, node.m_value);
}

// Call this before the first GetPath: a path already cached is not rebuilt here.
void CCommand::SetPosition(uint64_t self, CommandList* owner) noexcept
{
    m_uSelf = self;
    m_pOwner = owner;
}

bool CCommand::IsLeafOrFlagged() const
{
    if (m_pSet == nullptr || m_iRecord < 0)
        return false;
    return m_pSet->GetTree().records[m_iRecord].Hdr.SubStart == 0 || m_uFollow >= 0x10;
}

// The walk stops at the node that is its own parent, the pseudo-root, which is left out. The
// cached pointers lead into the owning vector, so they hold only while that vector does not
// reallocate.
const std::vector<const CCommand*>& CCommand::GetPath() const
{
    if (m_pPath == nullptr) {
        auto path = std::make_unique<std::vector<const CCommand*>>();
        path->reserve(m_uDepth);
        for (const CCommand* c = this; c->HasParent(); c = &c->GetParent())
            path->push_back(c);
        m_pPath = std::move(path);
    }
    return *m_pPath;
}

String CCommand::GetFullHeader() const
{
    const std::vector<const CCommand*>& path = GetPath();
    String text;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const CMnemonicForms& m = (*it)->m_Mnemonic;
        // The bracket goes in before the test for empty text, so an optional first node gets a
        // colon as well: optional AA followed by BB gives [:AA]:BB.
        if (m.IsOptional())
            text.Append('[');
        if (!text.IsEmpty())
            text.Append(':');
        text.Append(m.GetName().c_str());
        if (m.IsOptional())
            text.Append(']');
    }
    return text;
}

bool CCommand::MapsSuffixesByHeader(const Suffixes& suffixes, uint64_t typedLevels) const
{
    if (typedLevels == m_uDepth || m_uDepth == 0 || (m_pSet != nullptr && m_pSet->GetCmdSet().m_bHpParser))
        return false;
    const std::size_t levels = std::min<std::size_t>(m_uDepth, suffixes.size());
    return !std::all_of(suffixes.begin(), suffixes.begin() + levels, [](uint32_t s) { return s == 1; });
}

CCommand::Suffixes CCommand::MapSuffixesToPath(const Suffixes& suffixes, const String& header) const
{
    // A leading colon opens no extra level: AA:CC counts 1 + 1 = 2, and :AA:CC counts 2 + 0 = 2.
    const uint64_t typed = header.ContainsChar(':') + (header.StartsWith(':') ? 0 : 1);
    if (!MapsSuffixesByHeader(suffixes, typed))
        return suffixes;

    Suffixes result;
    result.fill(1);
    std::vector<String> pieces;
    header.Split(pieces, ':', false);
    const std::vector<const CCommand*>& path = GetPath();
    std::size_t piece = 0;
    std::size_t position = 0;
    // Nodes that match no typed piece keep suffix 1. For AA[:BB]:CC, header AA:CC with suffixes 2,
    // 3: AA takes 2, BB does not match CC and stays 1, CC takes 3, so the result is 2, 1, 3.
    for (auto it = path.rbegin(); it != path.rend() && piece < pieces.size(); ++it, ++position) {
        // Both arrays hold one entry per header level; deeper levels have none.
        if (position >= result.size() || piece >= suffixes.size())
            break;
        if ((*it)->m_Mnemonic.Matches(pieces[piece]))
            result[position] = suffixes[piece++];
    }
    return result;
}

}  // namespace FlatTable
}  // namespace QvOrvane
