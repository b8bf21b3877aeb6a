/*
 * Enters an object in the registry that the framework hands out, takes it out again, and looks up
 * an event control interface in the same framework. m_pObjectRegistration is the shared state: it
 * is non-null exactly while the object counts as registered, so UnregisterAtRoot succeeds only
 * after a successful RegisterAtRoot. The hooks merely store a default through a non-null pointer.
 */
#include "QvBFwManagementEventControl.h"

#include "QvFrameworkStatics.h"
#include "QvObjectRegistration.h"
#include "QvObjectRegistrationData.h"
#include "QvSystemError.h"

namespace QvOrvane {

void CBFwManagementEventControl::Hook33(int32_t* pValue)
{
    if (pValue != nullptr) {
        *pValue = -1;
    }
}

bool CBFwManagementEventControl::RegisterAtRoot()
{
    // A repeated call reports success without registering the object a second time.
    if (m_pObjectRegistration != nullptr) {
        return true;
    }
    m_pObjectRegistration =
        QvQueryInterface<IQVObjectRegistration>(QvGetRegisteredInterface(nullptr, QvIID_ObjectRegistryLookup));
    if (m_pObjectRegistration == nullptr) {
        return false;
    }
    SObjectRegistrationData record;
    FillRegistrationData(record);
    m_pObjectRegistration->RegisterObject(record);
    return true;
}

bool CBFwManagementEventControl::UnregisterAtRoot()
{
    if (m_pObjectRegistration == nullptr) {
        return false;
    }
    const CObjectData* pData = GetObjectData();
    // Without object data the call still goes out, with the null GUID and kind 0.
    const QvUuid guid = pData != nullptr ? pData->m_ObjectGuid : QvNullUuid;
    const uint32_t kind = pData != nullptr ? pData->m_nObjectKind : 0;
    m_pObjectRegistration->UnregisterObject(guid, kind);
    // Clearing the pointer lets a later RegisterAtRoot query the registry and register again.
    m_pObjectRegistration = nullptr;
    return true;
}

IQVFwManagementEventControl* CBFwManagementEventControl::GetFirmwareEventControl()
{
    IQVInterfaceBase* pFirmware = QvGetRegisteredInterface(nullptr, QvIID_FirmwareEventControlLookup);
    if (pFirmware == nullptr) {
        return nullptr;
    }
    auto* pIFwMEC = QvQueryInterface<IQVFwManagementEventControl>(pFirmware);
    // A failed lookup returns null quietly, but a registered object that lacks the interface is
    // reported.
    if (pIFwMEC == nullptr) {
        QV_SYSTEM_ERROR("pIFwMEC != NULL", nullptr, "Component doesn't provide IQVFwManagementEventControl interface.",
                        -3);
    }
    return pIFwMEC;
}

void CBFwManagementEventControlExt::Hook2(uint64_t* pValue)
{
    if (pValue != nullptr) {
        *pValue = 0;
    }
}

}  // namespace QvOrvane
