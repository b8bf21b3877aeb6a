#include "QvFrameworkStatics.h"

#include <atomic>
#include <exception>

#include "QvBComponentManagement.h"
#include "QvCoClassData.h"
#include "QvCritSection.h"
#include "QvErrorObject.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

std::atomic<IQVInterfaceRegistration*> s_pRootInterfaceRegistration{nullptr};
std::atomic<uint8_t> s_aTraceSwitches[ScpiTraceSwitchCount];

struct SharedRoot {
    CCritSection lock;
    std::weak_ptr<void> root;
};

SharedRoot& TheSharedRoot()
{
    static SharedRoot shared;
    return shared;
}

// Runs when the last holder lets go, on that holder's thread. A failing step
// is reported; the root is deleted in any case.
void DeleterWithShutdown(IQVInterfaceBase* pRoot)
{
    try {
        if (auto* pManagement = QvQueryInterface<IQVComponentManagement>(pRoot)) {
            pManagement->Disconnect();
            pManagement->ReleaseOperation();
            pManagement->StartDestruct();
            pManagement->ReleaseReferences();
        }
    } catch (CErrorObject* pError) {
        delete pError;
        QV_REPORT_ERROR("false", "QvOrvane::DeleterWithShutdown", nullptr, "exception occured during destructor", 1);
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::DeleterWithShutdown", nullptr, "exception occured during destructor", 1);
    }
    DeleteCreatedObject(pRoot);
}

bool IsOn(uint32_t index)
{
    return s_aTraceSwitches[index].load(std::memory_order_relaxed) != 0;
}

}  // namespace

std::shared_ptr<void> GetOrCreateSharedRoot()
{
    SharedRoot& shared = TheSharedRoot();
    CCritSectionLocker locker(&shared.lock);
    if (std::shared_ptr<void> running = shared.root.lock()) {
        return running;
    }
    IQVInterfaceBase* pTemp = CreateObject(CLSID_Root, true);
    bool started = false;
    try {
        started = QvStartupComponent(pTemp);
    } catch (...) {
        DeleteCreatedObject(pTemp);
        throw;
    }
    if (!started) {
        DeleteCreatedObject(pTemp);
        QV_SYSTEM_ERROR("QvStartupComponent(pTemp, 0, 0, 0, 0)", nullptr, "Startup of Root component failed.", -1);
    }
    // The shared pointer shuts the root down itself should it fail to build.
    std::shared_ptr<void> root(pTemp, DeleterWithShutdown);
    shared.root = root;
    return root;
}

void SetRootInterfaceRegistration(IQVInterfaceRegistration* pRegistration)
{
    s_pRootInterfaceRegistration.store(pRegistration);
}

bool ClearRootInterfaceRegistration(IQVInterfaceRegistration* pRegistration)
{
    IQVInterfaceRegistration* expected = pRegistration;
    return s_pRootInterfaceRegistration.compare_exchange_strong(expected, nullptr);
}

IQVInterfaceRegistration* GetRootInterfaceRegistration()
{
    return s_pRootInterfaceRegistration.load();
}

IQVInterfaceBase* QvGetRegisteredInterface(IQVInterfaceBase* /*pCaller*/, int32_t id)
{
    IQVInterfaceRegistration* pIIfcReg = GetRootInterfaceRegistration();
    if (pIIfcReg == nullptr) {
        QV_REPORT_ERROR("pIIfcReg != NULL", "QvOrvane::QvGetRegisteredInterface", nullptr, "Missing Root object.", -3);
        return nullptr;
    }
    return pIIfcReg->GetRegisteredInterface(id);
}

void SetScpiTraceSwitches(const uint8_t (&switches)[ScpiTraceSwitchCount])
{
    for (uint32_t i = 0; i < ScpiTraceSwitchCount; ++i) {
        s_aTraceSwitches[i].store(switches[i], std::memory_order_relaxed);
    }
}

bool IsScpiTraceOn_Input() { return IsOn(1); }
bool IsScpiTraceOn_Output() { return IsOn(2); }
bool IsScpiTraceOn_Error() { return IsOn(3); }
bool IsScpiTraceOn_Flag4() { return IsOn(4); }
bool IsScpiTraceOn_DeviceClear() { return IsOn(5); }
bool IsScpiTraceOn_DeviceStatus() { return IsOn(6); }
bool IsScpiTraceOn_Connection() { return IsOn(7); }
bool IsScpiTraceOn_RemoteLocal() { return IsOn(8); }
bool IsScpiTraceOn_Flag9() { return IsOn(9); }
bool IsScpiTraceOn_Flag10() { return IsOn(10); }
bool IsScpiTraceOn_Flag11() { return IsOn(11); }
bool IsScpiTraceOn_Flag12() { return IsOn(12); }
bool IsScpiTraceOn_Flag13() { return IsOn(13); }
bool IsScpiTraceOn_Flag14() { return IsOn(14); }

uint64_t NextSequenceNumber()
{
    static CCritSection lock;
    static uint64_t counter = 0;
    CCritSectionLocker locker(&lock);
    return ++counter;
}

}  // namespace QvOrvane
