/*
 * Keeps the command rows in one constant array and hands it out as a span. The parser walks it to
 * match input, and the listing code walks it to build lists and look up headers, so a changed row
 * affects both. Names are in upper case because both compare them with upper-cased input.
 */
#include "QvCommandTable1174.h"

namespace QvOrvane {

namespace {

// The four numbers are the diagnostic, command-form, query-form and listed flags: 1, 0, 1, 1 puts
// &DEV among the diagnostic headers as "&DEV/qonly/".
constexpr SCommand1174 kCommands[] = {
    {Command1174_DeviceClear, "&DCL", "", 0, 0, 1, 1},
    {Command1174_Abort, "&ABO", "", 0, 0, 1, 1},
    {Command1174_Break, "&BRK", "", 0, 0, 1, 1},
    {Command1174_GoToLocal, "&GTL", "", 0, 1, 0, 1},
    {Command1174_GoToRemote, "&GTR", "", 0, 1, 0, 1},
    {Command1174_GoToMenu, "&GTM", "", 0, 1, 0, 1},
    {Command1174_NotRemoteEnable, "&NREN", "", 0, 1, 0, 1},
    {Command1174_ReleaseSignal, "&RLSD", "", 0, 1, 0, 1},
    {Command1174_DisableFlowControl, "&DFC", "", 0, 1, 0, 1},
    {Command1174_HardwareFlowControl, "&HFC", "", 0, 1, 0, 1},
    {Command1174_SoftwareFlowControl, "&SFC", "", 0, 1, 0, 1},
    {Command1174_Poll, "&POL", "", 0, 0, 1, 1},
    {Command1174_LocalLockout, "&LLO", "", 0, 1, 0, 1},
    {Command1174_Trigger, "&GET", "", 0, 1, 0, 1},
    {Command1174_StatusByte, "&STB", "", 0, 0, 1, 1},
    {Command1174_LocalState, "&LOCS", "", 1, 1, 0, 1},
    {Command1174_RemoteState, "&REMS", "", 1, 1, 0, 1},
    {Command1174_LocalWithLockout, "&LWLS", "", 1, 1, 0, 1},
    {Command1174_RemoteWithLockout, "&RWLS", "", 1, 1, 0, 1},
    {Command1174_Device, "&DEV", "", 1, 0, 1, 1},
    {Command1174_LocalState, "@LOC", "", 0, 1, 0, 1},
    {Command1174_RemoteState, "@REM", "", 0, 1, 0, 1},
    {Command1174_LocalLockout, "@LLO", "", 0, 1, 0, 1},
};

}  // namespace

std::span<const SCommand1174> GetCommandTable1174()
{
    return kCommands;
}

}  // namespace QvOrvane
