/*
 * Registers command sets by name and passes each change on to the SCPI managers. The list here
 * serves the duplicate check and the lookups, while the manager list keeps its own copies for the
 * managers. Both are changed in one hold of the manager-list lock, so they stay in step.
 */
#include "QvDMCmdSetList.h"

#include <cstdio>
#include <cstring>

#include "QvManagerList.h"
#include "QvSystemError.h"

namespace QvOrvane {

CDMCmdSetList::CDMCmdSetList(CManagerList& managers) : m_Managers(managers) {}

CDMCmdSetList::~CDMCmdSetList() = default;

void CDMCmdSetList::AddCommandSet(IQVScpiExecutionSink* pSink, uint64_t blockSize, const void* pDefinitionBlock,
                                  const char* pName, int32_t setType, bool bActive, bool bScpiParser, bool bHpParser,
                                  const char* pDefaultHeader)
{
    if (pDefinitionBlock == nullptr) {
        QV_SYSTEM_ERROR("puDefinitionBlock != NULL", nullptr, "Null pointer detected (puDefinitionBlock)", -3);
    }
    const char* name = pName != nullptr ? pName : "";
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    for (const SCmdSet& set : m_Sets) {
        if (std::strcmp(set.sName.c_str(), name) == 0) {
            char message[512];
            std::snprintf(message, sizeof message,
                          "Registering two SCPI command sets with ID \"%s\". Second command set is ignored.", name);
            QV_REPORT_ERROR("iter->sName != sName", "QvOrvane::CDMCmdSetList::AddCommandSet", nullptr, message, 1);
            // The first registration stays as it is, and no manager hears of the second.
            return;
        }
    }
    // The set type is reduced to two values: 0 for CmdSetType_AlwaysActive and 1 for anything
    // else.
    SCmdSet set = SCmdSet::Build(pSink, blockSize, pDefinitionBlock, name, setType == CmdSetType_AlwaysActive ? 0u : 1u,
                                 bActive, bScpiParser, bHpParser, pDefaultHeader);
    set.sExtraText.MakeUpper();
    m_Sets.push_back(set);
    // A manager allocated later gets the set from the manager list's copy. As allocation needs the
    // same lock, a manager receives it either there or here, not twice.
    m_Managers.AddCmdSetToAllManagers(set);
}

void CDMCmdSetList::RemoveCommandSet(const char* pName)
{
    if (pName == nullptr || pName[0] == '\0') {
        return;
    }
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    for (auto it = m_Sets.begin(); it != m_Sets.end(); ++it) {
        if (std::strcmp(it->sName.c_str(), pName) == 0) {
            m_Managers.RemoveCmdSetFromAllManagers(pName);
            m_Sets.erase(it);
            // The erase has made the iterator invalid, so the loop must not go on.
            return;
        }
    }
}

bool CDMCmdSetList::FindExecutionSink(const char* pName, IQVScpiExecutionSink** ppSink)
{
    // Works on a copy, so the lock is already released when the sink is read. A null ppSink turns
    // the call into a test for the name.
    SCmdSet set;
    const bool found = FindCommandSet(pName, set);
    if (ppSink != nullptr) {
        *ppSink = found ? set.m_pSink : nullptr;
    }
    return found;
}

bool CDMCmdSetList::FindCommandSet(const char* pName, SCmdSet& set)
{
    const char* name = pName != nullptr ? pName : "";
    // Under the lock: a registration may change the list meanwhile.
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    for (const SCmdSet& entry : m_Sets) {
        if (std::strcmp(entry.sName.c_str(), name) == 0) {
            set = entry;
            return true;
        }
    }
    return false;
}

size_t CDMCmdSetList::GetCount()
{
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    return m_Sets.size();
}

}  // namespace QvOrvane
