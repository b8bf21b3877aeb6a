#pragma once
// The static class record of a component class: its class GUID, names, class
// type list and the count of its live instances.

#include <cstdint>

#include "QvUuid.h"

namespace QvOrvane {

// A list of signed 32-bit values kept as a count and a pointer.
struct CCoClassList {
    uint32_t m_nCount = 0;
    const int32_t* m_pValues = nullptr;
};

struct CCoClassData {
    const QvUuid* m_pClassGuid = nullptr;
    const char* m_pComponentName = nullptr;
    const char* m_pBitmapName = nullptr;
    CCoClassList m_List1{};
    // The first entry is the class type id carried in registration records.
    CCoClassList m_ClassTypes{};
    CCoClassList m_List3{};
    CCoClassList m_List4{};
    CCoClassList m_List5{};
    // Live instances; the component shells count them.
    uint32_t m_nInstanceCount = 0;
    uint32_t m_nFlag = 0;
};

// The first entry of the class type list, -1 without record or list.
int32_t GetClassTypeId(const CCoClassData* pClassData);
bool IsOfClassType(const CCoClassData* pClassData, int32_t classType);

// Class records of the components this program builds.
extern CCoClassData sCoClassData_Root;
extern CCoClassData sCoClassData_ScpiDeviceManager;
extern CCoClassData sCoClassData_ScpiChannelHiSlip;
extern CCoClassData sCoClassData_ScpiChannelEthernet;
extern CCoClassData sCoClassData_ScpiKernel1174;
extern CCoClassData sCoClassData_ScpiKernel4882;

extern const QvUuid CLSID_Root;
extern const QvUuid CLSID_ScpiDeviceManager;
extern const QvUuid CLSID_ScpiChannelHiSlip;
extern const QvUuid CLSID_ScpiChannelEthernet;
extern const QvUuid CLSID_ScpiKernel1174;
extern const QvUuid CLSID_ScpiKernel4882;

}  // namespace QvOrvane
