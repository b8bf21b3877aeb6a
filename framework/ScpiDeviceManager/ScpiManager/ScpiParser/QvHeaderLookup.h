#pragma once
// One search of a header in the regular and alternative multimap of a
// pseudo-root: composes the key from the header path and the header, follows
// delegate commands into the set they name, optionally widens the search,
// and returns the candidates sorted by set type, then spelling value.

#include "QvFlatTableCommand.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace QvOrvane
{

class CHeaderLookup
{
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    // header is the upper-cased short header; prefix the current header path
    // (may be empty); collect widens the search to alternative spellings and
    // the short form of the prefix.
    CHeaderLookup(const FlatTable::SHeaderMaps& maps, const String& header, const String& prefix, bool collect);

    // defaultHeader: the parser's default header text; delegation: some
    // active set holds a delegate command.
    const std::vector<FlatTable::SCandidate>& Run(const String& defaultHeader, bool delegation);

    // The command of the set named setName (upper case) that accepts the key.
    bool FindInSet(const String& setName, FlatTable::CCommand*& command) const;

    const String& GetKey() const noexcept { return *m_pKey; }

private:
    using HeaderMultiMap = FlatTable::HeaderMultiMap;

    template <class F>
    static void ForEachEntry(const HeaderMultiMap* map, const String& key, F&& visit);
    bool Seen(const FlatTable::CCommand* c) const { return m_pSeen != nullptr && m_pSeen->count(c) != 0; }
    void MarkSeen(const FlatTable::CCommand* c)
    {
        if (m_pSeen != nullptr)
            m_pSeen->insert(c);
    }
    void AddCandidate(FlatTable::CCommand& c, const String& spelling);
    String DelegateTarget(const FlatTable::CCommand& delegate, const String& defaultHeader) const;
    void DirectPass(const String& defaultHeader, std::vector<String>& targets, uint32_t& resultCode);
    void WidenedSearch();
    void PrefixWalk(const String& defaultHeader);

    FlatTable::SHeaderMaps m_Maps;
    const String& m_Header;
    const String* m_pKey;
    String m_ComposedKey;
    const String& m_Prefix;
    bool m_bCollect;
    std::vector<FlatTable::SCandidate> m_Candidates;
    std::unique_ptr<std::unordered_set<const FlatTable::CCommand*>> m_pSeen;
};

} // namespace QvOrvane
