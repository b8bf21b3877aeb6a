#pragma once
// Stand-in for the parser-management part of an SCPI manager until it comes:
// it holds no parser tables and records its calls. Threading: safe from any thread.

#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiParserManagementPlaceholder : public IQVScpiParserManagementInternal, public CObjectDataReference {
public:
    bool ExportParserTableSource(const char*, QvUtilityLib::CQvStringEx<64>*,
                                 QvUtilityLib::CQvStringEx<64>*) override
    {
        m_ParserManagementCalls.Record("ExportParserTableSource");
        return false;
    }

    CPlaceholderCalls m_ParserManagementCalls;

protected:
    ~CScpiParserManagementPlaceholder() override = default;
};

}  // namespace QvOrvane
