/*
 * Keeps status registers in a map by name, linked into a tree by the parent names in their
 * records, and beside them the list of running operations that decides when *OPC, *OPC? and *WAI
 * finish. Calls by name look up an entry under the map lock, take shared references and change the
 * registers after releasing it. The first operation started resets a done event and the last one
 * gone sets it. Waits park on the turn where that is possible, and otherwise block on their event
 * together with the device clear and the stop. Connect supplies those, so it comes before the
 * first wait.
 */
#include "QvScpiStatusManagement.h"

#include <algorithm>

#include "QvScpiErrorManagement.h"
#include "QvScpiResultCodes.h"
#include "QvScpiStatusManagementContext.h"
#include "QvScpiTurn.h"
#include "QvStatusByteBits.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// The bit number is taken modulo 32 and the result cut to 16 bits: 5 gives 0x0020, while 16 to 31
// give 0, a mask that touches nothing. A negative number wraps the same way, so -1 acts as 31 and
// also gives 0.
uint16_t BitMask(int32_t bit)
{
    return static_cast<uint16_t>((1u << (static_cast<uint32_t>(bit) & 31u)) & 0xFFFFu);
}

}  // namespace

CScpiStatusManagement::CScpiStatusManagement(IStatusManagementContext* pContext) : m_pContext(pContext)
{
    // Built from the top down, because each constructor takes a raw pointer to the register above
    // it. These members also keep the three alive if RemoveRegister takes their entries out of the
    // map.
    m_pParallelPoll = std::make_shared<CParallelPollEnable>(pContext);
    m_pStatusByte = std::make_shared<CStatusByte>(pContext, m_pParallelPoll.get());
    m_pEventStatus = std::make_shared<CStandardEventStatus>(pContext, m_pStatusByte.get());
    CCritSectionLocker locker(&m_mapLock);
    AddRegisterEntry(GetStandardStatusRegister("PPE"), m_pParallelPoll);
    AddRegisterEntry(GetStandardStatusRegister("STB"), m_pStatusByte);
    AddRegisterEntry(GetStandardStatusRegister("ESR"), m_pEventStatus);
}

void CScpiStatusManagement::AddRegisterEntry(const StatusRegisterDataPtr& pRecord,
                                             std::shared_ptr<CScpiStatusRegister> pRegister)
{
    // Still null while the constructor runs; SetClearSignalSource later hands the real source to
    // the registers already in the map.
    pRegister->SetAbortSource(m_pRegisterClear);
    m_aRegisters[pRecord->m_sName.c_str()] = std::make_unique<CMnemonic>(pRecord, std::move(pRegister));
    Relink();
}

// The clear source serves two kinds of wait: m_pWaitClear ends the event waits of this class, and
// SetClearSignalSource passes it on to the waits inside the registers. The pointers before that
// call are stored without a lock, which is why they must be in place before a wait starts.
void CScpiStatusManagement::Connect(IErrorQueueClearing* pErrors, const IClearSignalSource* pClear,
                                    CQvEvent* pStopEvent, CScpiTurn* pTurn)
{
    m_pTurn = pTurn;
    m_pErrors = pErrors;
    m_pWaitClear = pClear;
    m_pStopEvent = pStopEvent;
    SetClearSignalSource(pClear);
}

// An operation started without a turn gets a null owner. It matches no client in
// ClearPendingOperationsOf and goes by its id or when everything is cleared.
const void* CScpiStatusManagement::TurnClient() const
{
    return m_pTurn != nullptr ? m_pTurn->Client() : nullptr;
}

void CScpiStatusManagement::SetClearSignalSource(const IClearSignalSource* pSource)
{
    CCritSectionLocker locker(&m_mapLock);
    // Kept as well as handed out, so that a register added later starts with the same source.
    m_pRegisterClear = pSource;
    for (auto& [name, entry] : m_aRegisters) {
        entry->m_pBaseRegister->SetAbortSource(pSource);
        // AddExtendedPart fills both pointers together, so a non-null extended register implies an
        // instance register.
        if (entry->m_pExtendedRegister != nullptr) {
            entry->m_pInstanceRegister->SetAbortSource(pSource);
            entry->m_pExtendedRegister->SetClearSignalSource(pSource);
        }
    }
}

