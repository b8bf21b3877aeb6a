/*
 * Holds an object's identity and carries it to other objects. CObjectData stores name, GUID, order
 * key and kind; a reference object points to it and to its class data, fills a registration record
 * from both and passes that to another object's IQVObjectRegistration. The free functions read a
 * partner's identity, report a duplicate GUID and fetch a single host service.
 */
#include "QvObjectData.h"

#include "QvComponentManagement.h"
#include "QvEmbeddedShell.h"
#include "QvObjectRegistration.h"
#include "QvSystemError.h"

namespace QvOrvane {

// The class data is optional and supplies only the name; the GUID starts as null and the object as
// not registered.
CObjectData::CObjectData(const CCoClassData* pClassData)
    : m_ObjectName(pClassData != nullptr ? pClassData->m_pComponentName : nullptr),
      m_ObjectGuid(QvNullUuid),
      m_nOrderKey(-2),
      m_eInitializationState(InitializationState_Created),
      m_pOwner(nullptr),
      m_pLinkage(nullptr),
      m_bRegistered(0),
      m_nLinkageKind(0),
      m_nObjectKind(0),
      m_pIBase(nullptr)
{
}

// Only clears the pointers; the objects behind them are not deleted here.
CObjectData::~CObjectData()
{
    m_pOwner = nullptr;
    m_pLinkage = nullptr;
    m_pIBase = nullptr;
}

CObjectDataReferenceBase::CObjectDataReferenceBase()
    : m_pObjectData(nullptr), m_pClassData(nullptr), m_pOuterObject(nullptr), m_pPropertyTable(nullptr)
{
}

CObjectDataReferenceBase::~CObjectDataReferenceBase()
{
    m_pObjectData = nullptr;
    m_pClassData = nullptr;
    m_pOuterObject = nullptr;
    m_pPropertyTable = nullptr;
}

void CObjectDataReferenceBase::SetObjectData(CObjectData* pObjectData, const CCoClassData* pClassData)
{
    m_pObjectData = pObjectData;
    m_pClassData = pClassData;
    // Cleared on each new binding, so no table is carried over from the previous class data.
    m_pPropertyTable = nullptr;
}

// Without object data only the class type is written and the other fields keep what the record
// held before.
void CObjectDataReferenceBase::FillRegistrationData(SObjectRegistrationData& record) const
{
    record.m_nClassTypeId = GetClassTypeId(m_pClassData);
    if (m_pObjectData != nullptr) {
        record.ObjectGuid = m_pObjectData->m_ObjectGuid;
        // Points into the object's own string, so the record must not be used after the object
        // data is gone or its name has changed.
        record.m_pName = m_pObjectData->m_ObjectName.c_str();
        record.m_nOrderKey = m_pObjectData->m_nOrderKey;
        record.m_nObjectKind = m_pObjectData->m_nObjectKind;
        record.m_pIBase = m_pObjectData->m_pIBase;
    }
}

void CObjectDataReference::RegisterToOtherObject(IQVInterfaceBase* pIfcBaseOther)
{
    if (pIfcBaseOther == nullptr) {
        QV_SYSTEM_ERROR("pIfcBaseOther != NULL", this, "RegisterToOtherObject failed: wrong parameter pIfcBaseOther",
                        -3);
    }
    auto* pIQVObjectRegistration = QvQueryInterface<IQVObjectRegistration>(pIfcBaseOther);
    if (pIQVObjectRegistration == nullptr) {
        QV_SYSTEM_ERROR("pIQVObjectRegistration != NULL", this,
                        "RegisterToOtherObject failed: IQVObjectRegistration not avalable", -3);
    }
    // The record is a local variable, so a reference to it is good only during the RegisterObject
    // call.
    SObjectRegistrationData record;
    FillRegistrationData(record);
    pIQVObjectRegistration->RegisterObject(record);
}

bool CObjectDataReference::UnregisterFromOtherObject(IQVInterfaceBase* pIfcBaseOther)
{
    if (pIfcBaseOther == nullptr) {
        QV_SYSTEM_ERROR("pIfcBaseOther != NULL", this,
                        "UnregisterFromOtherObject failed: wrong parameter pIfcBaseOther", -3);
    }
    auto* pIQVObjectRegistration = QvQueryInterface<IQVObjectRegistration>(pIfcBaseOther);
    if (pIQVObjectRegistration == nullptr) {
        QV_SYSTEM_ERROR("pIQVObjectRegistration != NULL", this,
                        "UnregisterFromOtherObject failed: IQVObjectRegistration not avalable", -3);
    }
    // The GUID and kind must match what was registered, as they are all the other object gets to
    // find the entry. Without object data, the null GUID and kind 0 are passed.
    const QvUuid guid = m_pObjectData != nullptr ? m_pObjectData->m_ObjectGuid : QvNullUuid;
    const uint32_t kind = m_pObjectData != nullptr ? m_pObjectData->m_nObjectKind : 0;
    return pIQVObjectRegistration->UnregisterObject(guid, kind);
}

// pOutGuid may be null. If given, it is written on both paths, with the null GUID when the object
// has no component management or no GUID.
QvUtilityLib::CQvStringEx<64> GetPartnerIdentity(IQVInterfaceBase* pObject, QvUuid* pOutGuid)
{
    auto* pManagement = QvQueryInterface<IQVComponentManagement>(pObject);
    if (pManagement == nullptr) {
        if (pOutGuid != nullptr) {
            *pOutGuid = QvNullUuid;
        }
        return {};
    }
    if (pOutGuid != nullptr) {
        const QvUuid* pGuid = pManagement->GetObjectGuid();
        *pOutGuid = pGuid != nullptr ? *pGuid : QvNullUuid;
    }
    return QvUtilityLib::CQvStringEx<64>(pManagement->GetObjectName());
}

void ReportDuplicateObjectGuid(const QvUuid& /*guid*/)
{
    ReportError("object could not be registered due to duplicate 'ObjectGuid'", "", "", nullptr, 0, nullptr, nullptr,
                nullptr, "", -1);
}

// The index counts from 1 to 5; others give null. For index 3 only out[2] is set, so the host is
// asked for the third service alone, and the result stays null if the host writes nothing.
void* GetHostService(uint32_t index)
{
    void* services[5] = {};
    if (index < 1 || index > 5) {
        return nullptr;
    }
    void** out[5] = {};
    out[index - 1] = &services[index - 1];
    CEmbeddedShell::GetHostServices(out[0], out[1], out[2], out[3], out[4]);
    return services[index - 1];
}

}  // namespace QvOrvane
