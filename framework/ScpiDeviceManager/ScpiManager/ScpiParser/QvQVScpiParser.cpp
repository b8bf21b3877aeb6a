#include "QvQVScpiParser.h"

#include "QvScpiParserShellInterface.h"

namespace QvOrvane {

void* CQVScpiParser::GetInterface(int32_t id)
{
    return GetParserShellInterface(this, id);
}

}  // namespace QvOrvane
