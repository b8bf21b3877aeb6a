#pragma once
// CScpiDeviceManagement: the identity of an SCPI manager (remote path and
// instrument), its text property and lock time-out, and the device-level
// operations of the IEEE 488.2 handlers: trigger, device clear, calibration,
// self-test, reset and preset notices. It carries them out through the parts
// it is connected to (the trigger and device-clear machines, the priority
// events that defer them to the input thread, the input thread's table
// parsers and stop event, the status registers told of a new instrument) and
// its context (the manager: the options and the observers). Both belong to
// the manager, which must outlive this part.
//
// Threading: safe from any thread. The remote path, the instrument and the
// lock time-out are read with no lock (each is one atomic value, read once or
// more a request); m_Lock orders their writers and guards the text, and is
// never held while observers are called; a new remote path reaches the table
// parsers with it held.

#include <atomic>
#include <cstdint>
#include <string>

#include "QvMutex.h"
#include "QvObjectData.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CDeviceClear;
class IPriorityEventSink;
class IScpiTrigger;
class ISubInstrumentConditions;
class ITableParserNumbering;

// The remote path of a manager, for the parts that hand it on (to channels,
// parsers and the I/O trace hook). Any thread.
class IScpiRemotePath {
public:
    virtual uint32_t GetRemotePath() = 0;

protected:
    ~IScpiRemotePath() = default;
};

// What the device part asks of its manager: the sorted options and the
// device-level observers' notices of its identity. Called from any thread,
// with the part's lock released.
class IDeviceManagementContext {
public:
    virtual std::string GetSortedOptions() = 0;
    // Calibration answers the observers' result (0 without), the self-test
    // whether it passed.
    virtual int32_t SignalCalibrate(uint32_t remotePath, uint32_t instrument) = 0;
    virtual bool SignalSelftest(uint32_t remotePath, uint32_t instrument) = 0;
    virtual void SignalReset(uint32_t remotePath, uint32_t instrument) = 0;
    virtual void SignalPreset(uint32_t remotePath, uint32_t instrument) = 0;

protected:
    ~IDeviceManagementContext() = default;
};

// What the input thread (CScpiManager) asks of the device part: the remote
// path and instrument its notices and trace hooks carry, and the lock
// time-out that parked messages wait for, set back to its default after the
// last connection closed. Any thread.
class IDeviceSettings {
public:
    virtual uint32_t GetRemotePath() = 0;
    virtual uint32_t GetInstrument() = 0;
    virtual uint32_t GetLockTimeout() = 0;
    virtual void SetLockTimeout(uint32_t timeoutMs) = 0;

protected:
    ~IDeviceSettings() = default;
};

class CScpiDeviceManagement : public IQVScpiDeviceManagement,
                              public IScpiRemotePath,
                              public IDeviceSettings,
                              public CObjectDataReference {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultLockTimeoutMs = 2000;

    explicit CScpiDeviceManagement(IDeviceManagementContext* pContext);

    // Connected once by the manager, before the first call: the device clear
    // is acknowledged and carried out by the machine, a trigger by the
    // trigger machine, and both are deferred to the input thread as priority
    // events; the table parsers learn a new remote path, the status registers
    // a new instrument. The clear signal (GetDeviceClearEvent) and the lock
    // requests are the turn's: the manager's device part answers them.
    void Connect(CDeviceClear& deviceClear, IScpiTrigger& trigger, IPriorityEventSink& events,
                 ITableParserNumbering& tableParsers, ISubInstrumentConditions& status, CQvEvent& stopEvent);

    void Trigger(bool bImmediate) override;
    void DeviceClear(bool bImmediate) override;
    int32_t Calibrate() override;
    bool Selftest() override;
    std::string& GetOptions(std::string& text) override;
    void SetText(const char* pText) override;
    std::string& GetText(std::string& text) override;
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
    CDeviceClear* m_pDeviceClear = nullptr;
    IScpiTrigger* m_pTrigger = nullptr;
    IPriorityEventSink* m_pEvents = nullptr;
    ITableParserNumbering* m_pTableParsers = nullptr;
    ISubInstrumentConditions* m_pStatus = nullptr;
    CQvEvent* m_pStopEvent = nullptr;
    // Both set: the remote path and instrument; false otherwise.
    bool GetIdentity(uint32_t& remotePath, uint32_t& instrument);

    CMutex m_Lock;
    std::string m_sText QV_GUARDED_BY(m_Lock);
    // Written with m_Lock held, read without.
    std::atomic<uint32_t> m_iRemotePath{kNone};
    std::atomic<uint32_t> m_iInstrument{kNone};
    std::atomic<uint32_t> m_iLockTimeout{kDefaultLockTimeoutMs};
};

}  // namespace QvOrvane
