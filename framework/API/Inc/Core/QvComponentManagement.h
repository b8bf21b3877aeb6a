#pragma once
// IQVComponentManagement: the lifecycle and identity of a component. The
// slots without a name of their own are placeholders of the interface's fixed
// layout; CBComponentManagement gives them their default answers.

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
    using Text = QvUtilityLib::CQvStringEx<64>;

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
    // slots 16 to 28: yes/no queries
    virtual bool Query16() = 0;
    virtual bool Query17() = 0;
    virtual bool Query18(Text& text) = 0;
    virtual bool Query19() = 0;
    virtual bool Query20() = 0;
    virtual bool Query21() = 0;
    virtual bool Query22() = 0;
    virtual bool Query23() = 0;
    virtual bool Query24() = 0;
    virtual bool Query25() = 0;
    virtual bool Query26() = 0;
    virtual bool Query27() = 0;
    virtual bool Query28() = 0;
    // slot 29
    virtual bool PrepareStartup(int32_t* pCode, const char** ppText) = 0;
    // slot 30
    virtual bool CheckRegistration(int32_t* pCode, const char** ppText) = 0;
    // slot 31
    virtual bool Check31(int32_t* pCode, const char** ppText) = 0;
    // slot 32: leads to OnDestructStarted
    virtual void NotifyDestructStarted() = 0;
    // slots 33 to 60: notifications, queries and forwarders to the hooks
    virtual void Notify33() = 0;
    virtual bool Query34() = 0;
    virtual void Notify35() = 0;
    virtual void Notify36() = 0;
    virtual void Notify37() = 0;
    virtual void Notify38() = 0;
    virtual bool Forward39() = 0;
    virtual void Notify40() = 0;
    virtual bool Forward41() = 0;
    virtual void Forward42(uint32_t* pValue) = 0;
    virtual bool Operation43() = 0;
    virtual void Notify44() = 0;
    virtual void Notify45() = 0;
    virtual bool Operation46() = 0;
    virtual bool Operation47() = 0;
    virtual bool Operation48() = 0;
    virtual bool Operation49(uint32_t argument, uint32_t* pValue) = 0;
    virtual bool Operation50() = 0;
    virtual bool Forward51() = 0;
    virtual bool Forward52() = 0;
    virtual bool Forward53(uint32_t argument, Text& text) = 0;
    virtual bool Forward54() = 0;
    virtual bool Forward55() = 0;
    // slot 56
    virtual bool NotifyLinkage(uint32_t flag) = 0;
    // slot 57
    virtual bool QueryLinkage(uint32_t first, uint32_t second, void* pThird) = 0;
    virtual bool Forward58(uint32_t argument, void** ppValue) = 0;
    virtual bool Forward59() = 0;
    virtual void Notify60() = 0;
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
