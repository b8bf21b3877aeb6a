#pragma once
// Stand-in for the status-management part of an SCPI manager until the status
// registers come: it keeps the status byte (the "STB" condition), the
// service-request and parallel-poll enables and the service-request event,
// answers every other operation neutrally, and records its calls.
// Threading: safe from any thread; GetLock() guards the values.

#include <cstdint>

#include "QvCritSection.h"
#include "QvEvent.h"
#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiStatusManagementPlaceholder : public IQVScpiStatusManagement, public CObjectDataReference {
public:
    CScpiStatusManagementPlaceholder();

    // IQVScpiStatusManagement
    void ClearStatus() override;
    void Preset() override;
    uint8_t GetStatusByte() override;
    uint8_t GetServiceRequestEnable() override;
    void SetServiceRequestEnable(uint8_t value) override;
    uint16_t GetParallelPollEnable() override;
    void SetParallelPollEnable(uint16_t value) override;
    bool GetIST() override;
    uint8_t ReadESR() override;
    uint8_t GetEventStatusEnable() override;
    void SetEventStatusEnable(uint8_t value) override;
    IQVScpiStatusRegister* GetRegisterInterface(const char* pName) override;
    IQVScpiStatusRegisterExtended* GetExtendedRegisterInterface(const char* pName) override;
    void SetConditionBit(const char* pRegister, uint32_t bit, bool bSet) override;
    void ModifyCondition(const char* pRegister, uint32_t mask, uint32_t value) override;
    void PulseCondition(const char* pRegister, uint32_t mask) override;
    void SetParentUpdate(bool bUpdate) override;
    void AddPendingOperation() override;
    void RemovePendingOperation() override;
    uint32_t GetPendingOperations() override;
    int32_t WaitForOperationComplete(uint32_t timeoutMs) override;
    void SetOperationComplete() override;
    bool QueryOperationComplete() override;
    uint32_t GetState() override;
    bool Query24() override;
    int32_t WaitForServiceRequest(uint32_t timeoutMs) override;

    // Used by the manager's own parts.
    CCritSection& GetLock() { return m_Lock; }
    void ResetOperationComplete();
    void ClearPendingOperations();
    void SetSubInstrumentConditions(uint32_t instrument);
    void ApplyScpiMode();
    uint16_t GetParallelPollCondition();
    CQvEvent& GetServiceRequestEvent() { return m_ServiceRequestEvent; }

    CPlaceholderCalls m_StatusCalls;

protected:
    ~CScpiStatusManagementPlaceholder() override = default;

private:
    CCritSection m_Lock;
    uint8_t m_iStatusByte = 0;        // GUARDED_BY(m_Lock)
    uint8_t m_iServiceRequestEnable = 0;
    uint16_t m_iParallelPollEnable = 0;
    CQvEvent m_ServiceRequestEvent;   // manual reset, initially reset
};

}  // namespace QvOrvane
