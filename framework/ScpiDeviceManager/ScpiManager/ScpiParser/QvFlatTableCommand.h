#pragma once
// The pieces a flat command table is made of: one CParserTable per command
// set, the command nodes of a set (CCommand, held in one CommandList vector
// per set and referring to each other by index), and the position value
// that the header multimaps store.

#include "QvCommandTree.h"
#include "QvMap.h"
#include "QvMnemonicForms.h"
#include "QvScpiCmdSet.h"
#include "QvStringEx.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace QvOrvane {
class IQVScpiExecutionSink;

namespace FlatTable {
using String = QvUtilityLib::CQvStringEx<64>;
class CCommand;
using CommandList = std::vector<CCommand>;

// (byte size, record 0) of a set's tree.
struct SParserTree {
    uint64_t size = 0;
    const CMD_SET_RECORD* records = nullptr;
};

// One registered command set.
class CParserTable {
public:
    explicit CParserTable(const SCmdSet& set);

    const String& GetName() const noexcept { return m_Name; }
    uint32_t GetSetType() const noexcept { return m_uSetType; }
    bool IsActive() const noexcept { return m_bActive; }
    void SetActive(bool active) noexcept { m_bActive = active; }
    bool HasDelegate() const noexcept { return m_bHasDelegate; }
    void SetHasDelegate() noexcept { m_bHasDelegate = true; }
    IQVScpiExecutionSink* GetExecutionSink() const noexcept { return m_pSink; }
    void ClearExecutionSink() noexcept { m_pSink = nullptr; }
    const SParserTree& GetTree() const noexcept { return m_Tree; }
    CCommandTree GetTreeView() const noexcept { return CCommandTree(m_Tree.records, m_Tree.size); }
    const SCmdSet& GetCmdSet() const noexcept { return m_CmdSet; }
    // The set that this set's delegate commands turn to.
    const String& GetDefaultHeaderText() const noexcept { return m_CmdSet.sExtraText; }
    // That text upper-cased, or null when it cannot be (not UTF-8).
    const String* GetUpperDefaultHeaderText() const noexcept { return m_bUpperDefault ? &m_UpperDefault : nullptr; }

private:
    String m_Name;  // as registered
    uint32_t m_uSetType;
    bool m_bActive;
    uint64_t m_uTreeSize;
    SCmdSet m_CmdSet;  // keeps the records alive
    IQVScpiExecutionSink* m_pSink;
    SParserTree m_Tree;
    bool m_bHasDelegate = false;
    String m_UpperDefault;
    bool m_bUpperDefault = false;
};

class CCommand {
public:
    struct SCommandPositionInTable {
        CommandList* commands = nullptr;
        uint64_t index = 0;
        CCommand& Get() const { return (*commands)[index]; }
    };
    using HeaderMultiMap = QvUtilityLib::CQvMultiMap<String, SCommandPositionInTable>;
    using SpellingMap = QvUtilityLib::CQvMap<String, uint8_t>;
    using Suffixes = std::array<uint32_t, 32>;

    CCommand();
    // Copies every member but the alternative spellings and the path cache.
    CCommand(const CCommand& other);
    CCommand& operator=(const CCommand&) = delete;
    ~CCommand();

    const CMnemonicForms& GetMnemonic() const noexcept { return m_Mnemonic; }
    const String& GetHpKey() const noexcept { return m_HpKey; }
    void SetHpKey(const String& key) { m_HpKey = key; }
    uint64_t GetSelf() const noexcept { return m_uSelf; }
    uint64_t GetParentIndex() const noexcept { return m_uParent; }
    const std::shared_ptr<CParserTable>& GetSet() const noexcept { return m_pSet; }
    int32_t GetNoDataId() const noexcept { return m_iNoDataId; }
    int32_t GetDataId() const noexcept { return m_iDataId; }
    int32_t GetRecord() const noexcept { return m_iRecord; }
    int32_t GetSuffixRecord() const noexcept { return m_iSuffixRecord; }
    uint32_t GetFollow() const noexcept { return m_uFollow; }
    uint64_t GetDepth() const noexcept { return m_uDepth; }
    bool IsIrregularInPath() const noexcept { return m_bIrregularInPath; }
    const SpellingMap& GetSpellingMap() const noexcept { return m_Spellings; }
    const std::vector<String>& GetRegularSpellings() const noexcept { return m_RegularSpellings; }
    const std::vector<String>* GetAlternativeSpellings() const noexcept { return m_pAlternativeSpellings.get(); }
    const std::vector<uint64_t>& GetChildren() const noexcept { return m_Children; }
    HeaderMultiMap* GetRegularMap() const noexcept { return m_pRegularMap; }
    HeaderMultiMap* GetAlternativeMap() const noexcept { return m_pAlternativeMap; }
    CommandList* GetOwner() const noexcept { return m_pOwner; }
    uint32_t GetSetType() const noexcept { return m_uSetType; }
    void SetSetType(uint32_t type) noexcept { m_uSetType = type; }

