/*
 * Provides the root component, which publishes itself as the process-wide interface registration
 * when its references are put and withdraws when they are released. The destructor withdraws once
 * more, which covers a root destroyed without that release.
 */
#include "QvRoot.h"

#include "QvFrameworkStatics.h"

namespace QvOrvane {

CQVRoot::CQVRoot() = default;

// A newer root may have taken the process-wide pointer over; it keeps it.
CQVRoot::~CQVRoot()
{
    ClearRootInterfaceRegistration(static_cast<IQVInterfaceRegistration*>(this));
}

IQVInterfaceBase* CQVRoot::CreateInstance()
{
    // The nothrow form gives null when memory runs out, which the caller receives as a null
    // interface.
    CQVRoot* pRoot = new (std::nothrow) CQVRoot();
    return pRoot != nullptr ? static_cast<IQVInterfaceBase*>(pRoot) : nullptr;
}

void CQVRoot::OnPutReferences(IQVInterfaceBase*, IQVLinkage*, uint32_t, uint32_t)
{
    SetRootInterfaceRegistration(static_cast<IQVInterfaceRegistration*>(this));
}

void CQVRoot::OnReleaseReferences()
{
    ClearRootInterfaceRegistration(static_cast<IQVInterfaceRegistration*>(this));
}

void CQVRoot::OnInitializeOperation()
{
    CEComponentManagement::OnInitializeOperation();
}

void CQVRoot::OnReleaseOperation()
{
    CEComponentManagement::OnReleaseOperation();
}

bool CQVRoot::OnObjectRegistered(const SObjectRegistrationData&)
{
    return true;
}

bool CQVRoot::OnObjectUnregistered(const QvUuid&, uint32_t)
{
    return true;
}

}  // namespace QvOrvane
