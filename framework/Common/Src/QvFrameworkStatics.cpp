/*
 * Keeps the process-wide state of the framework: the shared root object, the root's interface
 * registration, the trace switches, a sequence counter and a few settings. The root is remembered
 * only through a weak pointer, so its users keep it alive; after the last one lets go, the next
 * request builds a new root. Creating the root and counting are guarded by locks, while the other
 * changeable values are separate atomics with no ordering promised between them as a group.
 */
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
    // Weak, so that this entry does not keep the root alive and its shutdown can run when the last
    // user lets go.
    std::weak_ptr<void> root QV_GUARDED_BY(lock);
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
    // No exception may leave this function: a shared pointer calls it as its deleter, from a
    // destructor that must not throw.
    try {
        if (auto* pManagement = QvQueryInterface<IQVComponentManagement>(pRoot)) {
            pManagement->Disconnect();
            pManagement->ReleaseOperation();
            pManagement->StartDestruct();
            pManagement->ReleaseReferences();
        }
    } catch (CErrorObject* pError) {
        // The error was thrown as a pointer, so the handler owns the object and has to delete it.
        delete pError;
        QV_REPORT_ERROR("false", "QvOrvane::DeleterWithShutdown", nullptr, "exception occured during destructor", 1);
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::DeleterWithShutdown", nullptr, "exception occured during destructor", 1);
    }
    DeleteCreatedObject(pRoot);
}

// The index is not checked and must be below ScpiTraceSwitchCount; the accessors below pass fixed
// values from 1 to 14.
bool IsOn(uint32_t index)
{
    return s_aTraceSwitches[index].load(std::memory_order_relaxed) != 0;
}

}  // namespace

std::shared_ptr<void> GetOrCreateSharedRoot()
{
    SharedRoot& shared = TheSharedRoot();
    // Held until the new root has started and is remembered. A second thread waits here and then
    // gets the running root instead of building another.
    CCritSectionLocker locker(&shared.lock);
    if (std::shared_ptr<void> running = shared.root.lock()) {
        return running;
    }
    IQVInterfaceBase* pTemp = CreateObject(CLSID_Root, true);
    bool started = false;
    try {
        started = QvStartupComponent(pTemp);
    } catch (...) {
        // No shared pointer owns the object yet, so a failed start has to delete it by hand,
        // without the shutdown steps of DeleterWithShutdown.
        DeleteCreatedObject(pTemp);
        throw;
    }
    if (!started) {
        DeleteCreatedObject(pTemp);
        QV_SYSTEM_ERROR("QvStartupComponent(pTemp, 0, 0, 0, 0)", nullptr, "Startup of Root component failed.", -1);
    }
    // The shared pointer shuts the root down itself should it fail to build.
    std::shared_ptr<void> root(pTemp, DeleterWithShutdown);
    // Remembered only after a successful start, so no caller is given a root that failed to start.
    shared.root = root;
    return root;
}

void SetRootInterfaceRegistration(IQVInterfaceRegistration* pRegistration)
{
    s_pRootInterfaceRegistration.store(pRegistration);
}

// Removes the registration only if it is still the given one, and tells whether it was. A late
// call from an old root thus cannot remove its successor.
bool ClearRootInterfaceRegistration(IQVInterfaceRegistration* pRegistration)
{
    IQVInterfaceRegistration* expected = pRegistration;
    return s_pRootInterfaceRegistration.compare_exchange_strong(expected, nullptr);
}

IQVInterfaceRegistration* GetRootInterfaceRegistration()
{
    return s_pRootInterfaceRegistration.load();
}

// Without a registered root the call reports an error and returns null, so callers must be ready
// for null.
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
    // The switches are stored one by one, so a thread that reads meanwhile can see a mix of old
    // and new values.
    for (uint32_t i = 0; i < ScpiTraceSwitchCount; ++i) {
        s_aTraceSwitches[i].store(switches[i], std::memory_order_relaxed);
    }
}

