#pragma once
// CQVRoot: the component that is its shell alone. It owns the process-wide
// interface and object registries and publishes its interface registration
// from PutReferences to ReleaseReferences.

#include "QvComponentShell.h"

namespace QvOrvane {

using CQVRootShell =
    CComponentShellBase<CComponentShellInterfaces<CComponentShellObjects<CEComponentManagement>>, &sCoClassData_Root>;

class CQVRoot final : public CQVRootShell {
public:
    CQVRoot();
    ~CQVRoot() override;

    // The factory function entered under the root's class GUID.
    static IQVInterfaceBase* CreateInstance();

protected:
    void OnPutReferences(IQVInterfaceBase* pOwner, IQVLinkage* pLinkage, uint32_t linkageKind,
                         uint32_t objectKind) override;
    void OnReleaseReferences() override;
    void OnInitializeOperation() override;
    void OnReleaseOperation() override;
    bool OnObjectRegistered(const SObjectRegistrationData& record) override;
    bool OnObjectUnregistered(const QvUuid& guid, uint32_t kind) override;
};

}  // namespace QvOrvane
