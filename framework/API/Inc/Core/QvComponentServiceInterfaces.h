#pragma once
// Further interfaces of the component model: scalar property access (-901)
// and the firmware-management event control (-326) with its extension. Their
// implementers declare the operations.

#include <cstdint>

#include "QvInterfaceBase.h"

namespace QvOrvane {

class IQVScalarPropertyAccess : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScalarPropertyAccess;

protected:
    ~IQVScalarPropertyAccess() = default;
};

class IQVFwManagementEventControl : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVFwManagementEventControl;

protected:
    ~IQVFwManagementEventControl() = default;
};

// No interface id of its own.
class IQVFwManagementEventControlExt {
protected:
    ~IQVFwManagementEventControlExt() = default;
};

}  // namespace QvOrvane
