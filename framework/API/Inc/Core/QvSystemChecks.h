#pragma once
// Process-wide checks of the operating system that the base library offers:
// the all-users data directory, bitness and version, and the two checks that
// decide whether the system clock may be set.
//
// On this platform there is no WOW64 layer, no Windows version, no
// Administrators group of a process token, no registry and no LXI service:
// IsWow64 and IsUserAdministrator answer false, IsWindowsVersionOrGreater -1,
// IsLxiServiceEnabled false, so CanChangeSystemTime is false. (The server's
// date and time commands set its own instrument clock and need neither.)
//
// Threading: every function is safe from any thread; GetProgramDataDir reads
// the environment under its own lock.

#include <cstdint>
#include <string>

namespace QvOrvane {

// ProgramData when it is set (also when empty); else ALLUSERSPROFILE followed
// by "/Application Data" when it holds "Documents and Settings", else by
// "/Anwendungsdaten"; else empty. A non-empty answer is kept for later calls.
std::string GetProgramDataDir();

bool IsWow64();
// 1 when the system is at least that version, else -1.
int32_t IsWindowsVersionOrGreater(uint16_t major, uint16_t minor, uint16_t servicePackMajor, uint16_t servicePackMinor);
bool IsUserAdministrator();

// A registry value as read: whether it could be read, its type, its value.
struct SQvRegistryValue {
    bool m_bRead = false;
    uint32_t m_nType = 0;
    uint32_t m_nValue = 0;
};
inline constexpr uint32_t kRegistryTypeDword = 4;
// Start mode 4 of a service: disabled.
inline constexpr uint32_t kServiceStartDisabled = 4;

// The rule on the service's "Start" value: readable, a 32-bit value, not 4.
bool IsLxiServiceStartValueEnabled(const SQvRegistryValue& start);
// The rule on the value the platform reads (none here: false).
bool IsLxiServiceEnabled();
// IsUserAdministrator or IsLxiServiceEnabled.
bool CanChangeSystemTime();

}  // namespace QvOrvane
