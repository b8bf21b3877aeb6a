/*
 * Takes a component up through the states Created, Constructed, Initialized and Connected and back
 * down again, and looks up its property descriptors. Each step checks that the object is in
 * exactly the state it needs, runs its hook and then stores the new state in the shared object
 * data. The object's GUID is registered with the linkage on the way up and withdrawn on the way
 * down, so the references must be put first and released last. QvStartupComponent and
 * QvShutdownComponent run the whole sequence in the required order.
 */
#include "QvBComponentManagement.h"

#include <algorithm>
#include <string>

#include "QvLinkage.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Gives the name used in the condition text of CheckState. Anything but the first three states is
// named Connected, so it suits the fixed required states passed in here, not arbitrary values.
const char* StateName(int32_t state)
{
    switch (state) {
    case InitializationState_Created: return "Created";
    case InitializationState_Constructed: return "Constructed";
    case InitializationState_Initialized: return "Initialized";
    default: return "Connected";
    }
}

}  // namespace

// Must run before the object data is used, as CheckState and the default operation hooks
// dereference the pointer right after it.
void CBComponentManagement::CheckObjectData(const char* /*pStep*/)
{
    if (m_pObjectData == nullptr) {
        QV_SYSTEM_ERROR("m_pObjectData != NULL", this, "m_pobjectData is not initialized", -3);
    }
}

// The state must match exactly; a later state does not satisfy an earlier requirement. Calling
// Connect on a Constructed object, for example, reports "invalid state while Connect" with a
// condition that ends in Initialized.
void CBComponentManagement::CheckState(int32_t required, const char* pStep)
{
    CheckObjectData(pStep);
    if (m_pObjectData->m_eInitializationState != required) {
        const std::string condition =
            std::string("m_pObjectData->m_eInitializationState == InitializationState_") + StateName(required);
        const std::string message = std::string("invalid state while ") + pStep;
        QV_SYSTEM_ERROR(condition.c_str(), this, message.c_str(), -1);
    }
}

// True means that there is no conflict, not that the object is registered. Nothing is done for an
// object that is already registered or has linkage kind 0, no linkage or a null GUID. Only a
// refusal by the linkage gives false, which the callers report as a duplicate.
bool CBComponentManagement::RegisterObjectGuid()
{
    CObjectData& data = *m_pObjectData;
    if (data.m_bRegistered != 0 || data.m_nLinkageKind == 0 || data.m_pLinkage == nullptr ||
        data.m_ObjectGuid.IsNull()) {
        return true;
    }
    const bool accepted = data.m_pLinkage->RegisterObjectGuid(data.m_ObjectGuid, data.m_nLinkageKind);
    // Kept in step with the linkage's answer, so that a refused GUID, which may belong to another
    // object, is not withdrawn later.
    data.m_bRegistered = accepted ? 1 : 0;
    return accepted;
}

// Withdraws the stored GUID only if this object registered it, so repeated calls do no harm. The
// flag is cleared in any case, which lets RegisterObjectGuid try again.
void CBComponentManagement::UnregisterObjectGuid()
{
    CObjectData& data = *m_pObjectData;
    if (data.m_bRegistered != 0 && data.m_pLinkage != nullptr) {
        data.m_pLinkage->UnregisterObjectGuid(data.m_ObjectGuid);
    }
    data.m_bRegistered = 0;
}

// Has to come before FinishConstruct, which needs the linkage and its kind to register the GUID.
// The values are stored before the hook runs, so the getters already return them there. The state
// stays Created.
void CBComponentManagement::PutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                                          uint32_t objectKind)
{
    CheckState(InitializationState_Created, "PutReferences");
    m_pObjectData->m_pOwner = pOwner;
    m_pObjectData->m_pLinkage = pLinkage;
    m_pObjectData->m_nLinkageKind = linkageKind;
    m_pObjectData->m_nObjectKind = objectKind;
    OnPutReferences(pOwner, pLinkage, linkageKind, objectKind);
}

// This and the following getters do not report missing object data; they return null, 0, an empty
// string or the null GUID.
IQVInterfaceBase* CBComponentManagement::GetOwner()
{
    return m_pObjectData != nullptr ? m_pObjectData->m_pOwner : nullptr;
}

IQVLinkage* CBComponentManagement::GetLinkage()
{
    return m_pObjectData != nullptr ? m_pObjectData->m_pLinkage : nullptr;
}

