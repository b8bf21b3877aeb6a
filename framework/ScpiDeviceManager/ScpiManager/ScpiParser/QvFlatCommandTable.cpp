/*
 * Registers command sets by name and resolves headers to their commands. AddCmdSet checks a set's
 * tree, lets CSetBuilder build the commands aside, and only then replaces a set of the same name
 * and enters the spellings in the shared multimaps. An entry there refers to its command by the
 * address of the set's list and an index, so a list in m_pCommandLists must keep its address until
 * RemoveCmdSet has taken its entries out. Adding and removing draw a new generation and refresh
 * the delegate flag and the HP table; switching a set on or off leaves the HP table alone.
 */
#include "QvFlatCommandTable.h"

#include "QvFlatTableBuilder.h"
#include "QvHeaderLookup.h"
#include "QvSystemError.h"

#include <atomic>
#include <exception>
#include <string>

namespace QvOrvane {
using FlatTable::CCommand;
using FlatTable::CParserTable;
using String = QvUtilityLib::CQvStringEx<64>;

namespace {
constexpr const char* kAddFunction = "QvOrvane::CFlatCommandTable::AddCmdSet";

void ReportRefusedSet(const char* condition, const String& name, const char* reason)
{
    std::string message = "Command set \"";
    message += name.c_str();
    message += "\" refused: ";
    message += reason;
    QV_REPORT_ERROR(condition, kAddFunction, nullptr, message.c_str(), 1);
}

// Rebuilds map without the entries that point into commands, keeping the
// order of each key's entries (first inserted, then newest first).
void RebuildWithout(CCommand::HeaderMultiMap& map, const FlatTable::CommandList* commands)
{
    using Map = CCommand::HeaderMultiMap;
    using Traits = QvUtilityLib::CQvKeyTraits<String>;
    Map fresh(10);
    // Holds the surviving entries of one key. The pointers lead into map, which stays unchanged
    // until the assignment at the end.
    std::vector<const Map::CNode*> run;
    for (const Map::CNode* p = map.GetStartPosition(); p != nullptr;) {
        run.clear();
        const Map::CNode* q = p;
        do {
            if (q->m_value.commands != commands)
                run.push_back(q);
            // Entries with equal keys are neighbours in the iteration, so a run ends at the first
            // different key. Comparing the hashes first spares most key comparisons.
            q = map.GetNextNode(q);
        } while (q != nullptr && q->m_nHashValue == p->m_nHashValue && Traits::Equal(q->m_key, p->m_key));
        if (!run.empty()) {
            fresh.Insert(run.front()->m_key, run.front()->m_value);
            // A later insertion lands directly behind the key's first entry, so the rest goes in
            // from back to front. A run A, C, B is inserted as A, B, C and reads A, C, B again.
            for (std::size_t i = run.size(); i-- > 1;)
                fresh.Insert(run[i]->m_key, run[i]->m_value);
        }
        p = q;
    }
    map = fresh;
}
}  // namespace

CFlatCommandTable::CFlatCommandTable()
    : m_pCommonHeaders(std::make_shared<HeaderMultiMap>(500)),
      m_pRootHeaders(std::make_shared<HeaderMultiMap>(500)),
      m_pRootAlternatives(std::make_shared<HeaderMultiMap>(500)),
      m_pCommonAlternatives(std::make_shared<HeaderMultiMap>(1)),
      m_pSets(std::make_shared<SetMap>()),
      m_pCommandLists(std::make_shared<CommandListMap>()),
      m_pGeneration(std::make_shared<uint64_t>(0)),
      m_pCommonMap(m_pCommonHeaders.get()),
      m_pCommonAltMap(m_pCommonAlternatives.get()),
      m_pRootMap(m_pRootHeaders.get()),
      m_pRootAltMap(m_pRootAlternatives.get())
{
    NewGeneration();
}

void CFlatCommandTable::NewGeneration() noexcept
{
    // One counter serves all tables in the process, so two separately constructed tables never
    // show the same generation.
    static std::atomic<uint64_t> s_uLastGeneration{0};
    *m_pGeneration = ++s_uLastGeneration;
}

// Upper-cases a copy, so "Abc" and "ABC" name the same set while the set keeps its name as
// registered.
String CFlatCommandTable::Key(const String& name)
{
    String key(name);
    key.MakeUpper();
    return key;
}

CParserTable* CFlatCommandTable::FindSet(const String& name) const
{
    const auto it = m_pSets->find(Key(name));
    return it != m_pSets->end() ? it->second.get() : nullptr;
}

bool CFlatCommandTable::AddCmdSet(const SCmdSet& set)
{
    auto table = std::make_shared<CParserTable>(set);
    const String key = Key(set.sName);

    std::string error;
    // The builder follows the tree's indices without testing them, so the check has to come first.
    if (!table->GetTreeView().Check(error)) {
        ReportRefusedSet("tree.Check(error)", set.sName, error.c_str());
        return false;
    }

    // Build aside first, so that a failing build leaves the table as it was.
    FlatTable::CommandList staged;
    // The builder receives the shared maps only to store their addresses in the commands and
    // pending entries; nothing is inserted in them until the build has succeeded.
    FlatTable::CSetBuilder builder(table, m_pCommonMap, m_pCommonAltMap, m_pRootMap, m_pRootAltMap);
    try {
        builder.Build(staged);
    } catch (const std::exception& e) {
        ReportRefusedSet("builder.Build(staged)", set.sName, e.what());
        return false;
    }

    RemoveCmdSet(key);
    // RemoveCmdSet returns without a new generation when there was no set of this name, so one is
    // drawn here in either case.
    NewGeneration();
    (*m_pSets)[key] = table;
    // std::map does not move its elements when others are added or erased, so this address can
    // serve in the header entries as the identity of the set's list.
    FlatTable::CommandList& commands = (*m_pCommandLists)[key];
    commands = std::move(staged);  // the elements stay where they are
    // The commands still hold the address of staged, which is about to go out of scope, and must
    // be pointed at their final list.
    for (std::size_t i = 0; i < commands.size(); ++i)
        commands[i].SetPosition(i, &commands);
    try {
        for (const auto& entry : builder.GetPendingEntries())
            entry.map->Insert(entry.spelling, {&commands, entry.index});
    } catch (...) {
        // Some spellings may already be in the shared maps, and RemoveCmdSet finds them by the
        // list address. It needs both the set and its list to be registered, which is why both
        // were stored before the insertions.
        RemoveCmdSet(key);
        throw;
    }
    UpdateDelegateState();
    RebuildHpTable();
    return true;
}

void CFlatCommandTable::RemoveCmdSet(const String& name)
{
    const String key = Key(name);
    const auto set = m_pSets->find(key);
    const auto list = m_pCommandLists->find(key);
    if (set == m_pSets->end() || list == m_pCommandLists->end())
        return;
    NewGeneration();
    // Only the address is used, to recognise the entries to drop. The maps are cleaned before the
    // list is erased, so that no entry outlives the commands it refers to.
    const FlatTable::CommandList* commands = &list->second;
    // The multimaps are rebuilt in place: commands of other sets keep
    // pointing at them.
    for (HeaderMultiMap* map :
         {m_pCommonHeaders.get(), m_pRootHeaders.get(), m_pRootAlternatives.get(), m_pCommonAlternatives.get()})
        RebuildWithout(*map, commands);
    m_pCommonMap = m_pCommonHeaders.get();
    m_pCommonAltMap = m_pCommonAlternatives.get();
    m_pRootMap = m_pRootHeaders.get();
    m_pRootAltMap = m_pRootAlternatives.get();
    m_pCommandLists->erase(list);
    m_pSets->erase(set);
    UpdateDelegateState();
    RebuildHpTable();
}

// The set's entries stay in the multimaps; only its flag changes. A new generation is drawn even
// if the flag already had this value, and an unknown name gives false.
bool CFlatCommandTable::SetCmdSetActive(const String& name, bool active)
{
    CParserTable* table = FindSet(name);
    if (table == nullptr)
        return false;
    table->SetActive(active);
    NewGeneration();
    UpdateDelegateState();
    return true;
}

bool CFlatCommandTable::IsCmdSetActive(const String& name) const
{
    const CParserTable* table = FindSet(name);
    return table != nullptr && table->IsActive();
}

IQVScpiExecutionSink* CFlatCommandTable::GetExecutionSink(const String& name) const
{
    const CParserTable* table = FindSet(name);
    return table != nullptr ? table->GetExecutionSink() : nullptr;
}

const SCmdSet* CFlatCommandTable::GetCmdSet(const String& name) const
{
    const CParserTable* table = FindSet(name);
    return table != nullptr ? &table->GetCmdSet() : nullptr;
}

const FlatTable::SParserTree* CFlatCommandTable::GetParserTree(const String& name) const
{
    const CParserTable* table = FindSet(name);
    return table != nullptr ? &table->GetTree() : nullptr;
}

std::vector<String> CFlatCommandTable::GetCmdSetNames() const
{
    std::vector<String> names;
    names.reserve(m_pSets->size());
    for (const auto& entry : *m_pSets)
        names.push_back(entry.second->GetName());
    return names;
}

// The sets stay registered. Copies of this table share the same sets, so their sinks are cleared
// too.
void CFlatCommandTable::DetachExecutionSinks()
{
    for (auto& entry : *m_pSets)
        entry.second->ClearExecutionSink();
}

// The pointer leads into the map and holds until the set is removed or replaced, since AddCmdSet
// erases the old list and creates a new one.
const FlatTable::CommandList* CFlatCommandTable::GetCommandList(const String& name) const
{
    const auto it = m_pCommandLists->find(Key(name));
    return it != m_pCommandLists->end() ? &it->second : nullptr;
}

void CFlatCommandTable::AppendHeaderPath(const String& mnemonic, bool keepAsIs)
{
    if (!m_HeaderPath.IsEmpty())
        m_HeaderPath.Append(':');
    // The temporary short form lives until the end of the full expression, so its c_str() is still
    // valid inside Append. With SYST in the path, appending ERR as it is gives SYST:ERR.
    m_HeaderPath.Append(keepAsIs ? mnemonic.c_str() : MakeShortForm(mnemonic).c_str());
}

// Recomputed from all sets, because removing or deactivating one set must not clear the flag while
// another active set still has a delegate.
void CFlatCommandTable::UpdateDelegateState()
{
    m_bDelegateActive = false;
    for (const auto& entry : *m_pSets)
        if (entry.second->IsActive() && entry.second->HasDelegate())
            m_bDelegateActive = true;
}

bool CFlatCommandTable::FindCandidates(const FlatTable::SHeaderMaps& maps, const String& header,
                                       std::vector<FlatTable::SCandidate>& candidates, bool collect,
                                       bool useHeaderPath) const
{
    static const String kNoPrefix;
    CHeaderLookup lookup(maps, header, useHeaderPath ? m_HeaderPath : kNoPrefix, collect, &candidates);
    lookup.Run(m_DefaultHeader, m_bDelegateActive);
    return !lookup.TookDelegate();
}

bool CFlatCommandTable::FindCommand(const String& header, const String& setName, FlatTable::SCandidate& command) const
{
    // Reset first, so that a failed search does not leave the caller with an earlier result.
    command = FlatTable::SCandidate();
    // Only the set name is upper-cased; header is looked up exactly as passed.
    const String name = Key(setName);
    static const String kNoPrefix;
    CCommand* found = nullptr;
    // A header present in both trees resolves to the root tree, as the first hit returns.
    for (const FlatTable::SHeaderMaps& maps : {GetRootMaps(), GetCommonMaps()}) {
        const CHeaderLookup lookup(maps, header, kNoPrefix, false);
        if (lookup.FindInSet(name, found)) {
            command = {found, found->GetSpellingMap().at(header)};
            return true;
        }
    }
    return false;
}

}  // namespace QvOrvane
