/*
 * Keeps two lock-protected registries: interfaces by number, and object records in a list ordered
 * by key. The registration base classes forward to these lists, and for objects they also call a
 * hook after each insertion or successful removal. Lookups copy records or pointers out under the
 * lock, so callers work on the results without holding it. The lists store plain interface
 * pointers, and no code here deletes the objects behind them.
 */
#include "QvRegistrationBases.h"

#include <cstring>

#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// The kind stored in the record has to equal the wanted one, unless the caller passes AnyKind.
bool Matches(const SObjectRegistrationData& record, const QvUuid& guid, uint32_t kind)
{
    return std::memcmp(&record.ObjectGuid, &guid, sizeof guid) == 0 &&
           (kind == IQVObjectRegistration::AnyKind || kind == record.m_nObjectKind);
}

// Equal pointers settle the match without comparing characters. The caller has to rule out a null
// pName, as FindByName does, since strcmp could not take it.
bool MatchesName(const SObjectRegistrationData& record, const char* pName)
{
    return record.m_pName == pName || (record.m_pName != nullptr && std::strcmp(record.m_pName, pName) == 0);
}

// Class types 0 and -1 both act as wildcards in the queries by type.
bool SelectsAll(int32_t classType)
{
    return classType == 0 || classType == -1;
}

}  // namespace

void CInterfaceList::Register(int32_t id, IQVInterfaceBase* pInterface)
{
    CCritSectionLocker locker(&m_Lock);
    // An entry already held under this id is not replaced by emplace; to change the interface,
    // unregister the id first.
    m_Interfaces.emplace(id, pInterface);
}

void CInterfaceList::Unregister(int32_t id)
{
    CCritSectionLocker locker(&m_Lock);
    m_Interfaces.erase(id);
}

IQVInterfaceBase* CInterfaceList::Get(int32_t id)
{
    CCritSectionLocker locker(&m_Lock);
    auto it = m_Interfaces.find(id);
    return it != m_Interfaces.end() ? it->second : nullptr;
}

// Places the record before the first one with a greater key, so equal keys keep their order of
// registration. With keys 1, 5, 9, a new 5 goes between the old 5 and 9.
void CObjectList::Insert(const SObjectRegistrationData& record)
{
    CCritSectionLocker locker(&m_Lock);
    auto at = m_Records.end();
    // Key -2 means append: the record goes to the end whatever keys stand before it.
    if (record.m_nOrderKey != -2) {
        for (auto it = m_Records.begin(); it != m_Records.end(); ++it) {
            if (it->m_nOrderKey > record.m_nOrderKey) {
                at = it;
                break;
            }
        }
    }
    m_Records.insert(at, record);
}

// Removes only the first match. If the same id was registered twice, the second record stays and
// takes a second call.
bool CObjectList::Remove(const QvUuid& guid, uint32_t kind)
{
    CCritSectionLocker locker(&m_Lock);
    for (auto it = m_Records.begin(); it != m_Records.end(); ++it) {
        if (Matches(*it, guid, kind)) {
            m_Records.erase(it);
            return true;
        }
    }
    return false;
}

// pRecord may be null for a mere existence test. On a miss it is reset to a default record, so no
// data from an earlier search remains in it.
bool CObjectList::Find(const QvUuid& guid, uint32_t kind, SObjectRegistrationData* pRecord)
{
    CCritSectionLocker locker(&m_Lock);
    for (const SObjectRegistrationData& record : m_Records) {
        if (Matches(record, guid, kind)) {
            if (pRecord != nullptr) {
                *pRecord = record;
            }
            return true;
        }
    }
    if (pRecord != nullptr) {
        *pRecord = SObjectRegistrationData();
    }
    return false;
}

bool CObjectList::FindByName(const char* pName, SObjectRegistrationData* pRecord)
{
    CCritSectionLocker locker(&m_Lock);
    // A null or empty name finds nothing, even if a record has such a name itself.
    if (pName != nullptr && *pName != '\0') {
        for (const SObjectRegistrationData& record : m_Records) {
            if (MatchesName(record, pName)) {
                if (pRecord != nullptr) {
                    *pRecord = record;
                }
                return true;
            }
        }
    }
    if (pRecord != nullptr) {
        *pRecord = SObjectRegistrationData();
    }
    return false;
}

uint32_t CObjectList::GetCount()
{
    CCritSectionLocker locker(&m_Lock);
    return static_cast<uint32_t>(m_Records.size());
}