    bool HasCommandId() const noexcept { return m_iNoDataId != -1 || m_iDataId != -1; }
    bool HasParent() const noexcept { return m_uParent != m_uSelf; }
    const CCommand& GetParent() const { return (*m_pOwner)[m_uParent]; }
    bool IsDelegate() const noexcept { return m_bDelegate; }
    bool IsSetActive() const noexcept { return m_pSet != nullptr && m_pSet->IsActive(); }
    // No child group in the record, or a follow bit of 0x10 or above.
    bool IsLeafOrFlagged() const;

    void SetPosition(uint64_t self, CommandList* owner) noexcept;
    void SetSuffixRecord(int32_t index) noexcept { m_iSuffixRecord = index; }

    // This command up to, not including, its pseudo-root; this command first.
    const std::vector<const CCommand*>& GetPath() const;
    // The header in mnemonic case, optional nodes in brackets: AA[:BB]:CC.
    String GetFullHeader() const;
    // Moves the suffixes received per typed mnemonic of header to the tree
    // levels of this command when optional nodes were left out.
    Suffixes MapSuffixesToPath(const Suffixes& suffixes, const String& header) const;
    // False when MapSuffixesToPath returns the suffixes unchanged for a header
    // of typedLevels levels, whatever its text.
    bool MapsSuffixesByHeader(const Suffixes& suffixes, uint64_t typedLevels) const;
    // True when MapsSuffixesByHeader is false whatever the typed levels: a
    // command of no depth, one of an HP-syntax set, or suffixes all 1 over
    // the command's levels.
    bool KeepsSuffixes(const Suffixes& suffixes) const noexcept
    {
        const uint64_t levels = m_uDepth < suffixes.size() ? m_uDepth : suffixes.size();
        for (uint64_t i = 0; i < levels; ++i) {
            if (suffixes[i] != 1) {
                return m_pSet != nullptr && m_pSet->GetCmdSet().m_bHpParser;
            }
        }
        return true;
    }

private:
    friend class CSetBuilder;

    CMnemonicForms m_Mnemonic;
    String m_HpKey;
    uint64_t m_uParent = 0;
    uint64_t m_uSelf = 0;
    std::shared_ptr<CParserTable> m_pSet;
    int32_t m_iNoDataId = -1;
    int32_t m_iDataId = -1;
    int32_t m_iRecord = -1;
    std::vector<uint64_t> m_Children;
    SpellingMap m_Spellings{10};
    std::vector<String> m_RegularSpellings;
    std::unique_ptr<std::vector<String>> m_pAlternativeSpellings;
    int32_t m_iSuffixRecord = -1;
    uint32_t m_uFollow = 0;
    bool m_bDelegate = false;
    uint64_t m_uDepth = 0;
    HeaderMultiMap* m_pRegularMap = nullptr;
    HeaderMultiMap* m_pAlternativeMap = nullptr;
    bool m_bIrregularInPath = false;
    mutable std::unique_ptr<std::vector<const CCommand*>> m_pPath;
    CommandList* m_pOwner = nullptr;
    uint32_t m_uSetType = 0;
};

using HeaderMultiMap = CCommand::HeaderMultiMap;

// The regular and the alternative multimap of one pseudo-root.
struct SHeaderMaps {
    const HeaderMultiMap* regular = nullptr;
    const HeaderMultiMap* alternative = nullptr;
};

// A command that a header may mean, with the number of optional nodes that
// the matched spelling leaves out (0 for an alternative spelling).
struct SCandidate {
    CCommand* command = nullptr;
    uint8_t spellingValue = 0;
};

}  // namespace FlatTable
}  // namespace QvOrvane
