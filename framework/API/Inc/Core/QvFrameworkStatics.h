#pragma once
// Process-wide statics of the framework: the shared root, the root's interface
// registration, the SCPI trace switches, a sequence counter, six settings
// and the "SCPI" texts.
//
// Threading: every function is safe from any thread. A setting's setter and
// getter are single atomic stores and loads; a reader sees the old or the
// new value.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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
// Byte N as a word, for a reader that polls it often.
const std::atomic<uint8_t>& ScpiTraceSwitchWord(uint32_t index);

// The first call returns 1.
uint64_t NextSequenceNumber();

// Six settings of the framework that nothing else reads, each with its start
// value: three signed (-1), one unsigned (1), one flag (true), one wide (0).
int32_t GetSignedSetting1();
void SetSignedSetting1(int32_t value);
int32_t GetSignedSetting2();
void SetSignedSetting2(int32_t value);
int32_t GetSignedSetting3();
void SetSignedSetting3(int32_t value);
uint32_t GetUnsignedSetting();
void SetUnsignedSetting(uint32_t value);
bool GetFlagSetting();
void SetFlagSetting(bool value);
int64_t GetWideSetting();
void SetWideSetting(int64_t value);

// The text "SCPI" that the parser-language settings read, and a second one
// that nothing reads; both exist from static initialisation on.
const std::string& GetScpiLanguageText();
const std::string& GetSecondScpiText();

}  // namespace QvOrvane
