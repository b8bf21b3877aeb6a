/*
 * Forwards the framework's questions about its host device, such as names, versions, directories
 * and host services, and its error notices to one callback object that the host registers. The
 * pointer is an atomic: the first registration wins and stays until that same object is cleared.
 * The forwarding calls go through Callbacks(), which raises a system error while nothing is
 * registered, so registration has to come first. The free functions offer the same queries as a
 * text plus a bool, and the two setters check a number's format before they store it under a
 * mutex.
 */
#include "QvEmbeddedShell.h"
#include "QvMutex.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "Platform/QvPathSeparator.h"
#include "QvErrorObject.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Both defaults have a valid format, yet they count as "not set": GetMaterialNumber(std::string&)
// and GetSerialNumber(std::string&) return false when they meet them.
constexpr const char* kDefaultMaterialNumber = "0000.0000k00";
constexpr const char* kDefaultSerialNumber = "000000";

std::atomic<CEmbeddedShell::CDeviceCallbacks*> s_pDeviceCallbacks{nullptr};

struct IdentityTexts {
    CMutex lock;
    std::string materialNumber QV_GUARDED_BY(lock) = kDefaultMaterialNumber;
    std::string serialNumber QV_GUARDED_BY(lock) = kDefaultSerialNumber;
};

// The function-local static is built on the first call, so it is ready even for callers that run
// during static initialization.
IdentityTexts& Identity()
{
    static IdentityTexts texts;
    return texts;
}

