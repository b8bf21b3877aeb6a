#pragma once
// The record that an object registry keeps for one registered object.

#include <cstdint>

#include "QvUuid.h"

namespace QvOrvane {

class IQVInterfaceBase;

struct SObjectRegistrationData {
    IQVInterfaceBase* m_pIBase = nullptr;
    QvUuid ObjectGuid = QvNullUuid;
    int32_t m_nClassTypeId = -1;
    // -2: no order; such records go to the end of a registry.
    int32_t m_nOrderKey = -2;
    // Points into the registered object, which owns the text.
    const char* m_pName = nullptr;
    uint32_t m_nObjectKind = 0;
};

}  // namespace QvOrvane
