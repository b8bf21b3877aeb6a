#pragma once
// IQVInterfaceRegistration: interface pointers by interface id.

#include <cstdint>

#include "QvInterfaceBase.h"

namespace QvOrvane {

class IQVInterfaceRegistration : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVInterfaceRegistration;

    // slot 0: the first registration of an id stays until it is unregistered.
    virtual void RegisterInterface(int32_t id, IQVInterfaceBase* pInterface) = 0;
    // slot 1
    virtual void UnregisterInterface(int32_t id) = 0;
    // slot 2: the stored pointer or null.
    virtual IQVInterfaceBase* GetRegisteredInterface(int32_t id) = 0;

protected:
    ~IQVInterfaceRegistration() = default;
};

}  // namespace QvOrvane
