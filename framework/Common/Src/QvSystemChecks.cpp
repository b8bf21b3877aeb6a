/*
 * Answers questions about the host system: where program data lives, and whether the system time
 * may be changed. The folder is worked out from environment variables and cached under a lock,
 * while the platform checks return fixed answers. The permission to change the time combines the
 * administrator check with the service start value.
 */
#include "QvSystemChecks.h"
#include "QvMutex.h"

#include <cstdlib>
#include <mutex>

namespace QvOrvane {

namespace {

struct SProgramDataDir {
    CMutex lock;
    std::string text QV_GUARDED_BY(lock);
};

SProgramDataDir& ProgramDataDir()
{
    static SProgramDataDir* dir = new SProgramDataDir;  // outlives every caller
    return *dir;
}

std::string ComputeProgramDataDir()
{
    if (const char* pProgramData = std::getenv("ProgramData")) {
        return pProgramData;
    }
    if (const char* pAllUsers = std::getenv("ALLUSERSPROFILE")) {
        std::string dir(pAllUsers);
        // An English path such as "C:/Documents and Settings/All Users" gets "/Application Data"
        // appended.
        dir += dir.find("Documents and Settings") != std::string::npos ? "/Application Data" : "/Anwendungsdaten";
        return dir;
    }
    return std::string();
}

// The registry stand-in: no key can be opened here.
SQvRegistryValue ReadLxiServiceStartValue()
{
    return SQvRegistryValue{};
}

}  // namespace

std::string GetProgramDataDir()
{
    SProgramDataDir& dir = ProgramDataDir();
    CMutexLock guard(dir.lock);
    // An empty result does not count as cached, so the next call reads the environment again.
    if (dir.text.empty()) {
        dir.text = ComputeProgramDataDir();
    }
    return dir.text;
}

bool IsWow64()
{
    return false;
}

int32_t IsWindowsVersionOrGreater(uint16_t /*major*/, uint16_t /*minor*/, uint16_t /*servicePackMajor*/,
                                  uint16_t /*servicePackMinor*/)
{
    return -1;
}

bool IsUserAdministrator()
{
    return false;
}

bool IsLxiServiceStartValueEnabled(const SQvRegistryValue& start)
{
    // A value that could not be read or has another registry type counts as not enabled.
    return start.m_bRead && start.m_nType == kRegistryTypeDword && start.m_nValue != kServiceStartDisabled;
}

bool IsLxiServiceEnabled()
{
    return IsLxiServiceStartValueEnabled(ReadLxiServiceStartValue());
}

bool CanChangeSystemTime()
{
    return IsUserAdministrator() || IsLxiServiceEnabled();
}

}  // namespace QvOrvane