// The caller must make sure that n characters are readable. The cast is needed because
// std::isdigit is undefined for negative char values.
bool IsDigits(const char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(p[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Default for hosts without services: each output that was passed is set to null, and a null
// output means the caller does not want that service.
void CEmbeddedShell::CDeviceCallbacks::GetHostServices(void** ppService1, void** ppService2, void** ppService3,
                                                       void** ppService4, void** ppService5)
{
    for (void** pp : {ppService1, ppService2, ppService3, ppService4, ppService5}) {
        if (pp != nullptr) {
            *pp = nullptr;
        }
    }
}

void CEmbeddedShell::SetDeviceCallbacks(CDeviceCallbacks* pCallbacks)
{
    if (pCallbacks == nullptr) {
        return;
    }
    CDeviceCallbacks* expected = nullptr;
    // Compare and store are one atomic step, so of two threads that register at once just one
    // succeeds. Registering the same object again is reported too.
    if (!s_pDeviceCallbacks.compare_exchange_strong(expected, pCallbacks)) {
        ReportError("s_pDeviceCallbacks == 0", __FILE__, __TIMESTAMP__, "QvOrvane::CEmbeddedShell::SetDeviceCallbacks",
                    __LINE__, nullptr, nullptr, nullptr,
                    "Setting PAVLINE device callbacks twice. Second pointer ignored.", 1);
    }
}

// Clears the pointer only if it still holds this object. An object whose registration was ignored
// can therefore call this without removing the one in use.
void CEmbeddedShell::ClearDeviceCallbacks(CDeviceCallbacks* pCallbacks)
{
    CDeviceCallbacks* expected = pCallbacks;
    s_pDeviceCallbacks.compare_exchange_strong(expected, nullptr);
}

CEmbeddedShell::CDeviceCallbacks* CEmbeddedShell::Callbacks()
{
    CDeviceCallbacks* pCallbacks = s_pDeviceCallbacks.load();
    if (pCallbacks == nullptr) {
        SystemError("s_pDeviceCallbacks != NULL", __FILE__, __TIMESTAMP__, __LINE__, nullptr, nullptr, nullptr,
                    "General PAVLINE callbacks aren't registered.", -3);
    }
    return pCallbacks;
}

std::string CEmbeddedShell::GetDeviceName()
{
    return Callbacks()->GetDeviceName();
}

std::string CEmbeddedShell::GetMaterialNumber()
{
    return Callbacks()->GetMaterialNumber();
}

std::string CEmbeddedShell::GetSerialNumber()
{
    return Callbacks()->GetSerialNumber();
}

std::string CEmbeddedShell::GetSoftwareVersion()
{
    return Callbacks()->GetSoftwareVersion();
}

std::string CEmbeddedShell::GetTempDir()
{
    return Callbacks()->GetTempDir();
}

bool CEmbeddedShell::GetRuntimeDir(int32_t kind, std::string& directory)
{
    const bool result = Callbacks()->GetRuntimeDir(kind, directory);
    // The directory ends with a separator even if the host returned false or left it empty, so
    // callers can append a file name directly.
    if (directory.empty() || directory.back() != QvPlatform::kPathSeparator) {
        directory.push_back(QvPlatform::kPathSeparator);
    }
    return result;
}

void CEmbeddedShell::OnErrorReport(CErrorObject* pError)
{
    // Fetched once, so that both notices below reach the same object even if the registration
    // changes in between.
    CDeviceCallbacks* pCallbacks = Callbacks();
    pCallbacks->OnErrorReport(pError);
    if (pError != nullptr && !pError->IsNonFatal()) {
        pCallbacks->OnFatalErrorReported();
    }
}

void CEmbeddedShell::GetHostServices(void** ppService1, void** ppService2, void** ppService3, void** ppService4,
                                     void** ppService5)
{
    Callbacks()->GetHostServices(ppService1, ppService2, ppService3, ppService4, ppService5);
}

void CEmbeddedShell::OnFatalErrorReported()
{
    Callbacks()->OnFatalErrorReported();
}

bool GetDeviceName(std::string& text)
{
    text = CEmbeddedShell::GetDeviceName();
    return true;
}

// The text is filled in either case; false means that it is empty or still the default number.
bool GetMaterialNumber(std::string& text)
{
    text = CEmbeddedShell::GetMaterialNumber();
    return !text.empty() && text != kDefaultMaterialNumber;
}

bool GetSerialNumber(std::string& text)
{
    text = CEmbeddedShell::GetSerialNumber();
    return !text.empty() && text != kDefaultSerialNumber;
}

bool GetSoftwareVersion(std::string& text)
{
    text = CEmbeddedShell::GetSoftwareVersion();
    return true;
}

bool GetTempDir(std::string& text)
{
    text = CEmbeddedShell::GetTempDir();
    return true;
}

// Accepts four digits, a dot, four digits, k or K and two digits, as in "1234.5678K90". The length
// is tested first, which keeps the fixed positions up to text[11] inside the string.
bool IsValidModelPartNo(const char* text)
{
    if (text == nullptr || std::strlen(text) != 12) {
        return false;
    }
    return IsDigits(text, 4) && text[4] == '.' && IsDigits(text + 5, 4) && (text[9] == 'k' || text[9] == 'K') &&
           IsDigits(text + 10, 2);
}

void SetMaterialNumber(const char* text)
{
    if (!IsValidModelPartNo(text)) {
        std::string message = "SetMaterialNumber(): Given part no. has bad format: '";
        // A null text is replaced by an empty one, since a null pointer must not be appended to a
        // std::string.
        message += text != nullptr ? text : "";
        message += "'.";
        ReportError("IsValidModelPartNo(csPartNo)", __FILE__, __TIMESTAMP__, "QvOrvane::SetMaterialNumber", __LINE__,
                    nullptr, nullptr, nullptr, message.c_str(), 1);
        return;
    }
    IdentityTexts& identity = Identity();
    CMutexLock guard(identity.lock);
    identity.materialNumber = text;
}

// Takes exactly six digits: "012345" is stored, "12345" is reported and the former number stays.
void SetSerialNumber(const char* text)
{
    const bool bOK = text != nullptr && std::strlen(text) == 6 && IsDigits(text, 6);
    if (!bOK) {
        ReportError("bOK", __FILE__, __TIMESTAMP__, "QvOrvane::SetSerialNumber", __LINE__, nullptr, nullptr, nullptr,
                    "QvOrvane::SetSerialNumber(): Given serial no. has bad format.", 1);
        return;
    }
    IdentityTexts& identity = Identity();
    CMutexLock guard(identity.lock);
    identity.serialNumber = text;
}

const char* GetFrameworkVersion()
{
    return "4.2.165.0";
}

}  // namespace QvOrvane
