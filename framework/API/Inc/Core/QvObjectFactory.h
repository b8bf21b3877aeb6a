#pragma once
// Creation of components by class GUID: the process-wide factory map, and the
// text forms of GUIDs.

#include <cstdint>
#include <string>

#include "QvInterfaceBase.h"
#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

// Allocates and constructs a component; its IQVInterfaceBase or null.
using QvFactoryFunction = IQVInterfaceBase* (*)();

// Enters or replaces the function under the class GUID.
void RegisterFactoryFunction(const QvUuid& classGuid, QvFactoryFunction function);
// A missing entry is no error.
void UnregisterFactoryFunction(const QvUuid& classGuid);
uint64_t GetFactoryFunctionCount();

// The new component, or null. With stopOnError a missing factory or a failed
// creation is fatal instead.
IQVInterfaceBase* CreateObject(const QvUuid& classGuid, bool stopOnError);
// Null is ignored; otherwise the object's ObjectFactoryDelete destroys it.
void DeleteCreatedObject(IQVInterfaceBase* pObject);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into an existing string.
void UuidToString(const QvUuid& guid, QvUtilityLib::CQvStringEx<64>& text);
std::string UuidToStdString(const QvUuid& guid);

// A new random version-4 GUID.
QvUuid CreateRandomUuid();

// True when the text ends with "Framework", "Framework_d.so" or "Framework.so"
// (case-sensitive).
bool IsFrameworkLibraryName(const char* pText);

}  // namespace QvOrvane
