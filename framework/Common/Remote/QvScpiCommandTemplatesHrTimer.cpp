#include "QvScpiCommandTemplates.h"

// The high-resolution timer templates are not built yet: each answers -200 "Not available".

namespace QvOrvane {

namespace {

int32_t NotAvailable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

}  // namespace

int32_t CScpiCommandTemplates::HrTimerAbsolute(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::HrTimerAbsoluteSet(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::HrTimerAbsoluteClear(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::HrTimerRelative(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

}  // namespace QvOrvane