uint32_t CBComponentManagement::GetLinkageKind()
{
    return m_pObjectData != nullptr ? m_pObjectData->m_nLinkageKind : 0;
}

uint32_t CBComponentManagement::GetObjectKind()
{
    return m_pObjectData != nullptr ? m_pObjectData->m_nObjectKind : 0;
}

const char* CBComponentManagement::GetObjectName()
{
    return m_pObjectData != nullptr ? m_pObjectData->m_ObjectName.c_str() : "";
}

// The result is never null, so SearchEntry can dereference it while building its error message.
const QvUuid* CBComponentManagement::GetObjectGuid()
{
    return m_pObjectData != nullptr ? &m_pObjectData->m_ObjectGuid : &QvNullUuid;
}

void CBComponentManagement::SetObjectName(const char* pName)
{
    if (m_pObjectData != nullptr) {
        m_pObjectData->m_ObjectName = QvUtilityLib::CQvStringEx<64>(pName);
    }
}

// Can be called in any state. The old GUID must be withdrawn before it is overwritten, because
// UnregisterObjectGuid passes the stored one to the linkage. If the new GUID is refused, it stays
// stored but unregistered.
void CBComponentManagement::SetObjectGuid(const QvUuid& guid)
{
    if (m_pObjectData == nullptr) {
        return;
    }
    const QvUuid newGuid = guid;  // the argument may alias the stored GUID
    UnregisterObjectGuid();
    m_pObjectData->m_ObjectGuid = newGuid;
    if (!RegisterObjectGuid()) {
        QV_SYSTEM_ERROR("stop on error", this, "object could not be registered due to duplicate 'ObjectGuid'", -1);
    }
}

// The GUID is registered first, so OnFinishConstruct runs after any duplicate has been reported.
// OnFinishConstruct still sees the state Created, while OnConstructed already sees Constructed.
void CBComponentManagement::FinishConstruct()
{
    CheckState(InitializationState_Created, "FinishConstruct");
    if (!RegisterObjectGuid()) {
        QV_SYSTEM_ERROR("stop on error", this, "object could not be registered due to duplicate 'ObjectGuid'", -1);
    }
    OnFinishConstruct();
    m_pObjectData->m_eInitializationState = InitializationState_Constructed;
    OnConstructed();
}

// The state moves on only after the hook returns. If the hook throws, the object stays
// Constructed. Connect and the steps down follow the same pattern.
void CBComponentManagement::InitializeOperation()
{
    CheckState(InitializationState_Constructed, "InitializeOperation");
    OnInitializeOperation();
    m_pObjectData->m_eInitializationState = InitializationState_Initialized;
}

void CBComponentManagement::Connect()
{
    CheckState(InitializationState_Initialized, "Connect");
    OnConnect();
    m_pObjectData->m_eInitializationState = InitializationState_Connected;
}

// Goes back a single step, to Initialized, so Connect may be called again without a new
// initialization.
void CBComponentManagement::Disconnect()
{
    CheckState(InitializationState_Connected, "Disconnect");
    OnDisconnect();
    m_pObjectData->m_eInitializationState = InitializationState_Initialized;
}

void CBComponentManagement::ReleaseOperation()
{
    CheckState(InitializationState_Initialized, "ReleaseOperation");
    OnReleaseOperation();
    m_pObjectData->m_eInitializationState = InitializationState_Constructed;
}

// The GUID is withdrawn last, so both hooks run while it is still registered. This must happen
// before ReleaseReferences, since without the linkage pointer only the flag would be cleared and
// the linkage would keep its entry.
void CBComponentManagement::StartDestruct()
{
    CheckState(InitializationState_Constructed, "StartDestruct");
    OnStartDestruct();
    m_pObjectData->m_eInitializationState = InitializationState_Created;
    OnDestructStarted();
    UnregisterObjectGuid();
}

void CBComponentManagement::ReleaseReferences()
{
    CheckState(InitializationState_Created, "ReleaseReferences");
    // The hook comes first so that it can still reach the owner and the linkage. The two kinds
    // keep their values afterwards.
    OnReleaseReferences();
    m_pObjectData->m_pOwner = nullptr;
    m_pObjectData->m_pLinkage = nullptr;
}

// Needs no particular state and always succeeds. Both outputs are optional and are reset before
// the hook runs.
bool CBComponentManagement::PrepareStartup(int32_t* pCode, const char** ppText)
{
    if (pCode != nullptr) {
        *pCode = 0;
    }
    if (ppText != nullptr) {
        *ppText = nullptr;
    }
    OnPrepareStartup();
    return true;
}

