#pragma once
// CBComponentManagement: the default IQVComponentManagement. It drives a
// component through Created (1), Constructed (2), Initialized (3) and
// Connected (4) and back, refusing a step in the wrong state with a fatal
// report, and forwards each step to a protected hook that components override.

#include <cstdint>
#include <vector>

#include "QvComponentManagement.h"
#include "QvObjectData.h"
#include "QvPropertyTable.h"

namespace QvOrvane {

class CBComponentManagement : public IQVComponentManagement, public CObjectDataReference {
public:
    CBComponentManagement() = default;
    ~CBComponentManagement() override = default;

    void PutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                       uint32_t objectKind) override;
    IQVInterfaceBase* GetOwner() override;
    IQVLinkage* GetLinkage() override;
    uint32_t GetLinkageKind() override;
    uint32_t GetObjectKind() override;
    const char* GetObjectName() override;
    const QvUuid* GetObjectGuid() override;
    void SetObjectName(const char* pName) override;
    void SetObjectGuid(const QvUuid& guid) override;
    void FinishConstruct() override;
    void InitializeOperation() override;
    void Connect() override;
    void Disconnect() override;
    void ReleaseOperation() override;
    void StartDestruct() override;
    void ReleaseReferences() override;
    bool PrepareStartup(int32_t* pCode, const char** ppText) override;
    bool CheckRegistration(int32_t* pCode, const char** ppText) override;
    bool NotifyLinkage(uint32_t flag) override;
    bool QueryLinkage(uint32_t first, uint32_t second, void* pThird) override;
    const char* GetComponentName() override;
    const QvUuid* GetClassGuid() override;
    int32_t GetClassTypeId() override;
    bool IsOfClassType(int32_t classType) override;
    const char* GetBitmapName() override;
    const CCoClassData* GetClassData() override { return m_pClassData; }
    int32_t GetInitializationState() override;

    // The property descriptor with the id, searched depth-first through the
    // property table and the maps it includes; null when none.
    const SQvPropertyDescriptor* FindProperty(int32_t id);

protected:
    // The end of the shells' interface look-up chain (see QvComponentShell.h).
    void* GetComponentInterface(int32_t /*id*/) { return nullptr; }

    // hook 68
    virtual void OnPutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                                 uint32_t objectKind);
    // hook 69
    virtual void OnReleaseReferences() {}
    // hook 70: registers at the owner's object registry when there is an owner.
    virtual void OnInitializeOperation();
    // hook 71: unregisters from it.
    virtual void OnReleaseOperation();
    // hooks 72 and 73
    virtual void OnConnect() {}
    virtual void OnDisconnect() {}
    // hooks 74 and 75, called before the state changes
    virtual void OnFinishConstruct() {}
    virtual void OnStartDestruct() {}
    // hook 76, called by CheckRegistration
    virtual void OnCheckRegistration() {}
    // hook 78, called by PrepareStartup
    virtual void OnPrepareStartup() {}
    // hooks 79 and 80, called after FinishConstruct and StartDestruct changed the state
    virtual void OnConstructed() {}
    virtual void OnDestructStarted() {}

private:
    void CheckObjectData(const char* pStep);
    void CheckState(int32_t required, const char* pStep);
    // Enters the ObjectGuid at the linkage; false when the linkage refuses it.
    bool RegisterObjectGuid();
    void UnregisterObjectGuid();
    const SQvPropertyDescriptor* SearchTable(const SQvPropertyDescriptor* pTable, int32_t id,
                                             std::vector<int32_t>& visited);
    const SQvPropertyDescriptor* SearchEntry(const SQvPropertyDescriptor& entry, int32_t id,
                                             std::vector<int32_t>& visited);
};

// Runs the way up (PutReferences with nothing, PrepareStartup, FinishConstruct,
// InitializeOperation, Connect) or down on any object; false for a null object,
// one without component management, or a refused PrepareStartup.
bool QvStartupComponent(IQVInterfaceBase* pObject);
bool QvShutdownComponent(IQVInterfaceBase* pObject);

}  // namespace QvOrvane