// Rebuilds the links from the names in the records, so the order of creation does not matter: a
// register made before its parent stays unlinked until the parent is added and this runs again. It
// has to run after an entry is added or erased, since the links are raw pointers.
void CScpiStatusManagement::Relink()
{
    // Detaching everything first leaves no register pointing at one that has just left the map.
    for (auto& [name, entry] : m_aRegisters) {
        entry->m_pBaseRegister->SetParent(nullptr, 0);
    }
    for (auto& [name, entry] : m_aRegisters) {
        auto parent = m_aRegisters.find(entry->m_pRecord->m_sParentName.c_str());
        if (parent != m_aRegisters.end()) {
            entry->m_pBaseRegister->SetParent(parent->second->m_pBaseRegister.get(),
                                              BitMask(entry->m_pRecord->m_iBitInParent));
        }
        // An extended register reaches its parent's registers only while the
        // parent is in the map.
        if (entry->m_pExtendedRegister != nullptr) {
            const bool hasParent = parent != m_aRegisters.end();
            entry->m_pExtendedRegister->SetTargets(entry->m_pBaseRegister.get(), entry->m_pInstanceRegister.get(),
                                                   hasParent ? parent->second->m_pBaseRegister.get() : nullptr,
                                                   hasParent ? parent->second->m_pExtendedRegister.get() : nullptr);
        }
    }
}

// Gives an entry its extended and instance registers, with the clear source that the rest of the
// map already has.
void CScpiStatusManagement::AddExtendedPart(CMnemonic& entry)
{
    auto pExtended = std::make_shared<CScpiStatusRegisterExtended>();
    auto pInstance = std::make_shared<CScpiStatusRegister>(false);
    pInstance->SetAbortSource(m_pRegisterClear);
    // 0x2000 is bit 13 of the entry's own base register. Relink changes the parents of base
    // registers only, so this link is made once, here.
    pInstance->SetParent(entry.m_pBaseRegister.get(), 0x2000);
    pExtended->SetClearSignalSource(m_pRegisterClear);
    const StatusRegisterData& record = *entry.m_pRecord;
    if (record.m_bExtendedSettings) {
        pExtended->SetInstrumentBitMap(record.m_aInstrumentBitMap);
        pExtended->SetParentRow(record.m_iParentRow);
        pExtended->SetMode(record.m_eExtendedMode);
    }
    entry.m_pExtendedRegister = std::move(pExtended);
    entry.m_pInstanceRegister = std::move(pInstance);
    // The entry's pointers must be filled by now, because the extended register gets its targets
    // from Relink alone.
    Relink();
}

// The lookup is exact and case-sensitive, and a null or unknown name gives null. The shared
// reference keeps the register alive for the caller even if another thread removes the entry right
// after the lock is released.
std::shared_ptr<CScpiStatusRegister> CScpiStatusManagement::FindRegister(const char* pName)
{
    if (pName == nullptr) {
        return nullptr;
    }
    CCritSectionLocker locker(&m_mapLock);
    auto found = m_aRegisters.find(pName);
    return found != m_aRegisters.end() ? found->second->m_pBaseRegister : nullptr;
}

