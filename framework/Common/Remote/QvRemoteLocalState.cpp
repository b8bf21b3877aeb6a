/*
 * Turns one remote/local event into the new flags and the notifications due. The switch edits a
 * copy of the flags while current keeps the old values, and comparing the two limits some
 * notifications to real changes. The caller has to store the returned flags and send the
 * notifications itself.
 */
#include "Common/Remote/QvRemoteLocalState.h"

namespace QvOrvane {

SRemoteLocalTransition ApplyRemoteLocalEvent(const SRemoteLocalFlags& current, int32_t code)
{
    SRemoteLocalTransition t;
    t.flags = current;
    SRemoteLocalFlags& f = t.flags;
    switch (code) {
    case RemoteLocalEvent_LockoutReleased:
        f.bLocalLockout = false;
        t.bNotifyLocalLockout = true;
        break;
    case RemoteLocalEvent_MessageReceived:
        // Only the first message under remote enable switches to remote; with bRemote already set,
        // nothing is sent again.
        if (f.bRemoteEnable && !f.bRemote) {
            f.bRemote = true;
            t.bNotifyRemoteOrLocal = true;
        }
        break;
    // Clears the flag without a notification, whereas GoToLocal sends one.
    case RemoteLocalEvent_DeviceWentLocal: f.bRemote = false; break;
    case RemoteLocalEvent_DisableRemote:
        // Clears all three flags, so the old enable must come from current: f.bRemoteEnable is
        // already false here.
        f = {};
        t.bNotifyRemoteEnable = current.bRemoteEnable;
        break;
    case RemoteLocalEvent_EnableRemote:
        f.bRemoteEnable = true;
        t.bNotifyRemoteEnable = !current.bRemoteEnable;
        break;
    case RemoteLocalEvent_DisableRemoteGoToLocal:
        f = {};
        t.bNotifyRemoteEnable = current.bRemoteEnable;
        t.bNotifyRemoteOrLocal = true;
        break;
    case RemoteLocalEvent_EnableRemoteGoToRemote:
        f.bRemoteEnable = true;
        f.bRemote = true;
        t.bNotifyRemoteEnable = !current.bRemoteEnable;
        t.bNotifyRemoteOrLocal = !current.bRemote;
        break;
    case RemoteLocalEvent_EnableRemoteLockOutLocal:
        f.bRemoteEnable = true;
        f.bLocalLockout = true;
        t.bNotifyRemoteEnable = !current.bRemoteEnable;
        t.bNotifyLocalLockout = true;
        break;
    case RemoteLocalEvent_EnableRemoteGoToRemoteLockOutLocal:
        f.bRemoteEnable = true;
        f.bRemote = true;
        f.bLocalLockout = true;
        t.bNotifyRemoteEnable = !current.bRemoteEnable;
        t.bNotifyRemoteOrLocal = !current.bRemote;
        t.bNotifyLocalLockout = true;
        break;
    case RemoteLocalEvent_GoToLocal:
        f.bRemote = false;
        t.bNotifyRemoteOrLocal = true;
        break;
    default: break;
    }
    return t;
}

}  // namespace QvOrvane
