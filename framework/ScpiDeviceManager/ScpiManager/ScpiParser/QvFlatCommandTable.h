#pragma once
// The flat command table of one parser: every registered command set turned
// into a vector of command nodes, each executable node entered under all its
// header spellings in the shared header multimaps of its pseudo-root
// (COMMon for the common commands, ROOT for the rest).

#include "QvFlatTableCommand.h"
#include "QvHpCommandTable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QvOrvane {
class IQVScpiExecutionSink;

class CFlatCommandTable {
public:
    using String = QvUtilityLib::CQvStringEx<64>;
    using HeaderMultiMap = FlatTable::HeaderMultiMap;
    using SetMap = std::map<String, std::shared_ptr<FlatTable::CParserTable>>;
    using CommandListMap = std::map<String, FlatTable::CommandList>;
    using HpCmdTableEntry_t = SHpCmdTableEntry;

    CFlatCommandTable();
    // Copies share the multimaps and maps, and with them the generation.
    CFlatCommandTable(const CFlatCommandTable&) = default;
    CFlatCommandTable& operator=(const CFlatCommandTable&) = default;

    // Builds the set, replacing a set of the same name (names compare
    // upper-cased). A tree whose indices leave its records, or that loops, is
    // refused with a report; the table is then left as it was and the
    // result is false.
    bool AddCmdSet(const SCmdSet& set);
    void RemoveCmdSet(const String& name);

    bool SetCmdSetActive(const String& name, bool active);
    bool IsCmdSetActive(const String& name) const;
    IQVScpiExecutionSink* GetExecutionSink(const String& name) const;
    const SCmdSet* GetCmdSet(const String& name) const;
    const FlatTable::SParserTree* GetParserTree(const String& name) const;
    bool HasCmdSet(const String& name) const { return GetParserTree(name) != nullptr; }
    bool HasAnyCmdSet() const noexcept { return !m_pSets->empty(); }
    // The sets' names as registered, in the order of their upper-cased keys.
    std::vector<String> GetCmdSetNames() const;
    void DetachExecutionSinks();
    // The command nodes of a set (COMMon, ROOT, then the tree's), or null.
    const FlatTable::CommandList* GetCommandList(const String& name) const;

    // Appends ":" when the path is not empty, then the mnemonic's short
    // form, or the mnemonic itself when keepAsIs.
    void AppendHeaderPath(const String& mnemonic, bool keepAsIs);
    const String& GetHeaderPath() const noexcept { return m_HeaderPath; }
    void ClearHeaderPath() noexcept { m_HeaderPath.Clear(); }
    void SetHeaderPath(const String& path) { m_HeaderPath = path; }
    void SetDefaultHeaderText(const String& text) { m_DefaultHeader = text; }
    const String& GetDefaultHeaderText() const noexcept { return m_DefaultHeader; }
    bool IsDelegateActive() const noexcept { return m_bDelegateActive; }
    // Identifies the content of the shared sets and maps: every change of a
    // set, through this table or any copy, gives it a value no table has had.
    uint64_t GetGeneration() const noexcept { return *m_pGeneration; }

    // The HP parser's sorted table over all sets, rebuilt on every change.
    const CHpCommandTable& GetHpTable() const noexcept { return *m_pHpTable; }

    FlatTable::SHeaderMaps GetCommonMaps() const noexcept { return {m_pCommonMap, m_pCommonAltMap}; }
    FlatTable::SHeaderMaps GetRootMaps() const noexcept { return {m_pRootMap, m_pRootAltMap}; }

    // The commands that header (upper-cased short header) names in maps,
    // below the header path when useHeaderPath; collect widens the search.
    // False when a delegate command took part: the result then also depends
    // on the default header, and the search changed set types.
    bool FindCandidates(const FlatTable::SHeaderMaps& maps, const String& header,
                        std::vector<FlatTable::SCandidate>& candidates, bool collect, bool useHeaderPath) const;
    // The command of the named set that header names, root tree first, then
    // the common tree, with the number of optional nodes that header leaves out.
    bool FindCommand(const String& header, const String& setName, FlatTable::SCandidate& command) const;

private:
    void UpdateDelegateState();
    void NewGeneration() noexcept;
    void RebuildHpTable() { m_pHpTable->Build(*m_pCommandLists); }
    static String Key(const String& name);
    FlatTable::CParserTable* FindSet(const String& name) const;

    std::shared_ptr<HeaderMultiMap> m_pCommonHeaders;
    std::shared_ptr<HeaderMultiMap> m_pRootHeaders;
    std::shared_ptr<HeaderMultiMap> m_pRootAlternatives;
    std::shared_ptr<HeaderMultiMap> m_pCommonAlternatives;
    std::shared_ptr<SetMap> m_pSets;
    std::shared_ptr<CommandListMap> m_pCommandLists;
    std::shared_ptr<CHpCommandTable> m_pHpTable = std::make_shared<CHpCommandTable>();
    std::shared_ptr<uint64_t> m_pGeneration;
    HeaderMultiMap* m_pCommonMap;
    HeaderMultiMap* m_pCommonAltMap;
    HeaderMultiMap* m_pRootMap;
    HeaderMultiMap* m_pRootAltMap;
    String m_HeaderPath;
    String m_DefaultHeader;
    bool m_bDelegateActive = false;
};

}  // namespace QvOrvane
