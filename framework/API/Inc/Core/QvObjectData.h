#pragma once
// The identity of a framework object as error reports read it: its object data
// (name, ObjectGuid, object kind) and its class record (component name).
// The component model fills these in.

#include <cstdint>

#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

class IQVInterfaceBase;

struct CCoClassData {
    const QvUuid* m_pClassGuid;
    const char* m_pComponentName;
};

class CObjectData {
public:
    explicit CObjectData(const CCoClassData* pClassData);
    virtual ~CObjectData();

    QvUtilityLib::CQvStringEx<64> m_ObjectName;
    QvUuid m_ObjectGuid;
    uint32_t m_nObjectKind;
};

class CObjectDataReferenceBase {
public:
    CObjectDataReferenceBase();
    virtual ~CObjectDataReferenceBase();

    void SetObjectData(CObjectData* pObjectData, const CCoClassData* pClassData);
    CObjectData* GetObjectData() const { return m_pObjectData; }
    const CCoClassData* GetClassData() const { return m_pClassData; }

protected:
    CObjectData* m_pObjectData;
    const CCoClassData* m_pClassData;
};

// The name and ObjectGuid of another object as its component management reports
// them; an empty name and the null GUID for a null object.
QvUtilityLib::CQvStringEx<64> GetPartnerIdentity(IQVInterfaceBase* pObject, QvUuid* pOutGuid);

}  // namespace QvOrvane