void CScpiStatusManagement::CreateRegister(const StatusRegisterDataPtr& pRecord)
{
    if (pRecord == nullptr) {
        QV_SYSTEM_ERROR("pRecord != NULL", nullptr, "Missing status register record.", -3);
    }
    CCritSectionLocker locker(&m_mapLock);
    auto found = m_aRegisters.find(pRecord->m_sName.c_str());
    // The base register object stays, so references and raw pointers handed out earlier remain
    // usable and its contents are kept.
    if (found != m_aRegisters.end()) {
        // The device-wide record replaces the built-in one the manager started
        // with, so conditions kept for sub-instruments reach this manager.
        found->second->m_pRecord = pRecord;
        if (pRecord->m_eKind == StatusRegisterKind_ScpiExtended && found->second->m_pExtendedRegister == nullptr) {
            AddExtendedPart(*found->second);
        }
        return;
    }
    std::shared_ptr<CScpiStatusRegister> pRegister;
    switch (pRecord->m_eKind) {
    case StatusRegisterKind_Condition:
        pRegister = std::make_shared<CConditionRegister>(pRecord->m_bEnableAll, 0xFFFF);
        break;
    case StatusRegisterKind_Scpi:
    case StatusRegisterKind_ScpiExtended:
        pRegister = std::make_shared<CScpiStatusRegister>(pRecord->m_bEnableAll);
        break;
    default: QV_SYSTEM_ERROR("false", nullptr, "Trying to create SCPI register of unknown type.", -1);
    }
    // Set before AddRegisterEntry links the register, so the record's choice about reporting
    // upwards holds from the first link.
    pRegister->SetParentUpdate(pRecord->m_bParentUpdate);
    AddRegisterEntry(pRecord, std::move(pRegister));
    if (pRecord->m_eKind == StatusRegisterKind_ScpiExtended) {
        // Looked up again by name, because the extended part belongs to the map entry that
        // AddRegisterEntry has just made.
        AddExtendedPart(*m_aRegisters[pRecord->m_sName.c_str()]);
    }
}

void CScpiStatusManagement::RemoveRegister(const char* pName, bool bClearEventFirst)
{
    // Declared outside the locked block so that the entry outlives Relink, which still has to
    // detach the others from its register, and is destroyed after the lock is released.
    std::unique_ptr<CMnemonic> removed;
    {
        CCritSectionLocker locker(&m_mapLock);
        auto found = pName != nullptr ? m_aRegisters.find(pName) : m_aRegisters.end();
        if (found != m_aRegisters.end()) {
            // This must come before the erase and Relink: the summary can leave the parent only
            // while the register is still linked to it.
            if (bClearEventFirst) {
                found->second->m_pBaseRegister->ReadEvent();
            }
            removed = std::move(found->second);
            m_aRegisters.erase(found);
            Relink();
        }
    }
    // Reported with the map lock released; a null name is treated as unknown and shown as empty.
    if (removed == nullptr) {
        std::string message("RemoveRegister() failed. Unknown register \"");
        message += pName != nullptr ? pName : "";
        message += '"';
        QV_REPORT_ERROR("false", "QvOrvane::CScpiStatusManagement::RemoveRegister", nullptr, message.c_str(), 1);
    }
}

void CScpiStatusManagement::SetSubInstrumentConditions(uint32_t subInstrument)
{
    // Register and record are copied as a pair under the lock, so the conditions can be applied
    // without it and a record replaced meanwhile does not disturb the loop.
    std::vector<std::pair<std::shared_ptr<CScpiStatusRegister>, StatusRegisterDataPtr>> targets;
    {
        CCritSectionLocker locker(&m_mapLock);
        for (auto& [name, entry] : m_aRegisters) {
            if (entry->m_pRecord->m_eKind != StatusRegisterKind_ScpiExtended) {
                targets.emplace_back(entry->m_pBaseRegister, entry->m_pRecord);
            }
        }
    }
    for (auto& [pRegister, pRecord] : targets) {
        pRegister->SetConditionValue(pRecord->GetCondition(subInstrument));
    }
}

void CScpiStatusManagement::ApplyScpiMode()
{
    // Without a context the manager counts as being in SCPI mode.
    const bool scpi = m_pContext == nullptr || m_pContext->IsScpi();
    for (const char* name : {"STATus:OPERation", "STATus:QUEStionable"}) {
        // This fails only if the register is not in the map, so both must have been created before
        // the mode is first applied.
        if (!SetParentUpdate(name, scpi)) {
            QV_SYSTEM_ERROR("false", nullptr, "Scpi status register error", -1);
        }
    }
    m_pStatusByte->RefreshMode();
}

