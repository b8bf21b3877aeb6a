#include "QvScpiCommandTemplates.h"

// The macro templates are not built yet: each answers -200 "Not available".

namespace QvOrvane {

namespace {

int32_t NotAvailable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

}  // namespace

int32_t CScpiCommandTemplates::MacroCatalogQuery(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::RemoveMacro(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::PurgeMacros(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::MacroContentsQuery(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::EnableMacros(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::DefineMacro(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

}  // namespace QvOrvane
