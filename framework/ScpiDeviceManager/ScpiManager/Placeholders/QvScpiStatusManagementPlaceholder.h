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
    void PresetStatus() override;
    uint8_t GetStatusByte() override;
    uint8_t GetServiceRequestEnable() override;
    void SetServiceRequestEnable(uint8_t value) override;
    uint16_t GetParallelPollEnable() override;
    void SetParallelPollEnable(uint16_t value) override;
    bool GetIndividualStatus() override;
    uint8_t ReadEventStatus() override;
    uint8_t GetEventStatusEnable() override;
    void SetEventStatusEnable(uint8_t value) override;
    bool GetRegisterInterface(const char* pName, IQVScpiStatusRegister** ppRegister) override;
    bool GetExtendedRegisterInterface(const char* pName, IQVScpiStatusRegisterExtended** ppRegister) override;
    bool SetConditionBit(const char* pRegister, uint32_t bit, bool bSet) override;
    bool ModifyCondition(const char* pRegister, uint16_t mask, uint16_t value) override;
    bool PulseCondition(const char* pRegister, uint16_t mask) override;
    bool SetParentUpdate(const char* pRegister, bool bUpdate) override;
    void ClearPendingOperations() override;
    void AddPendingOperation(uint64_t* pId) override;
    bool RemovePendingOperation(uint64_t id) override;
    int32_t WaitForPendingOperations() override;
    void OperationComplete() override;
    int32_t OperationCompleteQuery(bool* pComplete) override;
    void GetPendingOperationState(uint32_t* pStarted, uint64_t* pPending, bool* pNonePending, uint32_t* pArmed,
                                  uint32_t* pQueryWaiting) override;
    bool IsStatusQueryOverlapped() override;
    int32_t WaitForServiceRequest(uint32_t timeoutMs) override;

    // Used by the manager's own parts.
    CCritSection& GetLock() { return m_Lock; }
    void ResetOperationComplete();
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