// Fails if the object has a linkage kind but is not registered. Kind 0 is exempt because
// RegisterObjectGuid skips such objects. The outputs are written only on success.
bool CBComponentManagement::CheckRegistration(int32_t* pCode, const char** ppText)
{
    if (m_pObjectData != nullptr && m_pObjectData->m_bRegistered == 0 && m_pObjectData->m_nLinkageKind != 0) {
        ReportDuplicateObjectGuid(m_pObjectData->m_ObjectGuid);
        return false;
    }
    OnCheckRegistration();
    if (pCode != nullptr) {
        *pCode = 0;
    }
    if (ppText != nullptr) {
        *ppText = nullptr;
    }
    return true;
}

// Only flag 1 reaches the linkage. Other flags, and objects without a linkage, are ignored and
// still give true.
bool CBComponentManagement::NotifyLinkage(uint32_t flag)
{
    if (flag == 1 && m_pObjectData != nullptr && m_pObjectData->m_pLinkage != nullptr) {
        m_pObjectData->m_pLinkage->Notify(m_pObjectData->m_nLinkageKind, 0, m_pObjectData);
    }
    return true;
}

// Only the third argument is passed on; without a linkage the answer is false.
bool CBComponentManagement::QueryLinkage(uint32_t /*first*/, uint32_t /*second*/, void* pThird)
{
    if (m_pObjectData == nullptr || m_pObjectData->m_pLinkage == nullptr) {
        return false;
    }
    return m_pObjectData->m_pLinkage->Query(m_pObjectData->m_nLinkageKind, m_pObjectData, pThird);
}

const char* CBComponentManagement::GetComponentName()
{
    return m_pClassData != nullptr && m_pClassData->m_pComponentName != nullptr ? m_pClassData->m_pComponentName : "";
}

const QvUuid* CBComponentManagement::GetClassGuid()
{
    return m_pClassData != nullptr && m_pClassData->m_pClassGuid != nullptr ? m_pClassData->m_pClassGuid : &QvNullUuid;
}

int32_t CBComponentManagement::GetClassTypeId()
{
    // The qualification is needed because the member of the same name hides the free function. The
    // same holds for IsOfClassType below.
    return ::QvOrvane::GetClassTypeId(m_pClassData);
}

bool CBComponentManagement::IsOfClassType(int32_t classType)
{
    return ::QvOrvane::IsOfClassType(m_pClassData, classType);
}

const char* CBComponentManagement::GetBitmapName()
{
    return m_pClassData != nullptr && m_pClassData->m_pBitmapName != nullptr ? m_pClassData->m_pBitmapName : "";
}

// Returns 0 both for missing object data and for a stored value outside the range from Created to
// Connected.
int32_t CBComponentManagement::GetInitializationState()
{
    if (m_pObjectData == nullptr) {
        return 0;
    }
    const int32_t state = m_pObjectData->m_eInitializationState;
    return state >= InitializationState_Created && state <= InitializationState_Connected ? state : 0;
}

void CBComponentManagement::OnPutReferences(IQVInterfaceBase*, IQVLinkage*, uint32_t, uint32_t) {}

// Registers the component with its owner, if it has one. OnReleaseOperation undoes this, and can
// do so because the owner pointer is kept until ReleaseReferences.
void CBComponentManagement::OnInitializeOperation()
{
    CheckObjectData("OnInitializeOperation");
    if (m_pObjectData->m_pOwner != nullptr) {
        RegisterToOtherObject(m_pObjectData->m_pOwner);
    }
}

void CBComponentManagement::OnReleaseOperation()
{
    CheckObjectData("OnReleaseOperation");
    if (m_pObjectData->m_pOwner != nullptr) {
        UnregisterFromOtherObject(m_pObjectData->m_pOwner);
    }
}

// Searches depth first and returns a pointer into the tables, or null if the id is not found. Each
// call starts with an empty visited list.
const SQvPropertyDescriptor* CBComponentManagement::FindProperty(int32_t id)
{
    if (m_pPropertyTable == nullptr) {
        return nullptr;
    }
    std::vector<int32_t> visited;
    return SearchTable(m_pPropertyTable, id, visited);
}

