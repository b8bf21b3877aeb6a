#pragma once
// The linkage that PutReferences may hand to a component: it keeps ObjectGuids
// unique across objects of one linkage kind. Only the operations the component
// management and the component walks call are declared; the slot numbers are
// those of the callers.

#include <cstdint>

#include "QvUuid.h"

namespace QvOrvane {

class CObjectData;

class IQVLinkage {
public:
    // slot 0
    virtual void Reserved0() = 0;
    // slot 1: enters the ObjectGuid under the linkage kind; false when refused.
    virtual bool RegisterObjectGuid(const QvUuid& guid, uint32_t linkageKind) = 0;
    // slot 2: removes the ObjectGuid.
    virtual void UnregisterObjectGuid(const QvUuid& guid) = 0;
    // slot 3: the operation that CallLinkageOf calls (QvComponentWalks.h).
    virtual int32_t CallOperation(void* pArgument) = 0;
    virtual void Reserved4() = 0;
    // slot 5: the operation that CallRootLinkage calls on the root's linkage.
    virtual int32_t CallRootOperation(void* pFirst, void* pSecond, void* pThird, void* pFourth) = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    // slot 8: notification (linkage kind, 0, object data).
    virtual void Notify(uint32_t linkageKind, uint32_t reserved, CObjectData* pObjectData) = 0;
    // slot 9: query (linkage kind, object data, argument).
    virtual bool Query(uint32_t linkageKind, CObjectData* pObjectData, void* pArgument) = 0;

protected:
    ~IQVLinkage() = default;
};

}  // namespace QvOrvane
