#pragma once
// Interface ids of the framework. Every id is a small negative 32-bit value;
// extensions for framework-internal callers lie at -20900 and below.

#include <cstdint>

namespace QvOrvane {

inline constexpr int32_t QvIID_IQVInterfaceBase = -10;
// The message queue of a message's destination (CQvMsg::Post).
inline constexpr int32_t QvIID_IQVMessageQueue = -104;
inline constexpr int32_t QvIID_IQVChannelClass = -107;
inline constexpr int32_t QvIID_IQVComponentManagement = -109;
// The object registry that event controls register at; nothing registers it.
inline constexpr int32_t QvIID_ObjectRegistryLookup = -116;
inline constexpr int32_t QvIID_IQVInterfaceRegistration = -121;
inline constexpr int32_t QvIID_IQVObjectRegistration = -126;
inline constexpr int32_t QvIID_IQVFwManagementEventControl = -326;
// Looked up by the remote control when it connects; nothing registers it.
inline constexpr int32_t QvIID_RemoteControlConnectLookup = -348;
inline constexpr int32_t QvIID_IQVHiSlipServer = -900;
inline constexpr int32_t QvIID_IQVScalarPropertyAccess = -901;
inline constexpr int32_t QvIID_IQVScpiChannel = -904;
inline constexpr int32_t QvIID_IQVScpiChannelManagement = -905;
inline constexpr int32_t QvIID_IQVScpiCommands = -908;
inline constexpr int32_t QvIID_IQVScpiDeviceManagement = -909;
inline constexpr int32_t QvIID_IQVScpiErrorManagement = -911;
inline constexpr int32_t QvIID_IQVScpiExecutionSink = -912;
inline constexpr int32_t QvIID_IQVScpiInputBuffer = -913;
inline constexpr int32_t QvIID_IQVScpiInstrumentLocking = -914;
inline constexpr int32_t QvIID_IQVScpiKernel4882 = -915;
inline constexpr int32_t QvIID_IQVScpiMultichannelAdministration = -918;
inline constexpr int32_t QvIID_IQVScpiMultichannelFunctionality = -920;
inline constexpr int32_t QvIID_IQVScpiMultichannelParser = -921;
inline constexpr int32_t QvIID_IQVScpiMultichannelStatusManagement = -922;
inline constexpr int32_t QvIID_IQVScpiOutputBuffer = -924;
inline constexpr int32_t QvIID_IQVScpiParser = -925;
inline constexpr int32_t QvIID_IQVScpiParserLanguage = -926;
inline constexpr int32_t QvIID_IQVScpiParserManagement = -927;
inline constexpr int32_t QvIID_IQVScpiRemoteControl = -928;
inline constexpr int32_t QvIID_IQVScpiStatusManagement = -929;
// A firmware component's event control; nothing registers it.
inline constexpr int32_t QvIID_FirmwareEventControlLookup = -932;
inline constexpr int32_t QvIID_IQVScpiSubsystemFormat = -933;
inline constexpr int32_t QvIID_IQVScpiTraceConfiguration = -934;
inline constexpr int32_t QvIID_IQVScpiTraceManagement = -936;
inline constexpr int32_t QvIID_IQVScpiTraceNotificationSink = -937;
inline constexpr int32_t QvIID_IQVHiSlipServerInternal = -20900;
inline constexpr int32_t QvIID_IQVScpiChannelManagementInternal = -20904;
inline constexpr int32_t QvIID_IQVScpiCommandsInternal = -20905;
inline constexpr int32_t QvIID_IQVScpiCommonCommands = -20906;
inline constexpr int32_t QvIID_IQVScpiParserManagementInternal = -20913;
inline constexpr int32_t QvIID_IQVScpiResponseMessage = -20924;

}  // namespace QvOrvane
