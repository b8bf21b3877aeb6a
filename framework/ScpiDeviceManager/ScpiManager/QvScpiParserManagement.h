#pragma once
// CScpiParserManagement: the parser-management part of an SCPI manager. Of
// its operations it carries the two entry points through which the device
// manager's manager and parser lists hand every manager its external parsers
// (RegisterExternalParser, UnregisterExternalParser) and ActivateMeasParser;
// the listings are still the stand-in's.
//
// Threading: safe from any thread. The manager's parser list has its own
// lock; chain changes are made under the manager's input lock (see
// QvScpiManager.h). The device manager calls the entry points with its
// manager-list lock held, which comes before both.

#include <cstdint>

#include "ScpiDeviceManager/ScpiManager/Placeholders/QvScpiParserManagementPlaceholder.h"

namespace QvOrvane {

class CQVScpiManager;
class IQVScpiParser;

class CScpiParserManagement : public CScpiParserManagementPlaceholder {
public:
    // A null parser is fatal; false for a name already registered or type 2.
    // The parser learns the manager's remote path; type 0 joins the chain.
    bool RegisterExternalParser(const char* pName, uint32_t parserType, IQVScpiParser* pParser);
    // A null name is fatal; false for an unknown name.
    bool UnregisterExternalParser(const char* pName);

    // IQVScpiParserManagement
    bool ActivateMeasParser(const char* pName) override;

protected:
    ~CScpiParserManagement() override = default;

private:
    CQVScpiManager& Manager();
};

}  // namespace QvOrvane
