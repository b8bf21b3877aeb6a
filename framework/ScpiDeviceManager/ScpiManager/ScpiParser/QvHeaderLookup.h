#pragma once
// One search of a header in the regular and alternative multimap of a
// pseudo-root: composes the key from the header path and the header, follows
// delegate commands into the set they name, optionally widens the search,
// and returns the candidates sorted by set type, then spelling value.

#include "QvFlatTableCommand.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace QvOrvane {

class CHeaderLookup {
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    // header is the upper-cased short header; prefix the current header path
    // (may be empty); collect widens the search to alternative spellings and
    // the short form of the prefix. pResult, when given, is the vector Run
    // fills (a caller's reused buffer); otherwise the lookup keeps its own.
    CHeaderLookup(const FlatTable::SHeaderMaps& maps, const String& header, const String& prefix, bool collect,
                  std::vector<FlatTable::SCandidate>* pResult = nullptr);

    // defaultHeader: the parser's default header text; delegation: some
    // active set holds a delegate command.
    const std::vector<FlatTable::SCandidate>& Run(const String& defaultHeader, bool delegation);

    // The command of the set named setName (upper case) that accepts the key.
    bool FindInSet(const String& setName, FlatTable::CCommand*& command) const;

    const String& GetKey() const noexcept { return *m_pKey; }
    // Run met a delegate command or searched for one along the key.
    bool TookDelegate() const noexcept { return m_bTookDelegate; }

private:
    using HeaderMultiMap = FlatTable::HeaderMultiMap;

    template <class F>
    static void ForEachEntry(const HeaderMultiMap* map, const String& key, F&& visit);
    // The commands already looked at, kept only when collecting; a lookup
    // sees a handful, so they live inline and spill into a vector.
    class CSeenSet {
    public:
        bool Contains(const FlatTable::CCommand* c) const
        {
            for (std::size_t i = 0; i < m_nInline; ++i)
                if (m_Inline[i] == c)
                    return true;
            return std::find(m_Overflow.begin(), m_Overflow.end(), c) != m_Overflow.end();
        }
        void Insert(const FlatTable::CCommand* c)
        {
            if (Contains(c))
                return;
            if (m_nInline < m_Inline.size())
                m_Inline[m_nInline++] = c;
            else
                m_Overflow.push_back(c);
        }

    private:
        std::array<const FlatTable::CCommand*, 16> m_Inline;  // the first m_nInline are set
        std::size_t m_nInline = 0;
        std::vector<const FlatTable::CCommand*> m_Overflow;
    };

    bool Seen(const FlatTable::CCommand* c) const { return m_bCollect && m_Seen.Contains(c); }
    void MarkSeen(const FlatTable::CCommand* c)
    {
        if (m_bCollect)
            m_Seen.Insert(c);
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
    bool m_bTookDelegate = false;
    std::vector<FlatTable::SCandidate> m_OwnCandidates;
    std::vector<FlatTable::SCandidate>& m_Candidates;
    CSeenSet m_Seen;
};

}  // namespace QvOrvane
