#pragma once
// CScpiDeviceManagement: the identity of an SCPI manager (remote path and
// instrument), its text property and lock time-out, and the device-level
// operations of the IEEE 488.2 handlers: trigger, device clear, calibration,
// self-test, reset and preset notices. Its context (the manager, which must
// outlive it) carries them out: the trigger and device-clear machines, the
// priority events, the observers, the options, the events, and the table
// parsers and status registers told of a new identity.
//
// Threading: safe from any thread. m_Lock guards only the fields below and is
// never held while observers or parsers are called.

#include <cstdint>
#include <string>

#include "QvCritSection.h"
#include "QvObjectData.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

// What the device part asks of its manager: the trigger and device-clear
// machines, the priority events that defer them to the input thread, the
// events, the sorted options, the device-level observers' notices of its
// identity, and the table parsers and status registers told of a new one.
// Called from any thread, with the part's lock released.
class IDeviceManagementContext {
public:
    // Null when there is none.
    virtual CQvEvent* GetDeviceClearEvent() = 0;
    virtual CQvEvent* GetStopEvent() = 0;
    virtual std::string GetSortedOptions() = 0;
    // Calibration answers the observers' result (0 without), the self-test
    // whether it passed.
    virtual int32_t SignalCalibrate(uint32_t remotePath, uint32_t instrument) = 0;
    virtual bool SignalSelftest(uint32_t remotePath, uint32_t instrument) = 0;
    virtual void SignalReset(uint32_t remotePath, uint32_t instrument) = 0;
    virtual void SignalPreset(uint32_t remotePath, uint32_t instrument) = 0;
    virtual void PostEvent(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) = 0;
    // False when a clear is under way already; Execute carries it out.
    virtual bool AcknowledgeDeviceClear() = 0;
    virtual void ExecuteDeviceClear(IQVScpiChannel* pChannel) = 0;
    virtual void Trigger(IQVScpiChannel* pChannel) = 0;
    virtual void SetTableParsersInstrumentNumber(uint32_t number) = 0;
    virtual void SetSubInstrumentConditions(uint32_t instrument) = 0;

protected:
    ~IDeviceManagementContext() = default;
};

class CScpiDeviceManagement : public IQVScpiDeviceManagement, public CObjectDataReference {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultLockTimeoutMs = 2000;

    explicit CScpiDeviceManagement(IDeviceManagementContext* pContext);

    void Trigger(bool bImmediate) override;
    void DeviceClear(bool bImmediate) override;
    int32_t Calibrate() override;
    bool Selftest() override;
    std::string& GetOptions(std::string& text) override;
    void SetText(const char* pText) override;
    std::string& GetText(std::string& text) override;
    CQvEvent* GetDeviceClearEvent() override;
    CQvEvent* GetStopEvent() override;
    uint32_t GetRemotePath() override;
    void SetRemotePath(uint32_t remotePath) override;
    uint32_t GetInstrument() override;
    void SetInstrument(uint32_t instrument) override;
    uint32_t GetLockTimeout() override;
    void SetLockTimeout(uint32_t timeoutMs) override;
    void NotifyReset() override;
    void NotifyPreset() override;

protected:
    ~CScpiDeviceManagement() override = default;

private:
    IDeviceManagementContext* m_pContext;  // the manager
    // Both set: the remote path and instrument; false otherwise.
    bool GetIdentity(uint32_t& remotePath, uint32_t& instrument);

    CCritSection m_Lock;
    std::string m_sText QV_GUARDED_BY(m_Lock);
    uint32_t m_iRemotePath QV_GUARDED_BY(m_Lock) = kNone;
    uint32_t m_iInstrument QV_GUARDED_BY(m_Lock) = kNone;
    uint32_t m_iLockTimeout QV_GUARDED_BY(m_Lock) = kDefaultLockTimeoutMs;
};

}  // namespace QvOrvane
