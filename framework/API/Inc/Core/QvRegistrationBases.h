#pragma once
// Ready-made registries: CBInterfaceRegistration over a CInterfaceList (one
// interface pointer per id) and CBObjectRegistration over a CObjectList
// (registration records in order-key order). Each list has its own lock, which
// guards its entries; callers on any thread, the lock held only while a list is read
// or changed.

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "QvCritSection.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectData.h"
#include "QvObjectRegistration.h"

namespace QvOrvane {

class CInterfaceList {
public:
    // The first registration of an id stays.
    void Register(int32_t id, IQVInterfaceBase* pInterface);
    void Unregister(int32_t id);
    IQVInterfaceBase* Get(int32_t id);

private:
    CCritSection m_Lock;
    std::map<int32_t, IQVInterfaceBase*> m_Interfaces QV_GUARDED_BY(m_Lock);
};

class CObjectList {
public:
    // Records of order key -2 go to the end; others before the first record
    // with a greater key.
    void Insert(const SObjectRegistrationData& record);
    // Removes the first record matching GUID and kind (kind AnyKind: any).
    bool Remove(const QvUuid& guid, uint32_t kind);
    bool Find(const QvUuid& guid, uint32_t kind, SObjectRegistrationData* pRecord);
    bool FindByName(const char* pName, SObjectRegistrationData* pRecord);
    uint32_t GetCount();
    void GetRecords(int32_t classType, std::vector<SObjectRegistrationData>& records);
    void GetInterfaces(int32_t classType, std::vector<IQVInterfaceBase*>& objects);
    IQVInterfaceBase* GetFirstOfType(int32_t classType);

private:
    CCritSection m_Lock;
    std::list<SObjectRegistrationData> m_Records QV_GUARDED_BY(m_Lock);
};

class CBInterfaceRegistration : public IQVInterfaceRegistration, public CObjectDataReference {
public:
    void RegisterInterface(int32_t id, IQVInterfaceBase* pInterface) override;
    void UnregisterInterface(int32_t id) override;
    IQVInterfaceBase* GetRegisteredInterface(int32_t id) override;

protected:
    ~CBInterfaceRegistration() override = default;
    CInterfaceList m_InterfaceList;
};

class CBObjectRegistration : public IQVObjectRegistration, public CObjectDataReference {
public:
    // A record without interface pointer is fatal.
    bool RegisterObject(const SObjectRegistrationData& record) override;
    bool UnregisterObject(const QvUuid& guid, uint32_t kind) override;
    IQVInterfaceBase* GetObject(const QvUuid& guid, uint32_t kind) override;
    bool FindObject(const QvUuid& guid, uint32_t kind, SObjectRegistrationData* pRecord) override;
    uint32_t GetObjectCount() override;
    void GetObjects(int32_t classType, std::vector<SObjectRegistrationData>& records) override;
    void GetObjectInterfaces(int32_t classType, std::vector<IQVInterfaceBase*>& objects) override;
    IQVInterfaceBase* GetFirstObjectOfType(int32_t classType) override;
    bool FindObjectByName(const char* pName, SObjectRegistrationData* pRecord) override;
    IQVInterfaceBase* GetObjectByName(const char* pName) override;

protected:
    ~CBObjectRegistration() override = default;
    // slots 10 and 11, called outside the list's lock.
    virtual bool OnObjectRegistered(const SObjectRegistrationData& record) = 0;
    virtual bool OnObjectUnregistered(const QvUuid& guid, uint32_t kind) = 0;

    CObjectList m_ObjectList;
};

}  // namespace QvOrvane
