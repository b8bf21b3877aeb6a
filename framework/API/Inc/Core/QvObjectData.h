#pragma once
// The identity record of a framework object (CObjectData) and the bases
// through which every implementation class reaches it.

#include <cstdint>

#include "QvCoClassData.h"
#include "QvInterfaceBase.h"
#include "QvObjectRegistrationData.h"
#include "QvPropertyTable.h"
#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

class IQVLinkage;

enum EInitializationState : int32_t {
    InitializationState_Created = 1,
    InitializationState_Constructed = 2,
    InitializationState_Initialized = 3,
    InitializationState_Connected = 4,
};

class CObjectData {
public:
    explicit CObjectData(const CCoClassData* pClassData);
    virtual ~CObjectData();
    CObjectData(const CObjectData&) = delete;
    CObjectData& operator=(const CObjectData&) = delete;

    QvUtilityLib::CQvStringEx<64> m_ObjectName;
    QvUuid m_ObjectGuid;
    int32_t m_nOrderKey;
    QvUtilityLib::CQvStringEx<64> m_SecondText;
    int32_t m_eInitializationState;
    IQVInterfaceBase* m_pOwner;
    IQVLinkage* m_pLinkage;
    // Set while the linkage holds the ObjectGuid.
    uint8_t m_bRegistered;
    // 0: not registered at the linkage.
    uint32_t m_nLinkageKind;
    uint32_t m_nObjectKind;
    IQVInterfaceBase* m_pIBase;
};

class CObjectDataReferenceBase {
public:
    CObjectDataReferenceBase();
    virtual ~CObjectDataReferenceBase();
    CObjectDataReferenceBase(const CObjectDataReferenceBase&) = delete;
    CObjectDataReferenceBase& operator=(const CObjectDataReferenceBase&) = delete;

    void SetObjectData(CObjectData* pObjectData, const CCoClassData* pClassData);
    CObjectData* GetObjectData() const { return m_pObjectData; }
    const CCoClassData* GetClassData() const { return m_pClassData; }
    void SetOuterObject(void* pOuter) { m_pOuterObject = pOuter; }
    void* GetOuterObject() const { return m_pOuterObject; }
    void SetPropertyTable(const SQvPropertyDescriptor* pTable) { m_pPropertyTable = pTable; }
    const SQvPropertyDescriptor* GetPropertyTable() const { return m_pPropertyTable; }

    // Copies this object's identity into a registration record.
    void FillRegistrationData(SObjectRegistrationData& record) const;

protected:
    CObjectData* m_pObjectData;
    const CCoClassData* m_pClassData;
    void* m_pOuterObject;
    const SQvPropertyDescriptor* m_pPropertyTable;
};

// Base of every framework implementation class.
class CObjectDataReference : public virtual IQVInterfaceBase, public virtual CObjectDataReferenceBase {
public:
    // Enters this object into the object registry of another one; a null
    // partner or one without registry is fatal.
    void RegisterToOtherObject(IQVInterfaceBase* pIfcBaseOther);
    bool UnregisterFromOtherObject(IQVInterfaceBase* pIfcBaseOther);

protected:
    ~CObjectDataReference() override = default;
};

// The name and ObjectGuid of another object as its component management reports
// them; an empty name and the null GUID for a null object or one without it.
QvUtilityLib::CQvStringEx<64> GetPartnerIdentity(IQVInterfaceBase* pObject, QvUuid* pOutGuid);

// Non-fatal report of an ObjectGuid that the linkage refused.
void ReportDuplicateObjectGuid(const QvUuid& guid);

// The optional services of the embedding host (1 to 5), null when it has none.
void* GetHostService(uint32_t index);

}  // namespace QvOrvane
