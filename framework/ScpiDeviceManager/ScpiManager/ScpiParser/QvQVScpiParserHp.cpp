#include "QvQVScpiParserHp.h"

#include "QvScpiParserShellInterface.h"

namespace QvOrvane {

void* CQVScpiParserHp::GetInterface(int32_t id)
{
    return GetParserShellInterface(this, id);
}

}  // namespace QvOrvane
