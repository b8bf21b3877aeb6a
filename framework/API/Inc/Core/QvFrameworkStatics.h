#pragma once
// Process-wide statics of the framework: the shared root, the root's interface
// registration, the SCPI trace switches and a sequence counter.

#include <cstdint>
#include <memory>

namespace QvOrvane {

class IQVInterfaceBase;
class IQVInterfaceRegistration;

// The running root, created through the object factory and started when no
// holder keeps one alive; the last holder's release shuts it down and deletes it.
std::shared_ptr<void> GetOrCreateSharedRoot();

void SetRootInterfaceRegistration(IQVInterfaceRegistration* pRegistration);
// Clears the pointer only while it is still pRegistration; true when it did.
bool ClearRootInterfaceRegistration(IQVInterfaceRegistration* pRegistration);
IQVInterfaceRegistration* GetRootInterfaceRegistration();

// The interface registered at the root under the id, or null; without a root
// also a report "Missing Root object.". The caller is not used.
IQVInterfaceBase* QvGetRegisteredInterface(IQVInterfaceBase* pCaller, int32_t id);

inline constexpr uint32_t ScpiTraceSwitchCount = 15;
// Byte 0: any sink wants any notification; byte N: some sink wants kind N.
void SetScpiTraceSwitches(const uint8_t (&switches)[ScpiTraceSwitchCount]);
bool IsScpiTraceOn_Input();
bool IsScpiTraceOn_Output();
bool IsScpiTraceOn_Error();
bool IsScpiTraceOn_Flag4();
bool IsScpiTraceOn_DeviceClear();
bool IsScpiTraceOn_DeviceStatus();
bool IsScpiTraceOn_Connection();
bool IsScpiTraceOn_RemoteLocal();
bool IsScpiTraceOn_Flag9();
bool IsScpiTraceOn_Flag10();
bool IsScpiTraceOn_Flag11();
bool IsScpiTraceOn_Flag12();
bool IsScpiTraceOn_Flag13();
bool IsScpiTraceOn_Flag14();

// The first call returns 1.
uint64_t NextSequenceNumber();

}  // namespace QvOrvane
