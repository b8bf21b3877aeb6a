/*
 * Resolves one header to a sorted list of candidate commands. Run starts with the exact key,
 * widens the search when collecting, and walks the key's prefixes for delegate commands if there
 * is still no candidate. Only then does it look up the sets named by delegates met in the first
 * pass. The steps share the candidate vector, whose emptiness decides whether later steps run, and
 * the seen set, which keeps the widened search from adding a command twice.
 */
#include "QvHeaderLookup.h"

#include <algorithm>
#include <set>

namespace QvOrvane {
using FlatTable::CCommand;
using String = QvUtilityLib::CQvStringEx<64>;

// Header, prefix and a given result vector are held by reference, so they must outlive the lookup.
CHeaderLookup::CHeaderLookup(const FlatTable::SHeaderMaps& maps, const String& header, const String& prefix,
                             bool collect, std::vector<FlatTable::SCandidate>* pResult)
    : m_Maps(maps),
      m_Header(header),
      m_pKey(&header),
      m_Prefix(prefix),
      m_bCollect(collect),
      m_Candidates(pResult != nullptr ? *pResult : m_OwnCandidates)
{
    // Only the prefix is upper-cased, as the header arrives that way: prefix abc:de and header FG
    // give the key ABC:DE:FG.
    if (!prefix.IsEmpty()) {
        m_ComposedKey = prefix;
        m_ComposedKey.MakeUpper();
        m_ComposedKey.Append(':');
        m_ComposedKey.Append(header.c_str());
        m_pKey = &m_ComposedKey;
    }
}

template <class F>
void CHeaderLookup::ForEachEntry(const HeaderMultiMap* map, const String& key, F&& visit)
{
    if (map == nullptr)
        return;
    using Traits = QvUtilityLib::CQvKeyTraits<String>;
    // Entries with equal keys are chained one after another, so the walk ends at the first
    // different key. The visitor cannot stop it early, which is why FindInSet carries its own
    // flag.
    for (const HeaderMultiMap::CNode* node = map->Lookup(key); node != nullptr && Traits::Equal(node->m_key, key);
         node = node->m_pNext)
        visit(node->m_value.Get());
}

// The spelling must be in the command's own map. Callers pass the key the entry was found under,
// or one that FindInSet has checked.
void CHeaderLookup::AddCandidate(CCommand& c, const String& spelling)
{
    m_Candidates.push_back({&c, c.GetSpellingMap().at(spelling)});
}

// The delegate's own set names the target first, and the parser's default fills in when that is
// empty. An empty result means there is nowhere to delegate to, and callers skip it.
String CHeaderLookup::DelegateTarget(const CCommand& delegate, const String& defaultHeader) const
{
    String target = delegate.GetSet()->GetDefaultHeaderText();
    if (target.IsEmpty())
        target = defaultHeader;
    // Set names compare upper-cased.
    target.MakeUpper();
    return target;
}

bool CHeaderLookup::FindInSet(const String& setName, CCommand*& command) const
{
    // The map is searched by the short form, which may bring up commands that do not accept the
    // key as given, so the full key is then checked against each command's spellings. The first
    // hit wins, and command is left untouched when there is none.
    const String shortKey = MakeShortHeader(*m_pKey);
    bool found = false;
    ForEachEntry(m_Maps.regular, shortKey, [&](CCommand& c) {
        if (found)
            return;
        String name = c.GetSet()->GetName();
        name.MakeUpper();
        if (name == setName && c.GetSpellingMap().Lookup(*m_pKey) != nullptr) {
            command = &c;
            found = true;
        }
    });
    return found;
}

void CHeaderLookup::DirectPass(const String& defaultHeader, std::vector<String>& targets, uint32_t& resultCode)
{
    // The set also drops duplicates, so two delegates naming the same target lead to one lookup in
    // Run.
    std::set<String> names;  // allocates only for delegate commands
    ForEachEntry(m_Maps.regular, *m_pKey, [&](CCommand& c) {
        if (!c.IsSetActive())
            return;
        if (!c.IsDelegate()) {
            AddCandidate(c, *m_pKey);
        } else {
            m_bTookDelegate = true;
            const String target = DelegateTarget(c, defaultHeader);
            if (!target.IsEmpty())
                names.insert(target);
            resultCode = c.GetSetType();
        }
        // Delegates are marked too, so the widened search does not add them as ordinary
        // candidates.
        MarkSeen(&c);
    });
    if (!names.empty())
        targets.assign(names.begin(), names.end());
}

void CHeaderLookup::WidenedSearch()
{
    ForEachEntry(m_Maps.alternative, *m_pKey, [&](CCommand& c) {
        if (Seen(&c) || !c.IsSetActive() || c.IsDelegate())
            return;
        m_Candidates.push_back({&c, 0});
        MarkSeen(&c);
    });
    // The short prefix is a fallback, tried only while nothing has been found, first in the
    // regular and then in the alternative map.
    if (!m_Candidates.empty() || m_Prefix.IsEmpty())
        return;
    String key2 = MakeShortHeader(m_Prefix);
    key2.MakeUpper();
    key2.Append(':');
    key2.Append(m_Header.c_str());
    ForEachEntry(m_Maps.regular, key2, [&](CCommand& c) {
        if (Seen(&c) || !c.IsSetActive())
            return;
        AddCandidate(c, key2);
        MarkSeen(&c);
    });
    if (!m_Candidates.empty())
        return;
    ForEachEntry(m_Maps.alternative, key2, [&](CCommand& c) {
        if (Seen(&c) || !c.IsSetActive())
            return;
        m_Candidates.push_back({&c, 0});
        MarkSeen(&c);
    });
}

// For key A:B:C this tries A, then A:B. The whole key is left out because DirectPass has already
// looked it up.
void CHeaderLookup::PrefixWalk(const String& defaultHeader)
{
    m_bTookDelegate = true;
    std::vector<String> pieces;
    m_pKey->Split(pieces, ':', false);
    if (pieces.size() < 2)
        return;
    String prefix;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i != 0)
            prefix.Append(':');
        prefix.Append(pieces[i].c_str());
        ForEachEntry(m_Maps.regular, prefix, [&](CCommand& g) {
            if (!g.IsDelegate() || !g.IsSetActive())
                return;
            const String target = DelegateTarget(g, defaultHeader);
            CCommand* f = nullptr;
            // The target set is asked for the whole key, not for the part behind the delegate's
            // prefix.
            if (!target.IsEmpty() && FindInSet(target, f)) {
                f->SetSetType(g.GetSetType());
                AddCandidate(*f, *m_pKey);
            }
        });
    }
}

