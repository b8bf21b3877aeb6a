#include "QvScpiStatusManagementPlaceholder.h"

#include <cstring>

namespace QvOrvane {

CScpiStatusManagementPlaceholder::CScpiStatusManagementPlaceholder() : m_ServiceRequestEvent(true, false) {}

void CScpiStatusManagementPlaceholder::ClearStatus()
{
    m_StatusCalls.Record("ClearStatus");
}

void CScpiStatusManagementPlaceholder::PresetStatus()
{
    m_StatusCalls.Record("PresetStatus");
}

uint8_t CScpiStatusManagementPlaceholder::GetStatusByte()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iStatusByte;
}

uint8_t CScpiStatusManagementPlaceholder::GetServiceRequestEnable()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iServiceRequestEnable;
}

void CScpiStatusManagementPlaceholder::SetServiceRequestEnable(uint8_t value)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_iServiceRequestEnable = value;
}

uint16_t CScpiStatusManagementPlaceholder::GetParallelPollEnable()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iParallelPollEnable;
}

void CScpiStatusManagementPlaceholder::SetParallelPollEnable(uint16_t value)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_iParallelPollEnable = value;
}

bool CScpiStatusManagementPlaceholder::GetIndividualStatus()
{
    return false;
}

uint8_t CScpiStatusManagementPlaceholder::ReadEventStatus()
{
    return 0;
}

uint8_t CScpiStatusManagementPlaceholder::GetEventStatusEnable()
{
    return 0;
}

void CScpiStatusManagementPlaceholder::SetEventStatusEnable(uint8_t) {}

bool CScpiStatusManagementPlaceholder::GetRegisterInterface(const char*, IQVScpiStatusRegister** ppRegister)
{
    *ppRegister = nullptr;
    return false;
}

bool CScpiStatusManagementPlaceholder::GetExtendedRegisterInterface(const char*,
                                                                    IQVScpiStatusRegisterExtended** ppRegister)
{
    *ppRegister = nullptr;
    return false;
}

bool CScpiStatusManagementPlaceholder::SetConditionBit(const char* pRegister, uint32_t bit, bool bSet)
{
    m_StatusCalls.Record("SetConditionBit");
    if (pRegister == nullptr || std::strcmp(pRegister, "STB") != 0 || bit >= 8) {
        return false;
    }
    CCritSectionLocker locker(&m_Lock, true);
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    m_iStatusByte = static_cast<uint8_t>(bSet ? (m_iStatusByte | mask) : (m_iStatusByte & ~mask));
    return true;
}

bool CScpiStatusManagementPlaceholder::ModifyCondition(const char* pRegister, uint16_t mask, uint16_t value)
{
    m_StatusCalls.Record("ModifyCondition");
    if (pRegister == nullptr || std::strcmp(pRegister, "STB") != 0) {
        return false;
    }
    CCritSectionLocker locker(&m_Lock, true);
    m_iStatusByte = static_cast<uint8_t>((m_iStatusByte & ~mask) | (value & mask));
    return true;
}

bool CScpiStatusManagementPlaceholder::PulseCondition(const char*, uint16_t)
{
    return false;
}

bool CScpiStatusManagementPlaceholder::SetParentUpdate(const char*, bool)
{
    return false;
}

void CScpiStatusManagementPlaceholder::AddPendingOperation(uint64_t* pId)
{
    *pId = 0;
}

bool CScpiStatusManagementPlaceholder::RemovePendingOperation(uint64_t)
{
    return false;
}

int32_t CScpiStatusManagementPlaceholder::WaitForPendingOperations()
{
    return 0;
}

void CScpiStatusManagementPlaceholder::OperationComplete() {}

int32_t CScpiStatusManagementPlaceholder::OperationCompleteQuery(bool* pComplete)
{
    *pComplete = true;
    return 0;
}

void CScpiStatusManagementPlaceholder::GetPendingOperationState(uint32_t* pStarted, uint64_t* pPending,
                                                                bool* pNonePending, uint32_t* pArmed,
                                                                uint32_t* pQueryWaiting)
{
    *pStarted = 0;
    *pPending = 0;
    *pNonePending = true;
    *pArmed = 0;
    *pQueryWaiting = 0;
}

bool CScpiStatusManagementPlaceholder::IsStatusQueryOverlapped()
{
    return false;
}

int32_t CScpiStatusManagementPlaceholder::WaitForServiceRequest(uint32_t)
{
    return 0;
}

void CScpiStatusManagementPlaceholder::ResetOperationComplete()
{
    m_StatusCalls.Record("ResetOperationComplete");
}

void CScpiStatusManagementPlaceholder::ClearPendingOperations()
{
    m_StatusCalls.Record("ClearPendingOperations");
}

void CScpiStatusManagementPlaceholder::SetSubInstrumentConditions(uint32_t)
{
    m_StatusCalls.Record("SetSubInstrumentConditions");
}

void CScpiStatusManagementPlaceholder::ApplyScpiMode()
{
    m_StatusCalls.Record("ApplyScpiMode");
}

uint16_t CScpiStatusManagementPlaceholder::GetParallelPollCondition()
{
    return 0;
}

}  // namespace QvOrvane
