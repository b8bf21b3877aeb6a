#pragma once
// Observers of events across all instruments, registered at the device
// manager, and their default implementation, which subscribes to everything
// and ignores every notification.

#include <cstdint>
#include <memory>
#include <vector>

#include "QvUuid.h"

namespace QvOrvane {

class CScpiManager;
class IQVScpiChannel;
struct SConnectionInfo;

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

// No IQVInterfaceBase base; identified by the 16-byte id the device manager
// assigns. Notifications name the remote path and the sub-instrument
// (0xFFFFFFFF none); they may come from several threads at once.
class IQVScpiMultichannelEventObserver {
public:
    // slot 0
    virtual uint32_t GetEventMask() = 0;
    // slot 1
    virtual void GetObserverId(QvUuid* pId) = 0;
    // slot 2
    virtual void SetObserverId(const QvUuid& id) = 0;
    // slots 3, 4: a connection became active or broke.
    virtual void Connect(IQVScpiChannel* pChannel, const SConnectionInfo& info, const char* pDisplayName) = 0;
    virtual void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info, const char* pDisplayName) = 0;
    // slots 5 to 13
    virtual void GotoLocal(uint32_t remotePath, uint32_t subInstrument) = 0;
    virtual void GotoRemote(uint32_t remotePath, uint32_t subInstrument) = 0;
    virtual void LocalLockout(uint32_t remotePath, uint32_t subInstrument, bool bLockout) = 0;
    virtual void DeviceClear(uint32_t remotePath, uint32_t subInstrument) = 0;
    virtual void Trigger(uint32_t remotePath, uint32_t subInstrument) = 0;
    virtual void Reset(uint32_t remotePath, uint32_t subInstrument) = 0;
    virtual void Preset(uint32_t remotePath, uint32_t subInstrument) = 0;
    virtual void MessageReceived(uint32_t remotePath, uint32_t subInstrument) = 0;
    // bFallback: the message ended in the fallback parser.
    virtual void MessageProcessed(uint32_t remotePath, uint32_t subInstrument, bool bFallback) = 0;
    // slot 14: true holds the error back. bFront: it would go to the front of the queue.
    virtual bool FilterError(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText,
                             const char* pDetail, bool bFront, IQVScpiChannel* pCurrentChannel) = 0;
    // slot 15
    virtual void ErrorAdded(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText,
                            const char* pDetail, bool bFront) = 0;
    // slot 16
    virtual void ErrorsRemoved(uint32_t remotePath, uint32_t subInstrument, bool bOverflow, uint64_t removed,
                               uint64_t left) = 0;
    // slot 17: 0 for success.
    virtual int32_t Calibrate(uint32_t remotePath, uint32_t subInstrument) = 0;
    // slot 18: true for success.
    virtual bool Selftest(uint32_t remotePath, uint32_t subInstrument) = 0;
    // slot 19: the ids of the operations that were pending.
    virtual void PendingOperationsCleared(uint32_t remotePath, uint32_t subInstrument,
                                          const std::vector<uint64_t>& operations) = 0;
    // slots 20 to 23: the manager comes as a shared reference of the observer's own.
    virtual void ManagerCreated(uint32_t remotePath, ScpiManagerPtr pManager) = 0;
    virtual void ManagerDestroyed(uint32_t remotePath, ScpiManagerPtr pManager) = 0;
    virtual void ManagerActivated(uint32_t remotePath, uint32_t subInstrument, ScpiManagerPtr pManager) = 0;
    virtual void ManagerDeactivated(uint32_t remotePath, uint32_t subInstrument, ScpiManagerPtr pManager) = 0;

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
    void Connect(IQVScpiChannel* pChannel, const SConnectionInfo& info, const char* pDisplayName) override;
    void Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info, const char* pDisplayName) override;
    void GotoLocal(uint32_t remotePath, uint32_t subInstrument) override;
    void GotoRemote(uint32_t remotePath, uint32_t subInstrument) override;
    void LocalLockout(uint32_t remotePath, uint32_t subInstrument, bool bLockout) override;
    void DeviceClear(uint32_t remotePath, uint32_t subInstrument) override;
    void Trigger(uint32_t remotePath, uint32_t subInstrument) override;
    void Reset(uint32_t remotePath, uint32_t subInstrument) override;
    void Preset(uint32_t remotePath, uint32_t subInstrument) override;
    void MessageReceived(uint32_t remotePath, uint32_t subInstrument) override;
    void MessageProcessed(uint32_t remotePath, uint32_t subInstrument, bool bFallback) override;
    bool FilterError(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText, const char* pDetail,
                     bool bFront, IQVScpiChannel* pCurrentChannel) override;
    void ErrorAdded(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText, const char* pDetail,
                    bool bFront) override;
    void ErrorsRemoved(uint32_t remotePath, uint32_t subInstrument, bool bOverflow, uint64_t removed,
                       uint64_t left) override;
    int32_t Calibrate(uint32_t remotePath, uint32_t subInstrument) override;
    bool Selftest(uint32_t remotePath, uint32_t subInstrument) override;
    void PendingOperationsCleared(uint32_t remotePath, uint32_t subInstrument,
                                  const std::vector<uint64_t>& operations) override;
    void ManagerCreated(uint32_t remotePath, ScpiManagerPtr pManager) override;
    void ManagerDestroyed(uint32_t remotePath, ScpiManagerPtr pManager) override;
    void ManagerActivated(uint32_t remotePath, uint32_t subInstrument, ScpiManagerPtr pManager) override;
    void ManagerDeactivated(uint32_t remotePath, uint32_t subInstrument, ScpiManagerPtr pManager) override;

private:
    QvUuid m_ObserverId;
};

}  // namespace QvOrvane
