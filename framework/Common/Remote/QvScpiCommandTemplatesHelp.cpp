#include "QvScpiCommandTemplates.h"

// The help listings are not built yet: each answers -200 "Not available".

namespace QvOrvane {

int32_t CScpiCommandTemplates::HelpHeaders(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::HelpSyntaxAll(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

int32_t CScpiCommandTemplates::HelpSyntax(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

}  // namespace QvOrvane
