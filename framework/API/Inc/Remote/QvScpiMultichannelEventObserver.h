#pragma once
// Observers of events across all instruments, registered at the device
// manager, and their default implementation, which subscribes to everything
// and ignores every notification.

#include <cstdint>
#include <memory>

#include "QvUuid.h"

namespace QvOrvane {

class CScpiManager;

// Event-mask bits that select the notifications.
enum EMultichannelEvent : uint32_t {
    MultichannelEvent_Connect = 1u << 0,
    MultichannelEvent_Disconnect = 1u << 1,
    MultichannelEvent_ManagerCreated = 1u << 2,
    MultichannelEvent_ManagerDestroyed = 1u << 3,
    MultichannelEvent_ManagerActivated = 1u << 4,
    MultichannelEvent_ManagerDeactivated = 1u << 5,
    MultichannelEvent_GotoLocal = 1u << 8,
    MultichannelEvent_GotoRemote = 1u << 9,
    MultichannelEvent_LocalLockout = 1u << 10,
    MultichannelEvent_MessageReceived = 1u << 12,
    MultichannelEvent_MessageProcessed = 1u << 13,
    MultichannelEvent_Trigger = 1u << 16,
    MultichannelEvent_Calibrate = 1u << 17,
    MultichannelEvent_Selftest = 1u << 18,
    MultichannelEvent_Reset = 1u << 19,
    MultichannelEvent_Preset = 1u << 20,
    MultichannelEvent_DeviceClear = 1u << 24,
    MultichannelEvent_PendingOperationsCleared = 1u << 25,
    MultichannelEvent_FilterError = 1u << 28,
    MultichannelEvent_ErrorAdded = 1u << 29,
    MultichannelEvent_ErrorsRemoved = 1u << 30,
    MultichannelEvent_All = 0xFFFFFFFFu,
};

using ScpiManagerPtr = std::shared_ptr<CScpiManager>;

// No IQVInterfaceBase base; identified by the 16-byte id the device manager assigns.
class IQVScpiMultichannelEventObserver {
public:
    // slot 0
    virtual uint32_t GetEventMask() = 0;
    // slot 1
    virtual void GetObserverId(QvUuid* pId) = 0;
    // slot 2
    virtual void SetObserverId(const QvUuid& id) = 0;
    // slots 3 to 19: notifications per remote path
    virtual void Connect(uint32_t remotePath) = 0;
    virtual void Disconnect(uint32_t remotePath) = 0;
    virtual void GotoLocal(uint32_t remotePath) = 0;
    virtual void GotoRemote(uint32_t remotePath) = 0;
    virtual void LocalLockout(uint32_t remotePath) = 0;
    virtual void DeviceClear(uint32_t remotePath) = 0;
    virtual void Trigger(uint32_t remotePath) = 0;
    virtual void Reset(uint32_t remotePath) = 0;
    virtual void Preset(uint32_t remotePath) = 0;
    virtual void MessageReceived(uint32_t remotePath) = 0;
    virtual void MessageProcessed(uint32_t remotePath) = 0;
    // slot 14: true holds the error back.
    virtual bool FilterError(uint32_t remotePath, int32_t code, const char* pText) = 0;
    virtual void ErrorAdded(uint32_t remotePath, int32_t code, const char* pText) = 0;
    virtual void ErrorsRemoved(uint32_t remotePath) = 0;
    // slot 17: 0 for success.
    virtual int32_t Calibrate(uint32_t remotePath) = 0;
    // slot 18: true for success.
    virtual bool Selftest(uint32_t remotePath) = 0;
    virtual void PendingOperationsCleared(uint32_t remotePath) = 0;
    // slots 20 to 23: the manager comes as a shared reference of the observer's own.
    virtual void ManagerCreated(uint32_t remotePath, ScpiManagerPtr pManager) = 0;
    virtual void ManagerDestroyed(uint32_t remotePath, ScpiManagerPtr pManager) = 0;
    virtual void ManagerActivated(uint32_t remotePath, uint32_t value, ScpiManagerPtr pManager) = 0;
    virtual void ManagerDeactivated(uint32_t remotePath, uint32_t value, ScpiManagerPtr pManager) = 0;

protected:
    ~IQVScpiMultichannelEventObserver() = default;
};

class CBScpiMultichannelEventObserver : public IQVScpiMultichannelEventObserver {
public:
    CBScpiMultichannelEventObserver();
    virtual ~CBScpiMultichannelEventObserver();

    uint32_t GetEventMask() override;
    void GetObserverId(QvUuid* pId) override;
    void SetObserverId(const QvUuid& id) override;
    void Connect(uint32_t remotePath) override;
    void Disconnect(uint32_t remotePath) override;
    void GotoLocal(uint32_t remotePath) override;
    void GotoRemote(uint32_t remotePath) override;
    void LocalLockout(uint32_t remotePath) override;
    void DeviceClear(uint32_t remotePath) override;
    void Trigger(uint32_t remotePath) override;
    void Reset(uint32_t remotePath) override;
    void Preset(uint32_t remotePath) override;
    void MessageReceived(uint32_t remotePath) override;
    void MessageProcessed(uint32_t remotePath) override;
    bool FilterError(uint32_t remotePath, int32_t code, const char* pText) override;
    void ErrorAdded(uint32_t remotePath, int32_t code, const char* pText) override;
    void ErrorsRemoved(uint32_t remotePath) override;
    int32_t Calibrate(uint32_t remotePath) override;
    bool Selftest(uint32_t remotePath) override;
    void PendingOperationsCleared(uint32_t remotePath) override;
    void ManagerCreated(uint32_t remotePath, ScpiManagerPtr pManager) override;
    void ManagerDestroyed(uint32_t remotePath, ScpiManagerPtr pManager) override;
    void ManagerActivated(uint32_t remotePath, uint32_t value, ScpiManagerPtr pManager) override;
    void ManagerDeactivated(uint32_t remotePath, uint32_t value, ScpiManagerPtr pManager) override;

private:
    QvUuid m_ObserverId;
};

}  // namespace QvOrvane
