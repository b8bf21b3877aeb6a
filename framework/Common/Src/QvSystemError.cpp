/*
 * Turns failures into error objects and passes them on. Non-fatal reports go to the embedded shell
 * and are then deleted, and the caller carries on. Fatal ones run the registered handlers and the
 * shell under a shared lock, then leave by throwing a pointer to the error object, which the
 * catcher owns. If that object cannot be allocated, a standard runtime error is thrown instead.
 * Handlers run with the lock held and the walk locks it again, so the lock has to be re-entrant.
 */
#include "QvSystemError.h"

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>

#include "Platform/QvDebugOutput.h"
#include "QvCritSection.h"
#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"
#include "QvList.h"
#include "QvObjectData.h"
#include "QvThread.h"

namespace QvOrvane {

namespace {

constexpr uint32_t kFatalReportLimit = 10;

using HandlerList = QvUtilityLib::CQvList<SystemErrorHandler>;

// The lock and the handler list stay usable up to the very end of the process;
// the list's storage is freed at exit.
struct SystemErrorState {
    CCritSection lock;
    HandlerList handlers QV_GUARDED_BY(lock){10};
};

SystemErrorState& State()
{
    // Deliberately never deleted, so that errors raised during static destruction still find a
    // working lock and list.
    static SystemErrorState* state = new SystemErrorState;
    return *state;
}

struct HandlerListCleanup {
    ~HandlerListCleanup()
    {
        // An exception leaving a destructor would end the process, so nothing may escape here.
        try {
            CCritSectionLocker locker(&State().lock);
            State().handlers.RemoveAll();
        } catch (...) {
        }
    }
};

// Created during static initialisation with the state it cleans up.
const bool g_stateCreated = (State(), true);
HandlerListCleanup g_handlerListCleanup;

// Counts only rise; they stop at the top instead of wrapping round.
std::atomic<uint32_t> g_fatalReports{0};
std::atomic<uint32_t> g_reports{0};

uint32_t Increment(std::atomic<uint32_t>& count)
{
    uint32_t current = count.load();
    // A failed exchange reloads current, so the loop tries again with the value another thread has
    // just stored.
    while (current != UINT32_MAX && !count.compare_exchange_weak(current, current + 1)) {
    }
    return current == UINT32_MAX ? current : current + 1;
}

void (*g_previousPureCallHandler)() = nullptr;
bool g_pureCallHandlerInstalled = false;

}  // namespace

// The caller owns the result. Object, class data and partner details are optional: a null pObject
// leaves empty names, a null id and kind 0.
CErrorObject* CreateErrorObject(int32_t kind, int32_t line, int32_t code, const char* condition, const char* sourceFile,
                                const char* fileTimeStamp, const char* function, CObjectDataReferenceBase* pObject,
                                IQVInterfaceBase* pPartner, const char* message)
{
    using Text = CErrorObject::Text;
    Text objectName;
    Text component;
    QvUuid objectGuid = QvNullUuid;
    uint32_t objectKind = 0;
    if (pObject != nullptr) {
        if (CObjectData* pData = pObject->GetObjectData()) {
            objectName = pData->m_ObjectName;
            objectGuid = pData->m_ObjectGuid;
            objectKind = pData->m_nObjectKind;
        }
        if (const CCoClassData* pClass = pObject->GetClassData()) {
            component = Text(pClass->m_pComponentName);
        }
    }
    QvUuid partnerGuid = QvNullUuid;
    Text partnerName = GetPartnerIdentity(pPartner, &partnerGuid);

    Text threadName("unknown thread name");
    // A thread that is not from the pool keeps the fallback name.
    if (CThread* pThread = CThread::GetCurrentPoolThread()) {
        threadName = Text(pThread->GetName());
    }

    // The constructor learns only whether the error is non-fatal; fatal and out-of-memory kinds
    // are passed on alike.
    return new CErrorObject(kind == ErrorObjectKind_NonFatal, line, code, -1, objectKind, objectGuid, partnerGuid,
                            Text(condition), Text(sourceFile), Text(fileTimeStamp), Text(function), component,
                            objectName, partnerName, Text(), Text(), Text(message), threadName);
}

void ReportError(const char* condition, const char* sourceFile, const char* fileTimeStamp, const char* function,
                 int32_t line, CObjectDataReferenceBase* pObject, const void* /*pSecondObject*/,
                 IQVInterfaceBase* pPartner, const char* message, int32_t code)
{
    // Counted first, so the report is included even if building the error object throws.
    Increment(g_reports);
    std::unique_ptr<CErrorObject> error(CreateErrorObject(ErrorObjectKind_NonFatal, line, code, condition, sourceFile,
                                                          fileTimeStamp, function, pObject, pPartner, message));
    // The object is deleted when this function returns, so the shell must not keep the pointer.
    CEmbeddedShell::OnErrorReport(error.get());
}

void SystemError(const char* condition, const char* sourceFile, const char* fileTimeStamp, int32_t line,
                 CObjectDataReferenceBase* pObject, const void* /*pSecondObject*/, IQVInterfaceBase* pPartner,
                 const char* message, int32_t code)
{
    // The tenth fatal report is still handled; from the eleventh on, only this plain exception is
    // thrown. The count is raised before any handler runs, so handlers that cause fatal errors
    // themselves cannot recurse without end.
    if (Increment(g_fatalReports) > kFatalReportLimit) {
        throw std::runtime_error("ORVANE SystemError (ignored)");
    }
    CCritSectionLocker locker(&State().lock);
    QvPlatform::BreakIfDebuggerAttached();
    CErrorObject* pError = nullptr;
    try {
        pError = CreateErrorObject(ErrorObjectKind_Fatal, line, code, condition, sourceFile, fileTimeStamp, nullptr,
                                   pObject, pPartner, message);
    } catch (const std::bad_alloc&) {
        pError = nullptr;
    }
    if (pError != nullptr) {
        try {
            // The handlers come before the shell and keep their own exceptions to themselves, so
            // the shell is told even when one of them fails.
            CallSystemErrorHandlers(pError);
            CEmbeddedShell::OnErrorReport(pError);
        } catch (CErrorObject* pInner) {
            delete pInner;  // a fatal report from inside this one; dropped
        } catch (...) {
        }
    }
    locker.Unlock();
    if (pError == nullptr) {
        throw std::runtime_error("ORVANE SystemError");
    }
    // Whoever catches this pointer must delete it.
    throw pError;
}

// Unlike SystemError, this neither counts the error nor calls the handlers or the shell; it only
// builds the object and throws.
void OutOfMemoryError(const char* message)
{
    CCritSectionLocker locker(&State().lock);
    QvPlatform::BreakIfDebuggerAttached();
    CErrorObject* pError = nullptr;
    try {
        pError = CreateErrorObject(ErrorObjectKind_OutOfMemory, 0, 0, "", "", "", "", nullptr, nullptr, message);
    } catch (...) {
        pError = nullptr;
    }
    locker.Unlock();
    if (pError == nullptr) {
        throw std::runtime_error("ORVANE SystemError: process out of memory.");
    }
    throw pError;
}

// Does not return, since SystemError ends in a throw.
void PureCallHandler()
{
    SystemError("stop on error", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr,
                "pure virtual function call", -1);
}

// The C++ runtime here offers no replaceable pure-call hook: installing records
// the handler the framework would use and remembers none as the previous one.
void InstallPureCallHandler()
{
    CCritSectionLocker locker(&State().lock);
    if (!g_pureCallHandlerInstalled) {
        g_previousPureCallHandler = nullptr;
        g_pureCallHandlerInstalled = true;
    }
}

void RestorePureCallHandler()
{
    CCritSectionLocker locker(&State().lock);
    g_pureCallHandlerInstalled = false;
    g_previousPureCallHandler = nullptr;
}

void AddStopRemoteOnSystemError(SystemErrorHandler handler)
{
    try {
        CCritSectionLocker locker(&State().lock);
        // The list is not checked for duplicates: a handler added twice is called twice. A failure
        // to add is swallowed, and the caller is not told.
        State().handlers.AddTail(handler);
    } catch (...) {
    }
}

void RemoveStopRemoteOnSystemError(SystemErrorHandler handler)
{
    try {
        CCritSectionLocker locker(&State().lock);
        HandlerList& list = State().handlers;
        if (HandlerList::CNode* pos = list.Find(handler)) {
            // Takes out one entry per call, so a handler added twice needs two removals.
            list.RemoveAt(pos);
        }
    } catch (...) {
    }
}

void CallSystemErrorHandlers(CErrorObject* pError)
{
    CCritSectionLocker locker(&State().lock);
    HandlerList& list = State().handlers;
    try {
        for (uint64_t i = 0; i < list.GetCount(); ++i) {
            // The node is looked up afresh by index on each pass and not used after the call, so a
            // handler may remove itself without leaving a stale pointer here.
            HandlerList::CNode* pos = list.FindIndex(i);
            if (pos == nullptr) {
                throw std::runtime_error("Assertion \"pos != NULL\" failed.");
            }
            if (pos->m_element != nullptr) {
                pos->m_element(pError);
            }
        }
    } catch (CErrorObject* pInner) {
        // The first handler that throws ends the walk; those after it are not called.
        delete pInner;
    } catch (...) {
    }
}

uint32_t GetReportErrorCount()
{
    return g_reports.load();
}

uint32_t GetSystemErrorCount()
{
    // Includes the reports ignored above the limit, but not out-of-memory errors.
    return g_fatalReports.load();
}

void ReportTextToHost(const void* /*pIgnored1*/, const void* /*pIgnored2*/, const char* text)
{
    // Carries only the text, as the condition, and does not raise the report count.
    std::unique_ptr<CErrorObject> error(new CErrorObject);
    error->SetCondition(CErrorObject::Text(text));
    CEmbeddedShell::OnErrorReport(error.get());
}

}  // namespace QvOrvane