void CObjectList::GetRecords(int32_t classType, std::vector<SObjectRegistrationData>& records)
{
    records.clear();
    CCritSectionLocker locker(&m_Lock);
    if (SelectsAll(classType)) {
        // Space is reserved only when every record will be copied; for a single type the number of
        // matches is not known beforehand.
        records.reserve(m_Records.size());
    }
    for (const SObjectRegistrationData& record : m_Records) {
        if (SelectsAll(classType) || record.m_nClassTypeId == classType) {
            records.push_back(record);
        }
    }
}

// Selects like GetRecords but gives out the bare pointers. No reference is added here, so the
// caller has to know that the objects stay alive.
void CObjectList::GetInterfaces(int32_t classType, std::vector<IQVInterfaceBase*>& objects)
{
    objects.clear();
    CCritSectionLocker locker(&m_Lock);
    if (SelectsAll(classType)) {
        objects.reserve(m_Records.size());
    }
    for (const SObjectRegistrationData& record : m_Records) {
        if (SelectsAll(classType) || record.m_nClassTypeId == classType) {
            objects.push_back(record.m_pIBase);
        }
    }
}

// "First" follows the list order, so the record placed foremost by its order key wins. A wildcard
// type gives the head of the list.
IQVInterfaceBase* CObjectList::GetFirstOfType(int32_t classType)
{
    CCritSectionLocker locker(&m_Lock);
    for (const SObjectRegistrationData& record : m_Records) {
        if (SelectsAll(classType) || record.m_nClassTypeId == classType) {
            return record.m_pIBase;
        }
    }
    return nullptr;
}

void CBInterfaceRegistration::RegisterInterface(int32_t id, IQVInterfaceBase* pInterface)
{
    m_InterfaceList.Register(id, pInterface);
}

void CBInterfaceRegistration::UnregisterInterface(int32_t id)
{
    m_InterfaceList.Unregister(id);
}

IQVInterfaceBase* CBInterfaceRegistration::GetRegisteredInterface(int32_t id)
{
    return m_InterfaceList.Get(id);
}

bool CBObjectRegistration::RegisterObject(const SObjectRegistrationData& record)
{
    if (record.m_pIBase == nullptr) {
        QV_SYSTEM_ERROR("Data.m_pIBase != NULL", this, "Can't register an object without IQVInterfaceBase interface!",
                        -3);
    }
    // Inserted before the hook runs, so an override of OnObjectRegistered can already find the
    // object. The hook decides the return value, but a false from it does not take the record out
    // again.
    m_ObjectList.Insert(record);
    return OnObjectRegistered(record);
}

bool CBObjectRegistration::UnregisterObject(const QvUuid& guid, uint32_t kind)
{
    const QvUuid key = guid;  // the argument may point into the removed record's object
    if (!m_ObjectList.Remove(key, kind)) {
        return false;
    }
    // Reached only after a real removal. The list's lock is free again by now, and the hook gets
    // the kind the caller asked for, which may be AnyKind.
    return OnObjectUnregistered(key, kind);
}

IQVInterfaceBase* CBObjectRegistration::GetObject(const QvUuid& guid, uint32_t kind)
{
    SObjectRegistrationData record;
    return m_ObjectList.Find(guid, kind, &record) ? record.m_pIBase : nullptr;
}

bool CBObjectRegistration::FindObject(const QvUuid& guid, uint32_t kind, SObjectRegistrationData* pRecord)
{
    // Here the caller must supply a record, although the list's own Find would accept null.
    if (pRecord == nullptr) {
        return false;
    }
    return m_ObjectList.Find(guid, kind, pRecord);
}

uint32_t CBObjectRegistration::GetObjectCount()
{
    return m_ObjectList.GetCount();
}

void CBObjectRegistration::GetObjects(int32_t classType, std::vector<SObjectRegistrationData>& records)
{
    m_ObjectList.GetRecords(classType, records);
}

void CBObjectRegistration::GetObjectInterfaces(int32_t classType, std::vector<IQVInterfaceBase*>& objects)
{
    m_ObjectList.GetInterfaces(classType, objects);
}

IQVInterfaceBase* CBObjectRegistration::GetFirstObjectOfType(int32_t classType)
{
    return m_ObjectList.GetFirstOfType(classType);
}

bool CBObjectRegistration::FindObjectByName(const char* pName, SObjectRegistrationData* pRecord)
{
    return m_ObjectList.FindByName(pName, pRecord);
}

IQVInterfaceBase* CBObjectRegistration::GetObjectByName(const char* pName)
{
    SObjectRegistrationData record;
    return m_ObjectList.FindByName(pName, &record) ? record.m_pIBase : nullptr;
}

}  // namespace QvOrvane
