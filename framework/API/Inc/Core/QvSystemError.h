#pragma once
// Process-wide error reporting: non-fatal reports (ReportError), fatal reports
// (SystemError, which throws the error object), the system-error handler list
// and the texts of the framework's result codes.

#include <cstdint>

#include "QvStringEx.h"

namespace QvOrvane {

class CErrorObject;
class CObjectDataReferenceBase;
class IQVInterfaceBase;

using SystemErrorHandler = void (*)(CErrorObject* pError);

// Non-fatal report: builds an error object, hands it to the host and destroys it.
// Texts are UTF-8 and may be null; the second object is ignored.
void ReportError(const char* condition, const char* sourceFile, const char* fileTimeStamp, const char* function,
                 int32_t line, CObjectDataReferenceBase* pObject, const void* pSecondObject, IQVInterfaceBase* pPartner,
                 const char* message, int32_t code);

// Fatal report: runs the system-error handlers, hands the object to the host and
// throws it (as CErrorObject*). From the eleventh call of the process on it throws
// std::runtime_error "ORVANE SystemError (ignored)" at once.
[[noreturn]] void SystemError(const char* condition, const char* sourceFile, const char* fileTimeStamp, int32_t line,
                              CObjectDataReferenceBase* pObject, const void* pSecondObject, IQVInterfaceBase* pPartner,
                              const char* message, int32_t code);

enum EErrorObjectKind : int32_t {
    ErrorObjectKind_NonFatal = 0,
    ErrorObjectKind_Fatal = 1,
    ErrorObjectKind_OutOfMemory = 2,
};

// A new heap error object; the caller owns it.
CErrorObject* CreateErrorObject(int32_t kind, int32_t line, int32_t code, const char* condition, const char* sourceFile,
                                const char* fileTimeStamp, const char* function, CObjectDataReferenceBase* pObject,
                                IQVInterfaceBase* pPartner, const char* message);

[[noreturn]] void OutOfMemoryError(const char* message);

[[noreturn]] void PureCallHandler();
void InstallPureCallHandler();
void RestorePureCallHandler();

// The system-error handler list, kept in the order of appending (duplicates
// allowed). The device manager enters its stop-remote handler while remote
// operation runs. Add appends at the tail; Remove takes out the first entry of
// that handler from the head. Neither lets an exception out.
void AddStopRemoteOnSystemError(SystemErrorHandler handler);
void RemoveStopRemoteOnSystemError(SystemErrorHandler handler);
// Calls the handlers in list order; the first exception ends the walk and is dropped.
void CallSystemErrorHandlers(CErrorObject* pError);

uint32_t GetReportErrorCount();
uint32_t GetSystemErrorCount();

QvUtilityLib::CQvStringEx<64> FormatHtml(const CErrorObject& error);
QvUtilityLib::CQvStringEx<64> FormatText(const CErrorObject& error);
void GetResultCodeText(int32_t code, QvUtilityLib::CQvStringEx<64>& text);
const char* GetResultCodeText(int32_t code);

void ReportTextToHost(const void* pIgnored1, const void* pIgnored2, const char* text);

}  // namespace QvOrvane

// Reports with the caller's source file, its time stamp and line filled in.
#define QV_REPORT_ERROR(condition, function, pObject, message, code)                                                 \
    ::QvOrvane::ReportError((condition), __FILE__, __TIMESTAMP__, (function), __LINE__, (pObject), nullptr, nullptr, \
                            (message), (code))
#define QV_SYSTEM_ERROR(condition, pObject, message, code)                                                          \
    ::QvOrvane::SystemError((condition), __FILE__, __TIMESTAMP__, __LINE__, (pObject), nullptr, nullptr, (message), \
                            (code))
