#pragma once
// The IEEE 1174 control commands: the 23 names that the 1174 parser matches,
// in match order, with their command numbers and listing flags. No name is a
// prefix of another, so the first row that the input begins with is the
// command. Constant data; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace QvOrvane {

// Command numbers; several names share one action.
enum ECommand1174 : uint32_t {
    Command1174_Abort = 2,
    Command1174_GoToLocal = 3,
    Command1174_GoToRemote = 4,
    Command1174_GoToMenu = 5,
    Command1174_NotRemoteEnable = 6,
    Command1174_ReleaseSignal = 7,
    Command1174_DisableFlowControl = 8,
    Command1174_HardwareFlowControl = 9,
    Command1174_SoftwareFlowControl = 10,
    Command1174_Poll = 11,
    Command1174_DeviceClear = 12,
    Command1174_LocalLockout = 13,
    Command1174_Trigger = 14,
    Command1174_Break = 15,
    Command1174_LocalState = 16,
    Command1174_RemoteState = 17,
    Command1174_LocalWithLockout = 18,
    Command1174_RemoteWithLockout = 19,
    Command1174_Device = 20,
    Command1174_StatusByte = 21,
};

struct SCommand1174 {
    uint32_t m_iCommand;
    const char* m_pszName;
    const char* m_pszHelp;
    uint8_t m_bDiagnostic;   // listed only among the diagnostic headers
    uint8_t m_bCommandForm;  // no reply ("/nquery/")
    uint8_t m_bQueryForm;    // a reply ("/qonly/")
    uint8_t m_bListed;
};

// The rows in match order.
std::span<const SCommand1174> GetCommandTable1174();

}  // namespace QvOrvane
