/*
 * Reaches other components through their management interface, either to call an operation on
 * their linkage or to climb the chain of owners. An object lacking a required interface is
 * reported as a system error by the linkage calls, while the owner search simply ends with null.
 */
#include "QvComponentWalks.h"

#include "QvComponentManagement.h"
#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvLinkage.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Equals what GetClassTypeId returns when there is no type, so such a result finds no owner.
constexpr int32_t kNoClassType = -1;

IQVLinkage* LinkageOf(IQVComponentManagement* pICM)
{
    IQVLinkage* pIQVLinkage = pICM->GetLinkage();
    if (pIQVLinkage == nullptr) {
        QV_SYSTEM_ERROR("pIQVLinkage == NULL", nullptr, "", -3);
    }
    return pIQVLinkage;
}

}  // namespace

int32_t CallLinkageOf(IQVInterfaceBase* pObject, void* pArgument)
{
    IQVComponentManagement* pICM = QvQueryInterface<IQVComponentManagement>(pObject);
    if (pICM == nullptr) {
        QV_SYSTEM_ERROR("pICM == NULL", nullptr, "", -3);
    }
    return LinkageOf(pICM)->CallOperation(pArgument);
}

int32_t CallRootLinkage(void* pFirst, void* pSecond, void* pThird)
{
    IQVInterfaceRegistration* pRoot = GetRootInterfaceRegistration();
    // Having no root is not an error here; the call returns 0 without doing anything.
    if (pRoot == nullptr) {
        return 0;
    }
    IQVComponentManagement* pICM = QvQueryInterface<IQVComponentManagement>(pRoot);
    if (pICM == nullptr) {
        QV_SYSTEM_ERROR("pICM != NULL", nullptr, "Component doesn't provide IQVComponentManagement interface.", -3);
    }
    return LinkageOf(pICM)->CallRootOperation(pFirst, pSecond, pThird, nullptr);
}

// The search starts at the owner, so pObject itself is never a match. If X is owned by A and A by
// B, and only B has the type, B is returned. Test the returned pointer, not the GUID: a matching
// owner without a GUID leaves *pGuid at its reset value.
IQVInterfaceBase* FindOwnerOfClassType(IQVInterfaceBase* pObject, int32_t classType, QvUuid* pGuid)
{
    if (pGuid != nullptr) {
        *pGuid = QvUuid{};
    }
    if (pObject == nullptr || classType == kNoClassType) {
        return nullptr;
    }
    IQVInterfaceBase* pCurrent = pObject;
    for (;;) {
        IQVComponentManagement* pICM = QvQueryInterface<IQVComponentManagement>(pCurrent);
        IQVInterfaceBase* pOwner = pICM != nullptr ? pICM->GetOwner() : nullptr;
        IQVComponentManagement* pOwnerICM = QvQueryInterface<IQVComponentManagement>(pOwner);
        // Apart from a match this is the only way out of the loop, so the chain of owners must not
        // form a cycle.
        if (pOwnerICM == nullptr) {
            return nullptr;
        }
        if (pOwnerICM->IsOfClassType(classType)) {
            if (pGuid != nullptr && pOwnerICM->GetObjectGuid() != nullptr) {
                *pGuid = *pOwnerICM->GetObjectGuid();
            }
            return pOwner;
        }
        pCurrent = pOwner;
    }
}

}  // namespace QvOrvane
