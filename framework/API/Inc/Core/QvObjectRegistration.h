#pragma once
// IQVObjectRegistration: a registry of framework objects by ObjectGuid and
// kind, by name and by class type.

#include <cstdint>
#include <vector>

#include "QvInterfaceBase.h"
#include "QvObjectRegistrationData.h"
#include "QvUuid.h"

namespace QvOrvane {

class IQVObjectRegistration : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVObjectRegistration;

    // Kind that matches every object kind in look-ups.
    static constexpr uint32_t AnyKind = 0xFFFFFFFFu;

    // slot 0
    virtual bool RegisterObject(const SObjectRegistrationData& record) = 0;
    // slot 1
    virtual bool UnregisterObject(const QvUuid& guid, uint32_t kind) = 0;
    // slot 2
    virtual IQVInterfaceBase* GetObject(const QvUuid& guid, uint32_t kind) = 0;
    // slot 3
    virtual bool FindObject(const QvUuid& guid, uint32_t kind, SObjectRegistrationData* pRecord) = 0;
    // slot 4
    virtual uint32_t GetObjectCount() = 0;
    // slot 5: class type 0 or -1 selects every record.
    virtual void GetObjects(int32_t classType, std::vector<SObjectRegistrationData>& records) = 0;
    // slot 6
    virtual void GetObjectInterfaces(int32_t classType, std::vector<IQVInterfaceBase*>& objects) = 0;
    // slot 7
    virtual IQVInterfaceBase* GetFirstObjectOfType(int32_t classType) = 0;
    // slot 8
    virtual bool FindObjectByName(const char* pName, SObjectRegistrationData* pRecord) = 0;
    // slot 9
    virtual IQVInterfaceBase* GetObjectByName(const char* pName) = 0;

protected:
    ~IQVObjectRegistration() = default;
};

}  // namespace QvOrvane
