#pragma once
// The base of the framework's interfaces: the id look-up through which any
// interface of an object leads to any other, and the object's lifetime.

#include <cstdint>

#include "QvInterfaceIds.h"

namespace QvOrvane {

class IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVInterfaceBase;

    // slot 0: forwarding entry; component shells pass it on to the id look-up
    // of the object's base part.
    virtual void* ForwardGetInterface(int32_t id) = 0;
    // slot 1: the interface for the id, or null; adds no reference.
    virtual void* GetInterface(int32_t id) = 0;
    // slot 2: adds a reference (nothing on objects that are not counted).
    virtual uint32_t AddRef() = 0;
    // slot 3: drops a reference and returns the count left; the last one
    // destroys a counted object; 0 and no effect on the others.
    virtual uint32_t Release() = 0;
    // slot 4: true for reference-counted objects, false for factory-made ones.
    virtual bool IsReferenceCounted() = 0;
    // slot 5: called by the factory that made the object; destroys it.
    virtual void ObjectFactoryDelete() = 0;

protected:
    ~IQVInterfaceBase() = default;
};

// Typed look-up: the interface T (with its InterfaceId) of an object, or null.
template <class T>
T* QvQueryInterface(IQVInterfaceBase* pObject)
{
    return pObject != nullptr ? static_cast<T*>(pObject->GetInterface(T::InterfaceId)) : nullptr;
}

}  // namespace QvOrvane