const std::vector<FlatTable::SCandidate>& CHeaderLookup::Run(const String& defaultHeader, bool delegation)
{
    m_Candidates.clear();
    std::vector<String> targets;
    // This start value never reaches a command: targets is filled only after a delegate has
    // replaced it.
    uint32_t resultCode = 3;
    DirectPass(defaultHeader, targets, resultCode);
    if (m_bCollect)
        WidenedSearch();
    // Targets from DirectPass are not candidates yet, so the walk also runs when that pass met
    // nothing but delegates.
    if (m_Candidates.empty() && delegation)
        PrefixWalk(defaultHeader);
    for (const String& name : targets) {
        CCommand* f = nullptr;
        if (FindInSet(name, f)) {
            // The type is written into the command itself and stays there after the lookup. It
            // must be set before the sort, which orders by it.
            f->SetSetType(resultCode);
            AddCandidate(*f, *m_pKey);
        }
    }
    // Type and spelling value pairs (2,0), (1,1), (1,0) come out as (1,0), (1,1), (2,0). Full ties
    // keep the order in which they were found.
    if (m_Candidates.size() > 1)
        std::stable_sort(m_Candidates.begin(), m_Candidates.end(),
                         [](const FlatTable::SCandidate& a, const FlatTable::SCandidate& b) {
                             if (a.command->GetSetType() != b.command->GetSetType())
                                 return a.command->GetSetType() < b.command->GetSetType();
                             return a.spellingValue < b.spellingValue;
                         });
    return m_Candidates;
}

}  // namespace QvOrvane
