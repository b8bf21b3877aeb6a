#pragma once
// Builds the command list of one set from its checked tree, depth first.
// The header-multimap entries are only collected here; the flat table
// enters them once the whole list has been built.

#include "QvFlatTableCommand.h"

#include <vector>

namespace QvOrvane {
namespace FlatTable {

class CSetBuilder {
public:
    struct SPendingEntry {
        HeaderMultiMap* map;
        String spelling;
        uint64_t index;
    };

    CSetBuilder(std::shared_ptr<CParserTable> table, HeaderMultiMap* commonRegular, HeaderMultiMap* commonAlternative,
                HeaderMultiMap* rootRegular, HeaderMultiMap* rootAlternative);

    // Fills list (which must be empty): COMMon, ROOT, then the tree's nodes.
    void Build(CommandList& list);
    const std::vector<SPendingEntry>& GetPendingEntries() const noexcept { return m_Pending; }

private:
    void InitPseudoRoot(CommandList& list, const char* name, HeaderMultiMap* regular, HeaderMultiMap* alternative);
    void AddChildren(CommandList& list, uint64_t x, int64_t group);
    void InitFromRecord(CommandList& list, uint64_t k, uint64_t record, uint64_t parent);
    static void BuildSpellings(CCommand& k, const CCommand& parent);
    static uint64_t Append(CommandList& list);

    std::shared_ptr<CParserTable> m_pTable;
    CCommandTree m_Tree;
    HeaderMultiMap* m_pCommonRegular;
    HeaderMultiMap* m_pCommonAlternative;
    HeaderMultiMap* m_pRootRegular;
    HeaderMultiMap* m_pRootAlternative;
    std::vector<SPendingEntry> m_Pending;
};

}  // namespace FlatTable
}  // namespace QvOrvane
