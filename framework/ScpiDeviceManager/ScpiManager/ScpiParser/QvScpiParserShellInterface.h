#pragma once
// The interface ids a parser shell answers: the parser and its listings.

#include <cstdint>

#include "QvInterfaceIds.h"

namespace QvOrvane {

template <class TShell>
void* GetParserShellInterface(TShell* pShell, int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase: return static_cast<IQVInterfaceBase*>(static_cast<IQVScpiParser*>(pShell));
    case QvIID_IQVScpiParser: return static_cast<IQVScpiParser*>(pShell);
    case QvIID_IQVScpiCommands: return static_cast<IQVScpiCommands*>(pShell);
    case QvIID_IQVScpiCommandsInternal: return static_cast<IQVScpiCommandsInternal*>(pShell);
    default: return nullptr;
    }
}

}  // namespace QvOrvane
