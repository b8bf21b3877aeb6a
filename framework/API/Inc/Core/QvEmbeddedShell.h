#pragma once
// The embedding shell: the host program hands the framework one callback object
// that supplies the instrument's identity and directories and receives every
// error report.

#include <cstdint>
#include <string>

namespace QvOrvane {

class CErrorObject;

class CEmbeddedShell {
public:
    // Implemented by the host; the shell does not own it.
    class CDeviceCallbacks {
    public:
        virtual std::string GetDeviceName() = 0;
        virtual std::string GetMaterialNumber() { return "0000.0000k00"; }
        virtual std::string GetSerialNumber() { return "000000"; }
        virtual std::string GetSoftwareVersion() = 0;
        virtual std::string GetTempDir() { return std::string(); }
        virtual bool GetRuntimeDir(int32_t kind, std::string& directory) = 0;
        virtual void OnErrorReport(CErrorObject* pError) = 0;
        // Optional host service interfaces; any out-pointer may be null.
        virtual void GetHostServices(void** ppService1, void** ppService2, void** ppService3, void** ppService4,
                                     void** ppService5);
        // Called after OnErrorReport for a fatal report.
        virtual void OnFatalErrorReported() {}

    protected:
        ~CDeviceCallbacks() = default;
    };

    // The first non-null pointer is kept; a later one is reported and ignored.
    static void SetDeviceCallbacks(CDeviceCallbacks* pCallbacks);
    // Forgets the callbacks when they are the ones kept (their owner goes), so
    // that no report reaches a destroyed object.
    static void ClearDeviceCallbacks(CDeviceCallbacks* pCallbacks);

    // Forwarders to the host's callbacks; without callbacks each is a fatal report.
    static std::string GetDeviceName();
    static std::string GetMaterialNumber();
    static std::string GetSerialNumber();
    static std::string GetSoftwareVersion();
    static std::string GetTempDir();
    // The directory always ends with the path separator.
    static bool GetRuntimeDir(int32_t kind, std::string& directory);
    // Also calls OnFatalErrorReported for a fatal error object.
    static void OnErrorReport(CErrorObject* pError);
    static void GetHostServices(void** ppService1, void** ppService2, void** ppService3, void** ppService4,
                                void** ppService5);
    static void OnFatalErrorReported();

private:
    static CDeviceCallbacks* Callbacks();
};

// Identity helpers of the identification query.
bool GetDeviceName(std::string& text);
// False for an empty text and for the default "0000.0000k00".
bool GetMaterialNumber(std::string& text);
// False for an empty text and for the default "000000".
bool GetSerialNumber(std::string& text);
bool GetSoftwareVersion(std::string& text);
bool GetTempDir(std::string& text);
// Four digits, ".", four digits, "k" or "K", two digits.
bool IsValidModelPartNo(const char* text);
void SetMaterialNumber(const char* text);
// Exactly six decimal digits.
void SetSerialNumber(const char* text);
const char* GetFrameworkVersion();

}  // namespace QvOrvane