void CScpiStatusManagement::ClearStatus()
{
    // The context chooses between dropping the running operations altogether and merely disarming
    // *OPC and *OPC? while the operations go on.
    if (m_pContext != nullptr && m_pContext->GetClsClearsPendingOps()) {
        ClearPendingOperations();
    } else {
        ResetOperationComplete();
    }
    std::vector<SRegisterSet> registers = CollectRegisters();
    for (auto& set : registers) {
        // The base register comes last, because the instance register reports into its bit 13 and
        // could otherwise still add an event after the clearing.
        if (set.pExtended != nullptr) {
            set.pExtended->ClearEvents();
            set.pInstance->ClearEvent();
        }
        set.pBase->ClearEvent();
    }
    // Called with no status lock held, as the error-queue lock comes before the map lock in the
    // lock order.
    if (m_pErrors != nullptr) {
        m_pErrors->ClearErrorQueue();
    }
    m_pEventStatus->ClearCondition();
    m_pStatusByte->ClearCondition();
    m_pParallelPoll->ClearCondition();
    if (m_pContext != nullptr) {
        // Last, so that it works from the cleared registers.
        m_pContext->PropagateStatusByte();
    }
}

void CScpiStatusManagement::PresetStatus()
{
    std::vector<SRegisterSet> registers = CollectRegisters();
    for (auto& set : registers) {
        if (set.pExtended != nullptr) {
            set.pExtended->Preset();
            set.pInstance->Preset();
        }
        set.pBase->Preset();
    }
}

uint8_t CScpiStatusManagement::GetStatusByte()
{
    return static_cast<uint8_t>(m_pStatusByte->GetCondition() & 0xFF);
}

uint8_t CScpiStatusManagement::GetServiceRequestEnable()
{
    // Bits outside the summarised set read as 0 here, although the setter passes on the full value
    // it is given.
    return static_cast<uint8_t>(m_pStatusByte->GetEnable() & StatusByte::kSummarised);
}

void CScpiStatusManagement::SetServiceRequestEnable(uint8_t value)
{
    m_pStatusByte->SetEnable(value);
}

uint16_t CScpiStatusManagement::GetParallelPollEnable()
{
    return m_pParallelPoll->GetEnable();
}

void CScpiStatusManagement::SetParallelPollEnable(uint16_t value)
{
    m_pParallelPoll->SetEnable(value);
}

bool CScpiStatusManagement::GetIndividualStatus()
{
    return m_pParallelPoll->IsSummarySet();
}

uint8_t CScpiStatusManagement::ReadEventStatus()
{
    return m_pEventStatus->ReadAndClear();
}

uint8_t CScpiStatusManagement::GetEventStatusEnable()
{
    return static_cast<uint8_t>(m_pEventStatus->GetEnable() & 0xFF);
}

void CScpiStatusManagement::SetEventStatusEnable(uint8_t value)
{
    m_pEventStatus->SetEnable(value);
}

// The pointer handed out carries no reference: the register is certain to live only while its
// entry stays in the map. An unknown name stores null, and a caller may pass a null ppRegister
// just to ask whether the name exists.
bool CScpiStatusManagement::GetRegisterInterface(const char* pName, IQVScpiStatusRegister** ppRegister)
{
    std::shared_ptr<CScpiStatusRegister> pRegister = FindRegister(pName);
    if (ppRegister != nullptr) {
        *ppRegister = pRegister.get();
    }
    return pRegister != nullptr;
}

// Also false for a known register whose entry has no extended part.
bool CScpiStatusManagement::GetExtendedRegisterInterface(const char* pName, IQVScpiStatusRegisterExtended** ppRegister)
{
    IQVScpiStatusRegisterExtended* pExtended = nullptr;
    if (pName != nullptr) {
        CCritSectionLocker locker(&m_mapLock);
        auto found = m_aRegisters.find(pName);
        if (found != m_aRegisters.end()) {
            pExtended = found->second->m_pExtendedRegister.get();
        }
    }
    if (ppRegister != nullptr) {
        *ppRegister = pExtended;
    }
    return pExtended != nullptr;
}

