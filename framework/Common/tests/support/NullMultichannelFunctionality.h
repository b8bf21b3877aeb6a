#pragma once
// A multichannel functionality that does nothing: no global operations, no
// managers, no options. Test doubles derive from it and override what they need.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"

namespace QvTest {

class NullMultichannelFunctionality : public QvOrvane::IQVScpiMultichannelFunctionality {
public:
    bool IsIPv6Enabled() override { return false; }
    int32_t WaitForGlobalOperations(uint32_t) override { return QvOrvane::QvGlobalOperations_Done; }
    void AddGlobalOperation(uint64_t* pToken) override { *pToken = 0; }
    void RemoveGlobalOperation(uint64_t) override {}
    void ClearGlobalOperations() override {}
    void DeviceClearInstrument(uint32_t, bool) override {}
    void TriggerInstrument(uint32_t, bool) override {}
    void AddErrorForInstrument(uint32_t, int16_t, const char*, bool) override {}
    std::shared_ptr<QvOrvane::IQVScpiStatusManagement> GetStatusManagement(uint32_t) override { return {}; }
    std::shared_ptr<QvOrvane::IQVScpiErrorManagement> GetErrorManagement(uint32_t) override { return {}; }
    std::shared_ptr<QvOrvane::IQVScpiDeviceManagement> GetDeviceManagement(uint32_t) override { return {}; }
    std::shared_ptr<QvOrvane::CObjectDataReferenceBase> GetManagerObjectData(uint32_t) override { return {}; }
    std::shared_ptr<QvOrvane::CQVScpiManager> GetManager(uint32_t) override { return {}; }
    std::shared_ptr<QvOrvane::IQVScpiSubsystemFormat> GetSubsystemFormat(uint32_t) override { return {}; }
    std::shared_ptr<QvOrvane::IQVScpiTraceManagement> GetTraceManagement(uint32_t) override { return {}; }
    void GetActiveManagers(std::vector<std::shared_ptr<QvOrvane::IQVInterfaceBase>>& m) override { m.clear(); }
    void GetAllManagers(std::vector<std::shared_ptr<QvOrvane::IQVInterfaceBase>>& m) override { m.clear(); }
    void GetActiveManagersOfInstrument(uint32_t, std::vector<std::shared_ptr<QvOrvane::IQVInterfaceBase>>& m) override
    {
        m.clear();
    }
    bool SetOptionList(const QvOrvane::QvUuid&, const char*) override { return true; }
    bool RemoveOptionList(const QvOrvane::QvUuid&) override { return false; }
    std::string GetSortedOptions(std::string& text) override
    {
        text.clear();
        return text;
    }
    bool SetSwitch(bool) override { return true; }
    bool GetSwitch() override { return true; }
    bool SetIPv6Enabled(bool) override { return true; }
    bool GetChannelTexts(std::vector<std::string>& texts) override
    {
        texts.clear();
        return true;
    }
    void SetSuppressRepeatedErrors(bool) override {}
    bool GetSuppressRepeatedErrors() override { return false; }
};

}  // namespace QvTest
