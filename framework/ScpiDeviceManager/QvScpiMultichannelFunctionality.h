#pragma once
// CScpiMultichannelFunctionality: the device manager's IQVScpiMultichannel-
// Functionality (-920), its door for code that is not an SCPI manager: the
// parts of the manager of a remote path, the manager lists, per-instrument
// device clear, trigger and errors, the device-wide pending operations that
// *GOPC? and *GWAI wait for, the option list of *OPT? and a few settings.
//
// Threading: safe from any thread. m_OperationsLock guards the tokens and
// the all-done event; the device manager's settings lock guards the option
// entries, the switch and "EnableIPv6"; the manager lookups take the
// manager-list lock. None of them is held with another here: ApplyIPv6Setting
// reads the setting under the settings lock and calls the HiSLIP server and
// the channels (and the channel layer's lock) without it, because an opening
// channel asks IsIPv6Enabled while the channel layer holds its lock.
// WaitForGlobalOperations holds no lock while it waits.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvOrvane {

class CQVScpiDeviceManager;

// Natural order of option names: where both hold a number at the same
// position after an equal prefix, the smaller number first; otherwise bytes.
bool CompareNaturally(const std::string& a, const std::string& b);

class CScpiMultichannelFunctionality : public IQVScpiMultichannelFunctionality, public CObjectDataReference {
public:
    CScpiMultichannelFunctionality();
    ~CScpiMultichannelFunctionality() override;
    CScpiMultichannelFunctionality(const CScpiMultichannelFunctionality&) = delete;
    CScpiMultichannelFunctionality& operator=(const CScpiMultichannelFunctionality&) = delete;

    int32_t WaitForGlobalOperations(uint32_t remotePath) override;
    void AddGlobalOperation(uint64_t* pToken) override;
    void RemoveGlobalOperation(uint64_t token) override;
    void ClearGlobalOperations() override;
    void DeviceClearInstrument(uint32_t subInstrument, bool bImmediate) override;
    void TriggerInstrument(uint32_t subInstrument, bool bImmediate) override;
    void AddErrorForInstrument(uint32_t subInstrument, int16_t code, const char* pText, bool bNotify) override;
    std::shared_ptr<IQVScpiStatusManagement> GetStatusManagement(uint32_t remotePath) override;
    std::shared_ptr<IQVScpiErrorManagement> GetErrorManagement(uint32_t remotePath) override;
    std::shared_ptr<IQVScpiDeviceManagement> GetDeviceManagement(uint32_t remotePath) override;
    std::shared_ptr<CObjectDataReferenceBase> GetManagerObjectData(uint32_t remotePath) override;
    std::shared_ptr<CQVScpiManager> GetManager(uint32_t remotePath) override;
    std::shared_ptr<IQVScpiSubsystemFormat> GetSubsystemFormat(uint32_t remotePath) override;
    std::shared_ptr<IQVScpiTraceManagement> GetTraceManagement(uint32_t remotePath) override;
    void GetActiveManagers(std::vector<std::shared_ptr<IQVInterfaceBase>>& managers) override;
    void GetAllManagers(std::vector<std::shared_ptr<IQVInterfaceBase>>& managers) override;
    void GetActiveManagersOfInstrument(uint32_t subInstrument,
                                       std::vector<std::shared_ptr<IQVInterfaceBase>>& managers) override;
    // A text whose first byte is a UTF-8 continuation byte throws std::runtime_error.
    bool SetOptionList(const QvUuid& id, const char* pText) override;
    bool RemoveOptionList(const QvUuid& id) override;
    std::string GetSortedOptions(std::string& text) override;
    bool SetSwitch(bool bOn) override;
    bool GetSwitch() override;
    bool SetIPv6Enabled(bool bEnabled) override;
    bool IsIPv6Enabled() override;
    bool IsRemoteDiagnoseModeEnabled() override;
    bool GetChannelTexts(std::vector<std::string>& texts) override;
    void SetSuppressRepeatedErrors(bool bOn) override;
    bool GetSuppressRepeatedErrors() override;

    // "EnableIPv6" to the HiSLIP server (when registered) and every external
    // channel; true when all of them accepted it.
    bool ApplyIPv6Setting();

private:
    CQVScpiDeviceManager& DeviceManager();
    // Needs the settings lock.
    void RebuildSortedOptions();

    bool m_bSwitch = true;  // GUARDED_BY(settings lock)
    CCritSection m_OperationsLock;
    std::vector<uint64_t> m_PendingOperations QV_GUARDED_BY(m_OperationsLock);
    CQvEvent m_AllDone{false, false};  // manual reset; set while no token is registered
    uint64_t m_iTokenCounter QV_GUARDED_BY(m_OperationsLock) = 0;
    std::vector<std::pair<QvUuid, std::string>> m_OptionEntries;  // GUARDED_BY(settings lock)
    std::string m_sSortedOptions;                                 // GUARDED_BY(settings lock)
};

}  // namespace QvOrvane
