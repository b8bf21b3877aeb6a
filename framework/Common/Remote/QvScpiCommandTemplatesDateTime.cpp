#include "QvScpiCommandTemplates.h"

// The date, time and time-zone templates are not built yet: each answers -200 "Not available".

namespace QvOrvane {

namespace {

int32_t NotAvailable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

}  // namespace

int32_t CScpiCommandTemplates::TimeZoneRuleCatalog(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::TimeZoneRule(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::DaylightSavingMode(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::SystemDate(CCommandExecutionData& data, bool /*bLocal*/)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::SystemTime(CCommandExecutionData& data, bool /*bLocal*/)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::SystemTimeZone(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

}  // namespace QvOrvane
