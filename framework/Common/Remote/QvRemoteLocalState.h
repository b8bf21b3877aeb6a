#pragma once
// The remote/local state of one connection and the transition that a
// remote/local event code makes: which flags change and which notifications
// are due. Codes 0 to 6 are the HiSLIP RemoteLocalControl codes (IVI-6.1,
// 6.11); -3 to -1 are the framework's own. A pure function, no locks.

#include <cstdint>

namespace QvOrvane {

enum ERemoteLocalEvent : int32_t {
    RemoteLocalEvent_LockoutReleased = -3,
    RemoteLocalEvent_MessageReceived = -2,
    RemoteLocalEvent_DeviceWentLocal = -1,
    RemoteLocalEvent_DisableRemote = 0,
    RemoteLocalEvent_EnableRemote = 1,
    RemoteLocalEvent_DisableRemoteGoToLocal = 2,
    RemoteLocalEvent_EnableRemoteGoToRemote = 3,
    RemoteLocalEvent_EnableRemoteLockOutLocal = 4,
    RemoteLocalEvent_EnableRemoteGoToRemoteLockOutLocal = 5,
    RemoteLocalEvent_GoToLocal = 6,
};

struct SRemoteLocalFlags {
    bool bRemoteEnable = false;  // REN asserted for this connection
    bool bRemote = false;        // the connection put the device into remote
    bool bLocalLockout = false;  // LLO requested by this connection

    bool operator==(const SRemoteLocalFlags&) const = default;
};

// What an event does. Notifications go out in this order: remote enable (with
// the new REN), go to remote or local (remote when the new remote flag is
// set), local lockout (with the new LLO).
struct SRemoteLocalTransition {
    SRemoteLocalFlags flags;
    bool bNotifyRemoteEnable = false;
    bool bNotifyRemoteOrLocal = false;
    bool bNotifyLocalLockout = false;
};

// Codes outside -3..6 leave the flags and send nothing.
SRemoteLocalTransition ApplyRemoteLocalEvent(const SRemoteLocalFlags& current, int32_t code);

}  // namespace QvOrvane
