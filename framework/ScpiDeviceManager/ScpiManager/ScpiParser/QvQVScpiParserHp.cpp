#include "QvQVScpiParserHp.h"

namespace QvOrvane {

void* CQVScpiParserHp::GetInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase:
        return static_cast<IQVInterfaceBase*>(static_cast<IQVScpiParser*>(this));
    case QvIID_IQVScpiParser:
        return static_cast<IQVScpiParser*>(this);
    case QvIID_IQVScpiCommands:
        return static_cast<IQVScpiCommands*>(this);
    case QvIID_IQVScpiCommandsInternal:
        return static_cast<IQVScpiCommandsInternal*>(this);
    default:
        return nullptr;
    }
}

}  // namespace QvOrvane
