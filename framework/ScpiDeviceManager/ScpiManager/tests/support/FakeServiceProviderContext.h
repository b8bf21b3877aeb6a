#pragma once
// FakeServiceProviderContext: the manager as the channel service provider
// (CScpiChannelServiceProvider) sees it, its context and the parts it is
// connected to: the lock-out of one channel in single mode, the remote path
// as set, device-clear acknowledgements counted (each one granted), the
// events and errors it posts recorded, no input taken at once and the status
// byte dropped. Connect wires a provider to it.
//
// Threading: the provider runs on the test's thread; the posts are locked.

#include <cstdint>

#include "FakePriorityEvents.h"
#include "ScpiDeviceManager/ScpiManager/QvDeviceClear.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiChannelServiceProvider.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiDeviceManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiInputThreadServices.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeServiceProviderContext : public IChannelServiceContext,
                                   public IScpiRemotePath,
                                   public IStatusConditionMask,
                                   public IChannelInputIntake,
                                   public IDeviceClearAcknowledgement,
                                   public FakePriorityEvents {
public:
    void Connect(CScpiChannelServiceProvider& provider) { provider.Connect(*this, *this, *this, *this, *this, *this); }

    bool IsLockedOut(IQVScpiChannel* pChannel) override
    {
        return !multichannel && pChannel != nullptr && pChannel == lockedOut;
    }
    uint32_t GetRemotePath() override { return remotePath; }
    bool ModifyCondition(const char*, uint16_t, uint16_t) override { return true; }
    void ForgetChannelInput(IQVScpiChannel*) override {}
    bool Acknowledge(IQVScpiChannel*) override
    {
        ++acknowledged;
        return true;
    }

    uint32_t remotePath = 3;
    bool multichannel = false;
    IQVScpiChannel* lockedOut = nullptr;
    int acknowledged = 0;
};

}  // namespace QvManagerTest
