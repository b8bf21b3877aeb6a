#pragma once
// Walks over the component model: a call through an object's linkage, the
// same call through the root's linkage, and the search for the nearest
// owner of a class type. Each object is taken as IQVInterfaceBase and used
// through its IQVComponentManagement.
//
//   CallLinkageOf(pObject, &argument);           // pObject's linkage, slot 3
//   CallRootLinkage(&a, &b, &c);                  // the root's linkage, slot 5
//   FindOwnerOfClassType(pObject, 7, &guid);      // nearest owner of type 7
//
// A missing component management or linkage where a call must go through it
// is a fatal report (it throws). Threading: no state of their own; the
// caller keeps the objects alive and their owners unchanged while it walks.

#include <cstdint>

#include "QvUuid.h"

namespace QvOrvane {

class IQVInterfaceBase;

// The result of the linkage's slot-3 operation with pArgument.
int32_t CallLinkageOf(IQVInterfaceBase* pObject, void* pArgument);

// The root's linkage, slot 5, with the three arguments and a null fourth; 0
// when no root is registered.
int32_t CallRootLinkage(void* pFirst, void* pSecond, void* pThird);

// The first owner on the way up from pObject (pObject itself not included)
// whose IsOfClassType answers yes, and its ObjectGuid in *pGuid when pGuid is
// given. Null, with *pGuid the null GUID, for a null object, the type id -1,
// or a walk that meets an object without component management or owner.
IQVInterfaceBase* FindOwnerOfClassType(IQVInterfaceBase* pObject, int32_t classType, QvUuid* pGuid);

}  // namespace QvOrvane
