#include "QvScpiMultichannelEventObserver.h"

namespace QvOrvane {

CBScpiMultichannelEventObserver::CBScpiMultichannelEventObserver() : m_ObserverId(QvNullUuid) {}

CBScpiMultichannelEventObserver::~CBScpiMultichannelEventObserver() = default;

uint32_t CBScpiMultichannelEventObserver::GetEventMask()
{
    return MultichannelEvent_All;
}

void CBScpiMultichannelEventObserver::GetObserverId(QvUuid* pId)
{
    if (pId != nullptr) {
        *pId = m_ObserverId;
    }
}

void CBScpiMultichannelEventObserver::SetObserverId(const QvUuid& id)
{
    m_ObserverId = id;
}

void CBScpiMultichannelEventObserver::Connect(IQVScpiChannel*, const SConnectionInfo&, const char*) {}
void CBScpiMultichannelEventObserver::Disconnect(IQVScpiChannel*, const SConnectionInfo&, const char*) {}
void CBScpiMultichannelEventObserver::GotoLocal(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::GotoRemote(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::LocalLockout(uint32_t, uint32_t, bool) {}
void CBScpiMultichannelEventObserver::DeviceClear(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::Trigger(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::Reset(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::Preset(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::MessageReceived(uint32_t, uint32_t) {}
void CBScpiMultichannelEventObserver::MessageProcessed(uint32_t, uint32_t, bool) {}

bool CBScpiMultichannelEventObserver::FilterError(uint32_t, uint32_t, int16_t, const char*, const char*, bool,
                                                  IQVScpiChannel*)
{
    return false;
}

void CBScpiMultichannelEventObserver::ErrorAdded(uint32_t, uint32_t, int16_t, const char*, const char*, bool) {}
void CBScpiMultichannelEventObserver::ErrorsRemoved(uint32_t, uint32_t, bool, uint64_t, uint64_t) {}

int32_t CBScpiMultichannelEventObserver::Calibrate(uint32_t, uint32_t)
{
    return 0;
}

bool CBScpiMultichannelEventObserver::Selftest(uint32_t, uint32_t)
{
    return true;
}

void CBScpiMultichannelEventObserver::PendingOperationsCleared(uint32_t, uint32_t, const std::vector<uint64_t>&) {}

// The manager references are the observer's own copies: dropping them is all
// the default does.
void CBScpiMultichannelEventObserver::ManagerCreated(uint32_t, ScpiManagerPtr pManager)
{
    pManager.reset();
}

void CBScpiMultichannelEventObserver::ManagerDestroyed(uint32_t, ScpiManagerPtr pManager)
{
    pManager.reset();
}

void CBScpiMultichannelEventObserver::ManagerActivated(uint32_t, uint32_t, ScpiManagerPtr pManager)
{
    pManager.reset();
}

void CBScpiMultichannelEventObserver::ManagerDeactivated(uint32_t, uint32_t, ScpiManagerPtr pManager)
{
    pManager.reset();
}

}  // namespace QvOrvane
