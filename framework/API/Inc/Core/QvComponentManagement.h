#pragma once
// IQVComponentManagement: the lifecycle and identity of a component.
// Both sides of the interface are the framework's own, so it declares only
// the operations that are used; the comments keep the numbers of their slots.

#include <cstdint>

#include "QvCoClassData.h"
#include "QvInterfaceBase.h"
#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

class IQVLinkage;

class IQVComponentManagement : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVComponentManagement;

    // slot 0
    virtual void PutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                               uint32_t objectKind) = 0;
    // slots 1 to 8: identity
    virtual IQVInterfaceBase* GetOwner() = 0;
    virtual IQVLinkage* GetLinkage() = 0;
    virtual uint32_t GetLinkageKind() = 0;
    virtual uint32_t GetObjectKind() = 0;
    virtual const char* GetObjectName() = 0;
    virtual const QvUuid* GetObjectGuid() = 0;
    virtual void SetObjectName(const char* pName) = 0;
    virtual void SetObjectGuid(const QvUuid& guid) = 0;
    // slots 9 to 15: lifecycle steps
    virtual void FinishConstruct() = 0;
    virtual void InitializeOperation() = 0;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void ReleaseOperation() = 0;
    virtual void StartDestruct() = 0;
    virtual void ReleaseReferences() = 0;
    // slot 29: answers whether start-up may go on
    virtual bool PrepareStartup(int32_t* pCode, const char** ppText) = 0;
    // slot 30: answers no when the ObjectGuid is held by another object
    virtual bool CheckRegistration(int32_t* pCode, const char** ppText) = 0;
    // slot 56
    virtual bool NotifyLinkage(uint32_t flag) = 0;
    // slot 57
    virtual bool QueryLinkage(uint32_t first, uint32_t second, void* pThird) = 0;
    // slots 61 to 66: the class record
    virtual const char* GetComponentName() = 0;
    virtual const QvUuid* GetClassGuid() = 0;
    virtual int32_t GetClassTypeId() = 0;
    virtual bool IsOfClassType(int32_t classType) = 0;
    virtual const char* GetBitmapName() = 0;
    virtual const CCoClassData* GetClassData() = 0;
    // slot 67: 1 to 4, or 0 for a value outside
    virtual int32_t GetInitializationState() = 0;

protected:
    ~IQVComponentManagement() = default;
};

}  // namespace QvOrvane
