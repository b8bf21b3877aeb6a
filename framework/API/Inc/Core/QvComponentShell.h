#pragma once
// Component shells: the layers that give every component the same identity
// record, component management and, where needed, the two registries.
//
//   class CMyComponent : public CEComponentManagement { hooks it needs };
//   using CQVMyComponent = CComponentShellBase<CMyComponent, &sCoClassData_My>;
//
// A layer answers its own interface ids in GetComponentInterface and passes
// other ids on to the layer below; CBComponentManagement ends the chain.

#include <cstdint>
#include <new>

#include "QvBComponentManagement.h"
#include "QvCoClassData.h"
#include "QvObjectData.h"
#include "QvRegistrationBases.h"

namespace QvOrvane {

// The class components derive from: CBComponentManagement serves every slot,
// and a component overrides only the hooks it needs, naming them through
// this class.
class CEComponentManagement : public CBComponentManagement {
protected:
    ~CEComponentManagement() override = default;
};

// The registries as the shells add them; slots 10 and 11 of the object
// registration (OnObjectRegistered, OnObjectUnregistered) stay with the component.
using CEInterfaceRegistration = CBInterfaceRegistration;
using CEObjectRegistration = CBObjectRegistration;

// Adds an object registry (-126) to a component.
template <class TComponent>
class CComponentShellObjects : public TComponent, public CEObjectRegistration {
protected:
    ~CComponentShellObjects() override = default;

    void* GetComponentInterface(int32_t id)
    {
        if (id == QvIID_IQVObjectRegistration) {
            return static_cast<IQVObjectRegistration*>(this);
        }
        return TComponent::GetComponentInterface(id);
    }
    CObjectList* GetObjectList() { return &this->m_ObjectList; }
};

// Adds an interface registry (-121) to a component.
template <class TComponent>
class CComponentShellInterfaces : public TComponent, public CEInterfaceRegistration {
protected:
    ~CComponentShellInterfaces() override = default;

    void* GetComponentInterface(int32_t id)
    {
        if (id == QvIID_IQVInterfaceRegistration) {
            return static_cast<IQVInterfaceRegistration*>(this);
        }
        return TComponent::GetComponentInterface(id);
    }
};

// The identity record, component management and IQVInterfaceBase of a
// factory-made component: not reference-counted, destroyed by its factory.
template <class TComponent, CCoClassData* pClassData>
class CComponentShellBase : public TComponent {
public:
    explicit CComponentShellBase(IQVInterfaceBase* pOuter = nullptr) : m_ObjectData(pClassData), m_pOuter(pOuter)
    {
        this->SetObjectData(&m_ObjectData, pClassData);
        m_ObjectData.m_pIBase = static_cast<IQVInterfaceBase*>(this);
        if (pOuter != nullptr) {
            this->SetOuterObject(pOuter);
        }
        ++pClassData->m_nInstanceCount;
    }

    ~CComponentShellBase() override
    {
        --pClassData->m_nInstanceCount;
        this->SetObjectData(nullptr, nullptr);
    }

    CComponentShellBase(const CComponentShellBase&) = delete;
    CComponentShellBase& operator=(const CComponentShellBase&) = delete;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        if (id == QvIID_IQVInterfaceBase) {
            return static_cast<IQVInterfaceBase*>(this);
        }
        if (id == QvIID_IQVComponentManagement) {
            return static_cast<IQVComponentManagement*>(this);
        }
        return TComponent::GetComponentInterface(id);
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }

    IQVInterfaceBase* GetOuter() const { return m_pOuter; }

protected:
    CObjectData m_ObjectData;
    IQVInterfaceBase* m_pOuter;
};

}  // namespace QvOrvane
