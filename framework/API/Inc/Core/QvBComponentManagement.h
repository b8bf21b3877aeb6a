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
    bool Query16() override { return false; }
    bool Query17() override { return false; }
    bool Query18(Text& text) override;
    bool Query19() override { return false; }
    bool Query20() override { return false; }
    bool Query21() override { return false; }
    bool Query22() override { return false; }
    bool Query23() override { return true; }
    bool Query24() override { return false; }
    bool Query25() override { return false; }
    bool Query26() override { return false; }
    bool Query27() override { return false; }
    bool Query28() override { return false; }
    bool PrepareStartup(int32_t* pCode, const char** ppText) override;
    bool CheckRegistration(int32_t* pCode, const char** ppText) override;
    bool Check31(int32_t* pCode, const char** ppText) override;
    void NotifyDestructStarted() override { OnDestructStarted(); }
    void Notify33() override {}
    bool Query34() override { return false; }
    void Notify35() override {}
    void Notify36() override {}
    void Notify37() override {}
    void Notify38() override {}
    bool Forward39() override { return Hook87(); }
    void Notify40() override {}
    bool Forward41() override { return Hook88(); }
    void Forward42(uint32_t* pValue) override { Hook89(pValue); }
    bool Operation43() override { return true; }
    void Notify44() override {}
    void Notify45() override {}
    bool Operation46() override { return true; }
    bool Operation47() override { return true; }
    bool Operation48() override { return true; }
    bool Operation49(uint32_t argument, uint32_t* pValue) override;
    bool Operation50() override { return true; }
    bool Forward51() override;
    bool Forward52() override;
    bool Forward53(uint32_t argument, Text& text) override { return Hook100(argument, text); }
    bool Forward54() override { return Hook101(); }
    bool Forward55() override { return Hook102(); }
    bool NotifyLinkage(uint32_t flag) override;
    bool QueryLinkage(uint32_t first, uint32_t second, void* pThird) override;
    bool Forward58(uint32_t argument, void** ppValue) override { return Hook104(argument, ppValue); }
    bool Forward59() override { return Hook105(); }
    void Notify60() override {}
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

    // hooks 68 to 80
    virtual void OnPutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                                 uint32_t objectKind);
    virtual void OnReleaseReferences() {}
    // Registers at the owner's object registry when there is an owner.
    virtual void OnInitializeOperation();
    virtual void OnReleaseOperation();
    virtual void OnConnect() {}
    virtual void OnDisconnect() {}
    virtual void OnFinishConstruct() {}
    virtual void OnStartDestruct() {}
    virtual void OnCheckRegistration() {}
    virtual void Hook77() {}
    virtual void OnPrepareStartup() {}
    virtual void OnConstructed() {}
    virtual void OnDestructStarted() {}
    // hooks 81 to 105
    virtual bool Hook81() { return true; }
    virtual bool Hook82() { return true; }
    virtual bool Hook83() { return true; }
    virtual void Hook84() {}
    virtual bool Hook85(uint32_t argument, QvUuid* pGuid);
    virtual bool Hook86() { return true; }
    virtual bool Hook87() { return true; }
    virtual bool Hook88() { return true; }
    virtual void Hook89(uint32_t* pValue);
    virtual bool Hook90() { return true; }
    virtual void Hook91() {}
    virtual void Hook92() {}
    virtual bool Hook93(uint32_t argument, std::vector<IQVInterfaceBase*>& objects,
                        std::vector<QvUuid>& first, std::vector<QvUuid>& second);
    virtual bool Hook94(uint32_t argument, std::vector<QvUuid>& first, std::vector<QvUuid>& second);
    virtual bool Hook95() { return true; }
    virtual bool Hook96() { return true; }
    virtual bool Hook97() { return true; }
    virtual bool Hook98() { return true; }
    virtual bool Hook99() { return true; }
    virtual bool Hook100(uint32_t argument, Text& text);
    virtual bool Hook101() { return true; }
    virtual bool Hook102() { return true; }
    virtual void Hook103(uint32_t argument, std::vector<IQVInterfaceBase*>& objects);
    virtual bool Hook104(uint32_t argument, void** ppValue);
    virtual bool Hook105() { return false; }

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