// Copies shared references in name order, so callers can work through the registers without the
// map lock while other threads add or remove entries.
std::vector<CScpiStatusManagement::SRegisterSet> CScpiStatusManagement::CollectRegisters()
{
    std::vector<SRegisterSet> registers;
    CCritSectionLocker locker(&m_mapLock);
    for (auto& [name, entry] : m_aRegisters) {
        registers.push_back({entry->m_pBaseRegister, entry->m_pExtendedRegister, entry->m_pInstanceRegister});
    }
    return registers;
}

bool CScpiStatusManagement::SetConditionBit(const char* pName, uint32_t bit, bool bSet)
{
    std::shared_ptr<CScpiStatusRegister> pRegister = FindRegister(pName);
    if (pRegister == nullptr) {
        return false;
    }
    // The mask selects the one bit, so the value can be all ones or zero: bit 4 set means mask
    // 0x0010 with 0xFFFF. A bit from 16 to 31 gives mask 0, and the call still returns true.
    pRegister->ModifyCondition(BitMask(static_cast<int32_t>(bit)), bSet ? 0xFFFF : 0);
    return true;
}

bool CScpiStatusManagement::ModifyCondition(const char* pName, uint16_t mask, uint16_t value)
{
    std::shared_ptr<CScpiStatusRegister> pRegister = FindRegister(pName);
    if (pRegister == nullptr) {
        return false;
    }
    pRegister->ModifyCondition(mask, value);
    return true;
}

bool CScpiStatusManagement::PulseCondition(const char* pName, uint16_t mask)
{
    std::shared_ptr<CScpiStatusRegister> pRegister = FindRegister(pName);
    if (pRegister == nullptr) {
        return false;
    }
    pRegister->PulseCondition(mask);
    return true;
}

bool CScpiStatusManagement::SetParentUpdate(const char* pName, bool bUpdate)
{
    std::shared_ptr<CScpiStatusRegister> pRegister = FindRegister(pName);
    if (pRegister == nullptr) {
        return false;
    }
    pRegister->SetParentUpdate(bUpdate);
    return true;
}

// Ids count up from 1, so 0 is not handed out as an id. Two operations started together get 1 and
// 2 but share one global token, since the token stands for the list being non-empty.
void CScpiStatusManagement::AddPendingOperation(uint64_t* pId)
{
    const void* pOwner = TurnClient();
    CCritSectionLocker locker(&m_pendingLock);
    if (m_aPendingOperations.empty()) {
        m_iGlobalToken = m_pContext != nullptr ? m_pContext->AddGlobalOperation() : 0;
        // From here *WAI and *OPC? have something to wait for, until the list is empty again.
        m_OperationsDoneEvent.Reset();
    }
    ++m_iLastOperationId;
    ++m_iOperationsStarted;
    m_aPendingOperations.push_back(m_iLastOperationId);
    // Both vectors are indexed alike, so each insertion or removal must be made in both.
    m_aPendingOwners.push_back(pOwner);
    if (pId != nullptr) {
        *pId = m_iLastOperationId;
    }
}

bool CScpiStatusManagement::RemovePendingOperation(uint64_t id)
{
    bool setOperationComplete = false;
    {
        CCritSectionLocker locker(&m_pendingLock);
        auto found = std::find(m_aPendingOperations.begin(), m_aPendingOperations.end(), id);
        if (found == m_aPendingOperations.end()) {
            return false;
        }
        // The index is needed for the owners after the ids have changed. The last element fills
        // the gap, so order is not kept: removing 1 from {1, 2, 3} leaves {3, 2}.
        const size_t at = static_cast<size_t>(found - m_aPendingOperations.begin());
        *found = m_aPendingOperations.back();
        m_aPendingOperations.pop_back();
        m_aPendingOwners[at] = m_aPendingOwners.back();
        m_aPendingOwners.pop_back();
        if (m_aPendingOperations.empty()) {
            // Disarmed as it fires, so one *OPC reports completion once.
            if (m_iOperationCompleteArmed != 0) {
                m_iOperationCompleteArmed = 0;
                m_pArmedBy = nullptr;
                setOperationComplete = true;
            }
            // Set while the lock is held; otherwise an operation starting in between could reset
            // the event and then have that undone by a late Set.
            m_OperationsDoneEvent.Set();
            if (m_pContext != nullptr) {
                m_pContext->RemoveGlobalOperation(m_iGlobalToken);
            }
            m_iGlobalToken = 0;
        }
    }
    // The decision was made under the lock, while the register is updated after its release.
    if (setOperationComplete) {
        m_pEventStatus->SetOperationComplete();
    }
    return true;
}

