#pragma once
// CObserverList: the multichannel event observers registered at the device
// manager, each with its event mask, and one signal per event. A signal calls
// every observer whose mask has the event's bit, in registration order.
//
// Threading: every operation is safe from any thread. m_Lock guards m_Observers;
// each CObserverData's m_Lock guards its own fields. m_iSubscribed, the union
// of the masks (set with m_Lock held, read without), lets a signal that no
// observer wants return at once. Order: list lock, then
// entry lock. No lock is held while an observer runs, so observers may call
// back into the device manager; RemoveObserver waits, without a time limit,
// until no notification of that observer is running, so an observer must not
// remove itself from inside its own notification.
//
// Exceptions: Signal_Calibrate and Signal_Selftest catch an observer's
// exception, report it and go on with the next observer; every other signal
// lets it out after ending that observer's use, and the observers after it
// are not called for that event.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvScpiMultichannelEventObserver.h"

namespace QvOrvane {

class IQVScpiChannel;
struct SConnectionInfo;

// One registered observer; shared with the snapshots of running signals.
class CObserverData {
public:
    CObserverData(IQVScpiMultichannelEventObserver* pObserver, uint32_t mask);

    // The observer when it is registered and wants the event; then counts the
    // use. Null otherwise (no EndUse then).
    IQVScpiMultichannelEventObserver* BeginUse(uint32_t eventBit);
    void EndUse();

    bool Is(const IQVScpiMultichannelEventObserver* pObserver);
    void SetMask(uint32_t mask);
    uint32_t GetMask();
    // Forgets the observer and waits until no use of it is running.
    void Detach();

private:
    CCritSection m_Lock;
    uint64_t m_iBusyCount QV_GUARDED_BY(m_Lock) = 0;
    CQvEvent m_IdleEvent;                                                 // set while m_iBusyCount is 0
    IQVScpiMultichannelEventObserver* m_pObserver QV_GUARDED_BY(m_Lock);  // null once removed
    uint32_t m_iEventMask QV_GUARDED_BY(m_Lock);
};

class CObserverList {
public:
    CObserverList();
    ~CObserverList();
    CObserverList(const CObserverList&) = delete;
    CObserverList& operator=(const CObserverList&) = delete;

    // Registers the observer or updates its mask; a mask of 0 removes it. A
    // null observer is a fatal error.
    void AddObserver(IQVScpiMultichannelEventObserver* pObserver);
    // When it returns, no notification of the observer runs and none will start.
    void RemoveObserver(IQVScpiMultichannelEventObserver* pObserver);
    size_t GetObserverCount();

    void Signal_Connect(IQVScpiChannel* pChannel, const SConnectionInfo& info);
    void Signal_Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info);
    void Signal_ManagerCreated(uint32_t remotePath, const ScpiManagerPtr& pManager);
    void Signal_ManagerDestroyed(uint32_t remotePath, const ScpiManagerPtr& pManager);
    void Signal_ManagerActivated(uint32_t remotePath, uint32_t subInstrument, const ScpiManagerPtr& pManager);
    void Signal_ManagerDeactivated(uint32_t remotePath, uint32_t subInstrument, const ScpiManagerPtr& pManager);
    void Signal_GotoLocal(uint32_t remotePath, uint32_t subInstrument);
    void Signal_GotoRemote(uint32_t remotePath, uint32_t subInstrument);
    void Signal_LocalLockout(uint32_t remotePath, uint32_t subInstrument, bool bLockout);
    void Signal_MessageReceived(uint32_t remotePath, uint32_t subInstrument);
    void Signal_MessageProcessed(uint32_t remotePath, uint32_t subInstrument, bool bFallback);
    void Signal_Trigger(uint32_t remotePath, uint32_t subInstrument);
    // 0 and the first non-zero answer; 0x80000000 once an observer threw.
    int32_t Signal_Calibrate(uint32_t remotePath, uint32_t subInstrument);
    // The AND of the answers, true without observers; false once one threw.
    bool Signal_Selftest(uint32_t remotePath, uint32_t subInstrument);
    void Signal_Reset(uint32_t remotePath, uint32_t subInstrument);
    void Signal_Preset(uint32_t remotePath, uint32_t subInstrument);
    void Signal_DeviceClear(uint32_t remotePath, uint32_t subInstrument);
    void Signal_PendingOperationsCleared(uint32_t remotePath, uint32_t subInstrument,
                                         const std::vector<uint64_t>& operations);
    // True when any observer holds the error back; every subscribed one is asked.
    bool Signal_FilterError(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText,
                            const char* pDetail, bool bFront, IQVScpiChannel* pCurrentChannel);
    void Signal_ErrorAdded(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText,
                           const char* pDetail, bool bFront);
    void Signal_ErrorsRemoved(uint32_t remotePath, uint32_t subInstrument, bool bOverflow, uint64_t removed,
                              uint64_t left);

    // The display name of a connection from its detailed name (the fifth text
    // of its connection information), e.g. ("SOCKET",'host',5025) gives host:5025.
    // A cut inside a UTF-8 character throws std::runtime_error.
    static std::string FormatConnectionName(const std::string& detailedName);

private:
    using Snapshot = std::vector<std::shared_ptr<CObserverData>>;
    Snapshot TakeSnapshot();
    // m_iSubscribed anew from the masks.
    void UpdateSubscribedLocked() QV_REQUIRES(m_Lock);
    // Calls f(observer) for every subscribed observer of the snapshot.
    template <class F>
    void ForEach(uint32_t eventBit, F&& f);

    CCritSection m_Lock;
    Snapshot m_Observers QV_GUARDED_BY(m_Lock);  // in registration order
    std::atomic<uint32_t> m_iSubscribed{0};
};

}  // namespace QvOrvane
