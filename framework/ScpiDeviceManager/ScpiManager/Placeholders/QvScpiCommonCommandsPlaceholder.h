#pragma once
// Stand-in for the macro part of an SCPI manager until it comes: its macro
// parser takes no message (-7), and the reset operations are recorded.
// Threading: the input thread calls it; the call log is safe from any thread.

#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

class CScpiCommonCommandsPlaceholder : public IQVScpiCommonCommands, public CObjectDataReference {
public:
    int32_t ParseMacro(IQVScpiInputBuffer*, IQVScpiOutputBuffer*)
    {
        m_MacroCalls.Record("ParseMacro");
        return QvScpiParser_NotTaken;
    }
    bool PurgeMacros()
    {
        m_MacroCalls.Record("PurgeMacros");
        return true;
    }
    bool SetMacrosEnabled(bool)
    {
        m_MacroCalls.Record("SetMacrosEnabled");
        return true;
    }

    CPlaceholderCalls m_MacroCalls;

protected:
    ~CScpiCommonCommandsPlaceholder() override = default;
};

}  // namespace QvOrvane
