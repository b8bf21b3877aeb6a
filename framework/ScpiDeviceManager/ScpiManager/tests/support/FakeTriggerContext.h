#pragma once
// FakeTriggerContext: the manager as the trigger machine (CTrigger) sees it:
// one channel locked out, and the observers' notices counted; the notice can
// trigger the machine again or throw, as an observer may.
//
// Threading: one thread.

#include <functional>

#include "ScpiDeviceManager/ScpiManager/QvDeviceClear.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeTriggerContext : public ITriggerContext {
public:
    bool IsLockedOut(IQVScpiChannel* pChannel) override { return pChannel != nullptr && pChannel == lockedOut; }
    void TraceTrigger(IQVScpiChannel*) override {}
    void SignalTrigger() override
    {
        ++signalled;
        if (onSignal) {
            onSignal();
        }
    }

    IQVScpiChannel* lockedOut = nullptr;
    int signalled = 0;
    // Run inside each notice.
    std::function<void()> onSignal;
};

}  // namespace QvManagerTest