bool IsScpiTraceOn_Input()
{
    return IsOn(1);
}
bool IsScpiTraceOn_Output()
{
    return IsOn(2);
}
bool IsScpiTraceOn_Error()
{
    return IsOn(3);
}
bool IsScpiTraceOn_Flag4()
{
    return IsOn(4);
}
bool IsScpiTraceOn_DeviceClear()
{
    return IsOn(5);
}
bool IsScpiTraceOn_DeviceStatus()
{
    return IsOn(6);
}
bool IsScpiTraceOn_Connection()
{
    return IsOn(7);
}
bool IsScpiTraceOn_RemoteLocal()
{
    return IsOn(8);
}
bool IsScpiTraceOn_Flag9()
{
    return IsOn(9);
}
bool IsScpiTraceOn_Flag10()
{
    return IsOn(10);
}
bool IsScpiTraceOn_Flag11()
{
    return IsOn(11);
}
bool IsScpiTraceOn_Flag12()
{
    return IsOn(12);
}
bool IsScpiTraceOn_Flag13()
{
    return IsOn(13);
}
bool IsScpiTraceOn_Flag14()
{
    return IsOn(14);
}

// Returns the atomic itself, not a copy, so a caller can keep the reference and see later changes.
// The index must be below ScpiTraceSwitchCount.
const std::atomic<uint8_t>& ScpiTraceSwitchWord(uint32_t index)
{
    return s_aTraceSwitches[index];
}

// Counts up before returning, so the first number is 1 and 0 is not handed out until the counter
// wraps. The lock keeps two threads from getting the same number.
uint64_t NextSequenceNumber()
{
    static CCritSection lock;
    static uint64_t counter = 0;
    CCritSectionLocker locker(&lock);
    return ++counter;
}

namespace {

// These values apply until the matching setter is called; each is read and written independently
// of the others.
std::atomic<int32_t> s_iSignedSetting1{-1};
std::atomic<int32_t> s_iSignedSetting2{-1};
std::atomic<int32_t> s_iSignedSetting3{-1};
std::atomic<uint32_t> s_uUnsignedSetting{1};
std::atomic<bool> s_bFlagSetting{true};
std::atomic<int64_t> s_iWideSetting{0};

// Created on first use; the references below make that happen before main.
const std::string& ScpiText(int which)
{
    static const std::string first("SCPI");
    static const std::string second("SCPI");
    return which == 0 ? first : second;
}
[[maybe_unused]] const std::string& s_rScpiLanguageText = ScpiText(0);
[[maybe_unused]] const std::string& s_rSecondScpiText = ScpiText(1);

}  // namespace

int32_t GetSignedSetting1()
{
    return s_iSignedSetting1.load();
}
void SetSignedSetting1(int32_t value)
{
    s_iSignedSetting1.store(value);
}
int32_t GetSignedSetting2()
{
    return s_iSignedSetting2.load();
}
void SetSignedSetting2(int32_t value)
{
    s_iSignedSetting2.store(value);
}
int32_t GetSignedSetting3()
{
    return s_iSignedSetting3.load();
}
void SetSignedSetting3(int32_t value)
{
    s_iSignedSetting3.store(value);
}
uint32_t GetUnsignedSetting()
{
    return s_uUnsignedSetting.load();
}
void SetUnsignedSetting(uint32_t value)
{
    s_uUnsignedSetting.store(value);
}
bool GetFlagSetting()
{
    return s_bFlagSetting.load();
}
void SetFlagSetting(bool value)
{
    s_bFlagSetting.store(value);
}
int64_t GetWideSetting()
{
    return s_iWideSetting.load();
}
void SetWideSetting(int64_t value)
{
    s_iWideSetting.store(value);
}

const std::string& GetScpiLanguageText()
{
    return ScpiText(0);
}
const std::string& GetSecondScpiText()
{
    return ScpiText(1);
}

}  // namespace QvOrvane