std::vector<uint64_t> CScpiStatusManagement::TakePendingOperationsLocked(const void* pClient,
                                                                         bool& bSetOperationComplete)
{
    std::vector<uint64_t> removed;
    bSetOperationComplete = false;
    const bool hadAny = !m_aPendingOperations.empty();
    // After a removal the index stays, because the former last element now sits there unchecked.
    // With ids {1, 2, 3} owned by A, B, A, clearing A removes 1, then 3 from the same place, and
    // leaves {2} with owner B.
    for (size_t i = 0; i < m_aPendingOperations.size();) {
        if (pClient == nullptr || m_aPendingOwners[i] == pClient) {
            removed.push_back(m_aPendingOperations[i]);
            m_aPendingOperations[i] = m_aPendingOperations.back();
            m_aPendingOperations.pop_back();
            m_aPendingOwners[i] = m_aPendingOwners.back();
            m_aPendingOwners.pop_back();
        } else {
            ++i;
        }
    }
    if (m_aPendingOperations.empty()) {
        m_OperationsDoneEvent.Set();
        // An *OPC completes here only if this call emptied the list, not if it was empty already.
        if (hadAny && m_iOperationCompleteArmed != 0) {
            // Another client's *OPC waited only for these: it completes.
            m_iOperationCompleteArmed = 0;
            m_pArmedBy = nullptr;
            bSetOperationComplete = true;
        }
        // Token 0 means that none is held, as after an earlier clearing.
        if (m_iGlobalToken != 0 && m_pContext != nullptr) {
            m_pContext->RemoveGlobalOperation(m_iGlobalToken);
        }
        m_iGlobalToken = 0;
    }
    return removed;
}

void CScpiStatusManagement::ClearPendingOperations()
{
    std::vector<uint64_t> removed;
    {
        CCritSectionLocker locker(&m_pendingLock);
        // The flag is ignored on purpose: clearing everything cancels an armed *OPC instead of
        // completing it.
        bool unused = false;
        removed = TakePendingOperationsLocked(nullptr, unused);
        m_iOperationCompleteArmed = 0;
        m_pArmedBy = nullptr;
        m_iOperationCompleteQueryWaiting = 0;
        m_pQueryWaitingBy = nullptr;
    }
    if (m_pContext != nullptr) {
        // Called after the lock is released, and also with an empty list, unlike the clearing for
        // one client.
        m_pContext->PendingOperationsCleared(removed);
    }
}

void CScpiStatusManagement::ClearPendingOperationsOf(const void* pClient)
{
    if (pClient == nullptr) {
        ClearPendingOperations();
        return;
    }
    std::vector<uint64_t> removed;
    bool setOperationComplete = false;
    {
        CCritSectionLocker locker(&m_pendingLock);
        // The client's own *OPC is disarmed before its operations are taken, so emptying the list
        // can complete only one armed by somebody else. If A started the last operation and B
        // armed *OPC, clearing A completes B's; had A armed it, nothing would be reported.
        if (m_pArmedBy == pClient) {
            m_iOperationCompleteArmed = 0;
            m_pArmedBy = nullptr;
        }
        removed = TakePendingOperationsLocked(pClient, setOperationComplete);
    }
    if (setOperationComplete) {
        m_pEventStatus->SetOperationComplete();
    }
    if (m_pContext != nullptr && !removed.empty()) {
        m_pContext->PendingOperationsCleared(removed);
    }
}

