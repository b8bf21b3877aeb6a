#include "QvObjectData.h"

namespace QvOrvane {

CObjectData::CObjectData(const CCoClassData* pClassData)
    : m_ObjectName(pClassData != nullptr ? pClassData->m_pComponentName : nullptr),
      m_ObjectGuid(QvNullUuid),
      m_nObjectKind(0)
{
}

CObjectData::~CObjectData() = default;

CObjectDataReferenceBase::CObjectDataReferenceBase() : m_pObjectData(nullptr), m_pClassData(nullptr) {}

CObjectDataReferenceBase::~CObjectDataReferenceBase()
{
    m_pObjectData = nullptr;
    m_pClassData = nullptr;
}

void CObjectDataReferenceBase::SetObjectData(CObjectData* pObjectData, const CCoClassData* pClassData)
{
    m_pObjectData = pObjectData;
    m_pClassData = pClassData;
}

// Objects answer their identity through their component management, which is
// not part of this library yet: every partner reads as unnamed.
QvUtilityLib::CQvStringEx<64> GetPartnerIdentity(IQVInterfaceBase* /*pObject*/, QvUuid* pOutGuid)
{
    if (pOutGuid != nullptr) {
        *pOutGuid = QvNullUuid;
    }
    return {};
}

}  // namespace QvOrvane
