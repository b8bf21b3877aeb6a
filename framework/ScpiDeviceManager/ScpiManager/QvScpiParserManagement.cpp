#include "QvScpiParserManagement.h"

#include "QvQVScpiManager.h"
#include "QvSystemError.h"

namespace QvOrvane {

CQVScpiManager& CScpiParserManagement::Manager()
{
    return static_cast<CQVScpiManager&>(*this);
}

bool CScpiParserManagement::RegisterExternalParser(const char* pName, uint32_t parserType, IQVScpiParser* pParser)
{
    if (pParser == nullptr) {
        QV_SYSTEM_ERROR("pIScpiParser != NULL", nullptr, "Null pointer detected (pIScpiParser)", -3);
    }
    if (Manager().FindParser(pName)) {
        return false;
    }
    return Manager().AddParser(pName, parserType, pParser);
}

bool CScpiParserManagement::UnregisterExternalParser(const char* pName)
{
    if (pName == nullptr) {
        QV_SYSTEM_ERROR("csParserName != NULL", nullptr, "Null pointer detected (csParserName)", -3);
    }
    return Manager().CParserList::RemoveParser(pName);
}

bool CScpiParserManagement::ActivateMeasParser(const char* pName)
{
    const char* name = pName != nullptr ? pName : "";
    // The table parsers' switchable command sets come first.
    if (Manager().SetCmdSetActive(name, true)) {
        return true;
    }
    const CParserPtr entry = Manager().FindParser(name);
    if (!entry || entry->GetType() != ParserType_Measurement) {
        return false;
    }
    Manager().InsertParser(entry);
    return true;
}

}  // namespace QvOrvane