// The operations themselves stay pending and the done event is untouched, so a wait already
// running goes on.
void CScpiStatusManagement::ResetOperationComplete()
{
    CCritSectionLocker locker(&m_pendingLock);
    m_iOperationCompleteArmed = 0;
    m_pArmedBy = nullptr;
    m_iOperationCompleteQueryWaiting = 0;
    m_pQueryWaitingBy = nullptr;
}

void CScpiStatusManagement::ResetOperationCompleteOf(const void* pClient)
{
    CCritSectionLocker locker(&m_pendingLock);
    if (pClient == nullptr) {
        // This takes the same lock a second time, which works because it is re-entrant.
        ResetOperationComplete();
        return;
    }
    if (m_pArmedBy == pClient) {
        m_iOperationCompleteArmed = 0;
        m_pArmedBy = nullptr;
    }
    if (m_pQueryWaitingBy == pClient) {
        m_iOperationCompleteQueryWaiting = 0;
        m_pQueryWaitingBy = nullptr;
    }
}

void CScpiStatusManagement::OperationComplete()
{
    // With a device clear pending the command is dropped, so it cannot arm an *OPC that outlasts
    // the clear.
    if (CQvEvent* pClear = WaitClearEvent(); pClear != nullptr && pClear->IsSet()) {
        return;
    }
    const void* pOwner = TurnClient();
    // Testing the list and arming share one lock. Otherwise the last operation could end in
    // between and leave an *OPC armed with nothing left to complete it.
    CCritSectionLocker locker(&m_pendingLock);
    if (m_aPendingOperations.empty()) {
        m_iOperationCompleteArmed = 0;
        m_pArmedBy = nullptr;
        m_OperationsDoneEvent.Set();
        m_pEventStatus->SetOperationComplete();
    } else {
        // A flag and not a count: several *OPC sent while operations run complete together as one.
        m_iOperationCompleteArmed = 1;
        m_pArmedBy = pOwner;
    }
}

// Builds a compact list from the sources that exist and keeps each result at the same index as its
// event. With a stop event but no clear source the list is {stop, event}, so index 1 means the
// awaited event and returns 0.
int32_t CScpiStatusManagement::WaitForEventOrAbort(CQvEvent& event, uint32_t timeoutMs, const char* pFatalText)
{
    CQvEvent* events[3] = {};
    int32_t results[3] = {};
    uint32_t count = 0;
    if (CQvEvent* pClear = WaitClearEvent()) {
        events[count] = pClear;
        results[count++] = QvScpiWait_DeviceClear;
    }
    if (m_pStopEvent != nullptr) {
        events[count] = m_pStopEvent;
        results[count++] = QvScpiWait_Stopping;
    }
    events[count] = &event;
    results[count++] = 0;
    const uint32_t woken = CQvEvent::WaitForAny(count, events, timeoutMs);
    if (woken < count) {
        return results[woken];
    }
    // An infinite wait has no time-out to report, so such a result there counts as a failure, like
    // other unexpected values.
    if (woken == CQvEvent::WaitResult_Timeout && timeoutMs != CQvEvent::Infinite) {
        return QvScpiWait_TimedOut;
    }
    QV_SYSTEM_ERROR("false", nullptr, pFatalText, -1);
}

// On false the caller goes on to WaitForEventOrAbort, which finds out whether the event, the
// clear, the stop or the time-out ended the wait.
bool CScpiStatusManagement::ParkUntil(CQvEvent& event, uint32_t timeoutMs)
{
    // Nothing to wait for, or the wait ends at once: it runs here.
    if (m_pTurn == nullptr || event.IsSet() || timeoutMs == 0 ||
        (WaitClearEvent() != nullptr && WaitClearEvent()->IsSet()) ||
        (m_pStopEvent != nullptr && m_pStopEvent->IsSet())) {
        return false;
    }
    // The turn's session waits aside: the input thread stores it parked.
    return m_pTurn->ParkWait(&event, timeoutMs);
}