const SQvPropertyDescriptor* CBComponentManagement::SearchTable(const SQvPropertyDescriptor* pTable, int32_t id,
                                                                std::vector<int32_t>& visited)
{
    // A table ends at the entry whose m_nWord is 0. The maps nested in an entry are searched
    // before the next entry, so the first hit in that order wins.
    for (const SQvPropertyDescriptor* p = pTable; p != nullptr && p->m_nWord != 0; ++p) {
        if (const SQvPropertyDescriptor* pHit = SearchEntry(*p, id, visited)) {
            return pHit;
        }
    }
    return nullptr;
}

// Tries the entry itself, then its union map, then its chained map. The visited list holds the ids
// of the entries being expanded at the moment, not all that were seen. If entry 5 leads back to an
// entry 5 in a search for 9, the inner one is compared but not expanded, which ends the cycle.
const SQvPropertyDescriptor* CBComponentManagement::SearchEntry(const SQvPropertyDescriptor& entry, int32_t id,
                                                                std::vector<int32_t>& visited)
{
    if (entry.m_nId == id) {
        return &entry;
    }
    auto isVisited = [&] { return std::find(visited.begin(), visited.end(), entry.m_nId) != visited.end(); };
    if (entry.m_pfnUnionMap != nullptr && !isVisited()) {
        const SQvUnionMapEntry* pMap = nullptr;
        try {
            pMap = entry.m_pfnUnionMap();
        } catch (...) {
            // A throwing map function does not end the search. It is reported with the component's
            // name, object name and GUID, and the entry is treated as having no union map.
            std::string message = "exception when calling union map function";
            message += "Component: ";
            message += GetComponentName();
            message += "\nObjectName: ";
            message += GetObjectName();
            message += "\nGuid: ";
            message += UuidToString(*GetObjectGuid()).c_str();
            message += "\n";
            QV_REPORT_ERROR("false", "QvOrvane::CBComponentManagement::FindProperty", nullptr, message.c_str(), -1);
            pMap = nullptr;
        }
        visited.push_back(entry.m_nId);
        const SQvPropertyDescriptor* pHit = nullptr;
        for (const SQvUnionMapEntry* q = pMap; q != nullptr && q->m_Descriptor.m_nWord != 0 && pHit == nullptr; ++q) {
            pHit = SearchEntry(q->m_Descriptor, id, visited);
        }
        // Removed again so that the chained map of this same entry can still be expanded, and so
        // that other paths may reach this id.
        visited.pop_back();
        if (pHit != nullptr) {
            return pHit;
        }
    }
    if (entry.m_pfnChainedMap != nullptr && !isVisited()) {
        visited.push_back(entry.m_nId);
        const SQvChainedMapHolder* pHolder = entry.m_pfnChainedMap();
        const SQvPropertyDescriptor* pHit = nullptr;
        // Both the holder and its table function may be missing, which counts as not found.
        if (pHolder != nullptr && pHolder->m_pfnTable != nullptr) {
            pHit = SearchTable(pHolder->m_pfnTable(), id, visited);
        }
        visited.pop_back();
        if (pHit != nullptr) {
            return pHit;
        }
    }
    return nullptr;
}

// Starts a component on its own, without owner or linkage. With linkage kind 0 no GUID is
// registered, and the default OnInitializeOperation finds no owner to register with. False means
// that the management interface is missing or PrepareStartup declined; in the second case the
// references have already been put.
bool QvStartupComponent(IQVInterfaceBase* pObject)
{
    auto* pManagement = QvQueryInterface<IQVComponentManagement>(pObject);
    if (pManagement == nullptr) {
        return false;
    }
    pManagement->PutReferences(nullptr, nullptr, 0, 0);
    int32_t code = 0;
    const char* pText = nullptr;
    if (!pManagement->PrepareStartup(&code, &pText)) {
        return false;
    }
    pManagement->FinishConstruct();
    pManagement->InitializeOperation();
    pManagement->Connect();
    return true;
}

// Undoes the startup in reverse order and needs a Connected object, since Disconnect checks for
// that state. The object is not deleted but left in the state Created.
bool QvShutdownComponent(IQVInterfaceBase* pObject)
{
    auto* pManagement = QvQueryInterface<IQVComponentManagement>(pObject);
    if (pManagement == nullptr) {
        return false;
    }
    pManagement->Disconnect();
    pManagement->ReleaseOperation();
    pManagement->StartDestruct();
    pManagement->ReleaseReferences();
    return true;
}

}  // namespace QvOrvane
