#include "QvScpiCommandTemplates.h"

// The lock, device-selection, remote/local, device-id and version templates are not built yet: each answers -200 "Not available".

namespace QvOrvane {

namespace {

int32_t NotAvailable(CCommandExecutionData& data)
{
    return data.SetExecutionErrorText("Not available");
}

}  // namespace

int32_t CScpiCommandTemplates::DiagnosticLockState(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::DiagnosticLockReset(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::DeviceSelect(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::SystemDidQuery(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::SystemDeviceIdQuery(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::DisplayUpdate(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::KeyLock(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockName(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockNameDetailed(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockOwner(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockOwnerDetailed(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockRelease(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockReleaseAll(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockRequestExclusive(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockRequestShared(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockSharedString(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::LockTimeout(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

int32_t CScpiCommandTemplates::SystemVersionQuery(CCommandExecutionData& data)
{
    return NotAvailable(data);
}

}  // namespace QvOrvane