// A parked unit runs again from its start. If the event is still set by then, parking is refused
// and the wait returns at once; if a new operation has started meanwhile, the unit can park again.
int32_t CScpiStatusManagement::WaitForPendingOperations()
{
    if (ParkUntil(m_OperationsDoneEvent, CQvEvent::Infinite)) {
        return QvScpiParser_LockParked;
    }
    return WaitForEventOrAbort(m_OperationsDoneEvent, CQvEvent::Infinite, "Fatal *OPC or *WAI error");
}

int32_t CScpiStatusManagement::OperationCompleteQuery(bool* pComplete)
{
    const void* pOwner = TurnClient();
    {
        // The lock covers only the two fields and is released before the wait, because
        // RemovePendingOperation needs it to set the event being waited for.
        CCritSectionLocker locker(&m_pendingLock);
        m_iOperationCompleteQueryWaiting = 1;
        m_pQueryWaitingBy = pOwner;
    }
    const int32_t result = WaitForPendingOperations();
    if (result != QvScpiParser_LockParked) {
        // A parked query still waits, in its connection.
        CCritSectionLocker locker(&m_pendingLock);
        m_iOperationCompleteQueryWaiting = 0;
        m_pQueryWaitingBy = nullptr;
    }
    if (pComplete != nullptr) {
        *pComplete = result >= 0;
    }
    return result;
}

// One lock covers the values, so they belong to the same moment; null pointers are skipped. The
// started count is a running total that neither finishing nor clearing operations lowers.
void CScpiStatusManagement::GetPendingOperationState(uint32_t* pStarted, uint64_t* pPending, bool* pNonePending,
                                                     uint32_t* pArmed, uint32_t* pQueryWaiting)
{
    CCritSectionLocker locker(&m_pendingLock);
    if (pStarted != nullptr) {
        *pStarted = m_iOperationsStarted;
    }
    if (pPending != nullptr) {
        *pPending = m_aPendingOperations.size();
    }
    if (pNonePending != nullptr) {
        *pNonePending = m_aPendingOperations.empty();
    }
    if (pArmed != nullptr) {
        *pArmed = m_iOperationCompleteArmed;
    }
    if (pQueryWaiting != nullptr) {
        *pQueryWaiting = m_iOperationCompleteQueryWaiting;
    }
}

int32_t CScpiStatusManagement::WaitForServiceRequest(uint32_t timeoutMs)
{
    // A unit that parked and ran out of time comes back through here. Without this test ahead of
    // ParkUntil it would park again for the full time-out. An event set in the meantime still wins
    // over the expiry.
    if (m_pTurn != nullptr && m_pTurn->IsParkedWaitExpired() && !m_ServiceRequestEvent.IsSet()) {
        return QvScpiWait_TimedOut;
    }
    if (ParkUntil(m_ServiceRequestEvent, timeoutMs)) {
        return QvScpiParser_LockParked;
    }
    return WaitForEventOrAbort(m_ServiceRequestEvent, timeoutMs, "Fatal wait for service request error");
}

SChannelStatus CScpiStatusManagement::GetChannelStatus()
{
    SChannelStatus status;
    uint16_t value = 0;
    // Takes the raw condition and passes null for the values not wanted; the low 8 bits are the
    // status byte.
    m_pStatusByte->GetRegisterValues(&value, nullptr, nullptr, nullptr, nullptr);
    status.m_iSTB = static_cast<uint8_t>(value & 0xFF);
    status.m_iSRE = GetServiceRequestEnable();
    // The poll register's condition and its enable value come from the same call.
    m_pParallelPoll->GetRegisterValues(&status.m_iPPECond, nullptr, nullptr, nullptr, &status.m_iPPE);
    return status;
}

uint16_t CScpiStatusManagement::GetParallelPollCondition()
{
    uint16_t condition = 0;
    m_pParallelPoll->GetRegisterValues(&condition, nullptr, nullptr, nullptr, nullptr);
    return condition;
}

// The event is manual-reset: once set it stays so for later waits too, which then end at once,
// until it is reset here.
void CScpiStatusManagement::SetServiceRequestEvent(bool bSet)
{
    if (bSet) {
        m_ServiceRequestEvent.Set();
    } else {
        m_ServiceRequestEvent.Reset();
    }
}

}  // namespace QvOrvane
